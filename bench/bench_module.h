// The module loaded by path, as a host loads it, and whole-input conversions
// through it and through the system's iconv(3), in one call or in calls of
// a given size, and timed as the benchmarks' throughput.
#pragma once

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <iconv.h>

#include <cerrno>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_inputs.h"
#include "generic_iconv/icv_entries.h"

namespace bench {

constexpr size_t FAILED = static_cast<size_t>(-1);

struct module_entries {
    using open_fn = icv_entry::open_fn;
    using iconv_fn = icv_entry::iconv_fn;
    using close_fn = icv_entry::close_fn;
    using iconvstr_fn = icv_entry::iconvstr_fn;

    void *dl = nullptr;
    open_fn open = nullptr;
    iconv_fn iconv = nullptr;
    close_fn close = nullptr;
    iconvstr_fn iconvstr = nullptr;
    const table_entry *table = nullptr;

    void *sym(const char *name) const {
        void *p = dlsym(dl, name);
        if (p == nullptr) throw std::runtime_error(std::string("module lacks ") + name);
        return p;
    }
    explicit module_entries(const char *path) {
        dl = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (dl == nullptr) throw std::runtime_error(std::string("dlopen: ") + dlerror());
        open = reinterpret_cast<open_fn>(sym(icv_entry::OPEN));
        iconv = reinterpret_cast<iconv_fn>(sym(icv_entry::ICONV));
        close = reinterpret_cast<close_fn>(sym(icv_entry::CLOSE));
        iconvstr = reinterpret_cast<iconvstr_fn>(sym(icv_entry::ICONVSTR));
        table = static_cast<const table_entry *>(sym("njh2utf_tbl"));
    }
};

// Converts all of in through `convert` (an iconv-like call on a handle), in
// calls of at most call_size input bytes, each taking up where the last one
// stopped (a character cut by a call's end waits for the next); the number
// of output bytes, or FAILED.
template <typename Convert>
size_t convert_in_calls(Convert convert, const bytes &in, std::vector<char> &out,
                        size_t call_size) {
    char *ip = reinterpret_cast<char *>(const_cast<unsigned char *>(in.data()));
    size_t left = in.size();
    char *op = out.data();
    size_t ol = out.size();
    while (left != 0) {
        size_t il = left < call_size ? left : call_size;
        const size_t offered = il;
        if (convert(&ip, &il, &op, &ol) == FAILED && errno != EINVAL) return FAILED;
        if (il == offered) return FAILED;  // no progress
        left -= offered - il;
    }
    return out.size() - ol;
}

inline size_t module_convert(const module_entries &m, void *cd, const bytes &in,
                             std::vector<char> &out, size_t call_size = FAILED) {
    m.iconv(cd, nullptr, nullptr, nullptr, nullptr);
    return convert_in_calls(
        [&](char **ip, size_t *il, char **op, size_t *ol) { return m.iconv(cd, ip, il, op, ol); },
        in, out, call_size);
}

inline size_t system_convert(iconv_t cd, const bytes &in, std::vector<char> &out,
                             size_t call_size = FAILED) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    return convert_in_calls(
        [&](char **ip, size_t *il, char **op, size_t *ol) { return iconv(cd, ip, il, op, ol); }, in,
        out, call_size);
}

// The timed loop of a throughput benchmark: `convert` (a whole conversion
// into out: its output bytes or FAILED) as often as the benchmark runs, each
// counted as input_size bytes; stops and says `failure` when one fails.
template <typename Convert>
void time_conversions(benchmark::State &state, size_t input_size, std::vector<char> &out,
                      const char *failure, Convert convert) {
    for (auto _ : state) {
        if (convert() == FAILED) {
            state.SkipWithError(failure);
            break;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input_size));
}

// The module's throughput on all of in, in calls of at most call_size bytes,
// into out_size bytes of room.
inline void module_throughput(benchmark::State &state, const module_entries &m, const bytes &in,
                              size_t out_size, size_t call_size = FAILED) {
    void *cd = m.open();
    std::vector<char> out(out_size);
    time_conversions(state, in.size(), out, "the module did not convert the whole input",
                     [&] { return module_convert(m, cd, in, out, call_size); });
    m.close(cd);
}

// The same for iconv(3) from `from` to `to`.
inline void system_throughput(benchmark::State &state, const char *to, const char *from,
                              const bytes &in, size_t out_size, size_t call_size = FAILED) {
    iconv_t cd = iconv_open(to, from);
    std::vector<char> out(out_size);
    time_conversions(state, in.size(), out, "iconv(3) did not convert the whole input",
                     [&] { return system_convert(cd, in, out, call_size); });
    iconv_close(cd);
}

}  // namespace bench
