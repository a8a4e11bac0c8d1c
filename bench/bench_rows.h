// The rows of the benchmarks' summary: each a benchmark of the module and
// one of the system's iconv(3) on the same work, compared by one figure.
// The reporter keeps every repetition, so that each row shows the median of
// the ratios of interleaved runs and their spread.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench_module.h"

namespace bench {

struct named_input {
    std::string name;
    bytes data;
    double target;  // ratio the module must reach
};

enum class figure { bytes_per_second, items_per_second, ns_per_call };
enum class better { higher, lower };  // which way the ratio must go past the target

// Benchmarks `prefix + "/module"` and `prefix + "/iconv"`; ratio = module / iconv.
struct ratio_row {
    std::string label;
    std::string prefix;
    figure compared;
    double target;
    better direction;
};

// Every repetition's figures, by benchmark name, in the order of the runs.
class collecting_reporter : public benchmark::ConsoleReporter {
public:
    struct figures {
        double bytes_per_second = 0, items_per_second = 0, ns_per_call = 0;
        double of(figure f) const {
            return f == figure::bytes_per_second   ? bytes_per_second
                   : f == figure::items_per_second ? items_per_second
                                                   : ns_per_call;
        }
    };
    std::map<std::string, std::vector<figures>> runs;

    void ReportRuns(const std::vector<Run> &reported) override {
        for (const Run &run : reported) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
            figures f;
            auto counter = [&run](const char *name) {
                const auto c = run.counters.find(name);
                return c == run.counters.end() ? 0.0 : static_cast<double>(c->second);
            };
            f.bytes_per_second = counter("bytes_per_second");
            f.items_per_second = counter("items_per_second");
            f.ns_per_call =
                run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
            runs[run.run_name.function_name].push_back(f);
        }
        ConsoleReporter::ReportRuns(reported);
    }
};

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

inline void print_summary(
    const collecting_reporter &rep, const std::vector<ratio_row> &rows,
    const char *title =
        "JOHAB -> UCS-2BE, the module against iconv(3), same process, interleaved runs") {
    std::printf("\n%s\n", title);
    std::printf("%-34s %13s %13s %8s %15s %8s\n", "row", "module", "iconv(3)", "ratio", "spread",
                "target");
    for (const ratio_row &row : rows) {
        const auto a = rep.runs.find(row.prefix + "/module");
        const auto b = rep.runs.find(row.prefix + "/iconv");
        if (a == rep.runs.end() || b == rep.runs.end()) continue;
        std::vector<double> ma, mb, ratios;
        const size_t n = std::min(a->second.size(), b->second.size());
        for (size_t k = 0; k < n; ++k) {
            ma.push_back(a->second[k].of(row.compared));
            mb.push_back(b->second[k].of(row.compared));
            ratios.push_back(ma.back() / mb.back());
        }
        if (n == 0) continue;
        const double ratio = median(ratios);
        const double low = *std::min_element(ratios.begin(), ratios.end());
        const double high = *std::max_element(ratios.begin(), ratios.end());
        const bool met =
            row.direction == better::higher ? ratio >= row.target : ratio <= row.target;
        char va[32], vb[32];
        const char *unit = row.compared == figure::bytes_per_second   ? "MB/s"
                           : row.compared == figure::items_per_second ? "k/s"
                                                                      : "ns";
        const double scale = row.compared == figure::bytes_per_second   ? 1e-6
                             : row.compared == figure::items_per_second ? 1e-3
                                                                        : 1;
        std::snprintf(va, sizeof va, "%.0f %s", median(ma) * scale, unit);
        std::snprintf(vb, sizeof vb, "%.0f %s", median(mb) * scale, unit);
        std::printf("%-34s %13s %13s %7.2fx %6.2f-%-7.2f %s%5.1fx%s\n", row.label.c_str(), va, vb,
                    ratio, low, high, row.direction == better::higher ? ">=" : "<=", row.target,
                    met ? "" : "  MISSED");
    }
}

// Small calls, one-shot conversions and threads (calls_bench.cpp).
void register_call_benchmarks(const module_entries &m, const named_input &real_text,
                              std::vector<ratio_row> &rows);

}  // namespace bench
