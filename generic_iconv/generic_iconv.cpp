// The generic, table-driven conversion engine. It knows no encoding; it
// reaches the two it converts between only through their descriptors.
//
// The file reads in the order a call meets the work:
//   entries         _generic_iconv_open, _generic_iconv, _generic_iconv_close
//   call loop       character steps, with the pair's fused converter first
//                   whenever it may run, until the input or the output is used
//                   up or a step ends the call; the end of the call turns the
//                   handle's status into errno. A plain call (input, room,
//                   and a handle whose fused converter may run) starts on a
//                   lean path of its own, which joins the loop when the
//                   fused converter leaves characters to the steps
//   character step  one source character, through these stages in this order:
//     1. escape look-ahead  an escape in the input ("IL--" or "NI--" and two
//                           hexadecimal digits) becomes the byte it names
//     2. composition read   a run of codes that makes up an item of the
//                           handle's composition table becomes its key
//     3. read               one source code, through the source's reader
//     4. convert            source code to target codes, directly or through
//                           UCS-4
//     5. policies           illegal and non-identical characters: dropped,
//                           replaced, escaped or transliterated
//     6. write              the code list, whole or not at all; then the
//                           commit moves the input past the character
//   reset           a call without input: waiting codes written, the target's
//                   closing sequence, private data back to their initial state
//
// Rollback points:
//   - the source's private data are checkpointed at the start of every step
//     and returned there by a look-ahead that finds no escape, by the end of
//     a call that failed, and by a reset that writes output;
//   - the target's private data are checkpointed before every code list and
//     returned there, together with the output position, when the list does
//     not fit;
//   - the input moves only at a commit, once a character is done, so a
//     character that fails leaves it at the character's first byte.
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "engine_internal.h"
#include "icv_assert.h"
#include "replacement_constants.h"  // the engine's own copies of the escape prefixes
#include "translit_library.h"

namespace {

constexpr char HEX_DIGITS[] = "0123456789ABCDEF";
constexpr uint32_t RESTORE_FLAGS = ICV_ILLEGAL_RESTORE_HEX | ICV_NON_ID_RESTORE_HEX;
constexpr size_t ESCAPE_LEN = 6;

// The character in hand during one character step. Its bytes start at the
// input position, which stays there until the character is committed.
struct character {
    inc_t inc;
    size_t byte_count;
    uint32_t ucs4[UCS4_AREA_LEN];
    size_t ucs4_bytes;  // as the descriptors measure it
    inc_t codes[CODE_LIST_LEN];
    size_t code_count;
};

enum class step_outcome {
    next,                       // the loop test decides
    end_call,                   // the end of the call follows
    end_call_without_rollback,  // the same, leaving the source's private data as they are
};

enum class restore_outcome { restored, end_call, end_call_without_rollback, no_escape };

enum class conversion { done, illegal, non_identical };

// Descriptors measure code and UCS-4 areas in bytes; the engine counts codes.
constexpr size_t codes_in_bytes(size_t bytes) { return bytes / sizeof(inc_t); }
constexpr size_t bytes_of_codes(size_t count) { return count * sizeof(inc_t); }

inline const unsigned char *input_position(const call_buffers &io) {
    return reinterpret_cast<const unsigned char *>(io.in);
}

// The one place where the engine moves the input: past bytes dealt with.
inline void commit_input(call_buffers &io, size_t byte_count) {
    io.in += byte_count;
    io.in_left -= byte_count;
}

// A character is done: its bytes are consumed, and bytes that a reader saved
// for its escape are forgotten.
inline void commit_character(conv_state *st, call_buffers &io, size_t byte_count) {
    st->saved_bytes_len = 0;
    commit_input(io, byte_count);
}

// The four values of a call back to the caller.
inline void hand_back(const call_buffers &io, char **inbuf, size_t *inbytesleft, char **outbuf,
                      size_t *outbytesleft) {
    *inbuf = io.in;
    *inbytesleft = io.in_left;
    *outbuf = io.out;
    *outbytesleft = io.out_left;
}

inline void advance_output(call_buffers &io, size_t byte_count) {
    io.out += byte_count;
    io.out_left -= byte_count;
}

inline void checkpoint_source(conv_state *st) {
    if (st->from_enc->save_udata) st->from_enc->save_udata(st->from_enc_udata);
}

inline void roll_back_source(conv_state *st) {
    if (st->from_enc->restore_udata) st->from_enc->restore_udata(st->from_enc_udata);
}

}  // namespace

// The engine's own routines, in the order this file defines them; those the
// tests reach as well are declared in engine_internal.h.
[[gnu::noinline]] static size_t plain_call(conv_state *st, char **inbuf, size_t *inbytesleft,
                                           char **outbuf, size_t *outbytesleft);
