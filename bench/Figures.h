#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace driftsort::bench {

struct Spread {
    double min = 0, median = 0, max = 0;
};
Spread SpreadOf(std::vector<double> samples);  // all zero when empty

// One measured figure and its lower bound, sampled in turns in the same run.
struct Figure {
    std::string name;
    std::string unit;  // "ms" or "MiB"
    std::vector<double> values;
    std::vector<double> bounds;
    std::optional<double> target;  // the highest ratio allowed
    std::string note;              // why it was skipped, when it was
    bool Skipped() const { return values.empty(); }
    double Ratio() const;  // median over median; 0 when skipped
};

// One turn of a figure: the program and its bound, the order swapped from
// one turn to the next so that neither always runs on the other's leftovers.
void TakeTurn(int turn, const std::function<void()>& program, const std::function<void()>& bound);

void PrintTable(std::ostream& out, const std::vector<Figure>& figures);
// A list of {name, value, bound, ratio, target} with the medians, plus the
// spreads; a skipped figure has null numbers and its note.
void WriteJson(const std::filesystem::path& file, const std::vector<Figure>& figures);

}  // namespace driftsort::bench
