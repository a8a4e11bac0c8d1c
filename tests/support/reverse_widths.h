// The widths of the UCS-2BE -> JOHAP92 fused converter and whether this
// processor runs them.
#ifndef REVERSE_WIDTHS_H
#define REVERSE_WIDTHS_H

#include <string>

namespace reverse_check {

struct width {
    const char *name;  // also the suffix of its entry, ucs2be_johap92_fused_<name>
    bool (*runs_here)();
};

inline bool always() { return true; }
inline bool has_ssse3() {
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt");
#else
    return false;
#endif
}
inline bool has_avx2() {
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
#else
    return false;
#endif
}

constexpr width WIDTHS[] = {{"scalar", always}, {"ssse3", has_ssse3}, {"avx2", has_avx2}};

inline std::string skip_reason(const width &w) {
    return std::string("this processor cannot run the ") + w.name + " width";
}

}  // namespace reverse_check

#endif