[[gnu::noinline]] static size_t full_call(conv_state *st, char **inbuf, size_t *inbytesleft,
                                          char **outbuf, size_t *outbytesleft);
static size_t end_plain_call(conv_state *st, call_buffers &io, char **inbuf, size_t *inbytesleft,
                             char **outbuf, size_t *outbytesleft);
[[gnu::noinline]] static size_t go_on_with_character_steps(conv_state *st, call_buffers &io,
                                                           char **inbuf, size_t *inbytesleft,
                                                           char **outbuf, size_t *outbytesleft);
static step_outcome run_character_steps(conv_state *st, call_buffers &io);
static bool fused_converter_may_run(const conv_state *st);
static size_t end_call(conv_state *st, const call_buffers &io, step_outcome how);
static size_t result_of_call(const conv_state *st, size_t result);
static step_outcome character_step(conv_state *st, call_buffers &io);
static restore_outcome restore_escape(conv_state *st, call_buffers &io);
static restore_outcome look_ahead_for_escape(conv_state *st, call_buffers &io);
static const inc_t *prefix_opened_by(const conv_state *st, inc_t first);
static bool begins_escape(const conv_state *st, const inc_t *codes, size_t count);
static void read_with_composition(conv_state *st, call_buffers &io, character &ch);
static int read_source_code(conv_state *st, const unsigned char *in, size_t left, inc_t *inc);
static conversion convert_character(conv_state *st, character &ch);
static bool apply_illegal_input_policy(conv_state *st, const call_buffers &io, character &ch);
static void apply_non_identical_policy(conv_state *st, const call_buffers &io, character &ch);
static void fill_converted_replacement(conv_state *st, character &ch);
static void fill_copied_replacement(conv_state *st, character &ch);
static size_t replacement_count(const encoding_desc *to);
static void fill_escape(conv_state *st, const call_buffers &io, character &ch,
                        const uint32_t *prefix);
static void fill_transliteration(conv_state *st, character &ch);
static step_outcome write_and_commit(conv_state *st, call_buffers &io, const character &ch);
static bool write_carried_codes(conv_state *st, const inc_t *carried, size_t count,
                                call_buffers &io);
static int write_target_code(conv_state *st, inc_t code, char *out, size_t left);
static void return_to_initial_state(conv_state *st);

// ---- entries of the engine ------------------------------------------------------------

extern "C" {

int _generic_iconv_open(conv_state *st) {
    ICV_ASSERT(st != NULL && st->from_enc_udata == NULL && st->to_enc_udata == NULL);
    ICV_ASSERT(!st->from_wchar || !st->to_wchar);
    // The expressions are reported as written, so the formatter keeps off them.
    // clang-format off
    ICV_ASSERT(st->from_wchar? (NULL != st->from_enc->read_wchar): 1);
    ICV_ASSERT(st->to_wchar? (NULL != st->to_enc->output_wchar): 1);
    // clang-format on
    bool ok = true;
    if (st->from_enc->init_udata) ok = st->from_enc->init_udata(&st->from_enc_udata) > 0;
    if (st->to_enc->init_udata && ok) ok = st->to_enc->init_udata(&st->to_enc_udata) > 0;
    // The transliteration library is optional and loaded only when the
    // handle first needs it (translit_library.h), so an open makes no system call.
    return ok ? 1 : 0;
}

size_t _generic_iconv(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                      size_t *outbytesleft) {
    // The plain call, with input and room on a handle whose fused converter
    // may run, has a lean path of its own; every other call takes the full
    // one below, which gives the same result for a plain call too.
    // A fused converter with a plain call of its own takes the call whole.
    if (st != nullptr && inbuf != nullptr && *inbuf != nullptr && fused_converter_may_run(st) &&
        *inbytesleft != 0 && *outbytesleft != 0) {
        if (st->fused_plain_call_of == st->fused_convert_fn)
            return st->fused_plain_call_fn(st, inbuf, inbytesleft, outbuf, outbytesleft);
        return plain_call(st, inbuf, inbytesleft, outbuf, outbytesleft);
    }
    return full_call(st, inbuf, inbytesleft, outbuf, outbytesleft);
}

// The module's own calls bind here directly, not through the exported name.
size_t icv_generic_iconv(conv_state *, char **, size_t *, char **, size_t *)
    __attribute__((alias("_generic_iconv")));

}  // extern "C"

