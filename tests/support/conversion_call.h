// One conversion call as the caller sees it, made the same way by every test:
// the input in a buffer of exactly its size, the output room followed by a
// guard, both filled with a byte no conversion writes by accident, errno set
// to a sentinel first. The call reports what it did in one record; a pointer
// that moved apart from its count, or a write past the room, throws.
#pragma once

#include <errno.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace icvtest {

using bytes = std::vector<unsigned char>;

constexpr size_t kCallFailed = static_cast<size_t>(-1);
// What output buffers hold before a call. Not zero: zero is the high byte of
// ASCII in UCS-2, so a byte counted as written but never written would pass.
constexpr unsigned char kUnwritten = 0xA5;
// errno before every call, so that a call which leaves it alone shows.
constexpr int kErrnoSentinel = 0x7777;
// Bytes behind the output room that no call may touch.
constexpr size_t kGuardSize = 16;

// What one conversion call did.
struct call_result {
    size_t result = 0;
    int error = 0;           // errno after the call
    size_t in_consumed = 0;  // input bytes the call moved over
    bytes output;            // bytes between the old and the new output pointer
    size_t out_left = 0;
    bool operator==(const call_result &) const = default;
};

// Output room followed by the guard, all of it kUnwritten.
class guarded_output {
public:
    explicit guarded_output(size_t room) : room_(room), block_(room + kGuardSize, kUnwritten) {}
    char *data() { return reinterpret_cast<char *>(block_.data()); }
    size_t room() const { return room_; }

    // The bytes up to `end`, after checking the call kept to its room and
    // that `left` agrees with where the pointer stopped.
    bytes written(const char *end, size_t left) const {
        const auto *begin = reinterpret_cast<const char *>(block_.data());
        if (end < begin || end > begin + room_)
            throw std::logic_error("output pointer outside the room");
        const size_t count = static_cast<size_t>(end - begin);
        if (left > room_ || count != room_ - left)
            throw std::logic_error("output pointer and count moved apart");
        for (size_t k = room_; k < block_.size(); ++k)
            if (block_[k] != kUnwritten) throw std::logic_error("written past the output room");
        return bytes(block_.begin(), block_.begin() + static_cast<std::ptrdiff_t>(count));
    }

private:
    size_t room_;
    bytes block_;
};

// Calls `iconv(char **, size_t *, char **, size_t *)` once on `input` from
// `offset` on, with `room` bytes of output.
template <class Iconv>
call_result call_with_input(Iconv &&iconv, const bytes &input, size_t room, size_t offset = 0) {
    if (offset > input.size()) throw std::logic_error("offset beyond the input");
    // Exactly the bytes handed over, so that a sanitizer sees any read beyond
    // them; an empty input still has an address (a null one means reset).
    // (new char[0] is a valid, non-null block.)
    const size_t size = input.size() - offset;
    const std::unique_ptr<char[]> block(new char[size]);
    if (size) std::memcpy(block.get(), input.data() + offset, size);
    char *const start = block.get();
    guarded_output out(room);
    char *inp = start, *outp = out.data();
    size_t inleft = size, outleft = room;
    errno = kErrnoSentinel;
    call_result r;
    r.result = iconv(&inp, &inleft, &outp, &outleft);
    r.error = errno;
    if (inp < start || inp > start + size || static_cast<size_t>(inp - start) != size - inleft)
        throw std::logic_error("input pointer and count moved apart");
    r.in_consumed = static_cast<size_t>(inp - start);
    r.output = out.written(outp, outleft);
    r.out_left = outleft;
    return r;
}

// A call without input (a reset) with `room` bytes of output.
template <class Iconv>
call_result call_without_input(Iconv &&iconv, size_t room) {
    guarded_output out(room);
    char *outp = out.data();
    size_t outleft = room;
    errno = kErrnoSentinel;
    call_result r;
    r.result = iconv(nullptr, nullptr, &outp, &outleft);
    r.error = errno;
    r.output = out.written(outp, outleft);
    r.out_left = outleft;
    return r;
}

// Bytes from hexadecimal digits; anything else between them is ignored.
inline bytes hex(const std::string &text) {
    bytes b;
    int nibble = -1;
    for (char c : text) {
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else
            continue;
        if (nibble < 0) {
            nibble = v;
        } else {
            b.push_back(static_cast<unsigned char>(nibble * 16 + v));
            nibble = -1;
        }
    }
    return b;
}

}  // namespace icvtest
