#!/usr/bin/env python3
"""Generate the direct index of the UCS-2BE -> JOHAP92 fused converter.

The index maps a UCS-2 value straight to its Johab code for every value that
the reverse table utf2njh_tbl holds (symbols, compatibility jamo, Hanja and
the one-way standard values of the adjusted symbols), in two levels: the
value's top ten bits pick a block of 64 codes, its low six bits the code in
that block. Values without a code read 0. Blocks that hold no code share the
one empty block at the start. The codes are taken from the committed
encodings/JOHAP92_reverse_table.cpp, so the index can only say what that
table says.

Usage:
    gen_johap92_reverse_index.py --output "modules/ucs2be_johap92"
    gen_johap92_reverse_index.py --check "modules/ucs2be_johap92"

--check regenerates the index in memory and exits with status 1 when the file
on disk differs from it in any byte.
"""

import os
import re
import sys

sys.dont_write_bytecode = True  # the shared module stays without a cache in the tree
import generated_source  # noqa: E402

SCRIPT = "gen_johap92_reverse_index.py"
COMMAND = f'python3 generators/{SCRIPT} --output "modules/ucs2be_johap92"'
SOURCE = os.path.join("encodings", "JOHAP92_reverse_table.cpp")
OUTPUT_FILE = "fused_index.cpp"

BLOCK_BITS = 6
BLOCK = 1 << BLOCK_BITS
PAGES = 1 << (16 - BLOCK_BITS)
CODES_PER_LINE = 8

# Values that the converter takes by arithmetic or that are no character;
# the table must not hold them.
ARITHMETIC_RANGES = [
    (0x0000, 0x007F, "ASCII"),
    (0xAC00, 0xD7A3, "Hangul syllables"),
    (0xF700, 0xF7BB, "user-defined area"),
    (0xD800, 0xDFFF, "surrogates"),
    (0xFEFF, 0xFEFF, "byte-order mark"),
    (0xFFFE, 0xFFFF, "non-characters"),
]


class IndexError_(Exception):
    pass


def read_reverse_table(root):
    path = os.path.join(root, SOURCE)
    with open(path, encoding="ascii") as source:
        text = source.read()
    start = text.find("utf2njh_tbl[] = {")
    end = text.find("};", start)
    if start < 0 or end < 0:
        raise IndexError_(f"{path}: no utf2njh_tbl array")
    pairs = [(int(u, 16), int(c, 16))
             for u, c in re.findall(r"\{0x([0-9A-Fa-f]+), 0x([0-9A-Fa-f]+)\}", text[start:end])]
    if not pairs:
        raise IndexError_(f"{path}: utf2njh_tbl is empty")
    return pairs


def validate(pairs):
    values = [u for u, _ in pairs]
    if any(b <= a for a, b in zip(values, values[1:])):
        raise IndexError_("utf2njh_tbl is not strictly increasing in Unicode value")
    for u, code in pairs:
        for low, high, what in ARITHMETIC_RANGES:
            if low <= u <= high:
                raise IndexError_(f"U+{u:04X} ({what}) is in the table")
        if u > 0xFFFF:
            raise IndexError_(f"U+{u:04X} is beyond UCS-2")
        if not 0x8000 <= code <= 0xFFFF:
            raise IndexError_(f"U+{u:04X} -> {code:#06x} is no two-byte Johab code")


def build_index(pairs):
    """(page offsets, codes): codes[pages[u >> 6] + (u & 63)] is u's code."""
    by_value = dict(pairs)
    pages = []
    codes = [0] * BLOCK  # the shared empty block
    for page in range(PAGES):
        block = [by_value.get(page << BLOCK_BITS | k, 0) for k in range(BLOCK)]
        if any(block):
            pages.append(len(codes))
            codes += block
        else:
            pages.append(0)
    if len(codes) > 0xFFFF:
        raise IndexError_(f"{len(codes)} codes do not fit 16-bit page offsets")
    for u, code in pairs:
        if codes[pages[u >> BLOCK_BITS] + (u & (BLOCK - 1))] != code:
            raise IndexError_(f"U+{u:04X} reads back wrong")
    return pages, codes


def render(pages, codes):
    lines = generated_source.banner(SCRIPT, COMMAND) + [
        "// The UCS-2 values of utf2njh_tbl (encodings/JOHAP92_reverse_table.cpp) to",
        f"// their Johab codes: {len(pages)} pages of {BLOCK} values, {len(codes) // BLOCK} blocks"
        " of codes, 0 = none.",
        "",
        '#include "fused_index.h"',
        "",
        "namespace ucs2be_johap92_fused {",
        "",
        f"const uint16_t REVERSE_INDEX_PAGE[{len(pages) + 1}] = {{",
    ]
    lines += generated_source.rows(pages, CODES_PER_LINE * 2, lambda p: f"{p},")
    lines += [
        "    0,  // padding: vector loads read a 16-bit value as 32 bits",
        "};",
        "",
        f"const uint16_t REVERSE_INDEX_CODE[{len(codes) + 1}] = {{",
    ]
    for block in range(0, len(codes), BLOCK):
        lines.append(f"    // {block}")
        lines += generated_source.rows(codes[block:block + BLOCK], CODES_PER_LINE,
                                       lambda c: f"0x{c:04X},")
    lines += [
        "    0,  // padding",
        "};",
        "",
        "}  // namespace ucs2be_johap92_fused",
    ]
    return "\n".join(lines) + "\n"


def main(argv):
    parser = generated_source.mode_parser(
        __doc__, "DIR", "write the index into DIR",
        "exit nonzero if the index in DIR differs from freshly generated output")
    parser.add_argument("--root", default=".", help="source tree (default: the current folder)")
    args = parser.parse_args(argv)

    try:
        pairs = read_reverse_table(args.root)
        validate(pairs)
        pages, codes = build_index(pairs)
    except (IndexError_, OSError) as error:
        print(f"{SCRIPT}: {error}", file=sys.stderr)
        return 2
    data = render(pages, codes).encode("ascii")

    path = os.path.join(args.root, args.output or args.check, OUTPUT_FILE)
    return generated_source.write_or_check(SCRIPT, {path: data}, args.check is not None, "index",
                                           COMMAND)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