// Every call as the engine makes it: the reset, the checks, and the call
// loop around the character steps.
static size_t full_call(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                        size_t *outbytesleft) {
    if (st == nullptr) {
        errno = EBADF;
        return static_cast<size_t>(-1);
    }
    if (inbuf == nullptr || *inbuf == nullptr) return generic_iconv_reset(st, outbuf, outbytesleft);

    st->irreversible_count = 0;
    st->status = 0;
    errno = 0;
    // The output is looked at only when there is input, and its pointer only
    // when there is room.
    call_buffers io{*inbuf, *inbytesleft, nullptr, 0};
    step_outcome how = step_outcome::end_call;
    if (io.in_left != 0 && *outbytesleft != 0) {
        io.out = *outbuf;
        io.out_left = *outbytesleft;
        how = run_character_steps(st, io);
        hand_back(io, inbuf, inbytesleft, outbuf, outbytesleft);
    }
    return end_call(st, io, how);
}

extern "C" {

void _generic_iconv_close(conv_state *st) {
    if (st->from_enc_udata != nullptr) {
        free(st->from_enc_udata);
        st->from_enc_udata = nullptr;
    }
    if (st->to_enc_udata != nullptr) {
        free(st->to_enc_udata);
        st->to_enc_udata = nullptr;
    }
    close_translit_library(st);
}

}  // extern "C"

// ---- the call loop ----------------------------------------------------------------------

// A plain call: the fused converter first, as the call loop would run it,
// with the caller's values taken and handed back once. errno is written
// once, at the end, as the status (0 for a call that succeeds: a call with
// input clears errno, and the fused converter never sets it). When the
// fused converter leaves input and room, the character steps go on as in
// the call loop.
static size_t plain_call(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                         size_t *outbytesleft) {
    st->irreversible_count = 0;
    st->status = 0;
    call_buffers io{*inbuf, *inbytesleft, *outbuf, *outbytesleft};
    st->fused_convert_fn(st, &io);
    return end_plain_call(st, io, inbuf, inbytesleft, outbuf, outbytesleft);
}

// What follows the fused converter in a plain call: the character steps
// where it left input and room, else the caller's values handed back and
// the status (E2BIG where the output is used up) as errno.
static inline size_t end_plain_call(conv_state *st, call_buffers &io, char **inbuf,
                                    size_t *inbytesleft, char **outbuf, size_t *outbytesleft) {
    if (st->status == 0 && io.in_left != 0 && io.out_left != 0)
        return go_on_with_character_steps(st, io, inbuf, inbytesleft, outbuf, outbytesleft);
    hand_back(io, inbuf, inbytesleft, outbuf, outbytesleft);
    if (st->status != 0)
        roll_back_source(st);
    else if (io.in_left != 0)
        st->status = E2BIG;  // the output is used up
    errno = st->status;
    return st->status == 0 ? st->irreversible_count : static_cast<size_t>(-1);
}

// A fused converter's plain call ends here when it leaves input or sets a
// status, its moves already in the caller's values.
size_t icv_end_plain_call(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                          size_t *outbytesleft) {
    call_buffers io{*inbuf, *inbytesleft, *outbuf, *outbytesleft};
    return end_plain_call(st, io, inbuf, inbytesleft, outbuf, outbytesleft);
}

// The rest of a plain call that the fused converter left to the character
// steps.
static size_t go_on_with_character_steps(conv_state *st, call_buffers &io, char **inbuf,
                                         size_t *inbytesleft, char **outbuf, size_t *outbytesleft) {
    errno = 0;
    step_outcome how = character_step(st, io);
    if (how == step_outcome::next) how = run_character_steps(st, io);
    hand_back(io, inbuf, inbytesleft, outbuf, outbytesleft);
    return end_call(st, io, how);
}

// Character steps, with the fused converter first whenever it may run, until
// the input or the output is used up or a step ends the call. The fused
// converter moves the four values itself, as character steps would, and may
// end the call with a status where the next step would end it so (an
// incomplete character at the end of the input).
static step_outcome run_character_steps(conv_state *st, call_buffers &io) {
    while (io.in_left != 0 && io.out_left != 0) {
        if (fused_converter_may_run(st)) {
            st->fused_convert_fn(st, &io);
            if (st->status != 0) return step_outcome::end_call;
            if (io.in_left == 0 || io.out_left == 0) break;
        }
        const step_outcome outcome = character_step(st, io);
        if (outcome != step_outcome::next) return outcome;
    }
    return step_outcome::end_call;
}

// The pair's fused converter runs only while the handle's state is plain.
// What is fixed at open (wide characters, composition) was checked where
// the converter was installed (icv_open_pair_handle); what a call or a
// control request changes is checked here, the three lengths in one test.
static bool fused_converter_may_run(const conv_state *st) {
    return st->fused_convert_fn != nullptr && !(st->flags & RESTORE_FLAGS) &&
           (st->restore_buf_len | st->comp_buf_len | st->saved_bytes_len) == 0;
}

