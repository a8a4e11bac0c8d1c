// The widths of a pair's fused converter as the tests see them: the rows of
// its width table (modules/fused_widths.h), this processor's features by
// the compiler's own test (a second opinion beside the dispatch's), and the
// module built capped at each width, loaded by path with its table.
#ifndef FUSED_WIDTHS_TEST_SUPPORT_H
#define FUSED_WIDTHS_TEST_SUPPORT_H

#include <dlfcn.h>

#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "handle_session.h"
#include "modules/fused_widths.h"

// Width parameters print as their names in test output.
inline void PrintTo(const fused_width &w, std::ostream *os) { *os << w.name; }

namespace width_check {

// Whether this processor runs the width (ICV_FUSED_ISA_...), by the
// compiler's feature test rather than the C library's that the dispatch reads.
inline bool processor_runs(int isa) {
#if defined(__x86_64__) || defined(__i386__)
    switch (isa) {
    case ICV_FUSED_ISA_SCALAR:
        return true;
    case ICV_FUSED_ISA_SSSE3:
        return __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt");
    case ICV_FUSED_ISA_AVX2:
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    case ICV_FUSED_ISA_AVX512:
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") &&
               __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
               __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi") &&
               __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
    default:
        return false;
    }
#else
    return isa == ICV_FUSED_ISA_SCALAR;
#endif
}

inline std::vector<fused_width> rows_of(const fused_width_table &table) {
    return {table.rows, table.rows + table.count};
}

// The entry of the widest row this processor runs.
inline fused_convert_fn_t widest_runnable(const fused_width_table &table) {
    fused_convert_fn_t widest = nullptr;
    for (const fused_width &w : rows_of(table))
        if (processor_runs(w.isa)) widest = w.entry;
    return widest;
}

inline std::string skip_reason(const fused_width &w) {
    return std::string("this processor cannot run the ") + w.name + " width";
}

// The names of the rows, separated by spaces, as the build lists a pair's
// widths up to its cap (<PAIR>_WIDTHS).
inline std::string names_of(const fused_width_table &table) {
    std::string names;
    for (const fused_width &w : rows_of(table)) {
        if (!names.empty()) names += ' ';
        names += w.name;
    }
    return names;
}

// For INSTANTIATE_TEST_SUITE_P: the width's name as the test's.
struct width_name {
    template <class Info>
    std::string operator()(const Info &info) const {
        return info.param.name;
    }
};

// A build of a pair's module capped at one width, as the build lists them
// (<PAIR>_CAPPED_MODULES: "scalar=<path>,ssse3=<path>,...").
struct capped_build {
    std::string width;
    std::string path;
};
inline void PrintTo(const capped_build &b, std::ostream *os) { *os << b.width; }

inline std::vector<capped_build> capped_builds(const std::string &list) {
    std::vector<capped_build> builds;
    std::istringstream items(list);
    for (std::string item; std::getline(items, item, ',');) {
        const size_t eq = item.find('=');
        if (eq == std::string::npos) throw std::invalid_argument("capped build list: " + item);
        builds.push_back({item.substr(0, eq), item.substr(eq + 1)});
    }
    return builds;
}

// Their widths, separated by spaces: all the pair's widths this platform has.
inline std::string widths_of(const std::vector<capped_build> &builds) {
    std::string names;
    for (const capped_build &b : builds) {
        if (!names.empty()) names += ' ';
        names += b.width;
    }
    return names;
}

// A capped build loaded by path as a host loads it, with its entries and
// the width table it exports for tests (<pair>_fused_widths).
class capped_module {
public:
    capped_module(const capped_build &build, const char *pair) {
        dl_ = dlopen(build.path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (dl_ == nullptr) throw std::runtime_error(std::string("dlopen: ") + dlerror());
        api.open_attr = reinterpret_cast<void *(*)(int, void *)>(symbol("_icv_open_attr"));
        api.iconv = reinterpret_cast<decltype(api.iconv)>(symbol("_icv_iconv"));
        api.close = reinterpret_cast<decltype(api.close)>(symbol("_icv_close"));
        api.ctl = reinterpret_cast<decltype(api.ctl)>(symbol("_icv_iconvctl"));
        table = static_cast<const fused_width_table *>(
            symbol((std::string(pair) + "_fused_widths").c_str()));
        if (!api.open_attr || !api.iconv || !api.close || !api.ctl || !table)
            throw std::runtime_error(build.path + ": an entry or the width table is missing");
    }
    capped_module(const capped_module &) = delete;
    capped_module &operator=(const capped_module &) = delete;
    ~capped_module() { dlclose(dl_); }

    void *symbol(const char *name) const { return dlsym(dl_, name); }

    session_check::module_api api;
    const fused_width_table *table = nullptr;

private:
    void *dl_ = nullptr;
};

}  // namespace width_check

#endif
