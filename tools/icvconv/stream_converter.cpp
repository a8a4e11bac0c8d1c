/*
 * Pulls an input through a fixed read buffer, converts it piece by piece and hands the result to
 * the output target. convert reads behind the bytes carried over, calls the converter until the
 * rest is used up or has to wait for the next read, and flushes. With a watch set, watch_call
 * looks for characters the target lacks before a failed call is dealt with. An input that ends
 * well, or at bad input the converter itself found, passes through finish, whose reset brings out
 * what the handle still holds. The steps share out_buffer_, where out_used_ counts the bytes not
 * yet written.
 */
#include "stream_converter.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace icvconv {
namespace {

constexpr int illegal_policy_bits =
    ICV_ILLEGAL_DISCARD | ICV_ILLEGAL_REPLACE | ICV_ILLEGAL_REPLACE_HEX;

// text (ASCII) in the target, given the target's replacement character:
// one byte 3F, or a code unit of one 3F byte and zeros (UCS-2, UCS-4).
std::string ascii_in_target(std::string_view text, const std::string &replacement) {
    // at becomes the place of the 3F inside one code unit, or npos when there is no 3F or another
    // byte is not zero, which gives an empty result. The two-byte unit 00 3F yields at = 1, so 'I'
    // is encoded as 00 49.
    std::size_t at = replacement.find('?');
    for (std::size_t i = 0; i < replacement.size(); ++i)
        if (i != at && replacement[i] != '\0') at = std::string::npos;
    if (at == std::string::npos) return {};
    std::string encoded;
    for (char c : text) {
        std::string unit = replacement;
        unit[at] = c;
        encoded += unit;
    }
    return encoded;
}

}  // namespace

// conv, out and watch are borrowed, not owned: they have to stay alive while they are in use here.
stream_converter::stream_converter(icv::converter &conv, output_target &out, int flags, bool silent,
                                   bool unmappable_policy, unmappable_watch *watch)
    : conv_(conv),
      out_(&out),
      flags_(flags),
      silent_(silent),
      unmappable_policy_(unmappable_policy),
      watch_(watch),
      in_(new char[input_buffer_size]),
      out_buffer_(new char[output_buffer_size]) {}

stream_outcome stream_converter::convert(int fd, const std::string &name) {
    std::size_t carried = 0;     // start of a character whose end is not read yet
    std::uint64_t consumed = 0;  // input offset of in_[0]
    conv_.reset();               // whatever an input before it left behind
    for (;;) {
        // With a full buffer, read would be asked for 0 bytes and return 0, which is taken below
        // for the end of the input.
        if (carried == input_buffer_size) {
            report("a character longer than " + std::to_string(input_buffer_size) +
                       " bytes at byte offset " + std::to_string(consumed) + " in " + name,
                   false);
            return stream_outcome::failed;
        }
        // New bytes go straight behind the carried ones. If a full 65536-byte buffer ends in two
        // bytes of a three-byte character, 65534 are converted, carried is 2, and the next read
        // has room for 65534.
        ssize_t got = read(fd, in_.get() + carried, input_buffer_size - carried);
        if (got < 0) {
            if (errno == EINTR) continue;
            int code = errno;
            flush();
            report("cannot read " + name + ": " + std::strerror(code), false);
            return stream_outcome::failed;
        }
        const bool at_end = got == 0;
        char *in = in_.get();
        std::size_t inleft = carried + static_cast<std::size_t>(got);
        while (inleft > 0) {
            char *const call_in = in;
            const std::size_t out_before = out_used_;
            // Before the end, a watched call gets whole characters only.
            const std::size_t held =
                watch_ != nullptr && !at_end ? inleft - watch_->whole_characters(in, inleft) : 0;
            if (held == inleft) break;
            // The converter is shown whole characters, and the held bytes are added back after the
            // call. With 10 bytes left and 2 held it sees 8, and success leaves inleft at 2 to be
            // carried.
            inleft -= held;
            char *out = out_buffer_.get() + out_used_;
            std::size_t outleft = output_buffer_size - out_used_;
            std::size_t rc = conv_.convert(&in, &inleft, &out, &outleft);
            // Saved at once, because the watch and flush below make calls that can change errno.
            int code = errno;
            inleft += held;
            out_used_ = static_cast<std::size_t>(out - out_buffer_.get());
            if (watch_ != nullptr) {
                stream_outcome outcome = stream_outcome::converted;
                const std::uint64_t offset =
                    consumed + static_cast<std::uint64_t>(call_in - in_.get());
                if (!watch_call(call_in, static_cast<std::size_t>(in - call_in), rc, out_before,
                                offset, name, outcome))
                    return outcome;
            }
            if (rc != icv::converter::failed) break;
            if (code == E2BIG && out_used_ > 0) {
                // in and inleft already stand behind what was converted, so the call is repeated
                // for the rest with an empty buffer. E2BIG with nothing in the buffer would repeat
                // forever, so it ends as a failure further down.
                if (!flush()) return stream_outcome::failed;
                continue;
            }
            // An incomplete character at the end of what was read so far:
            // its first bytes wait for the next read.
            if (code == EINVAL && !at_end) break;
            // At the very end of the input a policy for illegal input takes
            // it as it takes any illegal input.
            if (code == EINVAL && (flags_ & illegal_policy_bits) != 0) {
                if (!incomplete_at_end(in, inleft)) return stream_outcome::failed;
                in += inleft;
                inleft = 0;
                break;
            }

            const std::uint64_t offset = consumed + static_cast<std::uint64_t>(in - in_.get());
            // What was converted before the offending byte still goes out.
            if (!flush() || !finish(name)) return stream_outcome::failed;
            if (code == EINVAL) {
                report("incomplete character at end of " + name, true);
            } else if (code == EILSEQ) {
                report("illegal input sequence at byte offset " + std::to_string(offset) + " in " +
                           name,
                       true);
            } else {
                report("cannot convert " + name + " at byte offset " + std::to_string(offset) +
                           ": " + std::strerror(code),
                       false);
                return stream_outcome::failed;
            }
            return stream_outcome::bad_input;
        }
        consumed += static_cast<std::uint64_t>(in - in_.get());
        // The unconverted tail moves to the front, and consumed is now the input offset of its
        // first byte. The two ranges may overlap, hence memmove.
        std::memmove(in_.get(), in, inleft);
        carried = inleft;
        if (!flush()) return stream_outcome::failed;
        if (at_end) break;
    }
    return finish(name) ? stream_outcome::converted : stream_outcome::failed;
}

