#include "johab_model.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "tests/support/euc_kr_table.h"

namespace proof {

namespace {

// ---- combination area ------------------------------------------------------------

constexpr unsigned kFillInitial = 1, kFillMedial = 2, kNoFinal = 1;

int initial_index(unsigned field) { return field >= 2 && field <= 20 ? int(field) - 2 : -1; }

// The Johab vowel field skips two values after every six or so; the vowels
// keep the Unicode order along the runs.
int medial_index(unsigned field) {
    struct run {
        unsigned first, last;
    };
    constexpr run kRuns[] = {{3, 7}, {10, 15}, {18, 23}, {26, 29}};
    int index = 0;
    for (const run &r : kRuns) {
        if (field >= r.first && field <= r.last) return index + int(field - r.first);
        index += int(r.last - r.first + 1);
    }
    return -1;
}

// 0 is "no final consonant"; field 18 is unused.
int final_index(unsigned field) {
    if (field >= 1 && field <= 17) return int(field) - 1;
    if (field >= 19 && field <= 29) return int(field) - 2;
    return -1;
}

// The compatibility consonants U+3131-U+314E in block order. Initial
// consonants are those that are no cluster, finals all but the three doubled
// ones that never close a syllable; both sets keep block order.
constexpr uint32_t kFirstConsonant = 0x3131, kLastConsonant = 0x314E;
constexpr uint32_t kClusters[] = {0x3133, 0x3135, 0x3136, 0x313A, 0x313B, 0x313C,
                                  0x313D, 0x313E, 0x313F, 0x3140, 0x3144};
constexpr uint32_t kNeverFinal[] = {0x3138, 0x3143, 0x3149};
constexpr uint32_t kFirstVowel = 0x314F;

template <size_t N>
uint32_t nth_consonant_except(int n, const uint32_t (&excluded)[N]) {
    for (uint32_t c = kFirstConsonant; c <= kLastConsonant; ++c) {
        if (std::find(std::begin(excluded), std::end(excluded), c) != std::end(excluded)) continue;
        if (n-- == 0) return c;
    }
    return 0;
}

}  // namespace

uint32_t combination_value(uint16_t code) {
    if (code < 0x8000) return 0;
    const unsigned i = (code >> 10) & 31, m = (code >> 5) & 31, f = code & 31;
    const int L = initial_index(i), V = medial_index(m), T = final_index(f);
    if (L >= 0 && V >= 0 && T >= 0) return 0xAC00 + uint32_t(L * 21 + V) * 28 + uint32_t(T);
    // Lone jamo: one real field, fill values in the others.
    if (L >= 0 && m == kFillMedial && f == kNoFinal) return nth_consonant_except(L, kClusters);
    if (i == kFillInitial && V >= 0 && f == kNoFinal) return kFirstVowel + uint32_t(V);
    if (i == kFillInitial && m == kFillMedial && T > 0)
        return nth_consonant_except(T - 1, kNeverFinal);
    return 0;
}

bytes illegal_escape_ucs2(const bytes &offending) {
    bytes text;
    constexpr char kDigits[] = "0123456789ABCDEF";
    for (uint8_t b : offending) {
        for (char c : {'I', 'L', '-', '-', kDigits[b >> 4], kDigits[b & 15]}) {
            text.push_back(0);
            text.push_back(uint8_t(c));
        }
    }
    return text;
}

johab_model::johab_model() {
    add_combination_area();
    add_user_defined_area();
    add_table_part();
}

void johab_model::add_combination_area() {
    for (uint32_t code = 0x8000; code <= 0xD3FF; ++code)
        values_[code] = combination_value(uint16_t(code));
}

void johab_model::add_user_defined_area() {
    uint32_t next = 0xF700;
    for (uint32_t trail = 0x31; trail <= 0xFE; ++trail) {
        if (trail > 0x7E && trail < 0x91) continue;
        values_[0xD800 | trail] = next++;
    }
}

void johab_model::add_table_part() {
    icvtest::euc_kr_derivation derived = icvtest::derive_johab_table_from_euc_kr();
    available_ = derived.available;
    doubts_ = std::move(derived.doubts);
    for (const auto &[code, value] : derived.values) values_[code] = value;
}

size_t johab_model::assigned_codes() const {
    return size_t(
        std::count_if(values_.begin() + 0x8000, values_.end(), [](uint32_t v) { return v != 0; }));
}

call_outcome johab_model::expected(const bytes &input, uint32_t flags) const {
    call_outcome c;
    auto put = [&c](uint32_t v) {
        c.output.push_back(uint8_t(v >> 8));
        c.output.push_back(uint8_t(v));
    };
    size_t pos = 0;
    while (pos < input.size()) {
        const uint8_t lead = input[pos];
        if (lead < 0x80) {
            put(lead);
            ++pos;
            continue;
        }
        if (pos + 1 == input.size()) {  // a lead byte alone waits for its trail byte
            c.result = kFailed;
            c.error = EINVAL;
            break;
        }
        const uint8_t second = input[pos + 1];
        if (const uint32_t v = value(uint16_t(lead << 8 | second))) {
            put(v);
            pos += 2;
            continue;
        }
        // No character: an ASCII second byte is a character of its own, so
        // the lead byte alone is illegal; any other byte is illegal with it.
        const bytes offending = second < 0x80 ? bytes{lead} : bytes{lead, second};
        if (flags & ICV_ILLEGAL_DISCARD) {
        } else if (flags & ICV_ILLEGAL_REPLACE) {
            put('?');
        } else if (flags & ICV_ILLEGAL_REPLACE_HEX) {
            const bytes escape = illegal_escape_ucs2(offending);
            c.output.insert(c.output.end(), escape.begin(), escape.end());
        } else {
            c.result = kFailed;
            c.error = EILSEQ;
            break;
        }
        pos += offending.size();
    }
    c.consumed = pos;
    return c;
}

}  // namespace proof
