#pragma once
// Prints Google Benchmark's table as usual and, after it, how our rows compare with the
// SQLite rows of the same run: for each workload and setting, our rate divided by SQLite's at
// the same durability (above 1: we are faster). Rows are named BM_<Workload>_<Side> and take
// the setting as their first argument; the SQLite side is named "Sqlite".

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace tamsel::bench {

class SideBySideReporter : public benchmark::ConsoleReporter {
  public:
    // Which SQLite setting each of our settings is held against, with its caption.
    struct Pairing {
        std::string ourSetting;
        std::string sqliteSetting;
        std::string caption;
    };

    explicit SideBySideReporter(std::vector<Pairing> pairings)
        : benchmark::ConsoleReporter(::isatty(STDOUT_FILENO) != 0 ? OO_ColorTabular : OO_Tabular),
          pairings_(std::move(pairings)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        benchmark::ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto rate = run.counters.find("items_per_second");
            if (run.error_occurred || run.run_type != Run::RT_Iteration ||
                rate == run.counters.end()) {
                continue;
            }
            const std::string& name = run.run_name.function_name;  // BM_<Workload>_<Side>
            const auto last = name.rfind('_');
            const auto first = name.find('_');
            if (first == std::string::npos || last == first) {
                continue;
            }
            const std::string workload = name.substr(first + 1, last - first - 1);
            const std::string side = name.substr(last + 1);
            const std::string setting = run.run_name.args.substr(0, run.run_name.args.find('/'));
            if (rates_.find({workload, side, setting}) == rates_.end()) {
                order_.push_back({workload, side, setting});
            }
            rates_[{workload, side, setting}] = rate->second.value;
        }
    }

    void Finalize() override {
        std::ostream& out = GetOutputStream();
        char line[256];
        bool header = false;
        for (const Key& key : order_) {
            const auto& [workload, side, setting] = key;
            if (side == "Sqlite") {
                continue;
            }
            for (const Pairing& pairing : pairings_) {
                if (pairing.ourSetting != setting) {
                    continue;
                }
                const auto theirs = rates_.find({workload, "Sqlite", pairing.sqliteSetting});
                if (theirs == rates_.end() || theirs->second <= 0) {
                    continue;
                }
                if (!header) {
                    std::snprintf(line, sizeof line,
                                  "\nOurs / SQLite at equal durability (rates in records per "
                                  "second; above 1.00 we are faster)\n"
                                  "%-9s %-6s %-22s %12s %12s %7s\n",
                                  "workload", "side", "against", "ours/s", "sqlite/s", "ratio");
                    out << line;
                    header = true;
                }
                const double ours = rates_[key];
                std::snprintf(line, sizeof line, "%-9s %-6s %-22s %12.0f %12.0f %7.2f\n",
                              workload.c_str(), side.c_str(), pairing.caption.c_str(), ours,
                              theirs->second, ours / theirs->second);
                out << line;
            }
        }
        out.flush();
        benchmark::ConsoleReporter::Finalize();
    }

  private:
    using Key = std::tuple<std::string, std::string, std::string>;  // workload, side, setting
    std::vector<Pairing> pairings_;
    std::map<Key, double> rates_;
    std::vector<Key> order_;
};

}  // namespace tamsel::bench
