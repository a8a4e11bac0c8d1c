// The text type of the module file check as the adapter compiles it: the
// adapter has no one to tell why a module was refused (the conversion is
// then unsupported), so the reason is dropped and nothing is allocated.
#pragma once

namespace icv_host {

struct check_text {
    check_text() = default;
    check_text(const char *) {}  // NOLINT: converts implicitly, as the text it stands for
};

inline check_text operator+(check_text, check_text) { return {}; }
inline check_text number_text(unsigned long long) { return {}; }

}  // namespace icv_host
