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
#include "tests/support/run_command.h"
#include "tests/support/byte_text.h"
#include "translit/translit_run.h"

namespace {

// The library's table, read here to check its lookup against a plain scan.
#include "translit/quillstep_table.inc"

using enginetest::PrintTo;

// The handle is a function-local static, so dlopen runs on the first call alone, and a failed load
// is not tried again. Nothing closes the handle, which keeps the returned pointer good for the
// rest of the process. A null return means that either the load or the symbol lookup failed, so
// callers assert on it before calling through it.
transliterate_fn_t library_function() {
    static void *dl = dlopen(QUILLSTEP_PATH, RTLD_LAZY);
    if (dl == nullptr) return nullptr;
    return reinterpret_cast<transliterate_fn_t>(dlsym(dl, "transliterate"));
}

// Spells a text as code points, so that a failure message stays readable for combining marks,
// controls and values that are not characters. U"AE" gives "U+41 U+45 ", with the trailing space,
// and an empty text gives an empty string. The cast makes the stream print a number in the
// hexadecimal form set above.
std::string show(const std::u32string &text) {
    std::ostringstream out;
    out << std::hex << std::uppercase;
    for (char32_t c : text) out << "U+" << static_cast<uint32_t>(c) << ' ';
    return out.str();
}

TEST(QuillstepLibrary, ExportsOnlyTransliterate) {
    // The posix format of nm starts each line with the symbol name, so the part before the first
    // space is the whole name.
    std::istringstream lines(icvtest::run_command(
        std::string("nm -D --defined-only --format=posix '") + QUILLSTEP_PATH + "'"));
    std::set<std::string> names;
    std::string line;
    while (std::getline(lines, line)) names.insert(line.substr(0, line.find(' ')));
    // Comparing whole sets catches an extra export as well as a missing one. Empty output, as from
    // an nm that could not read the library, fails too.
    EXPECT_EQ(names, std::set<std::string>{"transliterate"});
}

TEST(QuillstepLibrary, NeedsNoCxxRuntime) {
#ifdef ICV_SANITIZED_BUILD
    // GTEST_SKIP returns from the test body, so in a sanitized build the checks below are compiled
    // but do not run.
    GTEST_SKIP() << "sanitizer runtimes add their own dependencies";
#endif
    const std::string dynamic =
        icvtest::run_command(std::string("readelf -d '") + QUILLSTEP_PATH + "'");
    // This must come before the checks for absent names: if readelf printed nothing, those would
    // pass without having looked at anything. The assertion ends the test and shows what was
    // printed instead.
    ASSERT_NE(dynamic.find("SONAME"), std::string::npos) << dynamic;
    // readelf puts names in square brackets, and matching both brackets pins the full name. A name
    // with a longer suffix, such as quillstep.so.12, would not match.
    EXPECT_NE(dynamic.find("[quillstep.so.1]"), std::string::npos);
    // These two look for the bare library name without a version suffix, so any version of the
    // runtime among the dependencies is found.
    EXPECT_EQ(dynamic.find("libstdc++"), std::string::npos);
    EXPECT_EQ(dynamic.find("libgcc_s"), std::string::npos);
}

// One row of the tables below. The input is held as plain 32-bit numbers so that rows can also
// give values that are no characters, such as 0x110000. The name becomes part of a test name, so
// it must be unique within its table and made of letters, digits or underscores.
struct translit_case {
    const char *name;
    std::vector<uint32_t> input;
    // An empty string is not the same as null: U"" expects success with a result of zero length,
    // while null expects the function to return 0.
    const char32_t *stand_in;  // null: no transliteration
};

// The fixture holds no state. Each table is bound to it by its own INSTANTIATE_TEST_SUITE_P, and
// all rows go through the one TEST_P body.
class Transliteration : public ::testing::TestWithParam<translit_case> {};

TEST_P(Transliteration, GivesTheStandIn) {
    const translit_case &c = GetParam();
    const transliterate_fn_t fn = library_function();
    ASSERT_NE(fn, nullptr) << dlerror();
    // Room for 8 values, then guards that must stay untouched.
    uint32_t area[12];
    // Values 0 to 7 are the result area and 8 to 11 the guards. All twelve get the same pattern,
    // so a write past the eighth value shows up as a changed guard.
    for (uint32_t &v : area) v = 0xDEADBEEF;
    // 777 is a length no right answer can have: it is above 32 and not a multiple of 4. A call
    // that reports success without setting the length therefore fails the checks below.
    size_t result_len = 777;
    // The library counts in bytes, not characters, for both the input and the result, hence the
    // factor of 4 here and the division by 4 below.
    const int r = fn(area, &result_len, c.input.data(), c.input.size() * 4);
    // The guards are checked before the return value is looked at, so an overrun is caught for
    // refused texts as well.
    for (size_t k = 8; k < 12; ++k) EXPECT_EQ(area[k], 0xDEADBEEFu) << "guard " << k;
    if (c.stand_in == nullptr) {
        // The result is read only to explain an unexpected success. Its length can't be relied on
        // at this point, so a value above 32 bytes shows as an empty text instead of reading past
        // the array.
        EXPECT_EQ(r, 0) << show(
            std::u32string(area, area + (result_len <= 32 ? result_len / 4 : 0)));
        return;
    }
    ASSERT_NE(r, 0);
    ASSERT_EQ(result_len % 4, 0u);
    // 32 bytes are 8 values. This has to be an assertion, not an expectation, because the next
    // line reads as many values from the area as the length says.
    ASSERT_LE(result_len, 32u);
    const std::u32string got(area, area + result_len / 4);
    EXPECT_EQ(show(got), show(c.stand_in));
}

// Gives gtest the row's own name in place of an index, so a failing row reads as
// LatinLetters/Transliteration.GivesTheStandIn/AGrave and can be picked with a filter.
auto case_name = [](const auto &info) { return std::string(info.param.name); };

// One character may give several: ligatures and digraphs are spelled out, and their case is kept,
// so U+01C4 gives "DZ" but U+01C5 gives "Dz". Letters with more than one mark, such as U+1EBF, go
// straight to the bare base letter.
const translit_case latin_letters[] = {
    {"AGrave", {0x00C0}, U"A"},
    {"EAcute", {0x00E9}, U"e"},
    {"YDiaeresis", {0x00FF}, U"y"},
    {"AeLigature", {0x00C6}, U"AE"},
    {"SharpS", {0x00DF}, U"ss"},
    {"CapitalThorn", {0x00DE}, U"TH"},
    {"OStroke", {0x00F8}, U"o"},
    {"AMacron", {0x0100}, U"A"},
    {"LStroke", {0x0141}, U"L"},
    {"DStroke", {0x0110}, U"D"},
    {"DotlessI", {0x0131}, U"i"},
    {"IjLigature", {0x0133}, U"ij"},
    {"NPrecededByApostrophe", {0x0149}, U"'n"},
    {"Eng", {0x014A}, U"NG"},
    {"OeLigature", {0x0152}, U"OE"},
    {"ZCaron", {0x017D}, U"Z"},
    {"LongS", {0x017F}, U"s"},
    {"FWithHook", {0x0192}, U"f"},
    {"OHorn", {0x01A0}, U"O"},
    {"UHorn", {0x01B0}, U"u"},
    {"CapitalDzCaron", {0x01C4}, U"DZ"},
    {"TitlecaseDzCaron", {0x01C5}, U"Dz"},
    {"TitlecaseLj", {0x01C8}, U"Lj"},
    {"UDiaeresisMacron", {0x01D5}, U"U"},
    {"AeAcuteThroughAe", {0x01FD}, U"ae"},
    {"OStrokeAcuteThroughOStroke", {0x01FE}, U"O"},
    {"SCommaBelow", {0x0218}, U"S"},
    {"TCommaBelow", {0x021B}, U"t"},
    {"ARingBelow", {0x1E00}, U"A"},
    {"VietnameseADotBelow", {0x1EA0}, U"A"},
    {"VietnameseECircumflexAcute", {0x1EBF}, U"e"},
    {"VietnameseOHornHookAbove", {0x1EDF}, U"o"},
    {"VietnameseUHornDotBelow", {0x1EF1}, U"u"},
    {"VietnameseYTilde", {0x1EF9}, U"y"},
    {"CapitalSharpS", {0x1E9E}, U"SS"},
    {"LigatureFi", {0xFB01}, U"fi"},
    {"LigatureFfi", {0xFB03}, U"ffi"},
    {"ModifierApostrophe", {0x02BC}, U"'"},
    {"ModifierSmallH", {0x02B0}, U"h"},
    {"SmallTilde", {0x02DC}, U"~"},
};
// The first argument is a prefix that keeps the tests of this table apart from those of the
// others, so a row name may be used again in another table.
INSTANTIATE_TEST_SUITE_P(LatinLetters, Transliteration, ::testing::ValuesIn(latin_letters),
                         case_name);

// Combining marks, format controls and variation selectors have an empty
// stand-in, so text in decomposed form keeps its base letters.
const translit_case vanishing[] = {
    {"CombiningGrave", {0x0300}, U""},
    {"CombiningAcute", {0x0301}, U""},
    {"LastCombiningMark", {0x036F}, U""},
    {"CombiningSupplement", {0x1DC0}, U""},
    {"CombiningForSymbols", {0x20D7}, U""},
    {"CombiningHalfMark", {0xFE20}, U""},
    {"VariationSelector16", {0xFE0F}, U""},
    {"IdeographicVariationSelector", {0xE0100}, U""},
    {"SoftHyphen", {0x00AD}, U""},
    {"ZeroWidthSpace", {0x200B}, U""},
    {"ZeroWidthJoiner", {0x200D}, U""},
    {"RightToLeftMark", {0x200F}, U""},
    {"RightToLeftOverride", {0x202E}, U""},
    {"WordJoiner", {0x2060}, U""},
    {"LeftToRightIsolate", {0x2066}, U""},
    {"ZeroWidthNoBreakSpace", {0xFEFF}, U""},
    {"DecomposedEAcute", {0x65, 0x0301}, U"e"},
    {"DecomposedVietnamese", {0x65, 0x0302, 0x0301}, U"e"},
    {"OnlyVanishingCharacters", {0x200B, 0xFEFF}, U""},
};
// For a row with U"" the body requires a nonzero return together with a result length of 0.
// OnlyVanishingCharacters shows that this also holds when nothing of the whole text remains.
INSTANTIATE_TEST_SUITE_P(Vanishing, Transliteration, ::testing::ValuesIn(vanishing), case_name);

// Similar characters differ in length here: the en dash and the horizontal bar give one hyphen,
// the em dash two. The double prime gives one quotation mark, but the triple prime gives three
// apostrophes.
const translit_case punctuation[] = {
    {"LeftSingleQuote", {0x2018}, U"'"},
    {"RightSingleQuote", {0x2019}, U"'"},
    {"LowSingleQuote", {0x201A}, U"'"},
    {"LeftDoubleQuote", {0x201C}, U"\""},
    {"RightDoubleQuote", {0x201D}, U"\""},
    {"LowDoubleQuote", {0x201E}, U"\""},
    {"LeftAngleQuote", {0x00AB}, U"<<"},
    {"SingleRightAngleQuote", {0x203A}, U">"},
    {"DoublePrimeQuote", {0x301E}, U"\""},
    {"Hyphen", {0x2010}, U"-"},
    {"NonBreakingHyphen", {0x2011}, U"-"},
    {"FigureDash", {0x2012}, U"-"},
    {"EnDash", {0x2013}, U"-"},
    {"EmDash", {0x2014}, U"--"},
    {"HorizontalBar", {0x2015}, U"-"},
    {"SmallEmDash", {0xFE58}, U"--"},
    {"Ellipsis", {0x2026}, U"..."},
    {"TwoDotLeader", {0x2025}, U".."},
    {"Bullet", {0x2022}, U"*"},
    {"WhiteBullet", {0x25E6}, U"o"},
    {"Prime", {0x2032}, U"'"},
    {"DoublePrime", {0x2033}, U"\""},
    {"TriplePrime", {0x2034}, U"'''"},
    {"DoubleExclamation", {0x203C}, U"!!"},
    {"FractionSlash", {0x2044}, U"/"},
    {"InvertedQuestionMark", {0x00BF}, U"?"},
    {"WaveDash", {0x301C}, U"~"},
    {"ProlongedSoundMark", {0x30FC}, U"-"},
    {"LineSeparator", {0x2028}, U"\n"},
    {"ReplacementCharacter", {0xFFFD}, U"?"},
};
INSTANTIATE_TEST_SUITE_P(Punctuation, Transliteration, ::testing::ValuesIn(punctuation), case_name);

// Each of these becomes exactly one ASCII space whatever its width, so words stay apart. The zero
// width space U+200B is not among them; it belongs to the vanishing characters above.
const translit_case spaces[] = {
    {"NoBreakSpace", {0x00A0}, U" "},
    {"EnQuad", {0x2000}, U" "},
    {"EmSpace", {0x2003}, U" "},
    {"ThinSpace", {0x2009}, U" "},
    {"HairSpace", {0x200A}, U" "},
    {"NarrowNoBreakSpace", {0x202F}, U" "},
    {"MediumMathematicalSpace", {0x205F}, U" "},
    {"IdeographicSpace", {0x3000}, U" "},
};
INSTANTIATE_TEST_SUITE_P(Spaces, Transliteration, ::testing::ValuesIn(spaces), case_name);

const translit_case symbols[] = {
    {"Copyright", {0x00A9}, U"(C)"},
    {"Registered", {0x00AE}, U"(R)"},
    {"TradeMark", {0x2122}, U"TM"},
    {"SoundRecordingCopyright", {0x2117}, U"(P)"},
    {"Numero", {0x2116}, U"No"},
    {"TelephoneSign", {0x2121}, U"TEL"},
    {"KelvinSign", {0x212A}, U"K"},
    {"AngstromSignThroughARing", {0x212B}, U"A"},
    {"DegreeCelsiusKeepsDegree", {0x2103}, U"\u00B0C"},
    {"Euro", {0x20AC}, U"EUR"},
    {"Won", {0x20A9}, U"KRW"},
    {"Dong", {0x20AB}, U"VND"},
    {"Pound", {0x00A3}, U"GBP"},
    {"Yen", {0x00A5}, U"JPY"},
    {"Cent", {0x00A2}, U"c"},
    {"Rupee", {0x20A8}, U"Rs"},
    {"Baht", {0x0E3F}, U"THB"},
    {"MinusSign", {0x2212}, U"-"},
    {"MiddleDot", {0x00B7}, U"."},
    {"BulletOperator", {0x2219}, U"."},
    {"PlusMinus", {0x00B1}, U"+/-"},
    {"Multiplication", {0x00D7}, U"x"},
    {"Division", {0x00F7}, U"/"},
    {"NotEqual", {0x2260}, U"!="},
    {"LessOrEqual", {0x2264}, U"<="},
    {"GreaterOverEqual", {0x2267}, U">="},
    {"AlmostEqual", {0x2248}, U"~="},
    {"MicroSign", {0x00B5}, U"u"},
    {"LeftArrow", {0x2190}, U"<-"},
    {"RightArrow", {0x2192}, U"->"},
    {"LeftRightArrow", {0x2194}, U"<->"},
    {"RightDoubleArrow", {0x21D2}, U"=>"},
    {"LongRightArrow", {0x27F6}, U"->"},
    {"SuperscriptTwo", {0x00B2}, U"^2"},
    {"SuperscriptZero", {0x2070}, U"^0"},
    {"SuperscriptMinus", {0x207B}, U"-"},
    {"SuperscriptSmallN", {0x207F}, U"n"},
    {"SubscriptNine", {0x2089}, U"9"},
    {"OneQuarter", {0x00BC}, U" 1/4"},
    {"OneThird", {0x2153}, U" 1/3"},
    {"OneTenth", {0x2152}, U" 1/10"},
    {"RomanTwelve", {0x216B}, U"XII"},
    {"SmallRomanEight", {0x2177}, U"viii"},
    {"BoxLightHorizontal", {0x2500}, U"-"},
    {"BoxLightVertical", {0x2502}, U"|"},
    {"BoxLightCross", {0x253C}, U"+"},
    {"BoxDoubleHorizontal", {0x2550}, U"="},
    {"BoxDoubleDashIsSingle", {0x254C}, U"-"},
    {"BoxDoubleVertical", {0x2551}, U"|"},
    {"BoxDoubleCorner", {0x2554}, U"+"},
    {"BoxArcCorner", {0x256D}, U"+"},
    {"BoxDiagonal", {0x2571}, U"/"},
    {"BoxDiagonalCross", {0x2573}, U"X"},
};
INSTANTIATE_TEST_SUITE_P(Symbols, Transliteration, ::testing::ValuesIn(symbols), case_name);

// Circled and parenthesized characters become parenthesized text; beyond
// ASCII it keeps the Hangul, kana or ideograph they enclose.
const translit_case enclosed[] = {
    {"CircledOne", {0x2460}, U"(1)"},
    {"CircledSixteen", {0x246F}, U"(16)"},
    {"CircledTwenty", {0x2473}, U"(20)"},
    {"ParenthesizedOne", {0x2474}, U"(1)"},
    {"DigitOneFullStop", {0x2488}, U"1."},
    {"ParenthesizedSmallA", {0x249C}, U"(a)"},
    {"CircledCapitalA", {0x24B6}, U"(A)"},
    {"CircledSmallZ", {0x24E9}, U"(z)"},
    {"NegativeCircledEleven", {0x24EB}, U"(11)"},
    {"DoubleCircledOne", {0x24F5}, U"(1)"},
    {"DingbatNegativeCircledOne", {0x2776}, U"(1)"},
    {"DingbatCircledSansSerifTen", {0x2789}, U"(10)"},
    {"CircledTwentyOne", {0x3251}, U"(21)"},
    {"CircledFifty", {0x32BF}, U"(50)"},
    {"ParenthesizedCapitalA", {0x1F110}, U"(A)"},
    {"ParenthesizedCapitalZ", {0x1F129}, U"(Z)"},
    {"ParenthesizedKiyeok", {0x3200}, U"(\u3131)"},
    {"ParenthesizedGa", {0x320E}, U"(\uAC00)"},
    {"ParenthesizedJu", {0x321C}, U"(\uC8FC)"},
    {"ParenthesizedOjeon", {0x321D}, U"(\uC624\uC804)"},
    {"ParenthesizedOhu", {0x321E}, U"(\uC624\uD6C4)"},
    {"CircledKiyeok", {0x3260}, U"(\u3131)"},
    {"CircledGa", {0x326E}, U"(\uAC00)"},
    {"CircledChamgo", {0x327C}, U"(\uCC38\uACE0)"},
    {"CircledJueui", {0x327D}, U"(\uC8FC\uC758)"},
    {"CircledPostalU", {0x327E}, U"(\uC6B0)"},
    {"ParenthesizedIdeographStock", {0x3231}, U"(\u682A)"},
    {"CircledIdeographOne", {0x3280}, U"(\u4E00)"},
    {"CircledKatakanaA", {0x32D0}, U"(\u30A2)"},
    {"SquareKg", {0x338F}, U"kg"},
    {"SquareMSquared", {0x33A1}, U"m2"},
    {"SquarePm", {0x33D8}, U"p.m."},
    {"SquareHpa", {0x3371}, U"hPa"},
    {"SquareKiro", {0x3314}, U"\u30AD\u30ED"},
    {"SquareApaatoComposesPa", {0x3300}, U"\u30A2\u30D1-\u30C8"},
    {"SquareCorporation", {0x337F}, U"\u682A\u5F0F\u4F1A\u793E"},
};
INSTANTIATE_TEST_SUITE_P(Enclosed, Transliteration, ::testing::ValuesIn(enclosed), case_name);

// Fullwidth forms from U+FF01 to U+FF5E lie 0xFEE0 above their ASCII characters: 0xFF21 - 0xFEE0 =
// 0x41, which is "A". Halfwidth kana and Hangul go to their ordinary forms instead, so those
// results stay outside ASCII.
const translit_case width_forms[] = {
    {"FullwidthFirst", {0xFF01}, U"!"},
    {"FullwidthCapitalA", {0xFF21}, U"A"},
    {"FullwidthSmallZ", {0xFF5A}, U"z"},
    {"FullwidthLast", {0xFF5E}, U"~"},
    {"FullwidthPound", {0xFFE1}, U"GBP"},
    {"FullwidthBrokenBar", {0xFFE4}, U"|"},
    {"HalfwidthIdeographicFullStop", {0xFF61}, U"\u3002"},
    {"HalfwidthKatakanaA", {0xFF71}, U"\u30A2"},
    {"HalfwidthKatakanaN", {0xFF9D}, U"\u30F3"},
    {"HalfwidthProlongedSoundMark", {0xFF70}, U"-"},
    {"HalfwidthHangulFiller", {0xFFA0}, U"\u3164"},
    {"HalfwidthKiyeok", {0xFFA1}, U"\u3131"},
    {"HalfwidthHieuh", {0xFFBE}, U"\u314E"},
    {"HalfwidthA", {0xFFC2}, U"\u314F"},
    {"HalfwidthI", {0xFFDC}, U"\u3163"},
    {"HalfwidthLeftArrow", {0xFFE9}, U"<-"},
    {"HalfwidthBlackSquare", {0xFFED}, U"\u25A0"},
    {"VerticalLeftParenthesis", {0xFE35}, U"("},
    {"VerticalLeftCornerBracket", {0xFE41}, U"\u300C"},
    {"SmallComma", {0xFE50}, U","},
    {"WavyLowLine", {0xFE4F}, U"_"},
};
INSTANTIATE_TEST_SUITE_P(WidthForms, Transliteration, ::testing::ValuesIn(width_forms), case_name);

// Conjoining jamo of decomposed Hangul become the compatibility jamo.
const translit_case jamo[] = {
    {"InitialKiyeok", {0x1100}, U"\u3131"},
    {"InitialHieuh", {0x1112}, U"\u314E"},
    {"InitialFiller", {0x115F}, U"\u3164"},
    {"MedialA", {0x1161}, U"\u314F"},
    {"MedialI", {0x1175}, U"\u3163"},
    {"FinalKiyeok", {0x11A8}, U"\u3131"},
    {"FinalKiyeokSios", {0x11AA}, U"\u3133"},
    {"FinalHieuh", {0x11C2}, U"\u314E"},
    {"OldInitialPansios", {0x1140}, U"\u317F"},
    {"OldMedialAraea", {0x119E}, U"\u318D"},
    {"DecomposedHan", {0x1112, 0x1161, 0x11AB}, U"\u314E\u314F\u3134"},
};
// An initial and a final consonant share one result: U+1100 and U+11A8 both give U+3131.
// DecomposedHan shows that each jamo is replaced on its own, giving three letters and not one
// composed syllable.
INSTANTIATE_TEST_SUITE_P(HangulJamo, Transliteration, ::testing::ValuesIn(jamo), case_name);

// What the table leaves alone: scripts Korean text holds as they are, and
// symbols without a stand-in.
const translit_case without_stand_in[] = {
    {"HangulSyllable", {0xAC00}, nullptr},
    {"CompatibilityJamo", {0x3131}, nullptr},
    {"CjkIdeograph", {0x4E00}, nullptr},
    {"Hiragana", {0x3042}, nullptr},
    {"GreekAlpha", {0x03B1}, nullptr},
    {"CyrillicZhe", {0x0416}, nullptr},
    {"C1Control", {0x0080}, nullptr},
    {"CurrencySign", {0x00A4}, nullptr},
    {"OpenE", {0x0190}, nullptr},
    {"Dagger", {0x2020}, nullptr},
    {"UpwardsArrow", {0x2191}, nullptr},
    {"Snowman", {0x2603}, nullptr},
    {"HalfwidthVoicedSoundMark", {0xFF9E}, nullptr},
    {"BelowFullwidthForms", {0xFF00}, nullptr},
    {"AboveFullwidthForms", {0xFF5F}, nullptr},
    {"BeforeParenthesizedLetters", {0x1F10F}, nullptr},
    {"AfterParenthesizedLetters", {0x1F12A}, nullptr},
    {"Emoji", {0x1F600}, nullptr},
    {"Surrogate", {0xD800}, nullptr},
    {"BeyondUnicode", {0x110000}, nullptr},
    {"AllBitsSet", {0xFFFFFFFF}, nullptr},
};
// Several rows sit just outside a covered range to catch a lookup that is off by one: U+FF00 and
// U+FF5F lie around the fullwidth forms, U+1F10F and U+1F12A around the parenthesized capitals.
// The last two rows lie above the end of Unicode and must find nothing either.
INSTANTIATE_TEST_SUITE_P(WithoutStandIn, Transliteration, ::testing::ValuesIn(without_stand_in),
                         case_name);

// A text of several characters is transliterated whole or not at all, and
// never into more than the 8 characters of the result area.
const translit_case texts[] = {
    {"AsciiStandsForItself", {0x41}, U"A"},
    {"MixedNumberKeepsItsSpace", {0x31, 0x00BD}, U"1 1/2"},
    {"PowerKeepsItsCaret", {0x31, 0x30, 0x00B2}, U"10^2"},
    {"TwoCharacters", {0xFF21, 0x2026}, U"A..."},
    {"OneUnknownSpoilsTheText", {0xFF21, 0xAC00}, nullptr},
    {"EightCharactersFit", {0x2026, 0x2026, 0xFF21, 0xFF22}, U"......AB"},
    {"NineCharactersDoNotFit", {0x2026, 0x2026, 0x2026}, nullptr},
    {"EightHangulFit", {0x321D, 0x321E}, U"(\uC624\uC804)(\uC624\uD6C4)"},
    {"NinthAsciiDoesNotFit", {0x321D, 0x321E, 0x41}, nullptr},
    {"VanishingCharacterAfterFullResult", {0x2026, 0x2026, 0xFF21, 0xFF22, 0x200B}, U"......AB"},
};
// The limit is counted in result values, not input characters. Two ellipses and two letters make 3
// + 3 + 1 + 1 = 8 and fit; three ellipses make 9 and are refused. A vanishing character after a
// full result adds nothing, so that text must still succeed.
INSTANTIATE_TEST_SUITE_P(Texts, Transliteration, ::testing::ValuesIn(texts), case_name);

// The binary search over the runs agrees with a plain scan of them for
// every code point, and nothing outside the runs but ASCII has a stand-in.
TEST(QuillstepLibrary, LookupAgreesWithTheTableForEveryCodePoint) {
    const transliterate_fn_t fn = library_function();
    ASSERT_NE(fn, nullptr);
    std::vector<std::u32string> expected(0x110000);
    std::vector<bool> covered(0x110000, false);
    // ASCII is marked first, so a run that reached below U+0080 would trip the overlap assertion
    // in the next loop.
    for (uint32_t u = 0; u < 0x80; ++u) {
        expected[u] = std::u32string(1, static_cast<char32_t>(u));
        covered[u] = true;
    }
    // Expands each run the slow way, one character at a time, to get expectations that do not
    // depend on the library's own search.
    for (const translit_run &run : RUNS)
        for (uint32_t k = 0; k < run.count; ++k) {
            const char16_t *text = STAND_IN_TEXT + run.text + k * run.step;
            // An overlap would leave two possible answers for one character, and the result would
            // then depend on which run a search met first.
            ASSERT_FALSE(covered[run.first + k]) << std::hex << run.first + k << " in two runs";
            // Each 16-bit unit is widened to one result value by itself; surrogate pairs are not
            // joined.
            expected[run.first + k] = std::u32string(text, text + run.length);
            covered[run.first + k] = true;
        }
    size_t mismatches = 0;
    for (uint32_t u = 0; u < 0x110000; ++u) {
        uint32_t area[8];
        size_t len = 777;
        const int r = fn(area, &len, &u, 4);
        // The order of the conditions matters: the length is looked at only after a success, and
        // the area is read only once the length is known to be at most 32 bytes. A character that
        // is not covered must be refused.
        const bool same =
            covered[u] ? r != 0 && len <= 32 && std::u32string(area, area + len / 4) == expected[u]
                       : r == 0;
        // Only the first ten mismatches are named, since a broken lookup could fail for more than
        // a million values. The counting goes on, and the check after the loop reports the total.
        if (!same && ++mismatches <= 10) ADD_FAILURE() << "U+" << std::hex << u;
    }
    EXPECT_EQ(mismatches, 0u);
}

TEST(QuillstepLibrary, ArgumentsWithoutACharacterHaveNoTransliteration) {
    const transliterate_fn_t fn = library_function();
    ASSERT_NE(fn, nullptr);
    const uint32_t u = 0xFF21;
    uint32_t area[8];
    size_t len = 0;
    EXPECT_EQ(fn(area, &len, &u, 0), 0);
    EXPECT_EQ(fn(area, &len, &u, 3), 0);
    EXPECT_EQ(fn(area, &len, nullptr, 4), 0);
    EXPECT_EQ(fn(nullptr, &len, &u, 4), 0);
    EXPECT_EQ(fn(area, nullptr, &u, 4), 0);
}

}  // namespace
