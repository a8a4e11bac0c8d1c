// iconv(3) through the adapter (GCONV_PATH set by the test): where errors
// stop a conversion, what //IGNORE skips and reports, //TRANSLIT, and the
// characters that Johab lacks or that the modules would not see.
#include <errno.h>
#include <iconv.h>
#include <string.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "iconv_call.h"

namespace {

using namespace gconvtest;

struct error_case {
    const char *what, *from, *to, *input;
    size_t room;
    size_t result;  // -1 for an error
    int error;
    size_t consumed;
    const char *out;
};

void PrintTo(const error_case &c, std::ostream *os) { *os << c.what; }

class IconvThroughAdapter : public testing::TestWithParam<error_case> {};

TEST_P(IconvThroughAdapter, StopsSkipsAndReportsAsIconvDefines) {
    const error_case &c = GetParam();
    const outcome o = convert(c.from, c.to, unhex(c.input), c.room);
    EXPECT_EQ(o.result, c.result) << c.what;
    EXPECT_EQ(o.error, c.error) << c.what << ": errno " << strerrorname_np(o.error);
    EXPECT_EQ(o.consumed, c.consumed) << c.what;
    EXPECT_EQ(o.out, c.out) << c.what;
}

const error_case forward_cases[] = {
    {"Hangul and ASCII", "JOHAP92", "UTF-8", "41 88 61 d9 31", 256, 0, 0, 5,
     "41 ea b0 80 e3 80 80"},
    {"two-byte code without a character", "JOHAP92", "UTF-8", "41 d4 41 42", 256, failed, EILSEQ, 1,
     "41"},
    {"the same to UCS-2BE, one step", "JOHAP92", "UCS-2BE", "41 d4 41 42", 256, failed, EILSEQ, 1,
     "00 41"},
    {"illegal trail byte of the user area", "JOHAP92", "UTF-16LE", "d8 20 41", 256, failed, EILSEQ,
     0, ""},
    {"//IGNORE skips a stray lead byte alone, as the module does, and reports at the end",
     "JOHAP92", "UTF-8//IGNORE", "41 d4 41 42", 256, failed, EILSEQ, 4, "41 41 42"},
    {"//IGNORE skips a two-byte illegal sequence whole", "JOHAP92", "UTF-8//IGNORE", "41 d4 a1 42",
     256, failed, EILSEQ, 4, "41 42"},
    {"//IGNORE, one step", "JOHAP92", "UCS-2BE//IGNORE", "d8 ff 41 d4 a1", 256, failed, EILSEQ, 5,
     "00 41"},
    {"incomplete character at the end", "JOHAP92", "UTF-8", "41 88", 256, failed, EINVAL, 1, "41"},
    {"a skip before an incomplete character is reported first", "JOHAP92", "UTF-8//IGNORE",
     "d4 a1 41 88", 256, failed, EILSEQ, 3, "41"},
    {"output full inside a character, one step", "JOHAP92", "UCS-2BE", "41 88 61", 3, failed, E2BIG,
     1, "00 41"},
    {"output full inside a character, the step to UTF-8", "JOHAP92", "UTF-8", "41 88 61", 3, failed,
     E2BIG, 1, "41"},
    {"room for one syllable, the step to UTF-8", "JOHAP92", "UTF-8", "88 61 88 62", 3, failed,
     E2BIG, 2, "ea b0 80"},
    {"output full inside a character, two steps", "JOHAP92", "UTF-16LE", "41 88 61", 3, failed,
     E2BIG, 1, "41 00"},
    {"//IGNORE in the user area, the step to UTF-8", "JOHAP92", "UTF-8//IGNORE", "d8 20 41 d8 31",
     256, failed, EILSEQ, 5, "20 41 ef 9c 80"},
    {"output exactly full", "JOHAP92", "EUC-KR", "88 61 88 62", 2, failed, E2BIG, 2, "b0 a1"},
    {"Hangul EUC-KR lacks (U+AC02)", "JOHAP92", "EUC-KR", "41 88 63", 256, failed, EILSEQ, 1, "41"},
};
INSTANTIATE_TEST_SUITE_P(Forward, IconvThroughAdapter, testing::ValuesIn(forward_cases));

const error_case reverse_cases[] = {
    {"Hangul, symbol, ASCII", "UTF-8", "JOHAP92", "ea b0 80 e3 80 80 41", 256, 0, 0, 7,
     "88 61 d9 31 41"},
    {"a character Johab lacks", "UTF-8", "JOHAP92", "41 e2 82 ac 42", 256, failed, EILSEQ, 1, "41"},
    {"ill-formed UTF-8 stops at its first byte", "UTF-8", "JOHAP92", "41 c0 af 42", 256, failed,
     EILSEQ, 1, "41"},
    {"a surrogate in UTF-8 stops at its first byte", "UTF-8", "JOHAP92", "88 ed a0 80", 256, failed,
     EILSEQ, 0, ""},
    {"UTF-8 cut at the end", "UTF-8", "JOHAP92", "41 ea b0", 256, failed, EINVAL, 1, "41"},
    {"skipped under //IGNORE", "UTF-8", "JOHAP92//IGNORE", "41 e2 82 ac 42", 256, failed, EILSEQ, 5,
     "41 42"},
    {"a true question mark is no replacement", "UTF-8", "JOHAP92", "41 3f 42", 256, 0, 0, 3,
     "41 3f 42"},
    {"a code whose second byte is 3F, then a character Johab lacks", "UTF-8", "JOHAP92",
     "e2 80 99 e2 82 ac", 256, failed, EILSEQ, 3, "d9 3f"},
    {"a code whose second byte is 3F, then a question mark", "UTF-8", "JOHAP92", "e2 80 99 3f", 256,
     0, 0, 4, "d9 3f 3f"},
    {"the same from UCS-2BE", "UCS-2BE", "JOHAP92", "20 19 20 ac", 256, failed, EILSEQ, 2, "d9 3f"},
    {"U+FEFF from INTERNAL does not vanish", "UTF-8", "JOHAP92", "41 ef bb bf 42", 256, failed,
     EILSEQ, 1, "41"},
    {"U+FEFF from INTERNAL under //IGNORE", "UTF-8", "JOHAP92//IGNORE", "41 ef bb bf 42", 256,
     failed, EILSEQ, 5, "41 42"},
    {"FE FF from UNICODEBIG does not vanish", "UCS-2BE", "JOHAP92", "00 41 fe ff 00 42", 256,
     failed, EILSEQ, 2, "41"},
    {"FE FF from UNICODEBIG under //IGNORE", "UCS-2BE", "JOHAP92//IGNORE", "fe ff 00 41 fe ff", 256,
     failed, EILSEQ, 6, "41"},
    {"beyond U+FFFF is not truncated", "UTF-8", "JOHAP92", "41 f0 90 80 81 42", 256, failed, EILSEQ,
     1, "41"},
    {"beyond U+FFFF from UTF-16LE", "UTF-16LE", "JOHAP92", "41 00 00 d8 01 dc 00 ac", 256, failed,
     EILSEQ, 2, "41"},
    {"beyond U+FFFF skipped under //IGNORE", "UTF-8", "JOHAP92//IGNORE", "41 f0 90 80 81 42", 256,
     failed, EILSEQ, 6, "41 42"},
    {"U+AC01 after U+10001, both from INTERNAL", "UCS-4BE", "JOHAP92//IGNORE",
     "00 01 00 01 00 00 ac 01", 256, failed, EILSEQ, 8, "88 62"},
    {"a surrogate from UNICODEBIG is illegal", "UCS-2BE", "JOHAP92", "00 41 d8 00 00 42", 256,
     failed, EILSEQ, 2, "41"},
    {"FF FE from UNICODEBIG skipped under //IGNORE", "UCS-2BE", "JOHAP92//IGNORE",
     "00 41 ff fe 00 42", 256, failed, EILSEQ, 6, "41 42"},
    {"odd byte at the end of UNICODEBIG", "UCS-2BE", "JOHAP92", "00 41 00", 256, failed, EINVAL, 2,
     "41"},
    {"output full inside a two-byte code", "UTF-8", "JOHAP92", "ea b0 80 ea b0 81", 3, failed,
     E2BIG, 3, "88 61"},
    {"output full before U+FEFF", "UCS-2BE", "JOHAP92//IGNORE", "00 41 fe ff 00 42", 1, failed,
     E2BIG, 2, "41"},
};
INSTANTIATE_TEST_SUITE_P(Reverse, IconvThroughAdapter, testing::ValuesIn(reverse_cases));

// Long text, where the adapter narrows whole blocks of characters and calls
// the module on chunks of them: one character that stops the conversion, at
// positions around block, chunk and buffer boundaries, must stop it there.
// Hangul and ASCII have the same codes in the C library's JOHAB, which gives
// the expected output.
std::string johab_of(const std::string &utf8) {
    const outcome o =
        convert("UTF-8", "JOHAB", bytes(utf8.begin(), utf8.end()), 2 * utf8.size() + 16);
    EXPECT_EQ(o.result, 0u);
    return o.out;
}

// Under //IGNORE, iconv may report the skipped input before the input is used
// up; a caller then calls again. The output of all calls, the input used and
// the first error reported.
outcome convert_ignoring(const bytes &input) {
    iconv_t cd = iconv_open("JOHAP92//IGNORE", "UTF-8");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << strerror(errno);
    if (cd == reinterpret_cast<iconv_t>(-1)) return {0, -1, 0, ""};
    bytes in = input, out(2 * input.size() + 16);
    char *ip = reinterpret_cast<char *>(in.data()), *op = reinterpret_cast<char *>(out.data());
    size_t il = in.size(), ol = out.size();
    size_t r;
    int first_error = 0;
    for (;;) {
        const size_t before = il;
        r = iconv(cd, &ip, &il, &op, &ol);
        const int error = r == static_cast<size_t>(-1) ? errno : 0;
        if (first_error == 0) first_error = error;
        if (error != EILSEQ || il == 0 || il == before) break;
    }
    iconv_close(cd);
    out.resize(out.size() - ol);
    return {r, first_error, in.size() - il, hex(out)};
}

TEST(IconvLongText, OneUnconvertibleCharacterStopsOrIsSkippedWhereItStands) {
    constexpr size_t text_chars = 9000;
    const struct {
        const char *what;
        unsigned c;
    } unconvertible[] = {
        {"Johab lacks it", 0x20AC}, {"U+FEFF", 0xFEFF}, {"beyond U+FFFF", 0x10001}};
    const size_t positions[] = {0,    1,    15,   16,   17,   31,   100, 2047,
                                2048, 2049, 4100, 8159, 8160, 8161, 8999};
    for (const auto &u : unconvertible) {
        for (const size_t at : positions) {
            const std::string before = mixed_text(at), after = mixed_text(text_chars - at - 1);
            const std::string text = before + utf8_of(u.c) + after;
            const bytes input(text.begin(), text.end());
            const outcome stopped = convert("UTF-8", "JOHAP92", input, 2 * input.size());
            EXPECT_EQ(stopped.error, EILSEQ) << u.what << " at " << at;
            EXPECT_EQ(stopped.consumed, before.size()) << u.what << " at " << at;
            EXPECT_EQ(stopped.out, johab_of(before)) << u.what << " at " << at;
            const outcome skipped = convert_ignoring(input);
            EXPECT_EQ(skipped.error, EILSEQ) << u.what << " at " << at;
            EXPECT_EQ(skipped.consumed, input.size()) << u.what << " at " << at;
            EXPECT_EQ(skipped.out, johab_of(before + after)) << u.what << " at " << at;
        }
    }
}

TEST(IconvLongText, TextWithoutUnconvertibleCharactersConvertsWhole) {
    const std::string text = mixed_text(20000);
    const outcome o = convert("UTF-8", "JOHAP92", bytes(text.begin(), text.end()), 2 * text.size());
    EXPECT_EQ(o.result, 0u);
    EXPECT_EQ(o.consumed, text.size());
    EXPECT_EQ(o.out, johab_of(text));
}

// //TRANSLIT reaches the last step: a character Johab lacks becomes what the
// module's transliteration gives, "?" without the transliteration library,
// counted as irreversible and no error.
TEST(IconvTranslit, CharactersJohabLacksAreTransliteratedAndCounted) {
    const outcome o = convert("UTF-8", "JOHAP92//TRANSLIT", unhex("41 e2 82 ac 42 ea b0 80"));
    EXPECT_EQ(o.result, 1u);
    EXPECT_EQ(o.consumed, 8u);
    ASSERT_GE(o.out.size(), 8u);
    EXPECT_EQ(o.out.substr(0, 3), "41 ");
    EXPECT_EQ(o.out.substr(o.out.size() - 8), "42 88 61");
}

// A conversion reused after an error and after a reset starts clean.
TEST(IconvReuse, AConversionGoesOnAfterAnErrorAndAReset) {
    iconv_t cd = iconv_open("UTF-8", "JOHAP92");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    bytes bad = unhex("41 d4 41"), good = unhex("88 61");
    char out[16];
    char *ip = reinterpret_cast<char *>(bad.data()), *op = out;
    size_t il = bad.size(), ol = sizeof out;
    EXPECT_EQ(iconv(cd, &ip, &il, &op, &ol), failed);
    EXPECT_EQ(errno, EILSEQ);
    EXPECT_EQ(iconv(cd, nullptr, nullptr, &op, &ol), 0u);
    ip = reinterpret_cast<char *>(good.data());
    il = good.size();
    EXPECT_EQ(iconv(cd, &ip, &il, &op, &ol), 0u);
    EXPECT_EQ(hex(bytes(out, op)), "41 ea b0 80");
    iconv_close(cd);
}

}  // namespace
