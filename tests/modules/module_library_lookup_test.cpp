// When the modules look for the transliteration library: every handle that
// _icv_open or _icv_open_attr gives looks once (and loads the library when
// it is there), while a one-shot conversion, whose handle can never ask for
// transliteration, does not look at all. The look is the engine's faccessat;
// this executable's own faccessat stands in front of the C library's and
// counts the looks at each path.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/loaded_module.h"

namespace {

std::atomic<int> looks_at_default{0};
std::atomic<int> looks_at_test_library{0};

}  // namespace

extern "C" int faccessat(int dirfd, const char *path, int mode, int flags) {
    using faccessat_fn = int (*)(int, const char *, int, int);
    static const faccessat_fn next = reinterpret_cast<faccessat_fn>(dlsym(RTLD_NEXT, "faccessat"));
    if (std::strcmp(path, ICV_DEFAULT_TRANSLIT_PATH) == 0) ++looks_at_default;
    if (std::strcmp(path, QUILLSTEP_PATH) == 0) ++looks_at_test_library;
    return next(dirfd, path, mode, flags);
}

namespace {

struct module_case {
    const char *name;
    const char *path;
    const char *library;  // the transliteration library it is built to load
    std::atomic<int> *looks;
    std::string letter_a;  // "A" in the module's source encoding
};

void PrintTo(const module_case &c, std::ostream *os) { *os << c.name; }

const module_case MODULES[] = {
    {"forward", ICV_MODULE_PATH, ICV_DEFAULT_TRANSLIT_PATH, &looks_at_default, "A"},
    {"forward_with_library", ICV_TRANSLIT_MODULE_PATH, QUILLSTEP_PATH, &looks_at_test_library, "A"},
    {"reverse", ICV_REVERSE_MODULE_PATH, ICV_DEFAULT_TRANSLIT_PATH, &looks_at_default,
     std::string("\0A", 2)},
    {"reverse_with_library", ICV_REVERSE_TRANSLIT_MODULE_PATH, QUILLSTEP_PATH,
     &looks_at_test_library, std::string("\0A", 2)},
};

class LibraryLookup : public testing::TestWithParam<module_case> {
protected:
    void SetUp() override { module_ = std::make_unique<icvtest::loaded_module>(GetParam().path); }
    int looks() const { return GetParam().looks->load(); }
    std::unique_ptr<icvtest::loaded_module> module_;
};

TEST_P(LibraryLookup, EveryOpenLooksOnce) {
    const int before = looks();
    void *plain = module_->open();
    ASSERT_NE(plain, reinterpret_cast<void *>(-1));
    void *with_flags = module_->open_attr(ICV_ILLEGAL_REPLACE, nullptr);
    ASSERT_NE(with_flags, reinterpret_cast<void *>(-1));
    EXPECT_EQ(looks() - before, 2);
    if (std::strcmp(GetParam().library, QUILLSTEP_PATH) == 0) {
        // The library is there: the open loaded it, and holds it while open.
        void *held = dlopen(QUILLSTEP_PATH, RTLD_LAZY | RTLD_NOLOAD);
        EXPECT_NE(held, nullptr);
        if (held != nullptr) dlclose(held);
    }
    module_->close(plain);
    module_->close(with_flags);
}

TEST_P(LibraryLookup, OneShotConversionNeverLooks) {
    const int before = looks();
    // Every flag bit the caller may pass, transliteration's included: only
    // the two lowest reach the handle.
    for (const int flags : {0, static_cast<int>(ICV_STR_SKIP_NUL | ICV_ILLEGAL_REPLACE), -1}) {
        std::string in = GetParam().letter_a;
        std::vector<char> out(16);
        size_t inlen = in.size(), outlen = out.size();
        EXPECT_EQ(module_->iconvstr(in.data(), &inlen, out.data(), &outlen, flags), 0u);
        EXPECT_EQ(inlen, 0u);
        EXPECT_EQ(outlen, out.size() - (in.size() == 1 ? 2 : 1));
    }
    EXPECT_EQ(looks() - before, 0);
}

INSTANTIATE_TEST_SUITE_P(Modules, LibraryLookup, testing::ValuesIn(MODULES),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
