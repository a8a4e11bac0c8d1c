// UCS-2BE@JOHAP92: a UCS-2BE text, a flag word and a schedule of pieces,
// output room, resets and control requests, all through one handle. Every
// call is held to the rules of the interface; where the flags make it a law,
// the whole run must also give what one call gives, and one call must count
// two for every character Johab lacks and write only well-formed Johab.
//
// Input: flag word (2 bytes), number of steps (1 byte, low 5 bits), 3 bytes
// per step (operation, a, b), then the text.
#include <cerrno>

#include "fuzz_support.h"

extern "C" const encoding_desc johap92_desc;

namespace {

using namespace fuzz;

constexpr uint32_t kRestoreFlags = ICV_ILLEGAL_RESTORE_HEX | ICV_NON_ID_RESTORE_HEX;
constexpr uint32_t kIllegalPolicies =
    ICV_ILLEGAL_DISCARD | ICV_ILLEGAL_REPLACE | ICV_ILLEGAL_REPLACE_HEX;
// The longest code list of a character step, a transliteration of eight
// two-byte characters, in bytes.
constexpr size_t kLongestList = 16;
// The most that can wait in a handle: five codes of an unfinished escape.
constexpr size_t kMostWaiting = 5;

uint32_t unit_at(const uint8_t *p) { return uint32_t(p[0]) << 8 | p[1]; }
bool illegal_unit(uint32_t u) { return (u >= 0xD800 && u <= 0xDFFF) || u == 0xFFFE || u == 0xFFFF; }

struct record {
    bytes output;
    std::vector<size_t> illegal_at;  // EILSEQ stops; the caller skips the unit
    bool ends_incomplete = false;
    bool operator==(const record &) const = default;
};

class run {
public:
    run(const bytes &text, uint32_t flags) : text_(text), flags_(flags) {
        cd_ = static_cast<conv_state *>(_icv_open_attr(int(flags), nullptr));
        FUZZ_CHECK(cd_ != reinterpret_cast<void *>(-1), "open failed, errno %d", errno);
        restoring_ever_ = (flags & kRestoreFlags) != 0;
    }
    ~run() { _icv_close(cd_); }
    run(const run &) = delete;
    run &operator=(const run &) = delete;

    // A conversion call on the text from the current position up to `end`.
    int convert(size_t end, size_t room) {
        const size_t len = end - pos_;
        exact_buffer in(text_.data() + pos_, len), out(room);
        char *ip = in.data(), *op = out.data();
        size_t inleft = len, outleft = room;
        errno = 0x7777;
        const size_t result = _icv_iconv(cd_, &ip, &inleft, &op, &outleft);
        const int error = errno;
        const size_t consumed = size_t(ip - in.data()), written = size_t(op - out.data());
        FUZZ_CHECK(inleft <= len && consumed == len - inleft, "consumed %zu of %zu, %zu left",
                   consumed, len, inleft);
        FUZZ_CHECK(outleft <= room && written == room - outleft, "wrote %zu into %zu, %zu left",
                   written, room, outleft);
        if (len == 0)
            FUZZ_CHECK(result == 0 && error == 0 && written == 0, "empty input: %zu, errno %d",
                       result, error);
        else if (room == 0)
            FUZZ_CHECK(result == kFailed && error == E2BIG && consumed == 0, "no room: errno %d",
                       error);
        if (result != kFailed) {
            FUZZ_CHECK(result % 2 == 0 && result <= consumed, "count %zu for %zu bytes", result,
                       consumed);
            FUZZ_CHECK(error == 0, "success left errno %d", error);
            FUZZ_CHECK(inleft == 0, "success with %zu bytes left", inleft);
            counted_ += result;
        } else if (error == E2BIG) {
            FUZZ_CHECK(outleft < kLongestList, "E2BIG with %zu bytes of room left", outleft);
        } else if (error == EINVAL) {
            FUZZ_CHECK(inleft == 1, "EINVAL with %zu bytes left", inleft);
        } else if (error == EILSEQ) {
            FUZZ_CHECK(!(flags_ & kIllegalPolicies), "EILSEQ under the policies 0x%x", flags_);
            FUZZ_CHECK(inleft >= 2 && illegal_unit(unit_at(reinterpret_cast<uint8_t *>(ip))),
                       "EILSEQ with %zu bytes left, not at an illegal unit", inleft);
        } else {
            FUZZ_CHECK(false, "errno %d", error);
        }
        rec_.output.insert(rec_.output.end(), out.data(), out.data() + written);
        pos_ += consumed;
        if (result == kFailed && error == EILSEQ) {
            rec_.illegal_at.push_back(pos_);
            pos_ += 2;
        }
        return result == kFailed ? error : 0;
    }

