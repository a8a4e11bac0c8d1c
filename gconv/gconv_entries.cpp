// The entries by which the C library's gconv loads the adapter as a
// conversion step between JOHAP92 and INTERNAL (UCS-4 in host order), in
// either direction, and from JOHAP92 to UNICODEBIG (UCS-2BE) and to
// ISO-10646/UTF8/ (UTF-8). UCS-2BE and UTF-8 text come to JOHAP92 through
// INTERNAL: the C library asks for //TRANSLIT only on steps from INTERNAL,
// so a direct step could not honour it.
#include <errno.h>
#include <gconv.h>
#include <stdlib.h>
#include <string.h>

#include "johab_steps.h"
#include "module_pool.h"
#include "pointer_guard.h"

using namespace icv_gconv;

#define ICV_GCONV_ENTRY __attribute__((visibility("default")))

extern "C" {
ICV_GCONV_ENTRY int gconv_init(__gconv_step *step);
ICV_GCONV_ENTRY void gconv_end(__gconv_step *step);
ICV_GCONV_ENTRY int gconv(__gconv_step *step, __gconv_step_data *data, const unsigned char **inptrp,
                          const unsigned char *inend, unsigned char **outbufstart,
                          size_t *irreversible, int do_flush, int consume_incomplete);
}

namespace {

// What a step keeps from its init: which conversion it is and how to call
// the next step.
struct step_private {
    step_kind kind;
    pointer_guard guard;
};

bool names_are(const __gconv_step *step, const char *from, const char *to) {
    return step->__from_name != nullptr && step->__to_name != nullptr &&
           strcmp(step->__from_name, from) == 0 && strcmp(step->__to_name, to) == 0;
}

bool kind_of(const __gconv_step *step, step_kind &kind) {
    if (names_are(step, "JOHAP92//", "INTERNAL"))
        kind = step_kind::johab_to_ucs4;
    else if (names_are(step, "JOHAP92//", "UNICODEBIG//"))
        kind = step_kind::johab_to_ucs2;
    else if (names_are(step, "INTERNAL", "JOHAP92//"))
        kind = step_kind::ucs4_to_johab;
    else if (names_are(step, "JOHAP92//", "ISO-10646/UTF8/"))
        kind = step_kind::johab_to_utf8;
    else
        return false;
    return true;
}

void set_sizes(__gconv_step *step, step_kind kind) {
    const bool from_johab = is_from_johab(kind);
    // Bytes of one character on the Unicode side; every Johab character is
    // in the BMP, so 1 to 3 bytes of UTF-8.
    int unicode_min = 2, unicode_max = 2;
    if (kind == step_kind::johab_to_ucs4 || kind == step_kind::ucs4_to_johab)
        unicode_min = unicode_max = 4;
    else if (kind == step_kind::johab_to_utf8)
        unicode_min = 1, unicode_max = 3;
    step->__min_needed_from = from_johab ? 1 : unicode_min;
    step->__max_needed_from = from_johab ? 2 : unicode_max;
    step->__min_needed_to = from_johab ? unicode_min : 1;
    step->__max_needed_to = from_johab ? unicode_max : 2;
    step->__stateful = 0;
}

// Passes a flush (a reset) down the chain. It drops what the state keeps:
// a cut character waiting, a skip not reported yet.
int flush(const step_private &self, __gconv_step *step, __gconv_step_data *data,
          size_t *irreversible, int do_flush, int consume_incomplete) {
    if (data->__statep != nullptr) memset(data->__statep, 0, sizeof *data->__statep);
    if (data->__flags & __GCONV_IS_LAST) return __GCONV_OK;
    __gconv_fct next = step_function(self.guard, step + 1);
    return next(step + 1, data + 1, nullptr, nullptr, nullptr, irreversible, do_flush,
                consume_incomplete);
}

// The bytes of a character cut at the end of the input, which the C
// library's multibyte functions (mbrtowc and the like, in a JOHAP92 locale)
// ask a step to keep in the conversion state: their count in the low bits of
// __count, the bytes in __value, as the C library's own steps keep them.
constexpr int waiting_count_mask = 7;
constexpr int skip_pending = 8;  // a skip not reported yet (see report_skips)
constexpr size_t waiting_capacity = sizeof(__mbstate_t::__value.__wchb);

size_t waiting_count(const __mbstate_t *state) {
    return state == nullptr ? 0 : static_cast<size_t>(state->__count & waiting_count_mask);
}

void set_waiting(__mbstate_t *state, const unsigned char *bytes, size_t count) {
    state->__count = (state->__count & ~waiting_count_mask) | static_cast<int>(count);
    memset(state->__value.__wchb, 0, waiting_capacity);
    if (count != 0) memcpy(state->__value.__wchb, bytes, count);
}

// What became of the waiting bytes, joined with the first bytes of the input.
struct joined_result {
    bool done;   // the call ends here with `status`
    int status;  // when done
};

// Converts the character that the waiting bytes begin, completed from the
// input. Advances the input past what of it went into that character.
joined_result convert_waiting(const step_private &self, const module_api &api, void *handle,
                              run_mode mode, __mbstate_t *state, const unsigned char **inptrp,
                              const unsigned char *inend, unsigned char *&outbuf,
                              unsigned char *outend, size_t *irreversible, bool &skipped) {
    unsigned char joined[2 * waiting_capacity];
    const size_t waiting = waiting_count(state);
    memcpy(joined, state->__value.__wchb, waiting);
    const size_t available = static_cast<size_t>(inend - *inptrp);
    const size_t take = available < waiting_capacity ? available : waiting_capacity;
    memcpy(joined + waiting, *inptrp, take);
    const run_result r =
        run_step(self.kind, api, handle, mode, joined, joined + waiting + take, outbuf, outend);
    const size_t used = static_cast<size_t>(r.in - joined);
    outbuf = r.out;
    *irreversible += r.irreversible;
    skipped |= r.skipped;
    if (used < waiting) {
        // Only the start of the waiting bytes went (or none): the rest keeps waiting,
        // unless they are illegal, which ends their wait.
        if (r.status == __GCONV_ILLEGAL_INPUT)
            set_waiting(state, nullptr, 0);
        else
            set_waiting(state, joined + used, waiting - used);
        return {true, r.status == __GCONV_EMPTY_INPUT ? __GCONV_INCOMPLETE_INPUT : r.status};
    }
    *inptrp += used - waiting;
    if (r.status == __GCONV_INCOMPLETE_INPUT && *inptrp + (waiting + take - used) == inend &&
        waiting + take - used <= waiting_capacity) {
        set_waiting(state, joined + used, waiting + take - used);  // still cut short
        *inptrp = inend;
        return {true, __GCONV_INCOMPLETE_INPUT};
    }
    set_waiting(state, nullptr, 0);
    if (r.status == __GCONV_EMPTY_INPUT) return {false, __GCONV_EMPTY_INPUT};
    return {true, r.status};
}

// Input skipped under //IGNORE ends the call as illegal, whatever else ended
// it: the end of the input or an incomplete character after the skip. A call
// that ends with the caller's output full reports it in the next call that
// ends otherwise (the caller must call again for the rest of its input):
// iconv(1) takes an EILSEQ with input left as the end of its conversion.
int report_skips(__mbstate_t *state, bool skipped, int status) {
    const bool pending = state != nullptr && (state->__count & skip_pending) != 0;
    if (!skipped && !pending) return status;
    if (status == __GCONV_FULL_OUTPUT && state != nullptr) {
        state->__count |= skip_pending;
        return status;
    }
    if (state != nullptr) state->__count &= ~skip_pending;
    const bool ends_cleanly = status == __GCONV_EMPTY_INPUT || status == __GCONV_OK ||
                              status == __GCONV_FULL_OUTPUT || status == __GCONV_INCOMPLETE_INPUT;
    return ends_cleanly ? __GCONV_ILLEGAL_INPUT : status;
}

}  // namespace

