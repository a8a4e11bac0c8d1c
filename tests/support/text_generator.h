// What the seeded text generators (johab_text.cpp, ucs2_text.cpp) share:
// the random source, the mix of what may appear, the choice of a kind by
// its weight, the kinds both encodings have (ASCII, Hangul, prose, control
// characters, escapes) written through the encoding's own put_ascii and
// put_syllable, and the text of so many characters.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/escape_text.h"
#include "tests/support/random_source.h"

namespace icvtest {

// Encoding derives from text_generator<Encoding, Mix> and has
//   void put_ascii(std::vector<unsigned char> &, unsigned char) const;
//   void put_syllable(std::vector<unsigned char> &, unsigned s) const;  // U+AC00 + s
//   void put_table_character(std::vector<unsigned char> &);
// Mix has `bool runs`.
template <class Encoding, class Mix>
class text_generator {
public:
    text_generator(uint32_t seed, const Mix &mix) : rng_(seed), mix_(mix) {}

protected:
    using text = std::vector<unsigned char>;

    unsigned pick(size_t n) { return static_cast<unsigned>(rng_.below(n)); }

    // The place of one weight in the list, each as likely as its weight
    // (one of weight 0 never).
    template <size_t N>
    unsigned pick_kind(const std::array<unsigned, N> &weights) {
        unsigned total = 0;
        for (const unsigned w : weights) total += w;
        unsigned left = pick(total), kind = 0;
        for (const unsigned w : weights) {
            if (left < w) break;
            left -= w;
            ++kind;
        }
        return kind;
    }

    // The kinds every encoding has, first in its list of weights; its own
    // kinds follow from own_kinds on.
    enum common_kind : unsigned {
        ascii_kind,
        hangul_kind,
        prose_kind,
        table_kind,
        control_kind,
        escape_kind,
        own_kinds
    };

    // Writes a character of a common kind; false for the encoding's own kinds.
    bool common_character(text &out, unsigned kind) {
        switch (kind) {
        case ascii_kind:
            ascii_run(out);
            return true;
        case hangul_kind:
            syllable_run(out);
            return true;
        case prose_kind:
            prose(out);
            return true;
        case table_kind:
            for (size_t n = run_length(3, 40); n > 0; --n) self().put_table_character(out);
            return true;
        case control_kind:
            control(out);
            return true;
        case escape_kind:
            escape(out);
            return true;
        default:
            return false;
        }
    }

    // How many characters a run holds: one, or with mix.runs 1 to `most`,
    // one run in five 1 to `long_most` (past the widest vector).
    size_t run_length(size_t most, size_t long_most) {
        if (!mix_.runs) return 1;
        return 1 + rng_.below(rng_.chance(20) ? long_most : most);
    }

    // A word, or one time in ten a line of printable ASCII of any kind;
    // with mix.runs always printable ASCII.
    void ascii_run(text &out) {
        static const std::string kWords[] = {"Debian ", "apt-get", " the ", "GNU/Linux",
                                             "FAQ",     ", ",      "IL",    "NI",
                                             "-",       "41",      "x",     "0x5C"};
        if (!mix_.runs && pick(10)) {
            for (const char c : kWords[pick(std::size(kWords))])
                self().put_ascii(out, static_cast<unsigned char>(c));
        } else {
            printable(out, mix_.runs ? run_length(6, 80) : 1 + pick(48));
        }
    }

    void printable(text &out, size_t count) {
        for (size_t k = 0; k < count; ++k)
            self().put_ascii(out, static_cast<unsigned char>(0x20 + pick(0x5F)));
    }

    // Syllables, one in four without a final consonant.
    void syllable_run(text &out) {
        for (size_t n = run_length(4, 60); n > 0; --n)
            self().put_syllable(out, pick(4) ? pick(11172) : 28 * pick(399));
    }

    // A word of one to four syllables and a space, one time in ten a
    // character of the table instead.
    void prose(text &out) {
        for (size_t n = 1 + pick(4); n > 0; --n) self().put_syllable(out, pick(11172));
        if (rng_.chance(10))
            self().put_table_character(out);
        else
            self().put_ascii(out, ' ');
    }

    // A newline, a backslash or another control character.
    void control(text &out) {
        const unsigned k = pick(3);
        self().put_ascii(out, k == 0   ? '\n'
                              : k == 1 ? '\\'
                                       : static_cast<unsigned char>(1 + pick(0x1F)));
    }

    void escape(text &out) {
        for (const char c : escape_text(rng_, 2))
            self().put_ascii(out, static_cast<unsigned char>(c));
    }

    random_source rng_;
    Mix mix_;

private:
    Encoding &self() { return static_cast<Encoding &>(*this); }
};

// `characters` characters (an escape, a word or a run counts as one) from
// a Generator made from the seed and the mix, and what the mix puts at the end.
template <class Generator, class Mix>
std::vector<unsigned char> generated_text(uint32_t seed, size_t characters, const Mix &mix) {
    Generator g(seed, mix);
    std::vector<unsigned char> out;
    for (size_t k = 0; k < characters; ++k) g.character(out);
    g.end(out);
    return out;
}

}  // namespace icvtest
