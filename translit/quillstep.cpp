// The transliteration library: stand-ins for characters that a target
// encoding may lack. Latin letters lose their diacritics, compatibility forms
// (fullwidth, halfwidth, circled, squared, ligatures) become what they stand
// for, typographic punctuation, spaces and symbols become ASCII, and
// combining marks and format controls vanish. The engine loads it optionally
// and calls transliterate for a character with no identical target character.
#include <stddef.h>
#include <stdint.h>

#include "translit_run.h"

namespace {

constexpr size_t RESULT_ROOM = 8;  // UCS-4 values the caller's result area holds

#include "quillstep_table.inc"

constexpr size_t RUN_COUNT = sizeof RUNS / sizeof RUNS[0];
constexpr size_t TEXT_LENGTH = sizeof STAND_IN_TEXT / sizeof STAND_IN_TEXT[0] - 1;  // no NUL

constexpr bool runs_sorted_and_disjoint() {
    for (size_t k = 0; k < RUN_COUNT; ++k) {
        if (RUNS[k].first < 0x80 || RUNS[k].count == 0) return false;  // ASCII is not looked up
        if (k > 0 && RUNS[k - 1].first + RUNS[k - 1].count > RUNS[k].first) return false;
    }
    return RUNS[RUN_COUNT - 1].first + RUNS[RUN_COUNT - 1].count <= 0x110000;
}
static_assert(runs_sorted_and_disjoint(), "the lookup is a binary search over disjoint runs");

constexpr bool stand_ins_fit() {
    for (size_t k = 0; k < RUN_COUNT; ++k) {
        const translit_run &run = RUNS[k];
        if (run.length > RESULT_ROOM) return false;
        if (run.step != 0 && run.step != run.length) return false;
        if (run.text + size_t{run.count - 1u} * run.step + run.length > TEXT_LENGTH) return false;
    }
    return true;
}
static_assert(stand_ins_fit(), "every stand-in lies in the text and fits the result area");

constexpr bool text_holds_characters() {
    for (size_t k = 0; k < TEXT_LENGTH; ++k)
        if (STAND_IN_TEXT[k] == 0 || (STAND_IN_TEXT[k] >= 0xD800 && STAND_IN_TEXT[k] <= 0xDFFF))
            return false;
    return true;
}
static_assert(text_holds_characters(), "each UTF-16 unit of the text is a whole character");

const translit_run *find_run(uint32_t u) {
    size_t low = 0, high = RUN_COUNT;  // finds the first run that ends beyond u
    while (low < high) {
        const size_t mid = low + (high - low) / 2;
        if (RUNS[mid].first + RUNS[mid].count <= u)
            low = mid + 1;
        else
            high = mid;
    }
    if (low < RUN_COUNT && RUNS[low].first <= u) return &RUNS[low];
    return nullptr;
}

// Appends the stand-in of one character; false when there is none or it
// would not fit in the result area.
bool transliterate_one(uint32_t u, uint32_t *result, size_t *count) {
    if (u < 0x80) {  // ASCII stands for itself
        if (*count == RESULT_ROOM) return false;
        result[(*count)++] = u;
        return true;
    }
    const translit_run *run = find_run(u);
    if (run == nullptr || run->length > RESULT_ROOM - *count) return false;
    const char16_t *text = STAND_IN_TEXT + run->text + size_t{u - run->first} * run->step;
    for (size_t k = 0; k < run->length; ++k) result[(*count)++] = text[k];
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
