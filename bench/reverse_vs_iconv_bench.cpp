// The module UCS-2BE@JOHAP92 against the system's iconv(3), UCS-2BE to
// JOHAB, on the same inputs in the same process and run. The module is
// loaded by path, as a host loads it. The inputs are the throughput inputs
// of the other direction, turned into UCS-2BE by the system's converter.
// After the runs a table gives each input's throughputs, the median ratio
// and the spread of the ratios over the repetitions. A second table holds
// ASCII in cache (64 KB) against a plain narrowing loop that the compiler
// vectorises for this machine (plain_narrowing.cpp), the speed a converter
// of ASCII can hope for.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_module.h"
#include "bench_rows.h"
#include "plain_narrowing.h"

namespace {

using bench::bytes;
using bench::FAILED;
using bench::module_entries;
using bench::named_input;  // data in UCS-2BE; target 0: none
constexpr size_t INPUT_SIZE = 4u << 20;
constexpr size_t IN_CACHE_SIZE = 64u << 10;

// Johab text as UCS-2BE, by the system's converter; empty if it fails.
bytes to_ucs2be(const bytes &johab) {
    if (johab.empty()) return {};
    iconv_t cd = iconv_open("UCS-2BE", "JOHAB");
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
    std::vector<char> out(2 * johab.size() + 16);
    const size_t n = bench::system_convert(cd, johab, out);
    iconv_close(cd);
    if (n == FAILED) return {};
    return bytes(out.begin(), out.begin() + static_cast<long>(n));
}

// The table characters that both the module and the system convert to the
// same Johab code, as the other direction's symbols_and_hanja draws from.
std::vector<bench::table_entry> entries_both_agree(const module_entries &m) {
    std::vector<bench::table_entry> result;
    iconv_t sys = iconv_open("JOHAB", "UCS-2BE");
    void *cd = m.open();
    for (uint32_t u = 0x80; u < 0x10000; ++u) {
        if (u >= 0xAC00 && u <= 0xD7A3) continue;
        const bytes in = {static_cast<unsigned char>(u >> 8), static_cast<unsigned char>(u)};
        std::vector<char> a(8), b(8);
        const size_t na = bench::module_convert(m, cd, in, a);
        const size_t nb = bench::system_convert(sys, in, b);
        if (na == 2 && nb == 2 && a[0] == b[0] && a[1] == b[1] &&
            static_cast<unsigned char>(a[0]) >= 0xD9)
            result.push_back({static_cast<uint32_t>(static_cast<unsigned char>(a[0]) << 8 |
                                                    static_cast<unsigned char>(a[1])),
                              u});
    }
    m.close(cd);
    iconv_close(sys);
    return result;
}

// UCS-2BE input makes at most as many Johab bytes.
void bench_module(benchmark::State &state, const module_entries *m, const named_input *input) {
    bench::module_throughput(state, *m, input->data, input->data.size() + 16);
}

void bench_system(benchmark::State &state, const named_input *input) {
    bench::system_throughput(state, "JOHAB", "UCS-2BE", input->data, input->data.size() + 16);
}

// The plain loop over the same input, into the same room.
void bench_narrowing(benchmark::State &state, const named_input *input) {
    std::vector<char> out(input->data.size() + 16);
    const size_t units = input->data.size() / 2;
    for (auto _ : state) {
        if (plain_narrowing(input->data.data(), units,
                            reinterpret_cast<unsigned char *>(out.data())) != units) {
            state.SkipWithError("the plain loop found a unit that is not ASCII");
            break;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input->data.size()));
}

// Both converters must take the whole input; tells when their outputs
// differ (the module's canonical codes are not always the system's).
bool check_input(const module_entries &m, const named_input &input) {
    if (input.data.empty()) {
        std::fprintf(stderr, "%s: skipped, no input\n", input.name.c_str());
        return false;
    }
    void *cd = m.open();
    iconv_t sys = iconv_open("JOHAB", "UCS-2BE");
    std::vector<char> a(input.data.size() + 16), b(a.size());
    const size_t na = bench::module_convert(m, cd, input.data, a);
    const size_t nb = bench::system_convert(sys, input.data, b);
    m.close(cd);
    iconv_close(sys);
    if (na == FAILED || nb == FAILED) {
        std::fprintf(stderr, "%s: skipped, %s\n", input.name.c_str(),
                     na == FAILED ? "the module rejects it" : "iconv(3) rejects it");
        return false;
    }
    if (na != nb || memcmp(a.data(), b.data(), na) != 0)
        std::fprintf(stderr, "%s: the outputs differ (%zu and %zu bytes)\n", input.name.c_str(), na,
                     nb);
    return true;
}

// Ratios pair the k-th repetition of the module with the k-th of iconv(3),
// which random interleaving scattered among the others; the spread is the
// range of those ratios. The table is this direction's own: one row per
// input, throughputs only.
void print_summary(const bench::collecting_reporter &rep, const std::vector<named_input> &inputs,
                   const char *against, const char *title) {
    std::printf("\n%s\n", title);
    std::printf("%-16s %8s %12s %11s %8s %15s %8s\n", "input", "size", "module MB/s",
                (std::string(against) + " MB/s").c_str(), "ratio", "spread", "target");
    for (const named_input &input : inputs) {
        const auto a = rep.runs.find("reverse/" + input.name + "/module");
        const auto b = rep.runs.find("reverse/" + input.name + "/" + against);
        if (a == rep.runs.end() || b == rep.runs.end()) continue;
        auto rates = [](const std::vector<bench::collecting_reporter::figures> &runs) {
            std::vector<double> v;
            for (const auto &run : runs) v.push_back(run.bytes_per_second);
            return v;
        };
        const std::vector<double> ma = rates(a->second), mb = rates(b->second);
        std::vector<double> ratios;
        for (size_t k = 0; k < ma.size() && k < mb.size(); ++k) ratios.push_back(ma[k] / mb[k]);
        if (ratios.empty()) continue;
        const double ratio = bench::median(ratios);
        char spread[32], target[16] = "       -";
        std::snprintf(spread, sizeof spread, "%.2f-%.2fx",
                      *std::min_element(ratios.begin(), ratios.end()),
                      *std::max_element(ratios.begin(), ratios.end()));
        if (input.target > 0) std::snprintf(target, sizeof target, "%7.2fx", input.target);
        std::printf("%-16s %6.1fMB %12.0f %11.0f %7.2fx %15s %s%s\n", input.name.c_str(),
                    static_cast<double>(input.data.size()) / 1e6, bench::median(ma) / 1e6,
                    bench::median(mb) / 1e6, ratio, spread, target,
                    input.target > 0 && ratio < input.target ? "  BELOW TARGET" : "");
    }
}

std::vector<named_input> make_inputs(const module_entries &m) {
    std::vector<named_input> inputs;
    bytes corpus = to_ucs2be(bench::corpus_text(INPUT_SIZE));
    if (!corpus.empty()) inputs.push_back({"corpus", std::move(corpus), 14.0});
    inputs.push_back({"korean_prose", to_ucs2be(bench::korean_prose(INPUT_SIZE)), 14.0});
    inputs.push_back({"ascii_only", to_ucs2be(bench::ascii_text(INPUT_SIZE)), 0.0});
    inputs.push_back({"hangul_only", to_ucs2be(bench::hangul_only(INPUT_SIZE)), 10.0});
    inputs.push_back({"symbols_hanja",
                      to_ucs2be(bench::symbols_and_hanja(entries_both_agree(m), INPUT_SIZE)), 0.0});
    return inputs;
}

}  // namespace