    void reset(bool with_output, size_t room) {
        if (!with_output) {
            FUZZ_CHECK(_icv_iconv(cd_, nullptr, nullptr, nullptr, nullptr) == 0, "reset failed");
            return;
        }
        exact_buffer out(room);
        char *op = out.data();
        size_t outleft = room;
        errno = 0x7777;
        const size_t result = _icv_iconv(cd_, nullptr, nullptr, &op, &outleft);
        const int error = errno;
        const size_t written = size_t(op - out.data());
        FUZZ_CHECK(outleft <= room && written == room - outleft, "reset wrote %zu into %zu",
                   written, room);
        if (result == kFailed)
            FUZZ_CHECK(error == E2BIG && written == 0, "reset: errno %d, %zu written", error,
                       written);
        else
            FUZZ_CHECK(result == 0 && error == 0x7777, "reset: %zu, errno %d", result, error);
        FUZZ_CHECK(written <= kMostWaiting, "reset wrote %zu bytes", written);
        if (!restoring_ever_)
            FUZZ_CHECK(written == 0, "reset wrote %zu bytes, nothing waits", written);
        // What waited is now text: a later escape can no longer take it up.
        if (written != 0) law_holds_ = false;
        rec_.output.insert(rec_.output.end(), out.data(), out.data() + written);
    }

    void control(int request, int value) {
        int arg = value;
        errno = 0;
        const int result = _icv_iconvctl(cd_, request, &arg);
        const uint32_t before = flags_;
        const unsigned number = unsigned(request);
        if (number == 0 || number > 7) {
            FUZZ_CHECK(result == -1 && errno == ENOTSUP, "request %d: %d, errno %d", request,
                       result, errno);
            FUZZ_CHECK(arg == value, "request %d changed its argument", request);
        } else {
            FUZZ_CHECK(result == 0, "request %d failed", request);
            constexpr uint32_t discard = ICV_ILLEGAL_DISCARD | ICV_NON_ID_DISCARD;
            switch (number) {
            case ICV_REQ_GET_FLAGS:
                FUZZ_CHECK(uint32_t(arg) == flags_, "flags 0x%x, not 0x%x", arg, flags_);
                break;
            case ICV_REQ_GET_DISCARD:
                FUZZ_CHECK(arg == ((flags_ & discard) ? 1 : 0), "discard %d", arg);
                break;
            case ICV_REQ_GET_TRANSLITERATE:
                FUZZ_CHECK(arg == ((flags_ & ICV_NON_ID_TRANSLITERATE) ? 1 : 0), "transliterate %d",
                           arg);
                break;
            case ICV_REQ_SET_FLAGS:
                flags_ = uint32_t(value);
                break;
            case ICV_REQ_SET_DISCARD:
                flags_ = value ? flags_ | discard : flags_ & ~discard;
                break;
            case ICV_REQ_SET_TRANSLITERATE:
                flags_ =
                    value ? flags_ | ICV_NON_ID_TRANSLITERATE : flags_ & ~ICV_NON_ID_TRANSLITERATE;
                break;
            case ICV_REQ_IS_TRIVIAL:
                FUZZ_CHECK(arg == 0, "trivial %d", arg);
                break;
            }
        }
        int now = 0;
        FUZZ_CHECK(_icv_iconvctl(cd_, ICV_REQ_GET_FLAGS, &now) == 0 && uint32_t(now) == flags_,
                   "after request %d the flags are 0x%x, not 0x%x", request, now, flags_);
        if (flags_ != before) law_holds_ = false;
        if (flags_ & kRestoreFlags) restoring_ever_ = true;
    }

