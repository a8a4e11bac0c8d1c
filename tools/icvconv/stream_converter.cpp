#include "stream_converter.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace icvconv {

stream_converter::stream_converter(icv::converter &conv, output_target &out, bool silent)
    : conv_(conv),
      out_(out),
      silent_(silent),
      in_(new char[input_buffer_size]),
      out_buffer_(new char[output_buffer_size]) {}

stream_outcome stream_converter::convert(int fd, const std::string &name) {
    std::size_t carried = 0;     // start of a character whose end is not read yet
    std::uint64_t consumed = 0;  // input offset of in_[0]
    for (;;) {
        if (carried == input_buffer_size) {
            report("a character longer than " + std::to_string(input_buffer_size) +
                       " bytes at byte offset " + std::to_string(consumed) + " in " + name,
                   false);
            return stream_outcome::failed;
        }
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
            char *out = out_buffer_.get() + out_used_;
            std::size_t outleft = output_buffer_size - out_used_;
            std::size_t rc = conv_.convert(&in, &inleft, &out, &outleft);
            int code = errno;
            out_used_ = static_cast<std::size_t>(out - out_buffer_.get());
            if (rc != icv::converter::failed) break;
            if (code == E2BIG && out_used_ > 0) {
                if (!flush()) return stream_outcome::failed;
                continue;
            }
            // An incomplete character at the end of what was read so far:
            // its first bytes wait for the next read.
            if (code == EINVAL && !at_end) break;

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
        std::memmove(in_.get(), in, inleft);
        carried = inleft;
        if (!flush()) return stream_outcome::failed;
        if (at_end) break;
    }
    return finish(name) ? stream_outcome::converted : stream_outcome::failed;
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

bool stream_converter::flush() {
    std::string message;
    bool ok = out_.write(out_buffer_.get(), out_used_, message);
    out_used_ = 0;
    if (!ok) report(message, false);
    return ok;
}

void stream_converter::report(const std::string &message, bool about_input) const {
    if (about_input && silent_) return;
    std::fprintf(stderr, "icvconv: %s\n", message.c_str());
}

}  // namespace icvconv