int main(int argc, char **argv) {
    const char *module_path = std::getenv("ICV_BENCH_REVERSE_MODULE");
    static const module_entries m(module_path ? module_path : ICV_REVERSE_MODULE_PATH);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    static std::vector<named_input> inputs;
    for (named_input &input : make_inputs(m))
        if (check_input(m, input)) inputs.push_back(std::move(input));
    static std::vector<named_input> in_cache;
    bytes ascii = to_ucs2be(bench::ascii_text(IN_CACHE_SIZE / 2));
    if (ascii.size() > IN_CACHE_SIZE) ascii.resize(IN_CACHE_SIZE);
    in_cache.push_back({"ascii_in_cache", std::move(ascii), 0.8});
    if (!check_input(m, in_cache.front())) in_cache.clear();
    for (const named_input &input : inputs) {
        benchmark::RegisterBenchmark(("reverse/" + input.name + "/module").c_str(), bench_module,
                                     &m, &input);
        benchmark::RegisterBenchmark(("reverse/" + input.name + "/iconv").c_str(), bench_system,
                                     &input);
    }
    for (const named_input &input : in_cache) {
        benchmark::RegisterBenchmark(("reverse/" + input.name + "/module").c_str(), bench_module,
                                     &m, &input);
        benchmark::RegisterBenchmark(("reverse/" + input.name + "/loop").c_str(), bench_narrowing,
                                     &input);
    }
    bench::collecting_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_summary(reporter, inputs, "iconv",
                  "UCS-2BE -> JOHAB, module _icv_iconv against iconv(3), same process");
    print_summary(reporter, in_cache, "loop",
                  "UCS-2BE ASCII in cache, module _icv_iconv against a plain narrowing loop "
                  "(-O3 -march=native), same process");
    benchmark::Shutdown();
    return 0;
}
