/*
 * Makes the byte inputs that the benchmarks convert: a file repeated up to a size, or text
 * generated from random draws. Each generator seeds its own random_source with a constant, so its
 * output depends only on its arguments and on the order of the draws. They append whole words or
 * codes until min_size is reached, so a result can run a little past it. Johab codes go through
 * put_code, and both kinds of Korean prose come from one shared loop.
 */
#include "bench_inputs.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "tests/support/johab_syllable.h"
#include "tests/support/random_source.h"

namespace bench {
namespace {

using icvtest::random_source;

constexpr unsigned SYLLABLE_COUNT = johab_codes::kSyllableCount;

// Frequent syllables of Korean prose, so that the text has a realistic mix of
// repeated and rare characters.
constexpr char8_t FREQUENT_SYLLABLES[] =
    u8"이다는의에가을하고지서기로한리사도수일자어해대니으부아나인정시그보것들전주있게면"
    u8"우원제상적성장라만국문회과여요중비소경세화개동위내방무연계공마재러물";

std::vector<unsigned> frequent_syllables() {
    std::vector<unsigned> result;
    const auto *p = reinterpret_cast<const unsigned char *>(FREQUENT_SYLLABLES);
    // The literal may hold only three-byte characters: a shorter one would shift the steps, and
    // the loop could pass the terminating zero.
    for (; p[0] != 0; p += 3) {  // each a three-byte UTF-8 sequence
        // The first character is EC 9D B4: 0xC000 | 0x740 | 0x34 = U+C774, stored as syllable
        // number 7028.
        const unsigned u = (p[0] & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
        result.push_back(u - 0xAC00);
    }
    return result;
}

void put_code(bytes &out, uint16_t code) {
    out.push_back(static_cast<unsigned char>(code >> 8));
    out.push_back(static_cast<unsigned char>(code));
}

void put_text(bytes &out, const char *text) {
    for (; *text; ++text) out.push_back(static_cast<unsigned char>(*text));
}

void put_number(bytes &out, random_source &rng) {
    const unsigned digits = 1 + rng.below(4);
    for (unsigned k = 0; k < digits; ++k)
        out.push_back(static_cast<unsigned char>('0' + rng.below(10)));
}

}  // namespace

uint16_t syllable_code(unsigned s) { return johab_codes::syllable_number(s); }

bytes replicated_file(const std::string &path, size_t min_size) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return {};
    // The extra parentheses keep this from being parsed as a function declaration.
    const bytes one((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // An empty file would add nothing on each pass, and the loop below would not end.
    if (one.empty()) return {};
    bytes out;
    while (out.size() < min_size) out.insert(out.end(), one.begin(), one.end());
    return out;
}

bytes corpus_text(size_t min_size) {
    const char *dir = std::getenv("ICV_BENCH_CORPUS_DIR");
    bytes corpus =
        replicated_file(std::string(dir ? dir : ICV_CORPUS_DIR) + "/debian-faq-ko.johab", min_size);
    if (corpus.empty()) std::fprintf(stderr, "corpus not found; generated inputs only\n");
    return corpus;
}

namespace {

// Korean prose; with hanja given, one of them takes a syllable's place about
// every twentieth character.
bytes prose(size_t min_size, const std::vector<table_entry> *hanja) {
    random_source rng(0x6B6F7265616E);
    const std::vector<unsigned> frequent = frequent_syllables();
    bytes out;
    unsigned words_in_sentence = 0;
    // Counts syllables and Hanja, plus 2 per word; digits are not counted. next_hanja is the count
    // from which a Hanja is due.
    size_t characters = 0, next_hanja = 20;
    while (out.size() < min_size) {
        if (rng.chance(6)) {
            put_number(out, rng);
        } else {
            const unsigned syllables = 1 + rng.below(4);
            for (unsigned k = 0; k < syllables; ++k, ++characters) {
                // The test is >= because the count jumps by 2 between words and can pass the exact
                // value.
                if (hanja != nullptr && characters >= next_hanja) {
                    put_code(out,
                             static_cast<uint16_t>(
                                 (*hanja)[rng.below(static_cast<unsigned>(hanja->size()))].johab));
                    // A Hanja placed at 21 puts the next one due at 36 to 46, a gap of 20 on
                    // average.
                    next_hanja = characters + 15 + rng.below(11);
                    continue;
                }
                const unsigned s = rng.chance(70)
                                       ? frequent[rng.below(static_cast<unsigned>(frequent.size()))]
                                       : rng.below(SYLLABLE_COUNT);
                put_code(out, syllable_code(s));
            }
        }
        ++words_in_sentence;
        // A sentence has at least six words, numbers included.
        if (words_in_sentence > 5 && rng.chance(15)) {
            static const char *const endings[] = {".", ".", ".", "?", "!"};
            put_text(out, endings[rng.below(5)]);
            words_in_sentence = 0;
            put_text(out, rng.chance(12) ? "\n" : " ");
        } else {
            put_text(out, rng.chance(8) ? ", " : " ");
        }
        characters += 2;  // the space or the punctuation, roughly
    }
    return out;
}

}  // namespace

bytes korean_prose(size_t min_size) { return prose(min_size, nullptr); }

bytes prose_with_hanja(const std::vector<table_entry> &hanja, size_t min_size) {
    std::vector<table_entry> only_hanja;
    // Without a code from 0xE000 up, the result equals korean_prose: a null list also keeps prose
    // from drawing out of an empty one.
    for (const table_entry &e : hanja)
        if (e.johab >= 0xE000) only_hanja.push_back(e);
    return prose(min_size, only_hanja.empty() ? nullptr : &only_hanja);
}

bytes ascii_text(size_t min_size) {
    random_source rng(0x6173636969);
    bytes out;
    unsigned column = 0;
    while (out.size() < min_size) {
        const unsigned letters = 1 + rng.below(9);
        for (unsigned k = 0; k < letters; ++k)
            out.push_back(static_cast<unsigned char>('a' + rng.below(26)));
        // Counts the word and its space but not the punctuation: from 72, a nine-letter word gives
        // 82 and ends the line.
        column += letters + 1;
        if (rng.chance(10)) out.push_back(rng.chance(50) ? '.' : ',');
        if (column > 72) {
            out.push_back('\n');
            column = 0;
        } else {
            out.push_back(' ');
        }
    }
    return out;
}

bytes hangul_only(size_t min_size) {
    random_source rng(0x68616E67756C);
    bytes out;
    while (out.size() < min_size) put_code(out, syllable_code(rng.below(SYLLABLE_COUNT)));
    return out;
}

bytes symbols_and_hanja(const std::vector<table_entry> &entries, size_t min_size) {
    random_source rng(0x68616E6A61);
    bytes out;
    // Nothing can be drawn from an empty table, so the result is empty whatever min_size is.
    if (entries.empty()) return out;
    while (out.size() < min_size)
        put_code(out, static_cast<uint16_t>(
                          entries[rng.below(static_cast<unsigned>(entries.size()))].johab));
    return out;
}

}  // namespace bench
