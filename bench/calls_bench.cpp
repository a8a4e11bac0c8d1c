// The module against iconv(3) where the per-call cost shows: real text fed
// in small calls, and one-shot conversions of a short string (the module's
// _icv_iconvstr against iconv_open + iconv + iconv_close) on one thread and
// on eight at once, and a handle's whole life (open, one 20-byte call,
// close) against the same.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "bench_rows.h"

namespace bench {
namespace {

constexpr size_t SMALL_CALL_TEXT = 1u << 20;
constexpr int ONE_SHOT_THREADS = 8;

// The longest prefix of at most `size` bytes that ends on a whole character.
bytes whole_characters(const bytes &text, size_t size) {
    size_t end = 0;
    while (end < text.size()) {
        // Scans from the start because the second byte of a Johab code can itself be below 0x80,
        // so a cut cannot be judged from the bytes around it. With one ASCII byte, two Hangul and
        // size 4, end goes 0, 1, 3 and stops there, as 5 is too far.
        const size_t next = end + (text[end] < 0x80 ? 1 : 2);
        // The second test drops a lone first byte at the end of the text; convert_in_calls would
        // make no progress on it and report FAILED.
        if (next > size || next > text.size()) break;
        end = next;
    }
    return bytes(text.begin(), text.begin() + static_cast<long>(end));
}

struct call_work {
    bytes text;
    size_t call_size;
};

void bench_module_calls(benchmark::State &state, const module_entries *m, const call_work *w) {
    // In UCS-2BE an ASCII byte grows to two bytes and a two-byte code stays at two, so twice the
    // input is enough room.
    module_throughput(state, *m, w->text, 2 * w->text.size() + 16, w->call_size);
}

void bench_system_calls(benchmark::State &state, const call_work *w) {
    system_throughput(state, "UCS-2BE", "JOHAB", w->text, 2 * w->text.size() + 16, w->call_size);
}

// A 20-byte string: "안녕 hello, 세계 123".
bytes short_string() {
    // Four Hangul of 2 bytes and 12 ASCII characters make 20 bytes; the 16 characters become 32
    // bytes of UCS-2BE, which fit the 64-byte buffers below.
    bytes s;
    auto hangul = [&s](unsigned u) {
        const uint16_t code = syllable_code(u - 0xAC00);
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

void bench_module_one_shot(benchmark::State &state, const module_entries *m) {
    bytes in = short_string();
    char out[64];
    for (auto _ : state) {
        // Both counts are passed by address, so each pass sets them again.
        size_t il = in.size(), ol = sizeof out;
        if (m->iconvstr(reinterpret_cast<char *>(in.data()), &il, out, &ol, 0) == FAILED) {
            state.SkipWithError("_icv_iconvstr failed");
            break;
        }
        benchmark::DoNotOptimize(out);
    }
    // Gives the items_per_second counter that the row for threads compares.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// What a host does for one short string without the one-shot entry.
void bench_module_open_convert_close(benchmark::State &state, const module_entries *m) {
    bytes in = short_string();
    char out[64];
    for (auto _ : state) {
        void *cd = m->open();
        // iconv advances the pointers and lowers the counts, so each pass starts them afresh.
        char *ip = reinterpret_cast<char *>(in.data());
        char *op = out;
        size_t il = in.size(), ol = sizeof out;
        const size_t r = m->iconv(cd, &ip, &il, &op, &ol);
        // Closes before the result is checked, so that a failed conversion does not leave the
        // handle open.
        m->close(cd);
        if (r == FAILED) {
            state.SkipWithError("_icv_iconv failed");
            break;
        }
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// Serves as the iconv(3) side of all three one-shot comparisons. Handle and buffers are local, so
// threads share none of them.
void bench_system_one_shot(benchmark::State &state) {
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
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

}  // namespace

void register_call_benchmarks(const module_entries &m, const named_input &real_text,
                              std::vector<ratio_row> &rows) {
    // Static because the registered benchmarks keep pointers to the elements and run after this
    // function has returned; m must outlive them too.
    static std::vector<call_work> work;
    // Growth would move the elements and leave the earlier &work.back() dangling, so the reserve
    // must cover every element pushed; another call size needs a larger one.
    work.reserve(2);
    for (const size_t call_size : {size_t{16}, size_t{80}}) {
        work.push_back({whole_characters(real_text.data, SMALL_CALL_TEXT), call_size});
        // The row's prefix must equal this name: print_summary looks up prefix + "/module" and
        // "/iconv" and skips a row without a match.
        const std::string name = "calls/" + std::to_string(call_size) + "_bytes";
        benchmark::RegisterBenchmark((name + "/module").c_str(), bench_module_calls, &m,
                                     &work.back());
        benchmark::RegisterBenchmark((name + "/iconv").c_str(), bench_system_calls, &work.back());
        rows.push_back({std::to_string(call_size) + "-byte calls, " + real_text.name, name,
                        figure::bytes_per_second, call_size == 16 ? 1.8 : 4.0, better::higher});
    }

    benchmark::RegisterBenchmark("oneshot/module", bench_module_one_shot, &m)
        ->Unit(benchmark::kNanosecond);
    benchmark::RegisterBenchmark("oneshot/iconv", bench_system_one_shot)
        ->Unit(benchmark::kNanosecond);
    // The ratio is module time over iconv(3) time, so 250 ns against 100 ns just meets 2.5.
    rows.push_back(
        {"one-shot 20 bytes (time)", "oneshot", figure::ns_per_call, 2.5, better::lower});

    benchmark::RegisterBenchmark("open_convert_close/module", bench_module_open_convert_close, &m)
        ->Unit(benchmark::kNanosecond);
    // The same function under a second name, so that this row has its own iconv(3) runs,
    // interleaved with the module's.
    benchmark::RegisterBenchmark("open_convert_close/iconv", bench_system_one_shot)
        ->Unit(benchmark::kNanosecond);
    // Here the module must be the faster one: at most 60 ns for each 100 ns of iconv(3).
    rows.push_back({"open + 20-byte call + close (time)", "open_convert_close", figure::ns_per_call,
                    0.6, better::lower});

    // UseRealTime bases the rate on wall time, which the total over eight threads needs. The
    // reporter files runs under function_name, which leaves out the thread suffix, so the prefix
    // still matches.
    benchmark::RegisterBenchmark("oneshot_threads/module", bench_module_one_shot, &m)
        ->Threads(ONE_SHOT_THREADS)
        ->UseRealTime()
        ->Unit(benchmark::kNanosecond);
    benchmark::RegisterBenchmark("oneshot_threads/iconv", bench_system_one_shot)
        ->Threads(ONE_SHOT_THREADS)
        ->UseRealTime()
        ->Unit(benchmark::kNanosecond);
    rows.push_back({"one-shots on 8 threads (total rate)", "oneshot_threads",
                    figure::items_per_second, 1.5, better::higher});
}

}  // namespace bench
