// Handles of an engine whose transliteration library is missing: the open
// succeeds, the transliteration policy writes the replacement characters,
// and the handle looks for the library once, at its first character to
// transliterate. The engine is linked into this program, not into a module
// file, so it has no library beside it to look at: only its fixed path. This
// program's own faccessat stands in front of the C library's and records
// the looks.
#include <dlfcn.h>
#include <fcntl.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/engine/engine_handle.h"
#include "tests/engine/fixture_encodings.h"

namespace {

std::vector<std::string> looks_seen;  // the tests here run on one thread

}  // namespace

extern "C" int faccessat(int dirfd, const char *path, int mode, int flags) {
    using faccessat_fn = int (*)(int, const char *, int, int);
    static const faccessat_fn next = reinterpret_cast<faccessat_fn>(dlsym(RTLD_NEXT, "faccessat"));
    if (std::strstr(path, "quillstep") != nullptr) looks_seen.emplace_back(path);
    return next(dirfd, path, mode, flags);
}

using namespace enginetest;
using namespace fixture;

namespace {

std::vector<std::string> take_looks() {
    std::vector<std::string> seen;
    seen.swap(looks_seen);
    return seen;
}

TEST(WithoutLibrary, OpenSucceedsWithNoFunction) {
    take_looks();
    engine_handle h(&two_byte_source, &narrow_target, {.flags = ICV_NON_ID_TRANSLITERATE});
    EXPECT_TRUE(h.opened());
    EXPECT_EQ(h->translit_handle, nullptr);
    EXPECT_EQ(h->transliterate_fn, nullptr);
    EXPECT_EQ(take_looks(), std::vector<std::string>{});
}

TEST(WithoutLibrary, TransliterationFallsBackToTheReplacement) {
    // Characters the library would have made "A", "..." and nothing.
    const bytes input = hex("80 41 80 42 80 43");
    engine_handle h(&two_byte_source, &narrow_target, {.flags = ICV_NON_ID_TRANSLITERATE});
    const call_result r = h.convert(input, 16);
    EXPECT_EQ(r.result, 6u);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.output, text("???"));
    EXPECT_EQ(h->transliterate_fn, nullptr);
    engine_handle plain(&two_byte_source, &narrow_target);
    EXPECT_EQ(plain.convert(input, 16).output, r.output);
}

TEST(WithoutLibrary, LooksOnceAtTheFixedPathOnly) {
    take_looks();
    engine_handle h(&two_byte_source, &narrow_target, {.flags = ICV_NON_ID_TRANSLITERATE});
    EXPECT_EQ(h.convert(hex("41 42"), 16).output, text("AB"));
    EXPECT_EQ(take_looks(), std::vector<std::string>{});
    for (int call = 0; call < 3; ++call) EXPECT_EQ(h.convert(hex("80 41"), 16).output, text("?"));
    EXPECT_EQ(take_looks(), std::vector<std::string>{ICV_ABSENT_TRANSLIT_PATH});
}

TEST(WithoutLibrary, OtherPoliciesStillWin) {
    take_looks();
    engine_handle h(&two_byte_source, &narrow_target,
                    {.flags = ICV_NON_ID_TRANSLITERATE | ICV_NON_ID_REPLACE_HEX});
    EXPECT_EQ(h.convert(hex("80 41"), 16).output, text("NI--80NI--41"));
    EXPECT_EQ(take_looks(), std::vector<std::string>{});
}

}  // namespace
