// iconv(3) through the adapter as a careless or hostile caller uses it, next
// to the C library's own JOHAB (which GCONV_PATH leaves in place) where that
// is the reference: //TRANSLIT that
// must neither cut the text short nor hide an error, //TRANSLIT on text from
// UCS-2BE and on valid characters Johab lacks, and //IGNORE that must report
// every skip, whatever follows it and however large the call.
#include <errno.h>
#include <iconv.h>
#include <string.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "iconv_call.h"

namespace {

using namespace gconvtest;

// Johab text of `count` Hangul syllables (each two bytes, none of them in
// ASCII or Latin-1), a newline every 40.
bytes hangul_johab(size_t count) {
    const std::string utf8 = [count] {
        std::string s;
        for (size_t i = 0; i < count; ++i)
            s += i % 40 == 39 ? std::string("\n") : utf8_of(0xAC00 + (i * 37) % 11172);
        return s;
    }();
    const outcome o = convert("UTF-8", "JOHAB", bytes(utf8.begin(), utf8.end()), 2 * utf8.size());
    EXPECT_EQ(o.result, 0u);
    return unhex(o.out);
}

// A target with //TRANSLIT writes "?" for each syllable and goes on to the
// end: the next step's OK after a transliteration is no end of the text.
TEST(TranslitTargets, ConvertTheWholeTextAndCountEveryTransliteration) {
    const bytes johab = hangul_johab(20000);  // far beyond the C library's step buffers
    for (const char *to :
         {"ASCII//TRANSLIT", "ISO-8859-1//TRANSLIT", "ISO-8859-15//TRANSLIT", "CP1252//TRANSLIT"}) {
        const outcome ours = convert("JOHAP92", to, johab, johab.size());
        const outcome reference = convert("JOHAB", to, johab, johab.size());
        EXPECT_EQ(ours.error, 0) << to;
        EXPECT_EQ(ours.consumed, johab.size()) << to;
        EXPECT_EQ(ours.out, reference.out) << to;
        EXPECT_EQ(ours.result, reference.result) << to;
    }
}

struct stop_case {
    const char *what, *input;
    int error;
    size_t consumed;
    const char *out;
};

// An error after a transliterated character still ends the call with it.
TEST(TranslitTargets, AnErrorAfterATransliterationIsReported) {
    const stop_case cases[] = {
        {"illegal input", "41 88 61 ff 42 43 44 0a", EILSEQ, 3, "41 3f"},
        {"an incomplete character at the end", "41 88 61 88", EINVAL, 3, "41 3f"},
    };
    for (const stop_case &c : cases) {
        for (const char *to : {"ASCII//TRANSLIT", "ISO-8859-1//TRANSLIT"}) {
            const outcome o = convert("JOHAP92", to, unhex(c.input));
            EXPECT_EQ(o.result, failed) << c.what << " -> " << to;
            EXPECT_EQ(o.error, c.error) << c.what << " -> " << to;
            EXPECT_EQ(o.consumed, c.consumed) << c.what << " -> " << to;
            EXPECT_EQ(o.out, c.out) << c.what << " -> " << to;
        }
    }
}

// A caller feeding chunks of 4096 bytes gets each chunk used up, but for a
// character cut at its end (EINVAL), which it offers again with the next.
TEST(TranslitTargets, ChunkedInputIsUsedUp) {
    const bytes johab = hangul_johab(6000);
    iconv_t cd = iconv_open("ASCII//TRANSLIT", "JOHAP92");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    std::vector<char> out(johab.size());
    char *op = out.data();
    size_t ol = out.size();
    for (size_t at = 0, end = 0; at < johab.size();) {
        end = std::min(end + 4096, johab.size());
        char *ip = reinterpret_cast<char *>(const_cast<unsigned char *>(johab.data())) + at;
        size_t il = end - at;
        const size_t result = iconv(cd, &ip, &il, &op, &ol);
        const int error = errno;
        if (result == failed) {
            ASSERT_EQ(error, EINVAL) << "at " << at;
            ASSERT_EQ(il, 1u) << "at " << at;
        } else {
            ASSERT_EQ(il, 0u) << "success with input left over, at " << at;
        }
        at = end - il;
    }
    iconv_close(cd);
    const outcome reference = convert("JOHAB", "ASCII//TRANSLIT", johab, johab.size());
    EXPECT_EQ(hex(bytes(out.data(), op)), reference.out);
}

// Valid characters Johab lacks and the reverse module is never given (U+FEFF,
// beyond U+FFFF) or would call illegal as UCS-2 (surrogates, U+FFFF from
// WCHAR_T): under //TRANSLIT they become what the C library makes of them.
TEST(TranslitValidText, NoValidCharacterStopsTheConversion) {
    const struct {
        const char *what, *from, *input;
    } cases[] = {
        {"U+FEFF", "UTF-8", "41 ef bb bf 42"},
        {"beyond U+FFFF", "UTF-8", "41 f0 90 80 81 42"},
        {"beyond U+FFFF from UTF-16LE", "UTF-16LE", "41 00 00 d8 01 dc 42 00"},
        {"U+D800 as WCHAR_T", "WCHAR_T", "41 00 00 00 00 d8 00 00 42 00 00 00"},
        {"U+FFFF as WCHAR_T", "WCHAR_T", "41 00 00 00 ff ff 00 00 42 00 00 00"},
        {"U+FFFE as WCHAR_T", "WCHAR_T", "ff fe 00 00 42 00 00 00"},
        {"U+FFFF from UCS-2BE", "UCS-2BE", "ff ff 00 42"},
        {"U+FEFF from UCS-2BE", "UCS-2BE", "00 41 fe ff 00 42"},
    };
    for (const auto &c : cases) {
        const bytes input = unhex(c.input);
        const outcome ours = convert(c.from, "JOHAP92//TRANSLIT", input);
        const outcome reference = convert(c.from, "JOHAB//TRANSLIT", input);
        EXPECT_EQ(ours.result, reference.result) << c.what;
        EXPECT_EQ(ours.error, 0) << c.what << ": " << strerrorname_np(ours.error);
        EXPECT_EQ(ours.consumed, input.size()) << c.what;
        EXPECT_EQ(ours.out, reference.out) << c.what;
    }
}

// UCS-2BE text reaches JOHAP92 with //TRANSLIT and //IGNORE honoured, as from
// any other charset.
TEST(Ucs2ToJohab, TranslitAndIgnoreAreHonoured) {
    const bytes jose = unhex("00 4a 00 6f 00 73 00 e9 00 20");  // "José "
    const outcome translit = convert("UCS-2BE", "JOHAP92//TRANSLIT", jose);
    EXPECT_EQ(translit.result, 1u);
    EXPECT_EQ(translit.consumed, jose.size());
    ASSERT_GE(translit.out.size(), 14u);
    EXPECT_EQ(translit.out.substr(0, 8), "4a 6f 73");  // then "e" or "?", as the module has it
    EXPECT_EQ(translit.out.substr(translit.out.size() - 2), "20");
    const outcome from_utf16 = convert("UTF-16BE", "JOHAP92//TRANSLIT", jose);
    EXPECT_EQ(translit.out, from_utf16.out);

    const outcome ignored = convert("UCS-2BE", "JOHAP92//IGNORE", jose);
    EXPECT_EQ(ignored.result, failed);
    EXPECT_EQ(ignored.error, EILSEQ);
    EXPECT_EQ(ignored.consumed, jose.size());
    EXPECT_EQ(ignored.out, "4a 6f 73 20");
}

// A skipped character is reported whatever follows it, an odd final byte
// included: EILSEQ first, as JOHAB does; the next call reports the rest.
TEST(IgnoreReports, ASkipBeforeAnIncompleteCharacterIsReported) {
    for (const char *input : {"fe ff 89", "00 e9 00"}) {
        const outcome ours = convert("UCS-2BE", "JOHAP92//IGNORE", unhex(input));
        const outcome reference = convert("UCS-2BE", "JOHAB//IGNORE", unhex(input));
        EXPECT_EQ(ours.error, EILSEQ) << input;
        EXPECT_EQ(ours.error, reference.error) << input;
        EXPECT_EQ(ours.consumed, reference.consumed) << input;
    }
}

// Random short UCS-2BE texts of characters that both converters treat alike
// (ASCII, a syllable, one that Johab lacks, U+FEFF), some with an odd final
// byte: the first call under //IGNORE ends as JOHAB's does.
TEST(IgnoreReports, RandomTextsEndAsJohabDoes) {
    const char *units[] = {"00 41", "ac 00", "00 e9", "fe ff", "01 00"};
    std::mt19937 random(17);
    for (int round = 0; round < 1500; ++round) {
        std::string text;
        const int count = static_cast<int>(random() % 6);
        for (int i = 0; i < count; ++i) text += std::string(units[random() % 5]) + " ";
        if (random() % 2 == 0) text += "89";
        const bytes input = unhex(text);
        const outcome ours = convert("UCS-2BE", "JOHAP92//IGNORE", input);
        const outcome reference = convert("UCS-2BE", "JOHAB//IGNORE", input);
        EXPECT_EQ(ours.result == failed, reference.result == failed) << text;
        EXPECT_EQ(ours.error, reference.error) << text;
        EXPECT_EQ(ours.consumed, reference.consumed) << text;
        EXPECT_EQ(ours.out, reference.out) << text;
    }
}

// One call over a text far larger than any buffer inside the chain, with a
// few characters to skip spread over it, reports EILSEQ, in both directions.
// (Where the C library's own step comes first, the call may end at the first
// skip, as its converters do; our step first goes through.)
TEST(IgnoreReports, ALargeCallThatSkippedReportsIt) {
    std::string text;
    for (int k = 0; k < 8; ++k) text += utf8_of(0x20AC) + mixed_text(15000);
    const outcome reverse =
        convert("UTF-8", "JOHAP92//IGNORE", bytes(text.begin(), text.end()), 2 * text.size());
    EXPECT_EQ(reverse.result, failed);
    EXPECT_EQ(reverse.error, EILSEQ);

    bytes johab;
    const bytes syllables = hangul_johab(15000);
    for (int k = 0; k < 8; ++k) {
        johab.insert(johab.end(), {0xD4, 0x41});  // a stray lead byte, skipped alone
        johab.insert(johab.end(), syllables.begin(), syllables.end());
    }
    const outcome forward = convert("JOHAP92", "UTF-8//IGNORE", johab, 2 * johab.size());
    EXPECT_EQ(forward.result, failed);
    EXPECT_EQ(forward.error, EILSEQ);
    EXPECT_EQ(forward.consumed, johab.size());
}

// A call that skipped and then filled the caller's output returns E2BIG (the
// caller must call again for the rest); the skip is reported by the call that
// ends the input, so a caller that stops at the first EILSEQ with input left
// (iconv(1) with //IGNORE) still converts all of it.
TEST(IgnoreReports, ASkipInACallThatFillsTheOutputIsReportedAtTheEnd) {
    bytes johab = {0xD4, 0x41};  // a stray lead byte, skipped alone
    const bytes syllables = hangul_johab(300);
    johab.insert(johab.end(), syllables.begin(), syllables.end());
    iconv_t cd = iconv_open("UTF-8//IGNORE", "JOHAP92");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    char *ip = reinterpret_cast<char *>(johab.data());
    size_t il = johab.size();
    std::vector<char> out(2 * johab.size());
    char *op = out.data();
    std::vector<int> errors;
    for (int calls = 0; calls < 1000; ++calls) {
        size_t ol = std::min<size_t>(64, out.data() + out.size() - op);
        const size_t result = iconv(cd, &ip, &il, &op, &ol);
        errors.push_back(result == failed ? errno : 0);
        if (result != failed || errno != E2BIG) break;
    }
    iconv_close(cd);
    ASSERT_GE(errors.size(), 2u);
    EXPECT_EQ(errors.back(), EILSEQ);
    EXPECT_EQ(il, 0u);
    for (size_t k = 0; k + 1 < errors.size(); ++k) EXPECT_EQ(errors[k], E2BIG) << "call " << k;
    const bytes rest(johab.begin() + 1, johab.end());
    EXPECT_EQ(hex(bytes(out.data(), op)), convert("JOHAP92", "UTF-8", rest, 2 * rest.size()).out);
}

}  // namespace
