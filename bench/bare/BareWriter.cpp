// The lower bound of a batch seen from outside: a process of its own that
// does only the engine's work of a code-1 tick on its own copy of the blank
// database, one batch a line of its input ("TEMPERATURE BATCH"), and answers
// each with the milliseconds to its durable commit and to the end of the
// results query after it.
#include <chrono>
#include <cstdio>
#include <exception>
#include <iostream>
#include <sstream>
#include <string>

#include "RawStore.h"
#include "Readings.h"
#include "store/QueryTexts.h"
#include "store/SqlDialect.h"

using namespace driftsort;
using namespace driftsort::bench;

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::cerr << "usage: driftsort-bench-writer DATABASE PASSWORD JOURNAL_MODE SYNCHRONOUS LIMIT\n";
        return 2;
    }
    using Clock = std::chrono::steady_clock;
    auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    try {
        RawStore raw(argv[1], argv[2], {argv[3], argv[4], {}});
        const std::string sql = ExpandSelectAliases(BuildResultsSql(std::stod(argv[5])));
        const char* const columns[] = {"a", "b", "c"};
        std::cout << "ready" << std::endl;
        for (std::string line; std::getline(std::cin, line);) {
            std::istringstream in(line);
            int t = 0, g = 0;
            if (!(in >> t >> g) || t < 0 || t > 2 || g < 1) throw std::runtime_error("not a batch: " + line);
            std::vector<std::pair<std::int64_t, double>> rows;
            for (std::int64_t h = std::int64_t{g} * 16 - 15; h <= std::int64_t{g} * 16; ++h)
                rows.emplace_back(h, Reading(t, h));
            const auto start = Clock::now();
            raw.CommitRows(columns[t], rows);
            const auto committed = Clock::now();
            const int read = raw.Query(sql);
            const auto end = Clock::now();
            if (read < 1) throw std::runtime_error("the results query read no rows");
            std::printf("%.4f %.4f\n", ms(committed - start), ms(end - start));
            std::fflush(stdout);
        }
    } catch (const std::exception& e) {
        std::cerr << "driftsort-bench-writer: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
