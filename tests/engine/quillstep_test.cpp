// The transliteration library on its own: loaded by path as the engine loads
// it, its one export, no C++ runtime, and what it makes of characters.
#include <gtest/gtest.h>
#include <dlfcn.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "generic_iconv/generic_iconv.h"
#include "tests/common/run_command.h"
#include "tests/engine/test_support.h"

namespace {

using enginetest::PrintTo;

// Checks the built library both as a file, through nm and readelf, and as code, by calling its
// function on UCS-4 text. The tests that call it share one handle, opened at first use and never
// closed, so the function pointer stays valid. The pointer is null if the library or its symbol
// cannot be found, so each caller asserts it first. A table covers single characters, range edges
// and the eight-value limit, and a loop covers the whole fullwidth range.
transliterate_fn_t library_function() {
    static void *dl = dlopen(QUILLSTEP_PATH, RTLD_LAZY);
    if (dl == nullptr) return nullptr;
    return reinterpret_cast<transliterate_fn_t>(dlsym(dl, "transliterate"));
}

TEST(QuillstepLibrary, ExportsOnlyTransliterate) {
    // Only defined dynamic symbols are listed, which leaves out what the library imports. The
    // posix format puts the name first, so the text up to the first space is the name.
    std::istringstream lines(
        icvtest::run_command(std::string("nm -D --defined-only --format=posix '") + QUILLSTEP_PATH + "'"));
    std::set<std::string> names;
    std::string line;
    while (std::getline(lines, line)) names.insert(line.substr(0, line.find(' ')));
    EXPECT_EQ(names, std::set<std::string>{"transliterate"});
}

TEST(QuillstepLibrary, NeedsNoCxxRuntime) {
#ifdef ICV_SANITIZED_BUILD
    GTEST_SKIP() << "sanitizer runtimes add their own dependencies";
#endif
    const std::string dynamic = icvtest::run_command(std::string("readelf -d '") + QUILLSTEP_PATH + "'");
    // Guards the checks for absence below, which would pass on empty output if readelf had failed.
    ASSERT_NE(dynamic.find("SONAME"), std::string::npos) << dynamic;
    EXPECT_NE(dynamic.find("[quillstep.so.1]"), std::string::npos);
    EXPECT_EQ(dynamic.find("libstdc++"), std::string::npos);
    EXPECT_EQ(dynamic.find("libgcc_s"), std::string::npos);
}

struct translit_case {
    const char *name;
    std::vector<uint32_t> input;
    // Tells a refusal from a character that vanishes: both have empty text, but only the second
    // returns nonzero.
    bool found;
    std::string ascii;  // the result, when found
};

// The limit counts result characters, not input: two ellipses and two letters give 3 + 3 + 1 + 1 =
// 8 and fit, while three ellipses give 9 and are refused whole.
const translit_case translit_cases[] = {
    {"FullwidthFirst", {0xFF01}, true, "!"},
    {"FullwidthCapitalA", {0xFF21}, true, "A"},
    {"FullwidthSmallZ", {0xFF5A}, true, "z"},
    {"FullwidthLast", {0xFF5E}, true, "~"},
    {"BelowFullwidthForms", {0xFF00}, false, ""},
    {"AboveFullwidthForms", {0xFF5F}, false, ""},
    {"LeftSingleQuote", {0x2018}, true, "'"},
    {"RightSingleQuote", {0x2019}, true, "'"},
    {"LeftDoubleQuote", {0x201C}, true, "\""},
    {"LowDoubleQuote", {0x201E}, true, "\""},
    {"Hyphen", {0x2010}, true, "-"},
    {"EnDash", {0x2013}, true, "-"},
    {"EmDash", {0x2014}, true, "-"},
    {"HorizontalBar", {0x2015}, true, "-"},
    {"MinusSign", {0x2212}, true, "-"},
    {"Ellipsis", {0x2026}, true, "..."},
    {"NoBreakSpace", {0x00A0}, true, " "},
    {"EmSpace", {0x2003}, true, " "},
    {"IdeographicSpace", {0x3000}, true, " "},
    {"ZeroWidthSpaceVanishes", {0x200B}, true, ""},
    {"SoftHyphenVanishes", {0x00AD}, true, ""},
    {"ZeroWidthNoBreakSpaceVanishes", {0xFEFF}, true, ""},
    {"Copyright", {0x00A9}, true, "(C)"},
    {"TradeMark", {0x2122}, true, "TM"},
    {"OneHalf", {0x00BD}, true, "1/2"},
    {"AGrave", {0x00C0}, true, "A"},
    {"SharpS", {0x00DF}, true, "ss"},
    {"EAcute", {0x00E9}, true, "e"},
    {"YDiaeresis", {0x00FF}, true, "y"},
    {"ParenthesizedA", {0x1F110}, true, "(A)"},
    {"ParenthesizedZ", {0x1F129}, true, "(Z)"},
    {"AsciiStandsForItself", {0x41}, true, "A"},
    {"HangulHasNone", {0xAC00}, false, ""},
    {"CjkHasNone", {0x4E00}, false, ""},
    {"TextOfTwoCharacters", {0xFF21, 0x2026}, true, "A..."},
    {"OneUnknownSpoilsTheText", {0xFF21, 0xAC00}, false, ""},
    {"EightCharactersFit", {0x2026, 0x2026, 0xFF21, 0xFF22}, true, "......AB"},
    {"NineCharactersDoNotFit", {0x2026, 0x2026, 0x2026}, false, ""},
};

class Transliteration : public ::testing::TestWithParam<translit_case> {};

TEST_P(Transliteration, GivesPlainAscii) {
    const translit_case &c = GetParam();
    const transliterate_fn_t fn = library_function();
    ASSERT_NE(fn, nullptr) << dlerror();
    // Room for 8 values, then guards that must stay untouched.
    uint32_t area[12];
    for (uint32_t &v : area) v = 0xDEADBEEF;
    // Neither a multiple of 4 nor within 32, so a call that reports success without setting the
    // length fails the checks below.
    size_t result_len = 777;
    const int r = fn(area, &result_len, c.input.data(), c.input.size() * 4);
    // Comes before the branch on found, so that refused calls, such as the nine-character one, are
    // also held to the eight values.
    for (size_t k = 8; k < 12; ++k) EXPECT_EQ(area[k], 0xDEADBEEFu) << "guard " << k;
    if (!c.found) {
        EXPECT_EQ(r, 0);
        return;
    }
    ASSERT_NE(r, 0);
    ASSERT_EQ(result_len % 4, 0u);
    // Eight values of four bytes each.
    ASSERT_LE(result_len, 32u);
    std::string got;
    for (size_t k = 0; k < result_len / 4; ++k) got += static_cast<char>(area[k]);
    EXPECT_EQ(got, c.ascii);
}

INSTANTIATE_TEST_SUITE_P(Quillstep, Transliteration, ::testing::ValuesIn(translit_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(QuillstepLibrary, EveryFullwidthFormBecomesItsAsciiCharacter) {
    const transliterate_fn_t fn = library_function();
    ASSERT_NE(fn, nullptr);
    // All 94 forms lie at a fixed distance from ASCII: 0xFF21 - 0xFEE0 = 0x41, 'A'.
    for (uint32_t u = 0xFF01; u <= 0xFF5E; ++u) {
        uint32_t area[8];
        size_t len = 0;
        ASSERT_NE(fn(area, &len, &u, 4), 0) << std::hex << u;
        ASSERT_EQ(len, 4u);
        EXPECT_EQ(area[0], u - 0xFEE0) << std::hex << u;
    }
}

TEST(QuillstepLibrary, TextShorterThanOneCharacterHasNoTransliteration) {
    const transliterate_fn_t fn = library_function();
    ASSERT_NE(fn, nullptr);
    // A character with a known transliteration, so that only the length, 0 or 3 bytes instead of
    // 4, can be the reason for the refusal.
    const uint32_t u = 0xFF21;
    uint32_t area[8];
    size_t len = 0;
    EXPECT_EQ(fn(area, &len, &u, 0), 0);
    EXPECT_EQ(fn(area, &len, &u, 3), 0);
}

}  // namespace
