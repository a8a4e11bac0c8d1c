// The transliteration library: plain-ASCII stand-ins for characters that a
// target encoding may lack (fullwidth forms, typographic quotes and dashes,
// spaces, fractions, accented Latin letters). The engine loads it optionally
// and calls transliterate for a character with no identical target character.
#include <stddef.h>
#include <stdint.h>

namespace {

constexpr size_t RESULT_ROOM = 8;  // UCS-4 values the caller's result area holds

struct single_mapping {
    uint32_t ucs4;
    char ascii[4];  // up to 3 characters, NUL-padded; empty: the character vanishes
};

// Sorted by code point; checked at compile time below.
constexpr single_mapping SINGLE_MAPPINGS[] = {
    {0x00A0, " "},   {0x00A9, "(C)"}, {0x00AB, "<<"},  {0x00AD, ""},    {0x00AE, "(R)"},
    {0x00BB, ">>"},  {0x00BC, "1/4"}, {0x00BD, "1/2"}, {0x00BE, "3/4"}, {0x00C0, "A"},
    {0x00C1, "A"},   {0x00C2, "A"},   {0x00C3, "A"},   {0x00C4, "A"},   {0x00C5, "A"},
    {0x00C6, "AE"},  {0x00C7, "C"},   {0x00C8, "E"},   {0x00C9, "E"},   {0x00CA, "E"},
    {0x00CB, "E"},   {0x00CC, "I"},   {0x00CD, "I"},   {0x00CE, "I"},   {0x00CF, "I"},
    {0x00D0, "D"},   {0x00D1, "N"},   {0x00D2, "O"},   {0x00D3, "O"},   {0x00D4, "O"},
    {0x00D5, "O"},   {0x00D6, "O"},   {0x00D7, "x"},   {0x00D8, "O"},   {0x00D9, "U"},
    {0x00DA, "U"},   {0x00DB, "U"},   {0x00DC, "U"},   {0x00DD, "Y"},   {0x00DE, "TH"},
    {0x00DF, "ss"},  {0x00E0, "a"},   {0x00E1, "a"},   {0x00E2, "a"},   {0x00E3, "a"},
    {0x00E4, "a"},   {0x00E5, "a"},   {0x00E6, "ae"},  {0x00E7, "c"},   {0x00E8, "e"},
    {0x00E9, "e"},   {0x00EA, "e"},   {0x00EB, "e"},   {0x00EC, "i"},   {0x00ED, "i"},
    {0x00EE, "i"},   {0x00EF, "i"},   {0x00F0, "d"},   {0x00F1, "n"},   {0x00F2, "o"},
    {0x00F3, "o"},   {0x00F4, "o"},   {0x00F5, "o"},   {0x00F6, "o"},   {0x00F7, "/"},
    {0x00F8, "o"},   {0x00F9, "u"},   {0x00FA, "u"},   {0x00FB, "u"},   {0x00FC, "u"},
    {0x00FD, "y"},   {0x00FE, "th"},  {0x00FF, "y"},   {0x200B, ""},    {0x200C, ""},
    {0x200D, ""},    {0x2018, "'"},   {0x2019, "'"},   {0x201A, "'"},   {0x201B, "'"},
    {0x201C, "\""},  {0x201D, "\""},  {0x201E, "\""},  {0x201F, "\""},  {0x2022, "*"},
    {0x2024, "."},   {0x2025, ".."},  {0x2026, "..."}, {0x2032, "'"},   {0x2033, "\""},
    {0x2039, "<"},   {0x203A, ">"},   {0x2060, ""},    {0x2122, "TM"},  {0x2212, "-"},
    {0x3000, " "},   {0xFEFF, ""},
};

constexpr bool sorted_without_duplicates() {
    for (size_t k = 1; k < sizeof SINGLE_MAPPINGS / sizeof SINGLE_MAPPINGS[0]; ++k)
        if (SINGLE_MAPPINGS[k - 1].ucs4 >= SINGLE_MAPPINGS[k].ucs4) return false;
    return true;
}
static_assert(sorted_without_duplicates(), "the lookup is a binary search");

const single_mapping *find_single(uint32_t u) {
    size_t low = 0, high = sizeof SINGLE_MAPPINGS / sizeof SINGLE_MAPPINGS[0];
    while (low < high) {
        const size_t mid = low + (high - low) / 2;
        if (SINGLE_MAPPINGS[mid].ucs4 < u)
            low = mid + 1;
        else
            high = mid;
    }
    if (low < sizeof SINGLE_MAPPINGS / sizeof SINGLE_MAPPINGS[0] && SINGLE_MAPPINGS[low].ucs4 == u)
        return &SINGLE_MAPPINGS[low];
    return nullptr;
}

// Appends the transliteration of one character; false when there is none or
// it would not fit in the result area.
bool transliterate_one(uint32_t u, uint32_t *result, size_t *count) {
    char text[4] = {0, 0, 0, 0};
    if (u < 0x80) {
        text[0] = static_cast<char>(u);  // ASCII stands for itself
    } else if (u >= 0x2002 && u <= 0x200A) {
        text[0] = ' ';  // the typographic spaces
    } else if (u >= 0x2010 && u <= 0x2015) {
        text[0] = '-';  // hyphens and dashes
    } else if (u >= 0xFF01 && u <= 0xFF5E) {
        text[0] = static_cast<char>(u - 0xFF01 + 0x21);  // fullwidth ASCII forms
    } else if (u >= 0x1F110 && u <= 0x1F129) {
        text[0] = '(';  // parenthesized capital letters
        text[1] = static_cast<char>(u - 0x1F110 + 'A');
        text[2] = ')';
    } else if (const single_mapping *m = find_single(u)) {
        for (size_t k = 0; k < 3; ++k) text[k] = m->ascii[k];
    } else {
        return false;
    }
    for (size_t k = 0; k < 3 && text[k] != 0; ++k) {
        if (*count == RESULT_ROOM) return false;
        result[(*count)++] = static_cast<unsigned char>(text[k]);
    }
    return true;
}

}  // namespace

// result: room for 8 UCS-4 values; *result_len receives the result's length
// in bytes. ucs4 holds ucs4_len bytes of UCS-4 text. Returns 0 when there is
// no transliteration for the whole text; the result area may then hold junk.
extern "C" __attribute__((visibility("default"))) int transliterate(uint32_t *result,
                                                                    size_t *result_len,
                                                                    const uint32_t *ucs4,
                                                                    size_t ucs4_len) {
    const size_t characters = ucs4_len / 4;
    if (result == nullptr || result_len == nullptr || ucs4 == nullptr || characters == 0) return 0;
    size_t count = 0;
    for (size_t k = 0; k < characters; ++k)
        if (!transliterate_one(ucs4[k], result, &count)) return 0;
    *result_len = count * 4;
    return 1;
}
