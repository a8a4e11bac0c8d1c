// Converts one input after another in fixed buffers, whatever their size.
#ifndef ICVCONV_STREAM_CONVERTER_H
#define ICVCONV_STREAM_CONVERTER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <icv/icv_host.hpp>

#include "output_target.h"
#include "unmappable_watch.h"

namespace icvconv {

enum class stream_outcome {
    converted,
    bad_input,  // illegal, incomplete or unmappable input; everything before it was written
    failed,     // reading, writing or the conversion itself failed
};

// What a conversion chose to lose on purpose, counted over every input.
struct losses {
    std::uint64_t unmappable = 0;  // characters the target lacks, under a policy
    std::uint64_t incomplete = 0;  // inputs that ended inside a character, under a policy
};

class stream_converter {
public:
    static constexpr std::size_t input_buffer_size = 64 * 1024;
    static constexpr std::size_t output_buffer_size = 128 * 1024;

    // flags: the conversion's flag word. silent: no messages about illegal
    // or incomplete input. watch: when not null, characters the target
    // lacks are looked for: counted when unmappable_policy says a policy was
    // chosen for them, otherwise the first one ends the input as illegal
    // input does.
    stream_converter(icv::converter &conv, output_target &out, int flags, bool silent,
                     bool unmappable_policy, unmappable_watch *watch);

    // Converts everything readable from fd and ends with the finishing reset,
    // so that the next input starts from the initial state. name is the
    // input's name in messages, which go to standard error.
    stream_outcome convert(int fd, const std::string &name);

    // Another output for the inputs that follow.
    void set_output(output_target &out) { out_ = &out; }

    const losses &lost() const { return lost_; }

private:
    bool flush();
    bool append(const char *data, std::size_t size);
    bool finish(const std::string &name);
    bool incomplete_at_end(const char *rest, std::size_t size);
    // After a call that converted [from, from + size): false when the input
    // must end at a character the target lacks (then reported).
    bool watch_call(const char *from, std::size_t size, std::size_t rc, std::size_t out_before,
                    std::uint64_t offset, const std::string &name, stream_outcome &outcome);
    void report(const std::string &message, bool about_input) const;

    icv::converter &conv_;
    output_target *out_;
    int flags_;
    bool silent_;
    bool unmappable_policy_;
    unmappable_watch *watch_;
    losses lost_;
    std::unique_ptr<char[]> in_;
    std::unique_ptr<char[]> out_buffer_;
    std::size_t out_used_ = 0;
};

}  // namespace icvconv

#endif
