// The module's conversion against the system's iconv(3), JOHAB to UCS-2BE,
// on the same inputs in the same process and run. The module is loaded by
// path, as a host loads it. After the runs a table gives each input's
// throughputs and their ratio.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_inputs.h"
#include "encodings/JOHAP92_table.h"

namespace {

using bench::bytes;
constexpr size_t INPUT_SIZE = 4u << 20;
constexpr size_t FAILED = static_cast<size_t>(-1);

struct module_entries {
    using open_fn = void *(*)();
    using iconv_fn = size_t (*)(void *, char **, size_t *, char **, size_t *);
    using close_fn = void (*)(void *);
    using iconvstr_fn = size_t (*)(char *, size_t *, char *, size_t *, int);

    void *dl = nullptr;
    open_fn open = nullptr;
    iconv_fn iconv = nullptr;
    close_fn close = nullptr;
    iconvstr_fn iconvstr = nullptr;
    const bench::table_entry *table = nullptr;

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
        iconvstr = reinterpret_cast<iconvstr_fn>(sym("_icv_iconvstr"));
        table = static_cast<const bench::table_entry *>(sym("njh2utf_tbl"));
    }
};

struct named_input {
    std::string name;
    bytes data;
    double target;  // ratio the module must reach
};

// Converts all of in; the number of output bytes, or FAILED.
size_t module_convert(const module_entries &m, void *cd, const bytes &in, std::vector<char> &out) {
    char *ip = reinterpret_cast<char *>(const_cast<unsigned char *>(in.data()));
    size_t il = in.size();
    char *op = out.data();
    size_t ol = out.size();
    m.iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (m.iconv(cd, &ip, &il, &op, &ol) == FAILED || il != 0) return FAILED;
    return out.size() - ol;
}

size_t system_convert(iconv_t cd, const bytes &in, std::vector<char> &out) {
    char *ip = reinterpret_cast<char *>(const_cast<unsigned char *>(in.data()));
    size_t il = in.size();
    char *op = out.data();
    size_t ol = out.size();
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &ip, &il, &op, &ol) == FAILED || il != 0) return FAILED;
    return out.size() - ol;
}

void bench_module(benchmark::State &state, const module_entries *m, const named_input *input) {
    void *cd = m->open();
    std::vector<char> out(2 * input->data.size() + 16);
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
    iconv_t cd = iconv_open("UCS-2BE", "JOHAB");
    std::vector<char> out(2 * input->data.size() + 16);
    for (auto _ : state) {
        if (system_convert(cd, input->data, out) == FAILED) {
            state.SkipWithError("iconv(3) did not convert the whole input");
            break;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input->data.size()));
    iconv_close(cd);
}

// A 20-byte string: "안녕 hello, 세계 123".
bytes short_string() {
    bytes s;
    auto hangul = [&s](unsigned u) {
        const uint16_t code = bench::syllable_code(u - 0xAC00);
        s.push_back(static_cast<unsigned char>(code >> 8));
        s.push_back(static_cast<unsigned char>(code));
    };
    auto ascii = [&s](const char *text) { s.insert(s.end(), text, text + std::strlen(text)); };
    hangul(0xC548);
    hangul(0xB155);
    ascii(" hello, ");
    hangul(0xC138);
    hangul(0xACC4);
    ascii(" 123");
    return s;
}

void bench_module_iconvstr(benchmark::State &state, const module_entries *m) {
    bytes in = short_string();
    char out[64];
    for (auto _ : state) {
        size_t il = in.size(), ol = sizeof out;
        if (m->iconvstr(reinterpret_cast<char *>(in.data()), &il, out, &ol, 0) == FAILED) {
            state.SkipWithError("_icv_iconvstr failed");
            break;
        }
        benchmark::DoNotOptimize(out);
    }
}

void bench_system_open_convert_close(benchmark::State &state) {
    bytes in = short_string();
    char out[64];
    for (auto _ : state) {
        iconv_t cd = iconv_open("UCS-2BE", "JOHAB");
        char *ip = reinterpret_cast<char *>(in.data());
        char *op = out;
        size_t il = in.size(), ol = sizeof out;
        const size_t r = iconv(cd, &ip, &il, &op, &ol);
        iconv_close(cd);
        if (r == FAILED) {
            state.SkipWithError("iconv(3) failed");
            break;
        }
        benchmark::DoNotOptimize(out);
    }
}

