/*
 * Supplies the record that the stream driver consults for this direction: how far to step over an
 * illegal unit, how much room an uncut conversion gets, and which extra rule the result of each
 * call must meet.
 */
#include "reverse_stream_driver.h"

#include <cerrno>
#include <string>

#include "reverse_model.h"

namespace proof {

const stream_direction ucs2_to_johab = {
    .illegal_width = 2,
    // Sixteen bytes for a unit: a transliteration of eight characters.
    .ample_room = [](size_t input_size) { return input_size / 2 * 16 + 64; },
    .broken_rule = [](size_t result, int error, const uint8_t *rest, size_t left) -> std::string {
        if (result != kFailed && result % 2 != 0)
            return "odd irreversible count " + std::to_string(result);
        if (error == EINVAL && left != 1)
            return "EINVAL with " + std::to_string(left) + " bytes left";
        // At least two bytes must remain before both are read.
        if (error == EILSEQ && (left < 2 || !illegal_unit(uint32_t(rest[0]) << 8 | rest[1])))
            return "EILSEQ not at an illegal unit";
        return "";
    },
    .counts_depend_on_cuts = true,
};

}  // namespace proof