// The end of a call with input: after a failure the source's private data
// go back with the input to the character that failed; output that filled up
// with input left is E2BIG.
static size_t end_call(conv_state *st, const call_buffers &io, step_outcome how) {
    if (st->status != 0 && how != step_outcome::end_call_without_rollback) roll_back_source(st);
    if (st->status == 0 && io.in_left != 0 && io.out_left == 0) st->status = E2BIG;
    return result_of_call(st, st->irreversible_count);
}

// The one place where the status becomes errno: -1 when it is set.
static size_t result_of_call(const conv_state *st, size_t result) {
    if (st->status == 0) return result;
    errno = st->status;
    return static_cast<size_t>(-1);
}

// ---- the character step -----------------------------------------------------------------

static step_outcome character_step(conv_state *st, call_buffers &io) {
    character ch;
    ch.inc = INC_NO_CHAR;
    ch.ucs4_bytes = 0;
    ch.code_count = 0;
    checkpoint_source(st);

    if (st->flags & RESTORE_FLAGS) {
        switch (restore_escape(st, io)) {
        case restore_outcome::restored:
            return step_outcome::next;
        case restore_outcome::end_call:
            return step_outcome::end_call;
        case restore_outcome::end_call_without_rollback:
            return step_outcome::end_call_without_rollback;
        case restore_outcome::no_escape:
            break;
        }
    }

    if (st->comp_items != nullptr && st->comp_expand == 0) {
        read_with_composition(st, io, ch);
    } else {
        const int read = read_source_code(st, input_position(io), io.in_left, &ch.inc);
        ch.byte_count = read < 0 ? 0 : static_cast<size_t>(read);
    }

    if (st->status != 0) {
        // Illegal input from the reader; an incomplete character counts as
        // illegal only at the end of a one-shot conversion.
        if (st->status != EILSEQ && !(st->status == EINVAL && st->via_iconvstr))
            return step_outcome::end_call;
        if (st->status == EINVAL) {
            // The incomplete character is all the input that is left; an
            // escape shows those bytes rather than none.
            ICV_ASSERT(st->via_iconvstr, "_generic_iconv");
            ch.byte_count = io.in_left;
        }
        if (!apply_illegal_input_policy(st, io, ch)) return step_outcome::end_call;
        st->status = 0;
    } else if (ch.inc == 0) {
        // NUL needs no conversion; a one-shot conversion stops at it or skips it.
        if (st->via_iconvstr && !(st->flags & ICV_STR_SKIP_NUL)) return step_outcome::end_call;
        if (!st->via_iconvstr) {
            ch.codes[0] = 0;
            ch.code_count = 1;
        }
    } else if (ch.inc == INC_NO_CHAR) {
        // Bytes that are no character: consumed, nothing written.
        commit_character(st, io, ch.byte_count);
        return step_outcome::next;
    } else {
        switch (convert_character(st, ch)) {
        case conversion::done:
            break;
        case conversion::illegal:
            if (!apply_illegal_input_policy(st, io, ch)) {
                st->status = EILSEQ;
                return step_outcome::end_call;
            }
            break;
        case conversion::non_identical:
            apply_non_identical_policy(st, io, ch);
            break;
        }
    }

    return write_and_commit(st, io, ch);
}

// ---- 1. escape look-ahead ---------------------------------------------------------------

static restore_outcome restore_escape(conv_state *st, call_buffers &io) {
    for (;;) {
        const restore_outcome outcome = look_ahead_for_escape(st, io);
        if (outcome != restore_outcome::no_escape) return outcome;
        roll_back_source(st);
        st->status = 0;
        const size_t carried = st->restore_buf_len;
        if (carried == 0) return restore_outcome::no_escape;
        // The waiting codes were consumed by an earlier call, so they are written
        // as text: up to the first from which they still begin an escape, which
        // is looked at again together with the input, as one call would have.
        size_t text = 1;
        while (text < carried && !begins_escape(st, st->restore_buf + text, carried - text)) ++text;
        if (!write_carried_codes(st, st->restore_buf, text, io))
            return restore_outcome::end_call_without_rollback;  // E2BIG; the codes keep waiting
        memmove(st->restore_buf, st->restore_buf + text, bytes_of_codes(carried - text));
        st->restore_buf_len = carried - text;
        // Without room a restored byte could not be written: what still waits
        // ends the call with E2BIG; with nothing waiting the character is read.
        if (io.out_left == 0)
            return st->restore_buf_len ? restore_outcome::end_call : restore_outcome::no_escape;
    }
}

