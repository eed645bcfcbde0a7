/*
 * Draws all readings of a run up front from one seeded generator. Make fills the three parallel
 * vectors in component order, and ReadingText later picks one value and turns it into text. The
 * draws share one state, so adding or moving a draw changes the readings that follow it.
 */
#include "SimulatedRun.h"

#include <cmath>

#include "common/NumberText.h"

namespace {

// splitmix64: the same numbers on every platform and library.
struct Random {
    std::uint64_t state;
    std::uint64_t Next()
    {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Keeps the top 53 bits, as many as a double holds exactly, so the fraction runs from 0 up to
    // but not including 1.
    double Uniform(double lo, double hi) { return lo + (hi - lo) * double(Next() >> 11) / double(1ull << 53); }
};

double Hundredths(double v) { return double(std::llround(v * 100)) / 100; }

}  // namespace

SimulatedRun SimulatedRun::Make(std::uint64_t seed, int components, double limit)
{
    SimulatedRun r;
    r.components = components;
    r.limit = limit;
    Random rnd{seed};
    for (int i = 0; i < components; ++i) {
        const double room = Hundredths(rnd.Uniform(-2000, 2000));
        double low = room + rnd.Uniform(-0.8, 0.8) * limit;
        double high = room + rnd.Uniform(-0.8, 0.8) * limit;
        // One draw decides the kind. With a limit of 11.2, an ordinary drift stays within 8.96
        // either way, while a failing one lies between 13.44 and 33.6.
        const double kind = rnd.Uniform(0, 1);
        if (kind < 0.04)
            low = room + (rnd.Uniform(0, 1) < 0.5 ? -1 : 1) * limit * rnd.Uniform(1.2, 3);  // drifts too far
        else if (kind < 0.07)
            high = room + (rnd.Uniform(0, 1) < 0.5 ? -1 : 1) * limit * rnd.Uniform(1.2, 3);
        else if (kind < 0.08)
            high = 8000 + rnd.Uniform(0, 500);  // an open contact reads beyond the range
        r.room.push_back(room);
        r.low.push_back(Hundredths(low));
        r.high.push_back(Hundredths(high));
    }
    return r;
}

std::string SimulatedRun::ReadingText(int t, int component) const
{
    // An index other than 0 or 1 reads high; component has to lie between 1 and the count made.
    const auto& v = t == 0 ? room : t == 1 ? low : high;
    return driftsort::NumberText(v[component - 1]);
}
