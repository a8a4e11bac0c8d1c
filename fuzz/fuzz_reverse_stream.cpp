// UCS-2BE@JOHAP92: a UCS-2BE text, a flag word and a schedule of pieces,
// output room, resets and control requests, all through one handle
// (stream_run.h). Every call is held to the rules of the interface; where
// the flags make it a law, the whole run must also give what one call gives,
// and one call must count two for every character Johab lacks and write
// only well-formed Johab.
#include "stream_run.h"

extern "C" const encoding_desc johap92_desc;

namespace {

using namespace fuzz;

uint32_t unit_at(const uint8_t *p) { return uint32_t(p[0]) << 8 | p[1]; }
bool illegal_unit(uint32_t u) { return (u >= 0xD800 && u <= 0xDFFF) || u == 0xFFFE || u == 0xFFFF; }

struct ucs2_to_johab {
    // The longest code list of a character step: a transliteration of eight
    // two-byte characters.
    static constexpr size_t kLongestList = 16;
    // Five codes of an unfinished escape, a byte each.
    static constexpr size_t kMostWaiting = 5;
    static constexpr size_t kAmplePerByte = 8;
    // Johab mixes one- and two-byte characters.
    static constexpr size_t kOutputUnit = 1;
    // A caller steps over the whole unit that stopped the call.
    static constexpr size_t kIllegalWidth = 2;

    // Two for each character Johab lacks, so never more than the bytes read.
    static bool count_fits(size_t result, size_t consumed) {
        return result % 2 == 0 && result <= consumed;
    }
    // Only half a unit waits for the rest.
    static bool incomplete_at(const uint8_t *, size_t left) { return left == 1; }
    static bool illegal_at(const uint8_t *at, size_t left) {
        return left >= 2 && illegal_unit(unit_at(at));
    }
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
    fuzz::keep_translit_library_loaded();
    const stream_input input(data, size);
    stream_run<ucs2_to_johab> pieces(input.text, input.flags);
    pieces.follow(input.steps);
    pieces.finish();
    if (!pieces.restoring_ever()) check_johab(pieces.result().output);

    if (!pieces.law_holds()) return 0;
    stream_run<ucs2_to_johab> whole(input.text, input.flags);
    whole.finish();
    check_same_as_one_call(pieces, whole);
    const stream_record &r = whole.result();
    if (!(input.flags & kRestoreFlags) && r.illegal_at.empty() && !r.ends_incomplete)
        FUZZ_CHECK(whole.counted() == expected_count(input.text), "counted %zu, expected %zu",
                   whole.counted(), expected_count(input.text));
    return 0;
}
