// End-to-end tests of the module UCS-2BE@JOHAP92, loaded by path as a host
// loads it: what converts to what, the canonical code of each character, the
// policies for characters Johab lacks, and escapes restored in this direction.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <ostream>
#include <string>

#include "tests/support/loaded_module.h"

using namespace icvtest;

namespace {

// Converts UCS-2BE text to Johab through modules loaded from paths fixed at build time, and
// compares the result, errno, consumed bytes and output with tables of expected values. The
// accessor functions load a module on first use and keep it in a static, so the tests share one
// copy. A handle opens a descriptor on such a module and closes it at the end of its scope. The
// round-trip tests chain two modules: the forward one turns Johab into UCS-2, and the reverse one
// must give back the original bytes.
const loaded_module &reverse_module() {
    static loaded_module m(ICV_REVERSE_MODULE_PATH);
    return m;
}

const loaded_module &forward_module() {
    static loaded_module m(ICV_MODULE_PATH);
    return m;
}

const loaded_module &reverse_module_with_translit() {
    static loaded_module m(ICV_REVERSE_TRANSLIT_MODULE_PATH);
    return m;
}

// Owns one open descriptor. The module is held by reference and must outlive the handle, which the
// static modules do. Tests keep handles as locals and do not copy them, since a copy would close
// the same descriptor again.
struct handle {
    const loaded_module &m;
    // Stays declared after m: members are initialized in declaration order, and cd is opened
    // through m.
    void *cd;
    handle(const loaded_module &module, int flags) : m(module), cd(m.open_attr(flags, nullptr)) {
        // A constructor that throws never runs the destructor, so close is not called with the -1
        // of a failed open.
        if (cd == reinterpret_cast<void *>(-1)) throw std::runtime_error("open failed");
    }
    ~handle() { m.close(cd); }
};

bytes ucs2be(std::initializer_list<uint16_t> units) {
    bytes b;
    for (uint16_t u : units) {
        // High byte first, so 0xAC00 becomes AC 00 on a host of either byte order.
        b.push_back(static_cast<unsigned char>(u >> 8));
        b.push_back(static_cast<unsigned char>(u));
    }
    return b;
}

// Widens ASCII by a zero high byte, doubling its length: the 13 characters of IL--D4IL--C1x become
// the 26 bytes its case expects to be consumed.
bytes ucs2be(const std::string &ascii) {
    bytes b;
    for (unsigned char c : ascii) {
        b.push_back(0);
        b.push_back(c);
    }
    return b;
}

// One byte per character, for expected output on the Johab side, where ASCII stays a single byte.
bytes text(const std::string &s) { return bytes(s.begin(), s.end()); }

// Both sides of a comparison go through this, so a mismatch prints as hex such as 88 61 instead of
// raw bytes.
std::string show(const bytes &b) {
    std::string s;
    for (unsigned char c : b) {
        // Two hex digits, a space and the terminating zero fill the four bytes exactly.
        char part[4];
        std::snprintf(part, sizeof part, "%02X ", c);
        s += part;
    }
    return s;
}

// Test names for parameters: the records hold padding that printing their
// bytes would read.
template <typename Case>
void print_case_name(const Case &c, std::ostream *os) {
    *os << c.name;
}

TEST(ReverseModuleLoading, VersionOneAndEveryEntry) {
    EXPECT_EQ(*reverse_module().lib_version, 1);
    // Opening and closing is the check here: a failed open throws, which fails the test.
    handle h(reverse_module(), 0);
}

// One character each, converted alone with flag word 0.
struct character_case {
    const char *name;
    uint16_t unit;
    const char *johab;
};

// The user-defined rows mark the ends of two runs of trail bytes. F700 to F74D are 78 values for
// D8 31 to D8 7E, and F74E to F7BB are 110 values for D8 91 to D8 FE, so the trail byte jumps from
// 7E to 91 between neighbouring values. Some codes appear twice, because two characters may share
// one: 30FB and 00B7 both give D9 34.
const character_case character_cases[] = {
    {"Nul", 0x0000, "00"},
    {"Backslash", 0x005C, "5C"},
    {"Delete", 0x007F, "7F"},
    {"FirstSyllable", 0xAC00, "88 61"},
    {"SecondSyllable", 0xAC01, "88 62"},
    {"LastSyllable", 0xD7A3, "D3 BD"},
    {"UserDefinedFirst", 0xF700, "D8 31"},
    {"UserDefinedLastOfLowRange", 0xF74D, "D8 7E"},
    {"UserDefinedFirstOfHighRange", 0xF74E, "D8 91"},
    {"UserDefinedLast", 0xF7BB, "D8 FE"},
    {"FirstSymbol", 0x3000, "D9 31"},
    {"FirstHanja", 0x4F3D, "E0 31"},
    {"LastHanja", 0x8A70, "F9 FE"},
    // Compatibility jamo that Johab codes by combination take those codes; an
    // initial consonant before a final one.
    {"JamoInitialBeforeFinal", 0x3131, "88 41"},
    {"JamoFinalOnly", 0x3133, "84 44"},
    {"JamoFirstVowel", 0x314F, "84 61"},
    {"JamoLastVowel", 0x3163, "87 A1"},
    {"JamoFiller", 0x3164, "DA D4"},
    {"JamoOldLast", 0x318E, "DA FE"},
    // The adjusted symbols convert from the values the forward module gives them...
    {"KatakanaMiddleDot", 0x30FB, "D9 34"},
    {"EnDash", 0x2013, "D9 39"},
    {"FullwidthTildeRoundTrip", 0xFF5E, "D9 3D"},
    {"SmallTilde", 0x02DC, "D9 A6"},
    {"Fisheye", 0x25C9, "D9 C1"},
    // ...and one way from their standard values.
    {"MiddleDotOneWay", 0x00B7, "D9 34"},
    {"SoftHyphenOneWay", 0x00AD, "D9 39"},
    {"HorizontalBarOneWay", 0x2015, "D9 3A"},
    {"ParallelToOneWay", 0x2225, "D9 3B"},
    {"TildeOperatorOneWay", 0x223C, "D9 3D"},
    {"MuchLessThanOneWay", 0x226A, "D9 7C"},
    {"MuchGreaterThanOneWay", 0x226B, "D9 7D"},
    {"TriangularColonOneWay", 0x02D0, "D9 B0"},
    {"CircledDotOneWay", 0x2299, "D9 C1"},
};

void PrintTo(const character_case &c, std::ostream *os) { print_case_name(c, os); }

class ReverseCharacters : public ::testing::TestWithParam<character_case> {};

TEST_P(ReverseCharacters, ConvertToTheirCanonicalCode) {
    const character_case &c = GetParam();
    handle h(reverse_module(), 0);
    const call_result r = convert(reverse_module(), h.cd, ucs2be({c.unit}), 8);
    // Zero for the one-way rows too: those mappings do not count as non-identical conversions.
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.in_consumed, 2u);
    EXPECT_EQ(show(r.output), show(hex(c.johab)));
}

