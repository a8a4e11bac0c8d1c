// The module UCS-2BE@JOHAP92 against the system's iconv(3), UCS-2BE to
// JOHAB, on the same inputs in the same process and run. The module is
// loaded by path, as a host loads it. The inputs are the throughput inputs
// of the other direction, turned into UCS-2BE by the system's converter.
// After the runs a table gives each input's throughputs, the median ratio
// and the spread of the ratios over the repetitions.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <iconv.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_inputs.h"

namespace {

using bench::bytes;
constexpr size_t INPUT_SIZE = 4u << 20;
constexpr size_t FAILED = static_cast<size_t>(-1);

struct module_entries {
    using open_fn = void *(*)();
    using iconv_fn = size_t (*)(void *, char **, size_t *, char **, size_t *);
    using close_fn = void (*)(void *);

    void *dl = nullptr;
    open_fn open = nullptr;
    iconv_fn iconv = nullptr;
    close_fn close = nullptr;

    void *sym(const char *name) const {
        void *p = dlsym(dl, name);
        if (p == nullptr) throw std::runtime_error(std::string("module lacks ") + name);
        return p;
    }
    explicit module_entries(const char *path) {
        dl = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (dl == nullptr) throw std::runtime_error(std::string("dlopen: ") + dlerror());
        open = reinterpret_cast<open_fn>(sym("_icv_open"));
        iconv = reinterpret_cast<iconv_fn>(sym("_icv_iconv"));
        close = reinterpret_cast<close_fn>(sym("_icv_close"));
    }
};

struct named_input {
    std::string name;
    bytes data;     // UCS-2BE
    double target;  // ratio the module must reach; 0: none
};

size_t convert_all(iconv_t cd, const bytes &in, std::vector<char> &out) {
    char *ip = reinterpret_cast<char *>(const_cast<unsigned char *>(in.data()));
    size_t il = in.size();
    char *op = out.data();
    size_t ol = out.size();
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &ip, &il, &op, &ol) == FAILED || il != 0) return FAILED;
    return out.size() - ol;
}

size_t module_convert(const module_entries &m, void *cd, const bytes &in, std::vector<char> &out) {
    char *ip = reinterpret_cast<char *>(const_cast<unsigned char *>(in.data()));
    size_t il = in.size();
    char *op = out.data();
    size_t ol = out.size();
    m.iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (m.iconv(cd, &ip, &il, &op, &ol) == FAILED || il != 0) return FAILED;
    return out.size() - ol;
}

// Johab text as UCS-2BE, by the system's converter; empty if it fails.
bytes to_ucs2be(const bytes &johab) {
    if (johab.empty()) return {};
    iconv_t cd = iconv_open("UCS-2BE", "JOHAB");
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
    std::vector<char> out(2 * johab.size() + 16);
    const size_t n = convert_all(cd, johab, out);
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
        const size_t na = module_convert(m, cd, in, a), nb = convert_all(sys, in, b);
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

void bench_module(benchmark::State &state, const module_entries *m, const named_input *input) {
    void *cd = m->open();
    std::vector<char> out(input->data.size() + 16);
    for (auto _ : state) {
        if (module_convert(*m, cd, input->data, out) == FAILED) {
            state.SkipWithError("the module did not convert the whole input");
            break;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input->data.size()));
    m->close(cd);
}

void bench_system(benchmark::State &state, const named_input *input) {
    iconv_t cd = iconv_open("JOHAB", "UCS-2BE");
    std::vector<char> out(input->data.size() + 16);
    for (auto _ : state) {
        if (convert_all(cd, input->data, out) == FAILED) {
            state.SkipWithError("iconv(3) did not convert the whole input");
            break;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input->data.size()));
    iconv_close(cd);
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
    const size_t na = module_convert(m, cd, input.data, a);
    const size_t nb = convert_all(sys, input.data, b);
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

// Keeps the throughput of every repetition, in the order they ran.
class collecting_reporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, std::vector<double>> rates;

    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
            const auto rate = run.counters.find("bytes_per_second");
            if (rate != run.counters.end()) rates[run.run_name.str()].push_back(rate->second.value);
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Ratios pair the k-th repetition of the module with the k-th of iconv(3),
// which random interleaving scattered among the others; the spread is the
// range of those ratios.
void print_summary(const collecting_reporter &rep, const std::vector<named_input> &inputs) {
    std::printf("\nUCS-2BE -> JOHAB, module _icv_iconv against iconv(3), same process\n");
    std::printf("%-16s %8s %12s %11s %8s %15s %8s\n", "input", "size", "module MB/s", "iconv MB/s",
                "ratio", "spread", "target");
    for (const named_input &input : inputs) {
        const auto a = rep.rates.find("reverse/" + input.name + "/module");
        const auto b = rep.rates.find("reverse/" + input.name + "/iconv");
        if (a == rep.rates.end() || b == rep.rates.end()) continue;
        std::vector<double> ratios;
        for (size_t k = 0; k < a->second.size() && k < b->second.size(); ++k)
            ratios.push_back(a->second[k] / b->second[k]);
        if (ratios.empty()) continue;
        const double ratio = median(ratios);
        char spread[32], target[16] = "       -";
        std::snprintf(spread, sizeof spread, "%.2f-%.2fx",
                      *std::min_element(ratios.begin(), ratios.end()),
                      *std::max_element(ratios.begin(), ratios.end()));
        if (input.target > 0) std::snprintf(target, sizeof target, "%7.1fx", input.target);
        std::printf("%-16s %6.1fMB %12.0f %11.0f %7.2fx %15s %s%s\n", input.name.c_str(),
                    static_cast<double>(input.data.size()) / 1e6, median(a->second) / 1e6,
                    median(b->second) / 1e6, ratio, spread, target,
                    input.target > 0 && ratio < input.target ? "  BELOW TARGET" : "");
    }
}

std::vector<named_input> make_inputs(const module_entries &m) {
    std::vector<named_input> inputs;
    const char *corpus_dir = std::getenv("ICV_BENCH_CORPUS_DIR");
    bytes corpus = to_ucs2be(bench::replicated_file(
        std::string(corpus_dir ? corpus_dir : ICV_CORPUS_DIR) + "/debian-faq-ko.johab",
        INPUT_SIZE));
    if (corpus.empty())
        std::fprintf(stderr, "corpus not found; generated inputs only\n");
    else
        inputs.push_back({"corpus", std::move(corpus), 4.0});
    inputs.push_back({"korean_prose", to_ucs2be(bench::korean_prose(INPUT_SIZE)), 4.0});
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
    for (const named_input &input : inputs) {
        benchmark::RegisterBenchmark(("reverse/" + input.name + "/module").c_str(), bench_module,
                                     &m, &input);
        benchmark::RegisterBenchmark(("reverse/" + input.name + "/iconv").c_str(), bench_system,
                                     &input);
    }
    collecting_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_summary(reporter, inputs);
    benchmark::Shutdown();
    return 0;
}
