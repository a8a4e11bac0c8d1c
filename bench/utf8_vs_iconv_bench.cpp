// The UTF-8 modules against the system's iconv(3), on the same inputs in the
// same process and run: JOHAP92@UTF-8 against iconv(3) JOHAB -> UTF-8, and
// UTF-8@JOHAP92 against iconv(3) UTF-8 -> JOHAB, each on whole inputs of
// every kind. The modules are loaded by path, as a host loads them. After
// the runs a table per direction gives each row's figures, their ratio, the
// spread of the ratio over the repetitions, and the target.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_module.h"
#include "bench_rows.h"
#include "encodings/JOHAP92_table.h"

namespace {

using bench::bytes;
using bench::FAILED;
using bench::module_entries;
using bench::named_input;
constexpr size_t INPUT_SIZE = 4u << 20;

struct direction {
    const module_entries *module;
    const char *from, *to;  // iconv(3)'s names
    size_t out_per_byte;    // output room per input byte
};

struct bench_case {
    const direction *dir;
    named_input input;
};

void bench_module(benchmark::State &state, const bench_case *c) {
    bench::module_throughput(state, *c->dir->module, c->input.data,
                             c->dir->out_per_byte * c->input.data.size() + 16);
}

void bench_system(benchmark::State &state, const bench_case *c) {
    bench::system_throughput(state, c->dir->to, c->dir->from, c->input.data,
                             c->dir->out_per_byte * c->input.data.size() + 16);
}

// Both converters must take the whole input; tells when the outputs differ.
bool check_input(const bench_case &c) {
    if (c.input.data.empty()) return false;
    void *cd = c.dir->module->open();
    iconv_t sys = iconv_open(c.dir->to, c.dir->from);
    std::vector<char> a(c.dir->out_per_byte * c.input.data.size() + 16), b(a.size());
    const size_t na = bench::module_convert(*c.dir->module, cd, c.input.data, a);
    const size_t nb = bench::system_convert(sys, c.input.data, b);
    c.dir->module->close(cd);
    iconv_close(sys);
    if (na == FAILED || nb == FAILED) {
        std::fprintf(stderr, "%s: skipped, %s\n", c.input.name.c_str(),
                     na == FAILED ? "the module rejects it" : "iconv(3) rejects it");
        return false;
    }
    if (na != nb || memcmp(a.data(), b.data(), na) != 0)
        std::fprintf(stderr, "%s %s -> %s: the outputs differ (%zu and %zu bytes)\n",
                     c.input.name.c_str(), c.dir->from, c.dir->to, na, nb);
    return true;
}

// Johab text as UTF-8, by the system's converter; empty if it fails.
bytes utf8_of_johab(const bytes &johab) {
    if (johab.empty()) return {};
    iconv_t cd = iconv_open("UTF-8", "JOHAB");
    std::vector<char> out(3 * johab.size() + 16);
    const size_t n = bench::system_convert(cd, johab, out);
    iconv_close(cd);
    if (n == FAILED) return {};
    return bytes(out.begin(), out.begin() + static_cast<long>(n));
}

// The module's table entries that the system's JOHAB converter maps alike.
std::vector<bench::table_entry> entries_both_accept(const module_entries &m) {
    std::vector<bench::table_entry> result;
    iconv_t cd = iconv_open("UCS-4BE", "JOHAB");
    for (size_t k = 0; k < NJH2UTF_TBL_LEN; ++k) {
        char code[2] = {static_cast<char>(m.table[k].johab >> 8),
                        static_cast<char>(m.table[k].johab)};
        unsigned char out[8];
        char *ip = code, *op = reinterpret_cast<char *>(out);
        size_t il = 2, ol = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &ip, &il, &op, &ol) != FAILED && il == 0 && ol == 4 &&
            (uint32_t{out[0]} << 24 | uint32_t{out[1]} << 16 | uint32_t{out[2]} << 8 | out[3]) ==
                m.table[k].ucs4)
            result.push_back(m.table[k]);
    }
    iconv_close(cd);
    return result;
}

}  // namespace

int main(int argc, char **argv) {
    static const module_entries forward(ICV_JOHAP92_UTF8_MODULE_PATH);
    static const module_entries reverse(ICV_UTF8_JOHAP92_MODULE_PATH);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    static const direction to_utf8{&forward, "JOHAB", "UTF-8", 3};
    static const direction to_johab{&reverse, "UTF-8", "JOHAB", 1};
    const std::vector<bench::table_entry> both = entries_both_accept(forward);
    const bytes corpus = bench::corpus_text(INPUT_SIZE);
    const bytes hangul = bench::hangul_only(INPUT_SIZE), ascii = bench::ascii_text(INPUT_SIZE);
    static std::vector<bench_case> cases = {
        {&to_utf8, {"corpus", corpus, 12.0}},
        {&to_utf8, {"korean_prose", bench::korean_prose(INPUT_SIZE), 12.0}},
        {&to_utf8, {"prose_hanja_every_20", bench::prose_with_hanja(both, INPUT_SIZE), 8.0}},
        {&to_utf8, {"symbols_hanja", bench::symbols_and_hanja(both, INPUT_SIZE), 6.0}},
        {&to_utf8, {"hangul_only", hangul, 15.0}},
        {&to_utf8, {"ascii_only", ascii, 30.0}},
        {&to_johab, {"corpus", utf8_of_johab(corpus), 8.0}},
        {&to_johab, {"hangul_only", utf8_of_johab(hangul), 10.0}},
        {&to_johab, {"ascii_only", utf8_of_johab(ascii), 25.0}},
    };
    std::vector<bench::ratio_row> forward_rows, reverse_rows;
    for (bench_case &c : cases) {
        if (!check_input(c)) continue;
        const std::string name =
            std::string(c.dir == &to_utf8 ? "to_utf8/" : "from_utf8/") + c.input.name;
        benchmark::RegisterBenchmark((name + "/module").c_str(), bench_module, &c);
        benchmark::RegisterBenchmark((name + "/iconv").c_str(), bench_system, &c);
        (c.dir == &to_utf8 ? forward_rows : reverse_rows)
            .push_back(
                {c.input.name + " (" + std::to_string(c.input.data.size() / 1000000) + " MB)", name,
                 bench::figure::bytes_per_second, c.input.target, bench::better::higher});
    }
    bench::collecting_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    bench::print_summary(
        reporter, forward_rows,
        "JOHAP92@UTF-8 against iconv(3) JOHAB -> UTF-8, same process, interleaved runs");
    bench::print_summary(
        reporter, reverse_rows,
        "UTF-8@JOHAP92 against iconv(3) UTF-8 -> JOHAB, same process, interleaved runs");
    benchmark::Shutdown();
    return 0;
}
