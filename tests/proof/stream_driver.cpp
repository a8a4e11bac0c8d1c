/*
 * Feeds input to a module piece by piece and gathers what comes out into one stream_outcome, so
 * that different cuts and output sizes can be compared. convert_stream resets the handle, then
 * calls the module on the window from the current position to the next cut, and lets the result
 * decide whether to go on, offer more room, widen the window or step over an illegal unit. Each
 * call is checked against the iconv contract and the direction's own rule, and a breach throws
 * std::logic_error. A last reset collects pending output.
 */
#include "stream_driver.h"

#include <cerrno>
#include <stdexcept>
#include <string>

namespace proof {

namespace {

[[noreturn]] void broken(const std::string &what, size_t position) {
    throw std::logic_error(what + " at input position " + std::to_string(position));
}

// One call on the window [pos, end) into `room` bytes; appends what it wrote.
struct call {
    size_t result, consumed, written;
    int error;
};

call one_call(const stream_direction &d, const module_entries &m, void *cd, const bytes &input,
              size_t pos, size_t end, size_t room, bytes &output) {
    // Exactly sized copies: a sanitizer catches any access beyond either.
    std::vector<char> in(input.begin() + std::ptrdiff_t(pos), input.begin() + std::ptrdiff_t(end));
    std::vector<char> out(room, kUnwritten);
    char *inp = in.data(), *outp = out.data();
    size_t inleft = in.size(), outleft = room;
    // errno starts at a sentinel, and a successful call must leave it 0, so a stale value cannot
    // be taken for the module's own.
    errno = kErrnoSentinel;
    call c;
    c.result = m.iconv(cd, &inp, &inleft, &outp, &outleft);
    c.error = errno;
    c.consumed = size_t(inp - in.data());
    c.written = size_t(outp - out.data());
    // iconv reports progress twice, by pointer and by count. The two must agree and stay within
    // the buffer before either is used.
    if (c.consumed != in.size() - inleft || c.consumed > in.size())
        broken("input pointer and count apart", pos);
    if (c.written != room - outleft || c.written > room)
        broken("output pointer and count apart", pos);
    if (c.result != kFailed && c.error != 0) broken("successful call left errno set", pos);
    if (c.result == kFailed && c.error != E2BIG && c.error != EINVAL && c.error != EILSEQ)
        broken("unexpected errno " + std::to_string(c.error), pos);
    if (c.result != kFailed && inleft != 0) broken("successful call left input", pos);
    // The rule sees error 0 after a success, and the input that the call left unread.
    const std::string rule = d.broken_rule(c.result, c.result == kFailed ? c.error : 0,
                                           reinterpret_cast<const uint8_t *>(inp), inleft);
    if (!rule.empty()) broken(rule, pos + c.consumed);
    output.insert(output.end(), out.begin(), out.begin() + std::ptrdiff_t(c.written));
    return c;
}

// A reset with output, with more room while it reports E2BIG.
void finish(const module_entries &m, void *cd, room_source &room, stream_outcome &s) {
    size_t wanted = room.next();
    for (;;) {
        std::vector<char> out(wanted, kUnwritten);
        char *outp = out.data();
        size_t outleft = wanted;
        const size_t result = m.iconv(cd, nullptr, nullptr, &outp, &outleft);
        const size_t written = size_t(outp - out.data());
        if (written != wanted - outleft) broken("reset moved pointer and count apart", s.consumed);
        s.output.insert(s.output.end(), out.begin(), out.begin() + std::ptrdiff_t(written));
        if (result == 0) return;
        // A reset that lacks room must write nothing, so the retry cannot produce the same bytes
        // twice.
        if (errno != E2BIG || written != 0) broken("reset failed other than for room", s.consumed);
        if (wanted > 4096) broken("reset never fits", s.consumed);
        // Starting from 1, the sizes are 1, 3, 7 and so on; the added one makes even a size of 0
        // grow.
        wanted = wanted * 2 + 1;
    }
}

}  // namespace

std::string johab_source_rule(size_t, int error, const uint8_t *rest, size_t left) {
    // The count is tested first, so rest[0] is read only when exactly one byte is left.
    if (error == EINVAL && (left != 1 || rest[0] < 0x80)) return "EINVAL not at a lone lead byte";
    return "";
}

const stream_direction johab_to_ucs2 = {
    .illegal_width = 1,
    // Twelve bytes for a byte: a hex escape of an illegal byte, as UCS-2.
    .ample_room = [](size_t input_size) { return input_size * 12 + 64; },
    .broken_rule = johab_source_rule,
    .counts_depend_on_cuts = false,
};

stream_outcome convert_stream(const stream_direction &d, const module_entries &m, void *cd,
                              const bytes &input, const std::vector<size_t> &cuts,
                              room_source &room) {
    reset(m, cd);
    stream_outcome s;
    size_t pos = 0, next_cut = 0;
    // Reads next_cut afresh at each use, so raising next_cut moves the end of the window. Cuts
    // must ascend and lie within the input.
    auto window_end = [&] { return next_cut < cuts.size() ? cuts[next_cut] : input.size(); };
    size_t stalled_room = 0;  // grows while calls end with E2BIG without progress
    while (true) {
        // Stepping over an illegal unit can carry pos past a cut: a two-byte step from 0 passes a
        // cut at 1. Such cuts are skipped, so no empty or reversed window reaches one_call.
        if (pos >= window_end()) {
            if (window_end() == input.size()) break;
            ++next_cut;
            continue;
        }
        const size_t offered = stalled_room ? stalled_room : room.next();
        const call c = one_call(d, m, cd, input, pos, window_end(), offered, s.output);
        pos += c.consumed;
        if (c.result != kFailed) {
            s.irreversible += c.result;
            stalled_room = 0;
        } else if (c.error == E2BIG) {
            if (c.consumed || c.written) {
                stalled_room = 0;
            } else {
                // A call that neither reads nor writes gets twice the room next time, 1, 2, 4 and
                // so on. Stalling with more than 65536 bytes is an error, so the loop ends.
                if (offered > 1 << 16) broken("E2BIG whatever the room", pos);
                stalled_room = offered * 2;
            }
        } else if (c.error == EINVAL) {
            // With no more input to come, the incomplete tail is final. pos stays in front of it,
            // so consumed leaves the tail out.
            if (window_end() == input.size()) {
                s.final_error = EINVAL;
                break;
            }
            ++next_cut;  // hand what is left again with the next piece
        } else {
            // The position is recorded before the step, as an offset into the whole input, so it
            // compares equal however the input was cut.
            s.illegal_at.push_back(pos);
            pos += d.illegal_width;
        }
    }
    s.consumed = pos;
    // Runs after an incomplete end too, so output the handle still held back is part of the
    // outcome.
    finish(m, cd, room, s);
    return s;
}

stream_outcome convert_whole(const stream_direction &d, const module_entries &m, void *cd,
                             const bytes &input) {
    // No cuts and ample room make this the reference for the other schedules. The module is still
    // called again after each illegal unit.
    room_source ample(d.ample_room(input.size()));
    return convert_stream(d, m, cd, input, {}, ample);
}

std::vector<size_t> random_cuts(icvtest::random_source &rng, size_t size, size_t max_piece) {
    std::vector<size_t> cuts;
    // Each step is at least 1, so the cuts strictly ascend and stay below size. Size 4 with
    // max_piece 1 gives 1, 2, 3.
    for (size_t at = rng.between(1, max_piece); at < size; at += rng.between(1, max_piece))
        cuts.push_back(at);
    return cuts;
}

std::string describe(const stream_outcome &s) {
    std::string text = std::to_string(s.output.size()) + " bytes out, consumed " +
                       std::to_string(s.consumed) + ", " + std::to_string(s.illegal_at.size()) +
                       " EILSEQ stops";
    if (!s.illegal_at.empty()) text += " (first at " + std::to_string(s.illegal_at[0]) + ")";
    if (s.final_error) text += ", ends with EINVAL";
    return text;
}

}  // namespace proof
