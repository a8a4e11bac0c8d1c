// The AVX-512 width: the AVX2 width's windows, with the syllable fields
// looked up by word permutations, the table lanes' masks in mask registers
// and the output gathered by compression (fused_avx512_lanes.h). Compiled
// with -mavx512f -mavx512bw -mavx512vl -mavx512vbmi2 -mbmi -mbmi2 -mpopcnt
// (see modules/CMakeLists.txt; without BMI the compiler does the bit
// arithmetic of the windows in mask registers, a fifth slower); run only
// where the dispatch found them all.
#include "fused_avx512_lanes.h"

extern "C" void johap92_ucs2be_fused_avx512(conv_state *st, call_buffers *io) {
    johap92_ucs2be_fused::convert_call<johap92_ucs2be_fused::avx512::window_lanes>(st, io);
}

extern "C" size_t johap92_ucs2be_fused_avx512_plain_call(ICV_FUSED_PLAIN_CALL_PARAMS) {
    return johap92_ucs2be_fused::plain_call<johap92_ucs2be_fused::avx512::window_lanes>(
        st, inbuf, inbytesleft, outbuf, outbytesleft);
}