bool stream_converter::watch_call(const char *from, std::size_t size, std::size_t rc,
                                  std::size_t out_before, std::uint64_t offset,
                                  const std::string &name, stream_outcome &outcome) {
    if (size == 0) return true;
    // A call that fails reports no count; its converted part is counted again.
    const std::uint64_t lacking =
        rc != icv::converter::failed ? rc : watch_->irreversible_bytes(from, size);
    // lacking serves as a test for zero; the total comes from characters, which counts by what
    // replaces them.
    if (lacking == 0) return true;
    if (unmappable_policy_) {
        lost_.unmappable += watch_->characters(from, size);
        return true;
    }
    // The call's output is written again up to the first such character.
    out_used_ = out_before;
    // first gives no result both when append fails and when it finds nothing; written tells the
    // two apart.
    bool written = true;
    const auto found = watch_->first(from, size, [&](const char *p, std::size_t n) {
        written = append(p, n);
        return written;
    });
    outcome = stream_outcome::failed;
    if (!written || !flush()) return false;
    if (!found) {
        report("cannot convert " + name + " at byte offset " + std::to_string(offset) +
                   ": the module counted a character it lacks that is not found again",
               false);
        return false;
    }
    report(watch_->describe(from + found->offset, found->length) + " at byte offset " +
               std::to_string(offset + found->offset) + " in " + name + " is not in " +
               watch_->target_charset() +
               " (--unmappable=replace|discard|escape|translit chooses what to write instead)",
           true);
    outcome = stream_outcome::bad_input;
    return false;
}

bool stream_converter::incomplete_at_end(const char *rest, std::size_t size) {
    ++lost_.incomplete;
    // Discard is tested first, then replace, so with several bits set the earlier one decides.
    // What remains is the hexadecimal form.
    if (flags_ & ICV_ILLEGAL_DISCARD) return true;
    // The module's one-shot conversion takes the rest as illegal input and
    // writes the target's replacement for it.
    std::vector<char> rest_copy(rest, rest + size);
    char replacement[64];
    std::size_t inlen = size, outlen = sizeof replacement;
    conv_.convert_string(rest_copy.data(), &inlen, replacement, &outlen, ICV_ILLEGAL_REPLACE);
    const std::string question(replacement, sizeof replacement - outlen);
    if (flags_ & ICV_ILLEGAL_REPLACE) return append(question.data(), question.size());
    std::string escapes;
    // An ending of E2 82 becomes IL--E2IL--82; six characters and the terminator fit in text.
    for (std::size_t i = 0; i < size; ++i) {
        char text[8];
        std::snprintf(text, sizeof text, "IL--%02X", static_cast<unsigned char>(rest[i]));
        escapes += text;
    }
    const std::string encoded = ascii_in_target(escapes, question);
    return append(encoded.data(), encoded.size());
}

// The finishing reset: writes out what the handle still holds.
bool stream_converter::finish(const std::string &name) {
    for (;;) {
        char *out = out_buffer_.get() + out_used_;
        std::size_t outleft = output_buffer_size - out_used_;
        std::size_t rc = conv_.reset(&out, &outleft);
        int code = errno;
        out_used_ = static_cast<std::size_t>(out - out_buffer_.get());
        if (rc != icv::converter::failed) break;
        // A retry starts with an empty buffer; if the reset does not fit even there, the error
        // path ends the loop.
        if (code == E2BIG && out_used_ > 0) {
            if (!flush()) return false;
            continue;
        }
        flush();
        report("cannot finish the conversion of " + name + ": " + std::strerror(code), false);
        return false;
    }
    return flush();
}

// Copies data in pieces as room allows, flushing whenever the buffer is full. With 131070 bytes
// used, five more go in as two, a flush, and three.
bool stream_converter::append(const char *data, std::size_t size) {
    while (size > 0) {
        if (out_used_ == output_buffer_size && !flush()) return false;
        const std::size_t n = std::min(size, output_buffer_size - out_used_);
        std::memcpy(out_buffer_.get() + out_used_, data, n);
        out_used_ += n;
        data += n;
        size -= n;
    }
    return true;
}

bool stream_converter::flush() {
    std::string message;
    bool ok = out_->write(out_buffer_.get(), out_used_, message);
    // Cleared even after a failed write, so that a later flush does not send the same bytes again.
    out_used_ = 0;
    if (!ok) report(message, false);
    return ok;
}

void stream_converter::report(const std::string &message, bool about_input) const {
    // Failures are printed even when silent; a dropped message about the input still shows in the
    // outcome.
    if (about_input && silent_) return;
    std::fprintf(stderr, "icvconv: %s\n", message.c_str());
}

}  // namespace icvconv