    // The rest of the text in one go with ample room, then a reset with output.
    void finish() {
        while (pos_ < text_.size()) {
            const int error = convert(text_.size(), (text_.size() - pos_) * 8 + 64);
            FUZZ_CHECK(error != E2BIG, "E2BIG with ample room");
            if (error == EINVAL) {
                rec_.ends_incomplete = true;
                break;
            }
        }
        const size_t before = rec_.output.size();
        reset(true, 64);
        FUZZ_CHECK(rec_.output.size() - before <= kMostWaiting, "final reset");
    }

    size_t position() const { return pos_; }
    bool law_holds() const { return law_holds_; }
    bool restoring_ever() const { return restoring_ever_; }
    size_t counted() const { return counted_; }
    const record &result() const { return rec_; }

private:
    const bytes &text_;
    conv_state *cd_;
    uint32_t flags_;
    bool restoring_ever_;
    bool law_holds_ = true;
    size_t pos_ = 0;
    size_t counted_ = 0;
    record rec_;
};

// Two for each unit that has a UCS-4 value but no identical Johab character.
size_t expected_count(const bytes &text) {
    size_t count = 0;
    for (size_t k = 0; k + 1 < text.size(); k += 2) {
        const uint32_t u = unit_at(text.data() + k);
        inc_t code;
        if (u != 0xFEFF && !illegal_unit(u) && johap92_desc.ucs4_to_inc(&code, &u, 4) == 0)
            count += 2;
    }
    return count;
}

// Every character of the output is well-formed JOHAP92 with a UCS-4 value.
void check_johab(const bytes &output) {
    conv_state st{};
    for (size_t k = 0; k < output.size();) {
        inc_t code = 0;
        st.status = 0;
        const int read = johap92_desc.read_char(&st, output.data() + k, output.size() - k, &code);
        uint32_t value;
        size_t value_len;
        FUZZ_CHECK(
            st.status == 0 && read > 0 && johap92_desc.inc_to_ucs4(&value, &value_len, code) > 0,
            "output byte %zu (%02X) begins no Johab character", k, output[k]);
        k += size_t(read);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    input_reader input(data, size);
    const uint32_t flags = input.u16();
    struct step {
        uint8_t op, a, b;
    };
    std::vector<step> steps(input.u8() & 31);
    for (step &s : steps) s = {input.u8(), input.u8(), input.u8()};
    const bytes text = input.rest();

    run pieces(text, flags);
    size_t end = 0;
    for (const step &s : steps) {
        const size_t room = (s.op & 8) ? size_t(s.b) * 8 : s.b;
        switch (s.op & 7) {
        case 4:
            pieces.reset(false, 0);
            break;
        case 5:
            pieces.reset(true, room);
            break;
        case 6:
            pieces.control(int(s.a % 10) - 1, int(s.b) << 8 | (s.op >> 4));
            break;
        case 7:
            pieces.convert(pieces.position(), room);
            break;  // no input at all
        default:
            end = std::min(text.size(), std::max(end, pieces.position()) + s.a);
            if (pieces.position() < end) pieces.convert(end, room);
        }
    }
    pieces.finish();
    if (!pieces.restoring_ever()) check_johab(pieces.result().output);

    if (!pieces.law_holds()) return 0;
    run whole(text, flags);
    whole.finish();
    FUZZ_CHECK(pieces.result() == whole.result(),
               "pieces: %zu bytes, %zu EILSEQ; one call: %zu bytes, %zu EILSEQ",
               pieces.result().output.size(), pieces.result().illegal_at.size(),
               whole.result().output.size(), whole.result().illegal_at.size());
    const record &r = whole.result();
    if (!(flags & kRestoreFlags) && r.illegal_at.empty() && !r.ends_incomplete)
        FUZZ_CHECK(whole.counted() == expected_count(text), "counted %zu, expected %zu",
                   whole.counted(), expected_count(text));
    return 0;
}