// Reads on from the codes waiting in restore_buf. Restored: the byte is
// written and the escape's input committed. End of call: the input ran out
// inside a possible escape, whose codes now wait. No escape: restore_buf_len
// is back at what it was.
static restore_outcome look_ahead_for_escape(conv_state *st, call_buffers &io) {
    const size_t carried = st->restore_buf_len;
    inc_t work[ESCAPE_LEN];
    memcpy(work, st->restore_buf, sizeof work);
    const unsigned char *position = input_position(io);
    size_t src_len = io.in_left;
    size_t i = carried;
    while (i < ESCAPE_LEN && src_len > 0) {
        inc_t code = INC_NO_CHAR;
        const int read = read_source_code(st, position, src_len, &code);
        if (st->status == EINVAL && i > 0 && !st->via_iconvstr) {
            // The input ends inside a character of what may still be an escape:
            // the codes read so far wait, as when the input runs out between
            // characters, and the call ends with EINVAL for the caller to supply
            // the rest. Giving the escape up here would make the output depend
            // on where the caller split the input.
            commit_input(io, io.in_left - src_len);
            return restore_outcome::end_call_without_rollback;
        }
        work[i] = code;
        st->restore_buf[st->restore_buf_len] = code;
        const inc_t *prefix =
            (st->status || read <= 0) ? nullptr : prefix_opened_by(st, st->restore_buf[0]);
        if (prefix == nullptr ||
            (i < 4 ? code != prefix[i] : st->from_enc->hex_to_int(code) == -1)) {
            st->restore_buf_len = carried;
            return restore_outcome::no_escape;
        }
        position += read;
        src_len -= static_cast<size_t>(read);
        ++i;
        ++st->restore_buf_len;
    }
    commit_input(io, io.in_left - src_len);
    if (i < ESCAPE_LEN) {
        ICV_ASSERT(src_len == 0, "_generic_iconv");
        return restore_outcome::end_call;
    }
    const int i0 = st->from_enc->hex_to_int(work[4]);
    const int i1 = st->from_enc->hex_to_int(work[5]);
    io.out[0] = static_cast<char>(byte_of_hex_digits(i0, i1));
    advance_output(io, 1);
    st->restore_buf_len = 0;
    return restore_outcome::restored;
}

// The prefix an escape opening with this code would have, or null.
static const inc_t *prefix_opened_by(const conv_state *st, inc_t first) {
    const inc_t *prefix = nullptr;
    if ((st->flags & ICV_NON_ID_RESTORE_HEX) && first == st->from_enc->non_id_prefix[0])
        prefix = st->from_enc->non_id_prefix;
    if ((st->flags & ICV_ILLEGAL_RESTORE_HEX) && first == st->from_enc->illegal_prefix[0])
        prefix = st->from_enc->illegal_prefix;
    return prefix;
}

// Whether the codes are the beginning of an escape.
static bool begins_escape(const conv_state *st, const inc_t *codes, size_t count) {
    const inc_t *prefix = prefix_opened_by(st, codes[0]);
    if (prefix == nullptr) return false;
    for (size_t i = 1; i < count; ++i)
        if (i < 4 ? codes[i] != prefix[i] : st->from_enc->hex_to_int(codes[i]) == -1) return false;
    return true;
}

// Its assertion keeps the routine name that the module's messages have
// always given for this check.
int byte_of_hex_digits(int i0, int i1) {
    ICV_ASSERT(i0 != -1 && i1 != -1, "toDecml");
    return i0 * 16 + i1;
}

// ---- 2. composition read ----------------------------------------------------------------