// Table entries that the system's converter accepts too; the two disagree
// only on codes that the module assigns and the system leaves out.
std::vector<bench::table_entry> entries_both_accept(const module_entries &m) {
    std::vector<bench::table_entry> result;
    iconv_t cd = iconv_open("UCS-2BE", "JOHAB");
    for (size_t k = 0; k < NJH2UTF_TBL_LEN; ++k) {
        char code[2] = {static_cast<char>(m.table[k].johab >> 8), static_cast<char>(m.table[k].johab)};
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
bool check_input(const module_entries &m, const named_input &input) {
    void *cd = m.open();
    iconv_t sys = iconv_open("UCS-2BE", "JOHAB");
    std::vector<char> a(2 * input.data.size() + 16), b(a.size());
    const size_t na = module_convert(m, cd, input.data, a);
    const size_t nb = system_convert(sys, input.data, b);
    m.close(cd);
    iconv_close(sys);
    if (na == FAILED || nb == FAILED || na != nb) {
        std::fprintf(stderr, "%s: skipped, %s\n", input.name.c_str(),
                     na == FAILED ? "the module rejects it"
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

// Keeps the figures of every run; medians replace single runs when present.
class collecting_reporter : public benchmark::ConsoleReporter {
public:
    struct figures {
        double bytes_per_second = 0;
        double ns_per_iteration = 0;
    };
    std::map<std::string, figures> by_name;
    std::map<std::string, bool> from_median;

    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs) {
            if (run.error_occurred) continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && !median) continue;
            const std::string name = run.run_name.str();
            if (!median && from_median[name]) continue;
            figures f;
            const auto rate = run.counters.find("bytes_per_second");
            if (rate != run.counters.end()) f.bytes_per_second = rate->second.value;
            f.ns_per_iteration = run.GetAdjustedRealTime() * 1e9 /
                                 benchmark::GetTimeUnitMultiplier(run.time_unit);
            by_name[name] = f;
            if (median) from_median[name] = true;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

void print_summary(const collecting_reporter &rep, const std::vector<named_input> &inputs) {
    std::printf("\nJOHAB -> UCS-2BE, module _icv_iconv against iconv(3), same process\n");
    std::printf("%-22s %9s %13s %13s %8s %8s\n", "input", "size", "module MB/s", "iconv MB/s",
                "ratio", "target");
    for (const named_input &input : inputs) {
        const auto a = rep.by_name.find("throughput/" + input.name + "/module");
        const auto b = rep.by_name.find("throughput/" + input.name + "/iconv");
        if (a == rep.by_name.end() || b == rep.by_name.end()) continue;
        const double ma = a->second.bytes_per_second / 1e6, mb = b->second.bytes_per_second / 1e6;
        const double ratio = ma / mb;
        char target[16] = "       -";
        if (input.target > 0) std::snprintf(target, sizeof target, "%7.1fx", input.target);
        std::printf("%-22s %7.1fMB %13.0f %13.0f %7.2fx %s%s\n", input.name.c_str(),
                    static_cast<double>(input.data.size()) / 1e6, ma, mb, ratio, target,
                    ratio >= input.target ? "" : "  BELOW TARGET");
    }
    const auto s = rep.by_name.find("oneshot/module_iconvstr");
    const auto t = rep.by_name.find("oneshot/iconv_open_iconv_close");
    if (s != rep.by_name.end() && t != rep.by_name.end()) {
        std::printf("\n20-byte string, one call: _icv_iconvstr %.0f ns, iconv_open+iconv+"
                    "iconv_close %.0f ns (the module takes %.1f times as long)\n",
                    s->second.ns_per_iteration, t->second.ns_per_iteration,
                    s->second.ns_per_iteration / t->second.ns_per_iteration);
    }
}

// The inputs by name, each of at least `size` bytes; the corpus only when
// present.
std::vector<named_input> make_inputs(const module_entries &m, size_t size) {
    std::vector<named_input> inputs;
    const char *corpus_dir = std::getenv("ICV_BENCH_CORPUS_DIR");
    bytes corpus = bench::replicated_file(
        std::string(corpus_dir ? corpus_dir : ICV_CORPUS_DIR) + "/debian-faq-ko.johab", size);
    if (corpus.empty())
        std::fprintf(stderr, "corpus not found; generated inputs only\n");
    else
        inputs.push_back({"corpus", std::move(corpus), 4.0});
    inputs.push_back({"korean_prose", bench::korean_prose(size), 4.0});
    inputs.push_back({"ascii_only", bench::ascii_text(size), 0.0});
    inputs.push_back({"hangul_only", bench::hangul_only(size), 3.0});
    inputs.push_back({"symbols_hanja", bench::symbols_and_hanja(entries_both_accept(m), size), 1.5});
    return inputs;
}

// --write-input NAME PATH BYTES: writes one input to a file, for the
// command-line comparison.
int write_input(const module_entries &m, const char *name, const char *path, const char *size) {
    for (const named_input &input : make_inputs(m, std::strtoull(size, nullptr, 10))) {
        if (input.name != name) continue;
        FILE *f = std::fopen(path, "wb");
        if (f == nullptr || std::fwrite(input.data.data(), 1, input.data.size(), f) != input.data.size() ||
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

    static std::vector<named_input> inputs;
    for (named_input &input : make_inputs(m, INPUT_SIZE))
        if (check_input(m, input)) inputs.push_back(std::move(input));

    for (const named_input &input : inputs) {
        benchmark::RegisterBenchmark(("throughput/" + input.name + "/module").c_str(), bench_module,
                                     &m, &input);
        benchmark::RegisterBenchmark(("throughput/" + input.name + "/iconv").c_str(), bench_system,
                                     &input);
    }
    benchmark::RegisterBenchmark("oneshot/module_iconvstr", bench_module_iconvstr, &m)
        ->Unit(benchmark::kNanosecond);
    benchmark::RegisterBenchmark("oneshot/iconv_open_iconv_close", bench_system_open_convert_close)
        ->Unit(benchmark::kNanosecond);

    collecting_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_summary(reporter, inputs);
    benchmark::Shutdown();
    return 0;
}
