#include "utf8_stream_driver.h"

#include <cerrno>
#include <string>

#include "encodings/UTF-8.h"

namespace proof {

// As JOHAP92@UCS-2BE, but an escape of an illegal byte is six bytes of
// output and a character three at most.
const stream_direction johab_to_utf8 = {
    .illegal_width = 1,
    .ample_room = [](size_t input_size) { return input_size * 6 + 64; },
    .broken_rule = johab_source_rule,
    .counts_depend_on_cuts = true,
};

const stream_direction utf8_to_johab = {
    .illegal_width = 1,
    // Twenty-four bytes for a four-byte character: its escape.
    .ample_room = [](size_t input_size) { return input_size * 8 + 64; },
    .broken_rule = [](size_t, int error, const uint8_t *rest, size_t left) -> std::string {
        if (error == EINVAL &&
            (left == 0 || left > 3 || utf8::scan(rest, left).kind != utf8::scan_kind::incomplete))
            return "EINVAL not at a sequence cut short";
        if (error == EILSEQ &&
            (left == 0 || utf8::scan(rest, left).kind != utf8::scan_kind::illegal))
            return "EILSEQ not at an ill-formed sequence";
        return "";
    },
    .counts_depend_on_cuts = true,
};

}  // namespace proof