// Reads one character, composing runs of codes into item keys. Codes carried
// in from an earlier call that can no longer compose are written out first.
static void read_with_composition(conv_state *st, call_buffers &io, character &ch) {
    const size_t carried = st->comp_buf_len;
    const size_t left_at_start = io.in_left;
    const unsigned char *position = input_position(io);
    size_t left = left_at_start, left_after_first = left_at_start;
    inc_t first_code = INC_NO_CHAR;
    int32_t first_status = 0;
    bool first = true;
    bool give_up = false;  // the character is the first code read
    for (;;) {
        inc_t code = INC_NO_CHAR;
        const int read = read_source_code(st, position, left, &code);
        if (st->status == EINVAL && !st->via_iconvstr) {
            // The input ends inside a character: the call stops before this
            // attempt, and the next one starts it again with the rest.
            st->comp_buf_len = carried;
            ch.inc = INC_NO_CHAR;
            ch.byte_count = 0;
            return;
        }
        if (read > 0 && static_cast<size_t>(read) <= left) {
            position += read;
            left -= static_cast<size_t>(read);
        }
        if (first) {
            first_code = code;
            first_status = st->status;
            left_after_first = left;
            first = false;
        }
        if (st->status || code == INC_NO_CHAR) {
            // Even when that read took the rest of the input: waiting would keep
            // codes whose bytes the failed character then covers as well.
            give_up = true;
            break;
        }
        st->comp_buf[st->comp_buf_len++] = code;
        inc_t key;
        const int match = compose_match(st->comp_buf, st->comp_buf_len, st->comp_items,
                                        st->comp_item_count, &key);
        if (match == 1) {
            ch.inc = key;
            ch.byte_count = left_at_start - left;
            st->status = 0;
            st->comp_buf_len = 0;
            return;
        }
        // comp_buf holds 4 codes: an item longer than that never matches whole.
        if (match == -1 || st->comp_buf_len == sizeof st->comp_buf / sizeof st->comp_buf[0]) {
            give_up = true;
            break;
        }
        if (left == 0) break;
    }
    if (give_up) {
        // Codes of this call are read again by the next steps; carried ones
        // cannot be, so they become characters of their own now.
        st->comp_buf_len = carried;
        if (carried != 0) {
            st->status = 0;
            if (!write_carried_codes(st, st->comp_buf, carried, io)) {
                ch.byte_count = 0;
                return;  // status E2BIG ends the call; the codes keep waiting
            }
            st->comp_buf_len = 0;
            // This call's codes may still compose among themselves, as they
            // would have without the carried ones.
            read_with_composition(st, io, ch);
            return;
        }
        ch.inc = first_code;
        st->status = first_status;
        ch.byte_count = left_at_start - left_after_first;
        return;
    }
    // Input ran out inside a possible sequence: wait for more.
    checkpoint_source(st);
    ch.byte_count = left_at_start;
    ch.inc = INC_NO_CHAR;
}

int compose_match(const inc_t *comp_buf, size_t buf_len, const comp_item *items, size_t comp_len,
                  inc_t *inc) {
    ICV_ASSERT(buf_len && comp_len && inc);
    for (size_t k = 0; k < comp_len; ++k) {
        const comp_item &item = items[k];
        if (item.seq_len < buf_len) continue;
        if (memcmp(item.seq, comp_buf, buf_len * sizeof(inc_t)) != 0) continue;
        if (item.seq_len == buf_len) {
            *inc = item.key;
            return 1;
        }
        return 0;
    }
    return -1;
}

// ---- 3. read ----------------------------------------------------------------------------

static int read_source_code(conv_state *st, const unsigned char *in, size_t left, inc_t *inc) {
    const read_char_fn reader = st->from_wchar ? st->from_enc->read_wchar : st->from_enc->read_char;
    return reader(st, in, left, inc);
}

// ---- 4. convert -------------------------------------------------------------------------

// The character's source code to its code list, when it converts.
static conversion convert_character(conv_state *st, character &ch) {
    if (st->from_enc == st->to_enc) {
        ch.codes[0] = ch.inc;
        ch.code_count = 1;
        return conversion::done;
    }
    if (st->inc_to_inc_fn != nullptr) {
        const int direct = st->inc_to_inc_fn(ch.codes, ch.inc);
        if (direct == -1) return conversion::illegal;
        if (direct == 0) {
            // The policies work on the character's UCS-4 text.
            st->from_enc->inc_to_ucs4(ch.ucs4, &ch.ucs4_bytes, ch.inc);
            return conversion::non_identical;
        }
        ch.code_count = 1;
        return conversion::done;
    }
    if (st->from_enc->inc_to_ucs4(ch.ucs4, &ch.ucs4_bytes, ch.inc) <= 0) return conversion::illegal;
    const int bytes = st->to_enc->ucs4_to_inc(ch.codes, ch.ucs4, ch.ucs4_bytes);
    if (bytes <= 0) return conversion::non_identical;
    ch.code_count = codes_in_bytes(static_cast<size_t>(bytes));
    return conversion::done;
}

size_t incs_to_incs(conv_state *st, const inc_t *src, size_t count, inc_t *dst) {
    inc_t *position = dst;
    for (size_t k = 0; k < count; ++k) {
        int ret_len;
        if (st->inc_to_inc_fn != nullptr) {
            ret_len = st->inc_to_inc_fn(position, src[k]);
            ICV_ASSERT(ret_len > 0);
            ++position;
        } else {
            uint32_t ucs4[UCS4_AREA_LEN];
            size_t ucs4_len = 0;
            ret_len = st->from_enc->inc_to_ucs4(ucs4, &ucs4_len, src[k]);
            ICV_ASSERT(ret_len > 0);
            ret_len = st->to_enc->ucs4_to_inc(position, ucs4, ucs4_len);
            ICV_ASSERT(ret_len > 0);
            position += codes_in_bytes(static_cast<size_t>(ret_len));
        }
    }
    return static_cast<size_t>(position - dst);
}

// ---- 5. policies ------------------------------------------------------------------------