int gconv_init(__gconv_step *step) {
    step_kind kind;
    if (!kind_of(step, kind)) return __GCONV_NOCONV;
    pointer_guard guard;
    if (!learn_pointer_guard(step, &gconv, &gconv_init, &gconv_end, guard)) return __GCONV_NOCONV;
    // Loading opens the reserve handle too, so that no conversion call ever
    // fails for want of memory: this is the one place where iconv(3) can
    // report it (iconv_open fails with ENOMEM). A module that cannot be used
    // makes the conversion unsupported: EINVAL, as iconv_open reports it
    // (iconv(1) says "not supported" only then).
    if (load_module(module_of(kind)) == nullptr) {
        if (errno == ENOMEM) return __GCONV_NOMEM;
        errno = EINVAL;
        return __GCONV_NOCONV;
    }
    auto *self = static_cast<step_private *>(malloc(sizeof(step_private)));
    if (self == nullptr) return __GCONV_NOMEM;
    *self = {kind, guard};
    step->__data = self;
    set_sizes(step, kind);
    return __GCONV_OK;
}

void gconv_end(__gconv_step *step) {
    free(step->__data);
    step->__data = nullptr;
}

int gconv(__gconv_step *step, __gconv_step_data *data, const unsigned char **inptrp,
          const unsigned char *inend, unsigned char **outbufstart, size_t *irreversible,
          int do_flush, int consume_incomplete) {
    const step_private &self = *static_cast<const step_private *>(step->__data);
    const int saved_errno = errno;
    if (do_flush) {
        const int status = flush(self, step, data, irreversible, do_flush, consume_incomplete);
        errno = saved_errno;
        return status;
    }

    const module_id id = module_of(self.kind);
    const module_api &api = *load_module(id);  // loaded by gconv_init, never unloaded
    const handle_lease lease = take_handle(id);
    const bool is_last = (data->__flags & __GCONV_IS_LAST) != 0;
    const run_mode mode{(data->__flags & __GCONV_IGNORE_ERRORS) != 0,
                        (data->__flags & __GCONV_TRANSLIT) != 0};
    unsigned char *outbuf = outbufstart != nullptr ? *outbufstart : data->__outbuf;
    unsigned char *const outend = data->__outbufend;
    bool skipped = false;  // input dropped under //IGNORE anywhere in this call
    int status = __GCONV_EMPTY_INPUT;
    // Only the last step (or one whose caller takes the output) keeps a cut
    // character: what it converts from it goes nowhere else.
    const bool keeps_cut_characters =
        consume_incomplete && data->__statep != nullptr && (is_last || outbufstart != nullptr);
    bool done = false;
    if (keeps_cut_characters && waiting_count(data->__statep) != 0) {
        const joined_result j =
            convert_waiting(self, api, lease.handle, mode, data->__statep, inptrp, inend, outbuf,
                            outend, irreversible, skipped);
        done = j.done;
        status = j.status;
        if (outbufstart != nullptr)
            *outbufstart = outbuf;
        else
            data->__outbuf = outbuf;
    }
    while (!done) {
        const unsigned char *const in_start = *inptrp;
        unsigned char *const out_start = outbuf;
        run_result r =
            run_step(self.kind, api, lease.handle, mode, in_start, inend, outbuf, outend);
        *inptrp = r.in;
        outbuf = r.out;
        status = r.status;
        if (outbufstart != nullptr) {  // the caller takes the output where it asked for it
            *outbufstart = outbuf;
            *irreversible += r.irreversible;
            skipped |= r.skipped;
            break;
        }
        ++data->__invocation_counter;
        if (is_last) {
            data->__outbuf = outbuf;
            *irreversible += r.irreversible;
            skipped |= r.skipped;
            break;
        }
        if (outbuf > out_start) {
            const unsigned char *taken = out_start;
            __gconv_fct next = step_function(self.guard, step + 1);
            const int next_status = next(step + 1, data + 1, &taken, outbuf, nullptr, irreversible,
                                         0, consume_incomplete);
            if (taken != outbuf) {
                // The next step stopped early: convert again up to where it stopped,
                // so that the input stands just after what it took.
                r = run_step(self.kind, api, lease.handle, mode, in_start, inend, out_start,
                             const_cast<unsigned char *>(taken));
                *inptrp = r.in;
                outbuf = r.out;
                status = r.status;
            }
            // The next step's OK (it transliterated something) and empty input both
            // mean that it took what it took and the conversion goes on; anything
            // else ends the call with the next step's word.
            if (next_status != __GCONV_EMPTY_INPUT && next_status != __GCONV_OK) {
                *irreversible += r.irreversible;
                skipped |= r.skipped;
                status = next_status;
                break;
            }
        }
        *irreversible += r.irreversible;
        skipped |= r.skipped;
        if (status != __GCONV_FULL_OUTPUT || outbuf == out_start) break;
        outbuf = data->__outbuf;  // all of it went on: the buffer is free again
    }
    give_back_handle(id, lease);
    const size_t cut = static_cast<size_t>(inend - *inptrp);
    if (keeps_cut_characters && status == __GCONV_INCOMPLETE_INPUT && !skipped && cut != 0 &&
        cut < waiting_capacity) {
        set_waiting(data->__statep, *inptrp, cut);
        *inptrp = inend;
    }
    status = report_skips(data->__statep, skipped, status);
    // A module failing in a way it never should (an errno it does not use)
    // stops the conversion there as illegal input: iconv(3) aborts the
    // program on a status it does not know.
    if (status == __GCONV_INTERNAL_ERROR) status = __GCONV_ILLEGAL_INPUT;
    errno = saved_errno;
    return status;
}
