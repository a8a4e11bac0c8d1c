// A plain narrowing loop from ASCII in UCS-2BE to bytes (plain_narrowing.cpp).
#pragma once

#include <stddef.h>

// Writes the low bytes of `units` UCS-2BE units to out when all are ASCII;
// returns the units written (0 when any is not ASCII).
size_t plain_narrowing(const unsigned char *in, size_t units, unsigned char *out);