// Illegal input of either kind; false when no policy applies.
static bool apply_illegal_input_policy(conv_state *st, const call_buffers &io, character &ch) {
    if (st->flags & ICV_ILLEGAL_DISCARD) {
        ch.code_count = 0;
    } else if (st->flags & ICV_ILLEGAL_REPLACE) {
        fill_converted_replacement(st, ch);
    } else if (st->flags & ICV_ILLEGAL_REPLACE_HEX) {
        fill_escape(st, io, ch, GENERIC_ILLEGAL_UCS4_REPLACE_PREFIX);
    } else {
        return false;
    }
    return true;
}

static void apply_non_identical_policy(conv_state *st, const call_buffers &io, character &ch) {
    st->irreversible_count += ch.byte_count;
    if (st->flags & ICV_NON_ID_DISCARD) {
        ch.code_count = 0;
    } else if (st->flags & ICV_NON_ID_REPLACE_HEX) {
        fill_escape(st, io, ch, GENERIC_NON_ID_UCS4_REPLACE_PREFIX);
    } else if ((st->flags & ICV_NON_ID_TRANSLITERATE) && ch.ucs4_bytes && transliteration_of(st)) {
        fill_transliteration(st, ch);
    } else {
        fill_copied_replacement(st, ch);
    }
}

static void fill_converted_replacement(conv_state *st, character &ch) {
    const encoding_desc *to = st->to_enc;
    const size_t count = replacement_count(to);
    for (size_t k = 0; k < count; ++k) {
        ch.codes[k] = to->non_id_chars[k];
        to->ucs4_to_inc(&ch.codes[k], &to->non_id_chars[k], sizeof(uint32_t));
    }
    ch.code_count = count;
}

static void fill_copied_replacement(conv_state *st, character &ch) {
    const encoding_desc *to = st->to_enc;
    const size_t count = replacement_count(to);
    memcpy(ch.codes, to->non_id_chars, bytes_of_codes(count));
    ch.code_count = count;
}

// The target's replacement characters, as many as the code list holds.
static size_t replacement_count(const encoding_desc *to) {
    const size_t count = codes_in_bytes(to->non_id_chars_len);
    return count < CODE_LIST_LEN ? count : CODE_LIST_LEN;
}

// The bytes an escape shows: saved ones when a reader left any, else the
// character's input bytes.
static void fill_escape(conv_state *st, const call_buffers &io, character &ch,
                        const uint32_t *prefix) {
    const unsigned char *bytes = st->saved_bytes_len ? st->saved_bytes : input_position(io);
    size_t count = st->saved_bytes_len ? st->saved_bytes_len : ch.byte_count;
    if (count > MAX_ESCAPED_BYTES) count = MAX_ESCAPED_BYTES;
    ch.code_count = replace_with_hex_string(st, prefix, bytes, count, ch.codes);
}

size_t replace_with_hex_string(conv_state *st, const uint32_t *prefix, const unsigned char *bytes,
                               size_t byte_count, inc_t *codes) {
    const ucs4_to_inc_fn convert = st->to_enc->ucs4_to_inc;
    inc_t prefix_codes[4];
    for (size_t k = 0; k < 4; ++k) {
        const int len = convert(&prefix_codes[k], &prefix[k], 4);
        ICV_ASSERT(len == sizeof(unsigned));
    }
    size_t n = 0;
    for (size_t b = 0; b < byte_count; ++b) {
        for (size_t k = 0; k < 4; ++k) codes[n++] = prefix_codes[k];
        const uint32_t digits[2] = {static_cast<uint32_t>(HEX_DIGITS[bytes[b] >> 4]),
                                    static_cast<uint32_t>(HEX_DIGITS[bytes[b] & 15])};
        for (uint32_t digit : digits) {
            const int len = convert(&codes[n++], &digit, 4);
            ICV_ASSERT(len == sizeof(unsigned));
        }
    }
    return n;
}

static void fill_transliteration(conv_state *st, character &ch) {
    uint32_t result[UCS4_AREA_LEN];
    size_t result_bytes;
    if (st->transliterate_fn(result, &result_bytes, ch.ucs4, ch.ucs4_bytes) == 0) {
        fill_copied_replacement(st, ch);
        return;
    }
    // The library promises at most 8 characters; never read past the area.
    const size_t result_count =
        codes_in_bytes(result_bytes < sizeof result ? result_bytes : sizeof result);
    size_t converted = 0, slot = 0;
    while (converted < result_count) {
        const int used = st->to_enc->ucs4_to_inc(&ch.codes[slot], &result[converted],
                                                 bytes_of_codes(result_count - converted));
        if (used <= 0) {
            fill_copied_replacement(st, ch);
            return;
        }
        ++slot;
        const size_t used_count = codes_in_bytes(static_cast<size_t>(used));
        if (used_count == 0) break;  // no progress possible
        converted += used_count;
    }
    ch.code_count = slot;
}

