#!/usr/bin/env python3
"""Python's UTF-8 decoder as the reference of the UTF-8 reader.

Prints one line per chunk of records: CRC-32 checksums of what Python's
decoder makes of them, which utf8_reference_test.cpp computes again from
the reader. A record is a byte sequence; the records of a mode are every
sequence of LENGTH bytes whose first byte lies in FIRST..LAST, in
lexicographic order, CHUNK (65536) records a chunk.

  followed LENGTH FIRST LAST  each record followed by a newline, all decoded
                              as one text with the decoder's own handlers;
                              two checksums: of the text with "replace"
                              (U+FFFD per maximal subpart) and with
                              "surrogateescape" (U+DC00 + byte per illegal
                              byte), as UTF-32LE
  alone LENGTH FIRST LAST     each record decoded alone, as the whole input:
                              one checksum of its items as 32-bit LE values,
                              a character as its code point, an illegal
                              sequence as 0x80000000 + its length and a
                              sequence that the end of the input cut short
                              as 0xC0000000 + its length
  spans FILE LENGTH           the records of FILE (LENGTH bytes each) decoded
                              alone as in "alone", one checksum for all
"""

import array
import codecs
import struct
import sys
import zlib

CHUNK = 65536
UCS4_TYPECODE = "w" if "w" in array.typecodes else "u"
ILLEGAL = 0x80000000
INCOMPLETE = 0xC0000000


def records(length, first, last):
    """All the records as one buffer, LENGTH bytes each."""
    count = (last - first + 1) * 256 ** (length - 1)
    buf = bytearray(count * length)
    leads = b"".join(bytes([b]) * 256 ** (length - 1) for b in range(first, last + 1))
    buf[0::length] = leads
    for place in range(1, length):
        run = 256 ** (length - 1 - place)
        pattern = b"".join(bytes([b]) * run for b in range(256))
        buf[place::length] = pattern * (count // len(pattern))
    return bytes(buf)


def code_points(text):
    """The text's code points as 32-bit LE values, lone surrogates included."""
    # array copies the string's code points; a codec would take the slow
    # error path for every surrogate.
    return array.array(UCS4_TYPECODE, text).tobytes()


def followed(length, first, last):
    buf = records(length, first, last)
    step = length * CHUNK
    for start in range(0, len(buf), step):
        piece = buf[start:start + step]
        with_newlines = bytearray(len(piece) // length * (length + 1))
        for place in range(length):
            with_newlines[place::length + 1] = piece[place::length]
        with_newlines[length::length + 1] = b"\n" * (len(piece) // length)
        chunk = bytes(with_newlines)
        replaced = code_points(chunk.decode("utf-8", "replace"))
        escaped = code_points(chunk.decode("utf-8", "surrogateescape"))
        print(zlib.crc32(replaced), zlib.crc32(escaped))


ERRORS = []


def record_error(error):
    """The decoder's error handler: keeps each error's kind and length."""
    kind = INCOMPLETE if error.reason == "unexpected end of data" else ILLEGAL
    ERRORS.append(kind + error.end - error.start)
    return ("\ufffd", error.end)


codecs.register_error("utf8_reference_record", record_error)


def items_of(record):
    ERRORS.clear()
    text = record.decode("utf-8", "utf8_reference_record")
    if not ERRORS:
        return [ord(c) for c in text]
    # Each U+FFFD of the text is an error's, unless the record holds the
    # character itself there (EF BF BD, which no error can begin with).
    values, errors, position = [], iter(ERRORS), 0
    for char in text:
        if char == "\ufffd" and record[position:position + 3] != b"\xef\xbf\xbd":
            value = next(errors)
            values.append(value)
            position += value & 0xFFFF
        else:
            values.append(ord(char))
            position += len(char.encode("utf-8", "surrogatepass"))
    return values


def pack(values):
    return struct.pack("<%dI" % len(values), *values)


def alone(length, first, last):
    buf = records(length, first, last)
    step = length * CHUNK
    for start in range(0, len(buf), step):
        crc = 0
        for at in range(start, min(start + step, len(buf)), length):
            crc = zlib.crc32(pack(items_of(buf[at:at + length])), crc)
        print(crc)


def spans(path, length):
    with open(path, "rb") as f:
        buf = f.read()
    crc = 0
    for at in range(0, len(buf), length):
        crc = zlib.crc32(pack(items_of(buf[at:at + length])), crc)
    print(crc)


def main():
    mode = sys.argv[1]
    if mode == "spans":
        spans(sys.argv[2], int(sys.argv[3]))
        return
    length, first, last = (int(a, 0) for a in sys.argv[2:5])
    {"followed": followed, "alone": alone}[mode](length, first, last)


if __name__ == "__main__":
    main()