INSTANTIATE_TEST_SUITE_P(Table, ReverseCharacters, ::testing::ValuesIn(character_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// Whole calls: input, flags, room, and what the caller sees afterwards.
struct call_case {
    const char *name;
    int flags;
    bytes input;
    size_t room;
    // A successful call counts the input bytes of characters Johab lacks, two for each. Illegal
    // units that a policy handles add nothing.
    size_t result;  // (size_t)-1 for a failed call
    int error;
    size_t consumed;
    bytes output;
};

constexpr size_t FAILED = static_cast<size_t>(-1);
constexpr uint16_t E_ACUTE = 0x00E9;  // Johab has no e with acute
constexpr uint16_t EURO = 0x20AC;     // added to the standard after 1992

// Worked from the rows: c, e acute, space and euro consume 8 bytes and return 4, for two missing
// characters. With room 2, A takes one byte and leaves one, too little for 88 61, so the call
// stops with E2BIG after 2 input bytes. An odd final byte gives EINVAL even under the discard
// flag, since it is incomplete rather than illegal. Escapes here cost 6 bytes per input byte, as
// the output is single-byte ASCII.
const call_case call_cases[] = {
    {"MixedText", 0, ucs2be({0x0041, 0xAC00, 0x3000, 0x4F3D}), 16, 0, 0, 8,
     hex("41 88 61 D9 31 E0 31")},
    {"ByteOrderMarkAnywhereIsDropped", 0, ucs2be({0xFEFF, 0x0041, 0xFEFF, 0x0042}), 8, 0, 0, 8,
     text("AB")},
    {"SwappedMarkIsIllegal", 0, hex("00 41 FF FE 00 42"), 8, FAILED, EILSEQ, 2, text("A")},
    {"NonCharacterFFFFIsIllegal", 0, hex("FF FF"), 8, FAILED, EILSEQ, 0, {}},
    {"LoneSurrogateIsIllegal", 0, hex("DC 00"), 8, FAILED, EILSEQ, 0, {}},
    {"SurrogatePairIsTwoIllegalUnitsReplaced", ICV_ILLEGAL_REPLACE, hex("D8 00 DC 00"), 8, 0, 0, 4,
     text("??")},
    {"IllegalUnitDiscarded", ICV_ILLEGAL_DISCARD, hex("00 41 FF FE 00 42"), 8, 0, 0, 6, text("AB")},
    {"IllegalUnitEscaped", ICV_ILLEGAL_REPLACE_HEX, hex("FF FE"), 16, 0, 0, 2,
     text("IL--FFIL--FE")},
    {"OddFinalByteIsIncomplete", ICV_ILLEGAL_DISCARD, hex("00 41 00"), 8, FAILED, EINVAL, 2,
     text("A")},
    {"NoRoomForATwoByteCode", 0, ucs2be({0xAC00}), 1, FAILED, E2BIG, 0, {}},
    {"RoomForOneOfTwo", 0, ucs2be({0x0041, 0xAC00}), 2, FAILED, E2BIG, 2, text("A")},
    // A character Johab lacks is replaced by "?" and counted by its two bytes.
    {"NonIdenticalReplaced", 0, ucs2be({0x0063, E_ACUTE, 0x0020, EURO}), 8, 4, 0, 8, text("c? ?")},
    {"NonIdenticalDiscarded", ICV_NON_ID_DISCARD, ucs2be({0x0063, E_ACUTE, 0x0064}), 8, 2, 0, 6,
     text("cd")},
    {"NonIdenticalEscaped", ICV_NON_ID_REPLACE_HEX, ucs2be({E_ACUTE}), 16, 2, 0, 2,
     text("NI--00NI--E9")},
    {"DiscardWinsOverEscape",
     ICV_NON_ID_DISCARD | ICV_NON_ID_REPLACE_HEX,
     ucs2be({E_ACUTE}),
     16,
     2,
     0,
     2,
     {}},
    {"BeyondBasicPlaneHalvesAreIllegal", 0, ucs2be({0xD83D, 0xDE00}), 8, FAILED, EILSEQ, 0, {}},
    {"PrivateUseBeyondUserDefinedArea", 0, ucs2be({0xF7BC}), 8, 2, 0, 2, text("?")},
    {"ReplacementNeedsRoom", 0, ucs2be({E_ACUTE}), 0, FAILED, E2BIG, 0, {}},
    // Escapes in the text restore the bytes they name, here Johab bytes.
    {"IllegalEscapeRestored", ICV_ILLEGAL_RESTORE_HEX, ucs2be("IL--D4IL--C1x"), 8, 0, 0, 26,
     hex("D4 C1 78")},
    {"NonIdenticalEscapeRestored", ICV_NON_ID_RESTORE_HEX, ucs2be("NI--d9NI--34"), 8, 0, 0, 24,
     hex("D9 34")},
    {"OnlyTheChosenPrefixRestores", ICV_ILLEGAL_RESTORE_HEX, ucs2be("NI--41"), 8, 0, 0, 12,
     text("NI--41")},
};

void PrintTo(const call_case &c, std::ostream *os) { print_case_name(c, os); }

class ReverseCalls : public ::testing::TestWithParam<call_case> {};

TEST_P(ReverseCalls, LeaveTheCallerWhatTheyShould) {
    const call_case &c = GetParam();
    handle h(reverse_module(), c.flags);
    const call_result r = convert(reverse_module(), h.cd, c.input, c.room);
    EXPECT_EQ(r.result, c.result);
    EXPECT_EQ(r.error, c.error);
    // Checked for failed calls as well: it shows where the caller has to resume, just before the
    // unit that stopped the conversion.
    EXPECT_EQ(r.in_consumed, c.consumed);
    EXPECT_EQ(show(r.output), show(c.output));
}

INSTANTIATE_TEST_SUITE_P(Table, ReverseCalls, ::testing::ValuesIn(call_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// Transliteration through the library of this build tree.
struct translit_case {
    const char *name;
    // Copying a record copies a view of these units, not the units. The copies googletest makes
    // stay valid because the arrays live as long as the namespace-scope table; a record built from
    // a temporary list would not.
    std::initializer_list<uint16_t> input;
    const char *johab;
    // Two for each character that is not converted identically, however much is written for it:
    // the euro sign writes three bytes, the zero-width space none, and both count 2.
    size_t result;
};

const translit_case translit_cases[] = {
    {"AccentedLatin", {0x0063, 0x0061, 0x0066, 0x00E9}, "63 61 66 65", 2},
    {"SeveralLetters", {0x00F1, 0x00E0}, "6E 61", 4},
    {"ZeroWidthSpaceVanishes", {0x0061, 0x200B, 0x0062}, "61 62", 2},
    {"HangulNextToTransliteration", {0xD55C, 0x00E9}, "D0 65 65", 2},
    {"EuroSignByItsCode", {0x0035, 0x20AC}, "35 45 55 52", 2},
    {"VietnameseLetter", {0x1EA1}, "61", 2},  // a with dot below
    {"CombiningMarkVanishes", {0x0065, 0x0301}, "65", 2},
    {"WithoutTransliterationReplaced", {0x2603}, "3F", 2},  // snowman
};

void PrintTo(const translit_case &c, std::ostream *os) { print_case_name(c, os); }

class ReverseTransliteration : public ::testing::TestWithParam<translit_case> {};

TEST_P(ReverseTransliteration, WritesTheLibrarysStandIns) {
    const translit_case &c = GetParam();
    // Needs both the build that finds the library and the transliteration flag.
    handle h(reverse_module_with_translit(), ICV_NON_ID_TRANSLITERATE);
    const call_result r = convert(reverse_module_with_translit(), h.cd, ucs2be(c.input), 16);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.result, c.result);
    EXPECT_EQ(show(r.output), show(hex(c.johab)));
}

INSTANTIATE_TEST_SUITE_P(Table, ReverseTransliteration, ::testing::ValuesIn(translit_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// A build away from every library: nothing beside it, nothing at its fixed path.
TEST(ReverseTransliteration, MissingLibraryGivesTheReplacement) {
    static const loaded_module without_library(ICV_REVERSE_NO_LIBRARY_MODULE_PATH);
    // The open itself must succeed without the library, or the handle would throw before any
    // conversion.
    handle h(without_library, ICV_NON_ID_TRANSLITERATE);
    const call_result r = convert(without_library, h.cd, ucs2be({0x0063, E_ACUTE}), 8);
    EXPECT_EQ(r.result, 2u);
    EXPECT_EQ(show(r.output), show(text("c?")));
}

bytes convert_whole(const loaded_module &m, const bytes &input) {
    handle h(m, 0);
    // Room for the whole input in one call: a one-byte Johab character grows to two bytes of
    // UCS-2, a two-byte one stays at two, and going back nothing grows.
    const call_result r = convert(m, h.cd, input, input.size() * 2 + 16);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns bytes.
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.in_consumed, input.size());
    return r.output;
}

// Damaged Johab escaped by the forward module comes back byte for byte.
TEST(ReverseRoundTrip, EscapedIllegalJohabIsRestored) {
    const bytes damaged = hex("41 D4 C1 88 61");
    handle forward(forward_module(), ICV_ILLEGAL_REPLACE_HEX);
    // At six characters an escaped byte and two bytes a character, D4 C1 grows to 24 bytes; with A
    // and the syllable the text takes 28 of the 64.
    const call_result escaped = convert(forward_module(), forward.cd, damaged, 64);
    ASSERT_EQ(escaped.error, 0);
    // The restore flag must belong to the same family as the escaping one, as it acts on the IL--
    // prefix and leaves NI-- as text.
    handle back(reverse_module(), ICV_ILLEGAL_RESTORE_HEX);
    const call_result restored = convert(reverse_module(), back.cd, escaped.output, 64);
    EXPECT_EQ(restored.error, 0);
    EXPECT_EQ(show(restored.output), show(damaged));
}

TEST(ReverseRoundTrip, BundledSampleForwardAndBack) {
    std::ifstream file(ICV_SAMPLE_PATH, std::ios::binary);
    ASSERT_TRUE(file) << ICV_SAMPLE_PATH;
    // The empty braces make the end-of-stream iterator, so the file is read to its end.
    const bytes sample{std::istreambuf_iterator<char>(file), {}};
    ASSERT_FALSE(sample.empty());
    const bytes unicode = convert_whole(forward_module(), sample);
    // Holds as long as the sample uses the canonical code of each character, since the reverse
    // module writes just one code for a character.
    EXPECT_EQ(show(convert_whole(reverse_module(), unicode)), show(sample));
}

TEST(ReverseTables, ForwardModuleKeepsItsSingleZeroEntry) {
    // Mirrors the layout of the exported tables, two 32-bit values per entry, and must change
    // along with it.
    struct entry {
        uint32_t ucs4, johab;
    };
    const auto *forward = static_cast<const entry *>(forward_module().sym("utf2njh_tbl"));
    EXPECT_EQ(forward[0].ucs4, 0u);
    EXPECT_EQ(forward[0].johab, 0u);
    // The same symbol name as in the forward module, so the differing first entries also show that
    // each lookup reached its own module's table.
    const auto *reverse = static_cast<const entry *>(reverse_module().sym("utf2njh_tbl"));
    EXPECT_EQ(reverse[0].ucs4, 0x00A1u);  // the lowest value the table holds
    EXPECT_NE(reverse[0].johab, 0u);
}

}  // namespace
