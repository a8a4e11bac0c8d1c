// C++ view of the host: a move-only converter that closes itself, and a
// whole-string conversion that reports where it stopped.
#ifndef ICV_HOST_HPP
#define ICV_HOST_HPP

#include <cerrno>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include <icv/icv_host.h>

namespace icv {

// A conversion that could not be opened; code() is the errno-style reason.
class open_error : public std::runtime_error {
public:
    open_error(int code, const std::string &message) : std::runtime_error(message), code_(code) {}
    int code() const noexcept { return code_; }

private:
    int code_;
};

struct conversion_result {
    std::string output;            // everything converted, up to the failure if any
    int error = 0;                 // 0, or why conversion stopped: EILSEQ, EINVAL (input
                                   // ends inside a character), ...
    std::size_t error_offset = 0;  // input byte at which conversion stopped
    explicit operator bool() const noexcept { return error == 0; }
};

class converter {
public:
    static constexpr std::size_t failed = static_cast<std::size_t>(-1);

    // module_dir nullptr: the directory installed beside the library.
    static converter open(const std::string &tocode, const std::string &fromcode, int flags = 0,
                          const char *module_dir = nullptr) {
        icv_host_error err{};
        icv_host_conv *cv =
            icv_host_open(tocode.c_str(), fromcode.c_str(), flags, module_dir, &err);
        if (!cv) throw open_error(err.code, err.message);
        return converter(cv);
    }

    converter() noexcept = default;
    converter(const converter &) = delete;
    converter &operator=(const converter &) = delete;
    converter(converter &&other) noexcept : cv_(std::exchange(other.cv_, nullptr)) {}
    converter &operator=(converter &&other) noexcept {
        if (this != &other) {
            icv_host_close(cv_);
            cv_ = std::exchange(other.cv_, nullptr);
        }
        return *this;
    }
    ~converter() { icv_host_close(cv_); }

    explicit operator bool() const noexcept { return cv_ != nullptr; }
    icv_host_conv *native_handle() const noexcept { return cv_; }
    const char *module_path() const noexcept { return icv_host_module_path(cv_); }

    // The module's conversion call: advances the four values in place and
    // returns the irreversible count, or failed with errno set.
    std::size_t convert(char **inbuf, std::size_t *inbytesleft, char **outbuf,
                        std::size_t *outbytesleft) noexcept {
        return icv_host_iconv(cv_, inbuf, inbytesleft, outbuf, outbytesleft);
    }

    // Writes out what the handle still holds and returns it to its initial
    // state; without an output buffer it only returns to the initial state.
    std::size_t reset(char **outbuf = nullptr, std::size_t *outbytesleft = nullptr) noexcept {
        return icv_host_iconv(cv_, nullptr, nullptr, outbuf, outbytesleft);
    }

    int control(int request, int &value) noexcept {
        return icv_host_iconvctl(cv_, request, &value);
    }

    std::size_t convert_string(char *in, std::size_t *inlen, char *out, std::size_t *outlen,
                               int flags) noexcept {
        return icv_host_iconvstr(cv_, in, inlen, out, outlen, flags);
    }

    // Converts all of input and finishes with a reset. On failure the result
    // holds what was converted before the offending byte and its offset.
    conversion_result convert_all(std::string_view input) {
        conversion_result result;
        char chunk[4096];
        // The module takes char ** but never writes through the input pointer.
        char *in = const_cast<char *>(input.data());
        std::size_t inleft = input.size();
        while (inleft > 0) {
            char *out = chunk;
            std::size_t outleft = sizeof chunk;
            std::size_t rc = convert(&in, &inleft, &out, &outleft);
            int code = errno;
            result.output.append(chunk, static_cast<std::size_t>(out - chunk));
            if (rc != failed) break;
            if (code == E2BIG && out != chunk) continue;
            result.error = code;
            result.error_offset = static_cast<std::size_t>(in - input.data());
            break;
        }
        for (;;) {
            char *out = chunk;
            std::size_t outleft = sizeof chunk;
            std::size_t rc = reset(&out, &outleft);
            int code = errno;
            result.output.append(chunk, static_cast<std::size_t>(out - chunk));
            if (rc != failed || code != E2BIG || out == chunk) {
                if (rc == failed && result.error == 0) {
                    result.error = code;
                    result.error_offset = input.size();
                }
                break;
            }
        }
        return result;
    }

private:
    explicit converter(icv_host_conv *cv) noexcept : cv_(cv) {}

    icv_host_conv *cv_ = nullptr;
};

}  // namespace icv

#endif
