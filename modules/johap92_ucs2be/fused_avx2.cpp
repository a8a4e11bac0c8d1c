// The AVX2 width: 32 input bytes in one vector, table characters by 32-bit
// gathers from the direct index (fused_avx2_lanes.h). Compiled with -mavx2
// -mpopcnt (see modules/CMakeLists.txt); run only where the dispatch found
// both.
#include "fused_avx2_lanes.h"

extern "C" void johap92_ucs2be_fused_avx2(conv_state *st, call_buffers *io) {
    johap92_ucs2be_fused::convert_call<johap92_ucs2be_fused::avx2::window_lanes>(st, io);
}

extern "C" size_t johap92_ucs2be_fused_avx2_plain_call(ICV_FUSED_PLAIN_CALL_PARAMS) {
    return johap92_ucs2be_fused::plain_call<johap92_ucs2be_fused::avx2::window_lanes>(
        st, inbuf, inbytesleft, outbuf, outbytesleft);
}
