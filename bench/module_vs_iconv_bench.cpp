// The module's conversion against the system's iconv(3), JOHAB to UCS-2BE,
// on the same inputs in the same process and run: whole inputs of every
// kind, real text in small calls, and one-shot conversions on one thread
// and on eight (calls_bench.cpp). The module is loaded by path, as a host
// loads it. After the runs a table gives each row's figures, their ratio,
// the spread of the ratio over the repetitions, and the target.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench_module.h"
#include "bench_rows.h"
#include "encodings/JOHAP92_table.h"

namespace {

using bench::bytes;
using bench::FAILED;
using bench::module_entries;
constexpr size_t INPUT_SIZE = 4u << 20;

void bench_module(benchmark::State &state, const module_entries *m,
                  const bench::named_input *input) {
    bench::module_throughput(state, *m, input->data, 2 * input->data.size() + 16);
}

void bench_system(benchmark::State &state, const bench::named_input *input) {
    bench::system_throughput(state, "UCS-2BE", "JOHAB", input->data, 2 * input->data.size() + 16);
}

// Table entries that the system's converter accepts too; the two disagree
// only on codes that the module assigns and the system leaves out.
std::vector<bench::table_entry> entries_both_accept(const module_entries &m) {
    std::vector<bench::table_entry> result;
    iconv_t cd = iconv_open("UCS-2BE", "JOHAB");
    for (size_t k = 0; k < NJH2UTF_TBL_LEN; ++k) {
        char code[2] = {static_cast<char>(m.table[k].johab >> 8),
                        static_cast<char>(m.table[k].johab)};
        char out[8];
        char *ip = code, *op = out;
        size_t il = 2, ol = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &ip, &il, &op, &ol) != FAILED && il == 0) result.push_back(m.table[k]);
    }
    iconv_close(cd);
    return result;
}

// Both converters must take the whole input; tells how many characters differ.
bool check_input(const module_entries &m, const bench::named_input &input) {
    void *cd = m.open();
    iconv_t sys = iconv_open("UCS-2BE", "JOHAB");
    std::vector<char> a(2 * input.data.size() + 16), b(a.size());
    const size_t na = bench::module_convert(m, cd, input.data, a);
    const size_t nb = bench::system_convert(sys, input.data, b);
    m.close(cd);
    iconv_close(sys);
    if (na == FAILED || nb == FAILED || na != nb) {
        std::fprintf(stderr, "%s: skipped, %s\n", input.name.c_str(),
                     na == FAILED   ? "the module rejects it"
                     : nb == FAILED ? "iconv(3) rejects it"
                                    : "the outputs differ in length");
        return false;
    }
    size_t differing = 0;
    for (size_t k = 0; k + 1 < na; k += 2) differing += memcmp(&a[k], &b[k], 2) != 0;
    if (differing != 0)
        std::fprintf(stderr, "%s: %zu of %zu characters map differently from iconv(3)\n",
                     input.name.c_str(), differing, na / 2);
    return true;
}

// The inputs by name, each of at least `size` bytes; the corpus only when
// present.
std::vector<bench::named_input> make_inputs(const module_entries &m, size_t size) {
    std::vector<bench::named_input> inputs;
    bytes corpus = bench::corpus_text(size);
    if (!corpus.empty()) inputs.push_back({"corpus", std::move(corpus), 12.0});
    const std::vector<bench::table_entry> both = entries_both_accept(m);
    inputs.push_back({"korean_prose", bench::korean_prose(size), 12.0});
    inputs.push_back({"prose_hanja_every_20", bench::prose_with_hanja(both, size), 8.0});
    inputs.push_back({"ascii_only", bench::ascii_text(size), 32.0});
    inputs.push_back({"hangul_only", bench::hangul_only(size), 18.0});
    inputs.push_back({"symbols_hanja", bench::symbols_and_hanja(both, size), 6.0});
    return inputs;
}

// --write-input NAME PATH BYTES: writes one input to a file, for the
// command-line comparison.
int write_input(const module_entries &m, const char *name, const char *path, const char *size) {
    for (const bench::named_input &input : make_inputs(m, std::strtoull(size, nullptr, 10))) {
        if (input.name != name) continue;
        FILE *f = std::fopen(path, "wb");
        if (f == nullptr ||
            std::fwrite(input.data.data(), 1, input.data.size(), f) != input.data.size() ||
            std::fclose(f) != 0) {
            std::perror(path);
            return 1;
        }
        return 0;
    }
    std::fprintf(stderr, "no input named %s\n", name);
    return 1;
}

}  // namespace

int main(int argc, char **argv) {
    const char *module_path = std::getenv("ICV_BENCH_MODULE");
    static const module_entries m(module_path ? module_path : ICV_MODULE_PATH);
    if (argc == 5 && std::strcmp(argv[1], "--write-input") == 0)
        return write_input(m, argv[2], argv[3], argv[4]);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    static std::vector<bench::named_input> inputs;
    for (bench::named_input &input : make_inputs(m, INPUT_SIZE))
        if (check_input(m, input)) inputs.push_back(std::move(input));

    std::vector<bench::ratio_row> rows;
    for (const bench::named_input &input : inputs) {
        const std::string name = "throughput/" + input.name;
        benchmark::RegisterBenchmark((name + "/module").c_str(), bench_module, &m, &input);
        benchmark::RegisterBenchmark((name + "/iconv").c_str(), bench_system, &input);
        rows.push_back({input.name + " (" + std::to_string(input.data.size() / 1000000) + " MB)",
                        name, bench::figure::bytes_per_second, input.target,
                        bench::better::higher});
    }
    // Small calls on real text: the corpus, or the prose without it.
    const bench::named_input &real_text = inputs.front();
    bench::register_call_benchmarks(m, real_text, rows);

    bench::collecting_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    bench::print_summary(reporter, rows);
    benchmark::Shutdown();
    return 0;
}
