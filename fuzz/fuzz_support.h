// What the fuzz targets share: reading their input field by field, buffers
// of exactly the size handed to the module (so that AddressSanitizer sees any
// access beyond them), and a check that ends the run with a message.
#ifndef FUZZ_SUPPORT_H
#define FUZZ_SUPPORT_H

#include <dlfcn.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/translit_path.h"

namespace fuzz {

// Keeps the transliteration library that the fuzz core's handles open
// loaded for the whole run, so that a handle's own loading and unloading of
// it counts references instead of mapping the library again for every input.
inline void keep_translit_library_loaded() {
    static void *const kept = dlopen(TRANSLIT_LIBRARY_PATH, RTLD_LAZY);
    (void)kept;
}

using bytes = std::vector<uint8_t>;
constexpr size_t kFailed = static_cast<size_t>(-1);

// A broken invariant is a finding: say which, and stop.
#define FUZZ_CHECK(condition, ...)                                                                 \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: invariant broken: %s: ", __FILE__, __LINE__, #condition); \
            std::fprintf(stderr, __VA_ARGS__);                                                     \
            std::fputc('\n', stderr);                                                              \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

// Fields from the front of the fuzzer's input; zeros once it runs out.
class input_reader {
public:
    input_reader(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    uint8_t u8() { return pos_ < size_ ? data_[pos_++] : 0; }
    uint16_t u16() { return uint16_t(u8() | u8() << 8); }
    uint32_t u32() { return uint32_t(u16()) | uint32_t(u16()) << 16; }
    bytes rest() {
        bytes r(data_ + pos_, data_ + size_);
        pos_ = size_;
        return r;
    }

private:
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
};

// A heap block of exactly `size` bytes (never a null pointer, even for 0).
class exact_buffer {
public:
    explicit exact_buffer(size_t size) : size_(size), block_(new char[size]) {}
    exact_buffer(const uint8_t *data, size_t size) : exact_buffer(size) {
        if (size) std::memcpy(block_.get(), data, size);
    }
    char *data() { return block_.get(); }
    size_t size() const { return size_; }

private:
    size_t size_;
    std::unique_ptr<char[]> block_;
};

}  // namespace fuzz

#endif