// ---- 6. write ---------------------------------------------------------------------------

// Writes the character's code list whole; the character is done unless the
// list did not fit.
static step_outcome write_and_commit(conv_state *st, call_buffers &io, const character &ch) {
    output_incs(st, ch.codes, ch.code_count, &io.out, &io.out_left);
    if (st->status == E2BIG) return step_outcome::end_call;
    commit_character(st, io, ch.byte_count);
    return step_outcome::next;
}

// Writes codes that an earlier call consumed as ordinary characters.
static bool write_carried_codes(conv_state *st, const inc_t *carried, size_t count,
                                call_buffers &io) {
    inc_t codes[CODE_LIST_LEN];
    size_t code_count = count;
    if (st->from_enc != st->to_enc)
        code_count = incs_to_incs(st, carried, count, codes);
    else
        memcpy(codes, carried, bytes_of_codes(count));
    output_incs(st, codes, code_count, &io.out, &io.out_left);
    return st->status != E2BIG;
}

static int write_target_code(conv_state *st, inc_t code, char *out, size_t left) {
    const output_char_fn writer = st->to_wchar ? st->to_enc->output_wchar : st->to_enc->output_char;
    return writer(st, code, reinterpret_cast<unsigned char *>(out), left);
}

void output_incs(conv_state *st, const inc_t *codes, size_t count, char **outbuf,
                 size_t *outbytesleft) {
    if (st->to_enc->save_udata) st->to_enc->save_udata(st->to_enc_udata);
    char *const saved_out = *outbuf;
    const size_t saved_left = *outbytesleft;
    const bool expand = st->comp_items != nullptr && st->comp_expand == 1;
    for (size_t k = 0; k < count; ++k) {
        const inc_t *run = &codes[k];
        size_t run_len = 1;
        if (expand && codes[k] >= INC_FIRST_KEY) {
            run_len = 0;
            for (size_t item = 0; item < st->comp_item_count; ++item) {
                if (st->comp_items[item].key == codes[k]) {
                    run = st->comp_items[item].seq;
                    run_len = st->comp_items[item].seq_len > 4 ? 4 : st->comp_items[item].seq_len;
                    break;
                }
            }
        }
        for (size_t r = 0; r < run_len; ++r) {
            const int written = write_target_code(st, run[r], *outbuf, *outbytesleft);
            if (written <= 0 || static_cast<size_t>(written) > *outbytesleft) {
                *outbuf = saved_out;
                *outbytesleft = saved_left;
                if (st->to_enc->restore_udata) st->to_enc->restore_udata(st->to_enc_udata);
                return;
            }
            *outbuf += written;
            *outbytesleft -= static_cast<size_t>(written);
        }
    }
}

// ---- reset ------------------------------------------------------------------------------

size_t generic_iconv_reset(conv_state *st, char **outbuf, size_t *outbytesleft) {
    if (outbuf == nullptr || *outbuf == nullptr) {
        return_to_initial_state(st);
        return 0;
    }
    call_buffers io{nullptr, 0, *outbuf, *outbytesleft};
    // Lack of room counts only when a write of this reset reports it.
    bool fits = true;
    roll_back_source(st);
    if (st->restore_buf_len != 0) {
        st->status = 0;
        fits = write_carried_codes(st, st->restore_buf, st->restore_buf_len, io);
        if (fits) st->restore_buf_len = 0;
    }
    if (fits && st->comp_buf_len != 0) {
        ICV_ASSERT(st->from_enc != st->to_enc);
        st->status = 0;
        fits = write_carried_codes(st, st->comp_buf, st->comp_buf_len, io);
        if (fits) st->comp_buf_len = 0;
    }
    if (fits && st->to_enc->output_reset) {
        st->status = 0;
        const int closing =
            st->to_enc->output_reset(st, reinterpret_cast<unsigned char *>(io.out), io.out_left);
        fits = st->status != E2BIG;
        if (fits && closing > 0 && static_cast<size_t>(closing) <= io.out_left)
            advance_output(io, static_cast<size_t>(closing));
    }
    if (fits) return_to_initial_state(st);
    *outbuf = io.out;
    *outbytesleft = io.out_left;
    return result_of_call(st, 0);
}

static void return_to_initial_state(conv_state *st) {
    st->status = 0;
    if (st->from_enc->init_udata) st->from_enc->init_udata(&st->from_enc_udata);
    if (st->to_enc->init_udata) st->to_enc->init_udata(&st->to_enc_udata);
}
