/*
 * Reduces the samples of a figure to minimum, median and maximum, and writes figures as a text
 * table or a JSON list. The ratio and both outputs get their medians from SpreadOf, so they agree
 * with each other. A figure without values counts as skipped and takes a branch of its own in both
 * outputs, where its note stands in for the numbers.
 */
#include "Figures.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace driftsort::bench {

// Sorts its own copy, so the caller's samples keep their order. An even count takes the mean of
// the middle two: 4, 1, 3, 2 gives (2 + 3) / 2 = 2.5.
Spread SpreadOf(std::vector<double> samples)
{
    if (samples.empty()) return {};
    std::sort(samples.begin(), samples.end());
    const std::size_t n = samples.size();
    const double median = n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
    return {samples.front(), median, samples.back()};
}

// A bound of zero, which is also the median of no samples, gives 0 instead of a division by zero.
double Figure::Ratio() const
{
    const double bound = SpreadOf(bounds).median;
    return Skipped() || bound <= 0 ? 0 : SpreadOf(values).median / bound;
}

void TakeTurn(int turn, const std::function<void()>& program, const std::function<void()>& bound)
{
    // Turn 0 runs the program first, turn 1 the bound.
    if (turn % 2) {
        bound();
        program();
    } else {
        program();
        bound();
    }
}

namespace {

std::string Number(double v, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

// A spread of 11.9, 12.34 and 15.02 with two decimals reads "12.34 (11.90..15.02)".
std::string SpreadText(const Spread& s, int decimals)
{
    return Number(s.median, decimals) + " (" + Number(s.min, decimals) + ".." + Number(s.max, decimals) + ")";
}

// Text already at the width or beyond is kept whole, and the columns after it shift.
std::string Padded(std::string text, std::size_t width)
{
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

std::string JsonString(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += std::string("\\") + c;
        else if (static_cast<unsigned char>(c) < 0x20) {
            // Six characters and the terminating zero fit in the eight.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else
            out += c;
    }
    return out + "\"";
}

std::string JsonNumber(double v) { return Number(v, 4); }

}  // namespace

void PrintTable(std::ostream& out, const std::vector<Figure>& figures)
{
    out << Padded("name", 18) << Padded("value: median (min..max)", 30) << Padded("bound: median (min..max)", 30)
        << Padded("ratio", 8) << Padded("target", 8) << "runs\n";
    for (const auto& f : figures) {
        if (f.Skipped()) {
            out << Padded(f.name, 18) << "skipped: " << f.note << "\n";
            continue;
        }
        const int decimals = f.unit == "MiB" ? 1 : 2;
        const std::string target = f.target ? Number(*f.target, 2) : "-";
        // The flag compares the unrounded ratio: 1.504 against a target of 1.5 prints as 1.50 and
        // is still marked over target.
        out << Padded(f.name, 18) << Padded(SpreadText(SpreadOf(f.values), decimals) + " " + f.unit, 30)
            << Padded(SpreadText(SpreadOf(f.bounds), decimals) + " " + f.unit, 30) << Padded(Number(f.Ratio(), 2), 8)
            << Padded(target, 8) << f.values.size() << (f.target && f.Ratio() > *f.target ? "  over target" : "")
            << "\n";
    }
    out << "value and bound: median (min..max) over the runs, taken in turns; ratio: median over median\n";
}

void WriteJson(const std::filesystem::path& file, const std::vector<Figure>& figures)
{
    std::ofstream out(file);
    if (!out) throw std::runtime_error("cannot write " + file.string());
    out << "[\n";
    for (std::size_t i = 0; i < figures.size(); ++i) {
        const auto& f = figures[i];
        out << "  {\"name\": " << JsonString(f.name);
        if (f.Skipped()) {
            // The target is written even for a skipped figure, since it doesn't depend on a
            // measurement.
            out << ", \"value\": null, \"bound\": null, \"ratio\": null, \"target\": "
                << (f.target ? JsonNumber(*f.target) : "null") << ", \"note\": " << JsonString(f.note);
        } else {
            const Spread v = SpreadOf(f.values), b = SpreadOf(f.bounds);
            out << ", \"value\": " << JsonNumber(v.median) << ", \"bound\": " << JsonNumber(b.median)
                << ", \"ratio\": " << JsonNumber(f.Ratio())
                << ", \"target\": " << (f.target ? JsonNumber(*f.target) : "null")
                << ", \"unit\": " << JsonString(f.unit) << ", \"runs\": " << f.values.size()
                << ", \"value_min\": " << JsonNumber(v.min) << ", \"value_max\": " << JsonNumber(v.max)
                << ", \"bound_min\": " << JsonNumber(b.min) << ", \"bound_max\": " << JsonNumber(b.max);
        }
        // JSON allows no comma after the last element.
        out << "}" << (i + 1 < figures.size() ? "," : "") << "\n";
    }
    out << "]\n";
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace driftsort::bench
