// Converts one input after another in fixed buffers, whatever their size.
#ifndef ICVCONV_STREAM_CONVERTER_H
#define ICVCONV_STREAM_CONVERTER_H

#include <cstddef>
#include <memory>
#include <string>

#include <icv/icv_host.hpp>

#include "output_target.h"

namespace icvconv {

enum class stream_outcome {
    converted,
    bad_input,  // illegal or incomplete input; everything before it was written
    failed,     // reading, writing or the conversion itself failed
};

class stream_converter {
public:
    static constexpr std::size_t input_buffer_size = 64 * 1024;
    static constexpr std::size_t output_buffer_size = 128 * 1024;

    // silent: no messages about illegal or incomplete input.
    stream_converter(icv::converter &conv, output_target &out, bool silent);

    // Converts everything readable from fd and ends with the finishing reset,
    // so that the next input starts from the initial state. name is the
    // input's name in messages, which go to standard error.
    stream_outcome convert(int fd, const std::string &name);

private:
    bool flush();
    bool finish(const std::string &name);
    void report(const std::string &message, bool about_input) const;

    icv::converter &conv_;
    output_target &out_;
    bool silent_;
    std::unique_ptr<char[]> in_;
    std::unique_ptr<char[]> out_buffer_;
    std::size_t out_used_ = 0;
};

}  // namespace icvconv

#endif
