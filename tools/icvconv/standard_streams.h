// Standard input, output and error that the caller closed.
#ifndef ICVCONV_STANDARD_STREAMS_H
#define ICVCONV_STANDARD_STREAMS_H

namespace icvconv {

// Puts a descriptor that fails every use in place of each of descriptors 0,
// 1 and 2 that is closed: reading a closed standard input and writing a
// closed standard output or error fail with EBADF as they would, and no file
// opened later takes one of those numbers and gets read or written by
// mistake. False when that could not be done.
bool occupy_closed_standard_streams();

}  // namespace icvconv

#endif
