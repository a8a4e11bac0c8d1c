/*
 * Supplies small artificial encodings on which tests can run the conversion engine into its edge
 * cases. A source's reader turns bytes into an inc_t code, its converter takes the code to UCS-4,
 * the target's converter makes a target code of that, and a writer turns it into bytes. Readers
 * and writers return a byte count and report trouble through st->status; converters return 0 when
 * there is no counterpart. Stateful encodings keep their state in udata, which init allocates and
 * the save and restore hooks checkpoint.
 */
#include "tests/engine/fixture_encodings.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

namespace fixture {
namespace {

constexpr uint32_t QUESTION_MARK[] = {0x3F};
// The two prefixes spell NI-- and IL-- as codes. Hex digits follow the prefix in an escape, so an
// illegal 80 shows as IL--80.
constexpr inc_t NON_ID_PREFIX[] = {0x4E, 0x49, 0x2D, 0x2D};
constexpr inc_t ILLEGAL_PREFIX[] = {0x49, 0x4C, 0x2D, 0x2D};
constexpr unsigned char SAVED_BYTES[] = {0xC0, 0xFF, 0xEE};

int hex_value(inc_t inc) {
    if (inc >= '0' && inc <= '9') return static_cast<int>(inc - '0');
    if (inc >= 'A' && inc <= 'F') return static_cast<int>(inc - 'A' + 10);
    if (inc >= 'a' && inc <= 'f') return static_cast<int>(inc - 'a' + 10);
    return -1;
}

// Drops the event when there is no udata or the log is full. The log gets no terminator, so it
// must be read by log_len.
void record(void *udata, char event) {
    auto *u = static_cast<recorded_udata *>(udata);
    if (u != nullptr && u->log_len < sizeof u->log) u->log[u->log_len++] = event;
}

// ---- two-byte source ----

int read_two_byte(conv_state *st, const unsigned char *in, size_t left, inc_t *inc) {
    // Needs at least one byte of input, since left is checked only before a second byte is read.
    const unsigned char lead = in[0];
    if (lead < 0x80) {
        *inc = lead;
        return 1;
    }
    if (lead == 0xFF) {
        *inc = INC_NO_CHAR;
        return 1;
    }
    if (lead == 0xFE) {
        // This read fails and also leaves three bytes in saved_bytes, yet it reports a single
        // input byte.
        memcpy(st->saved_bytes, SAVED_BYTES, sizeof SAVED_BYTES);
        st->saved_bytes_len = sizeof SAVED_BYTES;
        st->status = EILSEQ;
        return 1;
    }
    if (lead >= 0xF0) {
        st->status = EILSEQ;
        return 1;
    }
    // Leads 80 to EF need a second byte. Returning 0 leaves the lead unread, so it can be offered
    // again with the rest.
    if (left < 2) {
        st->status = EINVAL;
        return 0;
    }
    // The bad second byte belongs to the illegal read: 80 20 returns 2, so one error covers both
    // bytes.
    if (in[1] < 0x40) {
        st->status = EILSEQ;
        return 2;
    }
    *inc = static_cast<inc_t>(lead << 8 | in[1]);
    return 2;
}

int read_four_byte_units(conv_state *st, const unsigned char *in, size_t left, inc_t *inc) {
    // Units are read low byte first: 41 00 00 00 gives 0x41.
    if (left < 4) {
        st->status = EINVAL;
        return 0;
    }
    *inc = inc_t{in[0]} | inc_t{in[1]} << 8 | inc_t{in[2]} << 16 | inc_t{in[3]} << 24;
    return 4;
}

int two_byte_to_ucs4(uint32_t *ucs4, size_t *ucs4_len, inc_t inc) {
    uint32_t u;
    if (inc < 0x80) {
        u = inc;
    } else if (inc >= INC_FIRST_KEY && inc <= INC_FIRST_KEY + 0xFF) {
        // Keys map to U+E000 through U+E0FF by offset, so 0xFFFF0001 becomes U+E001. Higher keys
        // reach the default below and have no character.
        u = 0xE000 + (inc - INC_FIRST_KEY);
    } else {
        switch (inc) {
        case FULLWIDTH_A:
            u = 0xFF21;
            break;
        case ELLIPSIS:
            u = 0x2026;
            break;
        case ZERO_WIDTH_SPACE:
            u = 0x200B;
            break;
        case ONE_HALF:
            u = 0x00BD;
            break;
        case HANGUL_GA:
            u = 0xAC00;
            break;
        case HANGUL_GAG:
            u = 0xAC01;
            break;
        case PARENTHESIZED_A:
            u = 0x1F110;
            break;
        // The same character as the single byte 41, so two different codes share it.
        case WIDE_LATIN_A:
            u = 0x41;
            break;
        case DECOMPOSABLE:
            u = 0xE000;
            break;
        default:
            return 0;
        }
    }
    *ucs4 = u;
    *ucs4_len = 4;
    return 4;
}

// Only ASCII converts back; the other characters that two_byte_to_ucs4 yields are refused. The 4
// is the number of UCS-4 bytes used.
int ucs4_to_two_byte(inc_t *inc, const uint32_t *ucs4, size_t) {
    if (ucs4[0] >= 0x80) return 0;
    *inc = ucs4[0];
    return 4;
}

int write_one_or_two_bytes(conv_state *st, inc_t inc, unsigned char *out, size_t left) {
    const size_t n = inc > 0xFF ? 2 : 1;
    if (left < n) {
        st->status = E2BIG;
        return 0;
    }
    if (n == 2) *out++ = static_cast<unsigned char>(inc >> 8);
    *out = static_cast<unsigned char>(inc);
    return static_cast<int>(n);
}

// ---- recorded source ----

int init_recorded(void **udata) {
    // A second init on the same udata keeps the block and its log, so events add up while the
    // position starts again from 0.
    if (*udata == nullptr) {
        *udata = calloc(1, sizeof(recorded_udata));
        if (*udata == nullptr) {
            errno = ENOMEM;
            return 0;
        }
    }
    auto *u = static_cast<recorded_udata *>(*udata);
    u->position = 0;
    u->checkpoint = 0;
    record(u, 'I');
    return 1;
}

void save_recorded(void *udata) {
    auto *u = static_cast<recorded_udata *>(udata);
    u->checkpoint = u->position;
    record(u, 'S');
}

void restore_recorded(void *udata) {
    auto *u = static_cast<recorded_udata *>(udata);
    u->position = u->checkpoint;
    record(u, 'R');
}

int read_recorded(conv_state *st, const unsigned char *in, size_t left, inc_t *inc) {
    const int n = read_two_byte(st, in, left, inc);
    auto *u = static_cast<recorded_udata *>(st->from_enc_udata);
    // Counts a failed read too, unlike write_recorded, which moves only when bytes were written.
    ++u->position;
    record(u, 'r');
    return n;
}

int init_without_memory(void **) {
    errno = ENOMEM;
    return 0;
}

// ---- narrow target ----

int ucs4_to_narrow(inc_t *inc, const uint32_t *ucs4, size_t ucs4_len) {
    // '/' is ASCII but refused, so it is a character the source can read and this target lacks.
    if (ucs4_len < 4 || ucs4[0] >= 0x80 || ucs4[0] == '/') return 0;
    *inc = ucs4[0];
    return 4;
}

// DEL converts but is refused by the writer without a status.
int write_narrow(conv_state *st, inc_t inc, unsigned char *out, size_t left) {
    if (inc == 0x7F) return 0;
    if (left < 1) {
        st->status = E2BIG;
        return 0;
    }
    *out = static_cast<unsigned char>(inc);
    return 1;
}

int write_recorded(conv_state *st, inc_t inc, unsigned char *out, size_t left) {
    auto *u = static_cast<recorded_udata *>(st->to_enc_udata);
    const int n = write_narrow(st, inc, out, left);
    if (n > 0) ++u->position;
    record(u, n > 0 ? 'w' : 'x');
    return n;
}

// ---- UCS-4 target ----

int ucs4_to_ucs4_target(inc_t *inc, const uint32_t *ucs4, size_t) {
    // Reverses the key mapping of two_byte_to_ucs4: U+E001 becomes 0xFFFF0001. Other characters
    // are their own codes.
    const uint32_t u = ucs4[0];
    *inc = (u >= 0xE000 && u <= 0xE0FF) ? INC_FIRST_KEY + (u - 0xE000) : u;
    return 4;
}

int write_four_bytes(conv_state *st, inc_t inc, unsigned char *out, size_t left, bool big) {
    if (left < 4) {
        st->status = E2BIG;
        return 0;
    }
    // For 0x41 the big form writes 00 00 00 41, the other 41 00 00 00.
    for (int k = 0; k < 4; ++k)
        out[k] = static_cast<unsigned char>(inc >> (big ? 8 * (3 - k) : 8 * k));
    return 4;
}

int write_ucs4_be(conv_state *st, inc_t inc, unsigned char *out, size_t left) {
    return write_four_bytes(st, inc, out, left, true);
}

int write_ucs4_le(conv_state *st, inc_t inc, unsigned char *out, size_t left) {
    return write_four_bytes(st, inc, out, left, false);
}

int ucs4_identity_to_ucs4(uint32_t *ucs4, size_t *ucs4_len, inc_t inc) {
    *ucs4 = inc;
    *ucs4_len = 4;
    return 4;
}

// ---- shifting target ----

constexpr unsigned char SHIFT_OUT = 0x0E;
constexpr unsigned char SHIFT_IN = 0x0F;
// Lies above the byte that is written, so the cast in write_shifting drops it.
constexpr inc_t SHIFTED_FLAG = 0x10000;  // target codes of the shifted set

int init_shift(void **udata) {
    if (*udata == nullptr) {
        *udata = calloc(1, sizeof(shift_udata));
        if (*udata == nullptr) {
            errno = ENOMEM;
            return 0;
        }
    }
    static_cast<shift_udata *>(*udata)->shifted = 0;
    return 1;
}

void save_shift(void *udata) {
    auto *u = static_cast<shift_udata *>(udata);
    u->saved_shifted = u->shifted;
}

void restore_shift(void *udata) {
    auto *u = static_cast<shift_udata *>(udata);
    u->shifted = u->saved_shifted;
}

// U+AC00 becomes 0x10021, and U+AC5E, the last one accepted, 0x1007F.
int ucs4_to_shifting(inc_t *inc, const uint32_t *ucs4, size_t) {
    const uint32_t u = ucs4[0];
    if (u < 0x80) {
        *inc = u;
    } else if (u >= 0xAC00 && u <= 0xAC5E) {
        *inc = SHIFTED_FLAG | (0x21 + (u - 0xAC00));
    } else {
        return 0;
    }
    return 4;
}

int write_shifting(conv_state *st, inc_t inc, unsigned char *out, size_t left) {
    auto *u = static_cast<shift_udata *>(st->to_enc_udata);
    const bool wants_shift = (inc & SHIFTED_FLAG) != 0;
    // A change of state costs one more byte: from the unshifted state 0x10021 writes 0E 21, and
    // the same code again just 21.
    const size_t n = (wants_shift != (u->shifted != 0)) ? 2 : 1;
    if (left < n) {
        st->status = E2BIG;
        return 0;
    }
    if (n == 2) *out++ = wants_shift ? SHIFT_OUT : SHIFT_IN;
    *out = static_cast<unsigned char>(inc);
    // Set after the room check, so a write that failed leaves the state alone and can be repeated.
    u->shifted = wants_shift;
    return static_cast<int>(n);
}

// Short of room it reports the byte it needed; the engine must not move by it.
int close_shifting(conv_state *st, unsigned char *out, size_t left) {
    auto *u = static_cast<shift_udata *>(st->to_enc_udata);
    if (!u->shifted) return 0;
    if (left < 1) {
        st->status = E2BIG;
        return 1;
    }
    *out = SHIFT_IN;
    u->shifted = 0;
    return 1;
}

// ---- broken target ----

int ucs4_to_broken(inc_t *inc, const uint32_t *ucs4, size_t) {
    *inc = ucs4[0];
    // Reports half of the four-byte unit for '-', which both escape prefixes contain, so
    // converting either one falls out of step there.
    return ucs4[0] == '-' ? 2 : 4;
}

}  // namespace

// The sizes are in bytes, not elements, and sizeof needs the arrays themselves; a pointer would
// give the wrong length.
#define FIXTURE_PREFIXES                                                                      \
    QUESTION_MARK, sizeof QUESTION_MARK, NON_ID_PREFIX, sizeof NON_ID_PREFIX, ILLEGAL_PREFIX, \
        sizeof ILLEGAL_PREFIX, hex_value

// Filled by position, so each absent hook needs its nullptr to keep the later entries in place.
const encoding_desc two_byte_source = {
    FIXTURE_PREFIXES,
    nullptr,
    nullptr,
    nullptr,
    read_two_byte,
    read_four_byte_units,
    write_one_or_two_bytes,
    nullptr,
    nullptr,
    two_byte_to_ucs4,
    ucs4_to_two_byte,
};

const encoding_desc recorded_source = {
    FIXTURE_PREFIXES, init_recorded,    save_recorded,          restore_recorded,
    read_recorded,    nullptr,          write_one_or_two_bytes, nullptr,
    nullptr,          two_byte_to_ucs4, ucs4_to_two_byte,
};

const encoding_desc narrow_target = {
    FIXTURE_PREFIXES, nullptr, nullptr, nullptr,          read_two_byte,  nullptr,
    write_narrow,     nullptr, nullptr, two_byte_to_ucs4, ucs4_to_narrow,
};

const encoding_desc recorded_target = {
    FIXTURE_PREFIXES, init_recorded, save_recorded, restore_recorded, read_two_byte,  nullptr,
    write_recorded,   nullptr,       nullptr,       two_byte_to_ucs4, ucs4_to_narrow,
};

const encoding_desc ucs4_target = {
    FIXTURE_PREFIXES,
    nullptr,
    nullptr,
    nullptr,
    read_four_byte_units,
    nullptr,
    write_ucs4_be,
    write_ucs4_le,
    nullptr,
    ucs4_identity_to_ucs4,
    ucs4_to_ucs4_target,
};

const encoding_desc shifting_target = {
    FIXTURE_PREFIXES, init_shift, save_shift,     restore_shift,    read_two_byte,    nullptr,
    write_shifting,   nullptr,    close_shifting, two_byte_to_ucs4, ucs4_to_shifting,
};

const encoding_desc source_without_memory = {
    FIXTURE_PREFIXES, init_without_memory,    nullptr, nullptr, read_two_byte,
    nullptr,          write_one_or_two_bytes, nullptr, nullptr, two_byte_to_ucs4,
    ucs4_to_two_byte,
};

const encoding_desc target_without_memory = {
    FIXTURE_PREFIXES, init_without_memory, nullptr, nullptr, read_two_byte,
    nullptr,          write_narrow,        nullptr, nullptr, two_byte_to_ucs4,
    ucs4_to_narrow,
};

// Differs from narrow_target only in its converter from UCS-4.
const encoding_desc broken_prefix_target = {
    FIXTURE_PREFIXES, nullptr, nullptr, nullptr,          read_two_byte,  nullptr,
    write_narrow,     nullptr, nullptr, two_byte_to_ucs4, ucs4_to_broken,
};

}  // namespace fixture
