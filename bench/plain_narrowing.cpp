// The yardstick of the ASCII row: the plain loop a programmer would write to
// turn ASCII in UCS-2BE into bytes, compiled on its own with -O3
// -march=native so that the compiler vectorises it for this machine. Each
// unit's low byte is written and its bytes checked (high byte zero, low byte
// below 0x80) in the same pass, without a branch, which the compiler
// vectorises; a check in a loop of its own, or a loop that stops at the
// first unit that is not ASCII, would run several times slower here.
#include "plain_narrowing.h"

size_t plain_narrowing(const unsigned char *in, size_t units, unsigned char *out) {
    unsigned char not_ascii = 0;
    for (size_t i = 0; i < units; ++i) {
        not_ascii |= in[2 * i] | (in[2 * i + 1] & 0x80u);
        out[i] = in[2 * i + 1];
    }
    return not_ascii != 0 ? 0 : units;
}
