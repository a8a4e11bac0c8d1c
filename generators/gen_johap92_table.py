#!/usr/bin/env python3
"""Generate the Johab mapping tables of encodings/.

JOHAP92_table.cpp, Johab to Unicode, holds the symbols (KS X 1001 rows 1-12) and Hanja (rows 42-93) of
KS X 1001:1992 at their Johab codes. The Unicode values come from Python's
euc_kr codec, with the adjustments that Johab text expects: ten symbols of
rows 1 and 2 take other values, the characters added to the standard after
1992 are left out, and row 4 is the run of compatibility jamo U+3131-U+318E.

JOHAP92_table_index.h holds the same symbols and Hanja as a constant direct
index for the fused converters: per lead byte 0xD9-0xF9 the 188 trail places
0x31-0x7E and 0x91-0xFE, each the UCS-2 value or 0 where the table has no code,
and the row layout (which trail byte has which place) for the code reading it.

JOHAP92_reverse_table.cpp, Unicode to Johab, is the inverse with one code per
Unicode value: the compatibility jamo that Johab also codes in the combination
area (U+3131-U+3163) take those lone-jamo codes, which Python's johab codec
gives, and the standard values of the ten adjusted symbols convert to the same
codes as their Johab values, unless a standard value is itself the Johab value
of another code (the round trip wins).

JOHAP92_reverse_index.cpp holds the same inverse as a direct index for the
fused converters, in two levels: a value's top ten bits pick a block of 64
codes, its low six bits the code in that block; values without a code read 0,
and blocks that hold no code share the one empty block at the start.

Usage:
    gen_johap92_table.py --output encodings
    gen_johap92_table.py --check encodings

--check regenerates all four files in memory and exits with status 1 when a file
on disk differs from it in any byte.
"""

import codecs
import os
import sys

sys.dont_write_bytecode = True  # the shared module stays without a cache in the tree
import generated_source  # noqa: E402

SCRIPT = "gen_johap92_table.py"
COMMAND = f"python3 generators/{SCRIPT} --output encodings"
FORWARD_FILE = "JOHAP92_table.cpp"
REVERSE_FILE = "JOHAP92_reverse_table.cpp"
INDEX_FILE = "JOHAP92_table_index.h"
REVERSE_INDEX_FILE = "JOHAP92_reverse_index.cpp"

SYMBOL_ROWS = range(1, 13)
HANJA_ROWS = range(42, 94)
CELLS = range(0xA1, 0xFF)

# EUC bytes -> (value the euc_kr codec gives, value Johab text uses).
JOHAB_VALUES = {
    (0xA1, 0xA4): (0x00B7, 0x30FB),  # middle dot -> katakana middle dot
    (0xA1, 0xA9): (0x00AD, 0x2013),  # soft hyphen -> en dash
    (0xA1, 0xAA): (0x2015, 0x2014),  # horizontal bar -> em dash
    (0xA1, 0xAB): (0x2225, 0x2016),  # parallel to -> double vertical line
    (0xA1, 0xAD): (0x223C, 0xFF5E),  # tilde operator -> fullwidth tilde
    (0xA1, 0xEC): (0x226A, 0x00AB),  # much less-than -> left double angle quote
    (0xA1, 0xED): (0x226B, 0x00BB),  # much greater-than -> right double angle quote
    (0xA2, 0xA6): (0xFF5E, 0x02DC),  # fullwidth tilde -> small tilde
    (0xA2, 0xB0): (0x02D0, 0x2236),  # triangular colon -> ratio
    (0xA2, 0xC1): (0x2299, 0x25C9),  # circled dot operator -> fisheye
}

# Characters added to row 2 after 1992; Johab has no codes for them.
LATER_ADDITIONS = {
    (0xA2, 0xE6),  # euro sign (1998)
    (0xA2, 0xE7),  # registered sign (1998)
    (0xA2, 0xE8),  # circled hangul ieung u (2002)
}

JAMO_ROW = 4
FIRST_COMPAT_JAMO = 0x3131
# Compatibility jamo that Johab codes in the combination area as lone jamo.
COMBINATION_JAMO = range(0x3131, 0x3164)

EXPECTED_COUNT = 5874
EXPECTED_PER_LEAD = {0xD9: 163, 0xDA: 188, 0xDB: 136, 0xDC: 170, 0xDD: 177, 0xDE: 152}
EXPECTED_PER_LEAD.update({lead: 188 for lead in range(0xE0, 0xFA)})
LOWEST_VALUE = 0x00A1
HIGHEST_VALUE = 0xFFE6

ENTRIES_PER_LINE = 5

INDEX_FIRST_LEAD = 0xD9
INDEX_LAST_LEAD = 0xF9
# The row layout: the two runs of trail bytes of the symbol and Hanja rows
# (and of the user-defined area), whose places follow one another in this
# order. The header states it for the code that reads the index.
INDEX_TRAIL_RUNS = ((0x31, 0x7E), (0x91, 0xFE))
INDEX_TRAILS = tuple(trail for first, last in INDEX_TRAIL_RUNS for trail in range(first, last + 1))
INDEX_PLACES_PER_LINE = 12

# The reverse index: blocks of 64 values, 1024 pages.
REVERSE_BLOCK_BITS = 6
REVERSE_BLOCK = 1 << REVERSE_BLOCK_BITS
REVERSE_PAGES = 1 << (16 - REVERSE_BLOCK_BITS)
REVERSE_CODES_PER_LINE = 8
# Values that the converters take by arithmetic or that are no character;
# the reverse table must not hold them.
ARITHMETIC_RANGES = [
    (0x0000, 0x007F, "ASCII"),
    (0xAC00, 0xD7A3, "Hangul syllables"),
    (0xF700, 0xF7BB, "user-defined area"),
    (0xD800, 0xDFFF, "surrogates"),
    (0xFEFF, 0xFEFF, "byte-order mark"),
    (0xFFFE, 0xFFFF, "non-characters"),
]


class TableError(Exception):
    pass


def euc_to_johab(c1, c2):
    """Johab code of the symbol or Hanja at EUC bytes c1 c2.

    Each pair of KS X 1001 rows shares one Johab lead byte: the first row of
    the pair takes trail bytes 0x31-0x7E and 0x91-0xA0, the second 0xA1-0xFE.
    """
    if 0xA1 <= c1 <= 0xAC:
        pair_index, lead_base = c1 - 0xA1, 0xD9
    elif 0xCA <= c1 <= 0xFD:
        pair_index, lead_base = c1 - 0xCA, 0xE0
    else:
        raise TableError(f"EUC lead byte {c1:#04x} has no Johab symbol or Hanja code")
    if not 0xA1 <= c2 <= 0xFE:
        raise TableError(f"EUC trail byte {c2:#04x} out of range")
    lead = lead_base + pair_index // 2
    if pair_index % 2 == 0:
        trail = c2 - 0x70 if c2 <= 0xEE else c2 - 0x5E
    else:
        trail = c2
    return lead << 8 | trail


def decode_euc_kr(decoder, c1, c2):
    """The single code point that the codec gives for c1 c2, or None."""
    try:
        text = decoder(bytes((c1, c2)))[0]
    except UnicodeDecodeError:
        return None
    if len(text) != 1:
        raise TableError(f"euc_kr gives {len(text)} characters for {c1:02X} {c2:02X}")
    return ord(text)


def build_entries():
    decoder = codecs.getdecoder("euc_kr")
    entries = []
    for row in (*SYMBOL_ROWS, *HANJA_ROWS):
        c1 = 0xA0 + row
        for c2 in CELLS:
            if (c1, c2) in LATER_ADDITIONS:
                continue
            codec_value = decode_euc_kr(decoder, c1, c2)
            if row == JAMO_ROW:
                # The codec leaves A4 D4 (the Hangul filler) undecoded, so
                # row 4 is laid out by position rather than taken from it.
                value = FIRST_COMPAT_JAMO + (c2 - 0xA1)
                if codec_value is not None and codec_value != value:
                    raise TableError(f"euc_kr gives U+{codec_value:04X} for {c1:02X} {c2:02X},"
                                     f" expected U+{value:04X}")
            elif (c1, c2) in JOHAB_VALUES:
                standard, value = JOHAB_VALUES[(c1, c2)]
                if codec_value != standard:
                    raise TableError(f"euc_kr gives {codec_value!r} for {c1:02X} {c2:02X},"
                                     f" expected U+{standard:04X}")
            elif codec_value is None:
                continue
            else:
                value = codec_value
            entries.append((euc_to_johab(c1, c2), value))
    entries.sort()
    return entries


def validate(entries):
    if len(entries) != EXPECTED_COUNT:
        raise TableError(f"{len(entries)} entries, expected {EXPECTED_COUNT}")
    for (code_a, _), (code_b, _) in zip(entries, entries[1:]):
        if code_b <= code_a:
            raise TableError(f"Johab codes not strictly increasing at {code_a:#06x}, {code_b:#06x}")
    values = [value for _, value in entries]
    if len(set(values)) != len(values):
        duplicates = sorted({v for v in values if values.count(v) > 1})
        raise TableError("duplicate Unicode values: " + ", ".join(f"U+{v:04X}" for v in duplicates))
    for code, value in entries:
        if not LOWEST_VALUE <= value <= HIGHEST_VALUE:
            raise TableError(f"{code:#06x} -> U+{value:04X} out of range")
        if 0xD800 <= value <= 0xDFFF:
            raise TableError(f"{code:#06x} -> U+{value:04X} is a surrogate")
    per_lead = {}
    for code, _ in entries:
        per_lead[code >> 8] = per_lead.get(code >> 8, 0) + 1
    if per_lead != EXPECTED_PER_LEAD:
        got = ", ".join(f"{lead:02X}:{n}" for lead, n in sorted(per_lead.items()))
        raise TableError(f"entries per lead byte differ: {got}")


def pair_literal(pair):
    return f"{{0x{pair[0]:04X}, 0x{pair[1]:04X}}},"


def table_source(description, declaration, body, tail=()):
    """A table source of encodings/: the array, within extern "C", after its
    description; tail follows the array."""
    return "\n".join(generated_source.banner(SCRIPT, COMMAND) + description + [
        "",
        '#include "JOHAP92_table.h"',
        "",
        "extern \"C\" {",
        "",
        f"{declaration} = {{",
    ] + body + ["};", ""] + list(tail) + ["}  // extern \"C\""]) + "\n"


def render(entries):
    by_lead = {}
    for code, value in entries:
        by_lead.setdefault(code >> 8, []).append((code, value))
    body = []
    for lead, group in by_lead.items():
        body.append(f"    // lead byte 0x{lead:02X}: {len(group)} entries")
        body += generated_source.rows(group, ENTRIES_PER_LINE, pair_literal)
    return table_source(["// Johab symbols and Hanja to Unicode, sorted by Johab code."],
                        "const njh2utf_entry njh2utf_tbl[NJH2UTF_TBL_LEN]", body)


def render_index(entries):
    """The direct index: lead bytes 0xD9-0xF9, 188 trail places each."""
    assert len(INDEX_TRAILS) == 188
    (low_first, low_last), (high_first, high_last) = INDEX_TRAIL_RUNS
    table = dict(entries)
    leads = range(INDEX_FIRST_LEAD, INDEX_LAST_LEAD + 1)
    if {code >> 8 for code in table} - set(leads):
        raise TableError("table codes outside the lead bytes of the direct index")
    lines = generated_source.banner(SCRIPT, COMMAND) + [
        "// The symbols and Hanja of njh2utf_tbl as a direct index for the fused",
        "// converters: per lead byte 0xD9-0xF9, 188 places for the trail bytes",
        "// 0x31-0x7E and 0x91-0xFE in order, each the UCS-2 value of the code or 0",
        "// where the table has none. Two spare zero places at the end let 32-bit",
        "// loads read the last place.",
        "#ifndef JOHAP92_TABLE_INDEX_H",
        "#define JOHAP92_TABLE_INDEX_H",
        "",
        "#include <stdint.h>",
        "",
        "namespace johap92 {",
        "",
        f"constexpr unsigned TABLE_INDEX_FIRST_LEAD = 0x{INDEX_FIRST_LEAD:02X};",
        f"constexpr unsigned TABLE_INDEX_LAST_LEAD = 0x{INDEX_LAST_LEAD:02X};",
        f"constexpr unsigned TABLE_INDEX_PLACES = {len(INDEX_TRAILS)};",
        "constexpr unsigned TABLE_INDEX_LEN =",
        "    (TABLE_INDEX_LAST_LEAD - TABLE_INDEX_FIRST_LEAD + 1) * TABLE_INDEX_PLACES + 2;",
        "",
        "// The row layout: the places of a row are the trail bytes of the low run",
        "// and then those of the high run; place = trail - the run's offset.",
        f"constexpr unsigned TABLE_ROW_LOW_FIRST = 0x{low_first:02X};",
        f"constexpr unsigned TABLE_ROW_LOW_LAST = 0x{low_last:02X};",
        f"constexpr unsigned TABLE_ROW_HIGH_FIRST = 0x{high_first:02X};",
        f"constexpr unsigned TABLE_ROW_HIGH_LAST = 0x{high_last:02X};",
        "constexpr unsigned TABLE_ROW_LOW_OFFSET = TABLE_ROW_LOW_FIRST;",
        "constexpr unsigned TABLE_ROW_HIGH_OFFSET =",
        "    TABLE_ROW_HIGH_FIRST - (TABLE_ROW_LOW_LAST - TABLE_ROW_LOW_FIRST + 1);",
        "constexpr unsigned TABLE_ROW_NO_PLACE = 0xFF;",
        "",
        "// The place of a trail byte in a row, or TABLE_ROW_NO_PLACE.",
        "constexpr unsigned table_row_place(unsigned trail) {",
        "    if (trail >= TABLE_ROW_LOW_FIRST && trail <= TABLE_ROW_LOW_LAST)",
        "        return trail - TABLE_ROW_LOW_OFFSET;",
        "    if (trail >= TABLE_ROW_HIGH_FIRST && trail <= TABLE_ROW_HIGH_LAST)",
        "        return trail - TABLE_ROW_HIGH_OFFSET;",
        "    return TABLE_ROW_NO_PLACE;",
        "}",
        "static_assert(table_row_place(TABLE_ROW_HIGH_LAST) + 1 == TABLE_INDEX_PLACES);",
        "",
        "alignas(64) inline constexpr uint16_t TABLE_INDEX[TABLE_INDEX_LEN] = {",
    ]
    for lead in leads:
        places = [table.get(lead << 8 | trail, 0) for trail in INDEX_TRAILS]
        lines.append(f"    // lead byte 0x{lead:02X}: {sum(1 for v in places if v)} characters")
        lines += generated_source.rows(places, INDEX_PLACES_PER_LINE, lambda v: f"0x{v:04X},")
    lines += [
        "    // spare places",
        "    0x0000, 0x0000,",
        "};",
        "",
        "}  // namespace johap92",
        "",
        "#endif",
    ]
    return "\n".join(lines) + "\n"


def combination_jamo_code(value):
    """The lone-jamo code of the combination area for a compatibility jamo."""
    code = int.from_bytes(chr(value).encode("johab"), "big")
    fields = ((code >> 10) & 31, (code >> 5) & 31, code & 31)
    fills = sum(1 for field, fill in zip(fields, (1, 2, 1)) if field == fill)
    if not 0x8441 < code <= 0xD3FF or fills != 2:
        raise TableError(f"johab gives {code:#06x} for U+{value:04X}, no lone-jamo code")
    return code


def build_reverse_entries(entries):
    """Unicode value -> Johab code, one code per value, sorted by value."""
    reverse = {}
    for code, value in entries:
        reverse[value] = combination_jamo_code(value) if value in COMBINATION_JAMO else code
    for (c1, c2), (standard, _) in JOHAB_VALUES.items():
        if standard not in reverse:
            reverse[standard] = euc_to_johab(c1, c2)
    return sorted(reverse.items())


def validate_reverse(entries, reverse):
    forward = dict(entries)
    values = [value for value, _ in reverse]
    if any(b <= a for a, b in zip(values, values[1:])):
        raise TableError("reverse table not strictly increasing in Unicode value")
    one_way = {standard for standard, _ in JOHAB_VALUES.values()} - set(forward.values())
    expected = len(entries) + len(one_way)
    if len(reverse) != expected:
        raise TableError(f"{len(reverse)} reverse entries, expected {expected}")
    for value, code in reverse:
        if value in one_way:
            continue
        if value in COMBINATION_JAMO:
            continue
        if forward.get(code) != value:
            raise TableError(f"U+{value:04X} -> {code:#06x} does not convert back")
    for value, code in reverse:
        for low, high, what in ARITHMETIC_RANGES:
            if low <= value <= high:
                raise TableError(f"U+{value:04X} ({what}) is in the reverse table")
        if value > 0xFFFF:
            raise TableError(f"U+{value:04X} is beyond UCS-2")
        if not 0x8000 <= code <= 0xFFFF:
            raise TableError(f"U+{value:04X} -> {code:#06x} is no two-byte Johab code")


def render_reverse(reverse):
    return table_source(
        ["// Unicode to Johab for the symbols, compatibility jamo and Hanja, sorted by",
         "// Unicode value: one code per value, the inverse of njh2utf_tbl where that",
         "// has one, the lone-jamo codes for U+3131-U+3163, and the standard values",
         "// of the adjusted symbols one way."],
        "const utf2njh_entry utf2njh_tbl[]",
        generated_source.rows(reverse, ENTRIES_PER_LINE, pair_literal),
        ["const size_t utf2njh_tbl_len = sizeof utf2njh_tbl / sizeof utf2njh_tbl[0];", ""])


def build_reverse_index(reverse):
    """(page offsets, codes): codes[pages[u >> 6] + (u & 63)] is u's code."""
    by_value = dict(reverse)
    pages = []
    codes = [0] * REVERSE_BLOCK  # the shared empty block
    for page in range(REVERSE_PAGES):
        block = [by_value.get(page << REVERSE_BLOCK_BITS | k, 0) for k in range(REVERSE_BLOCK)]
        if any(block):
            pages.append(len(codes))
            codes += block
        else:
            pages.append(0)
    if len(codes) > 0xFFFF:
        raise TableError(f"{len(codes)} codes do not fit 16-bit page offsets")
    for value, code in reverse:
        if codes[pages[value >> REVERSE_BLOCK_BITS] + (value & (REVERSE_BLOCK - 1))] != code:
            raise TableError(f"U+{value:04X} reads back wrong from the reverse index")
    return pages, codes


def render_reverse_index(pages, codes):
    lines = generated_source.banner(SCRIPT, COMMAND) + [
        "// The UCS-2 values of utf2njh_tbl to their Johab codes as a direct index:",
        f"// {len(pages)} pages of {REVERSE_BLOCK} values, {len(codes) // REVERSE_BLOCK} blocks"
        " of codes, 0 = none.",
        "",
        '#include "JOHAP92_reverse_index.h"',
        "",
        "namespace johap92 {",
        "",
        f"const uint16_t REVERSE_INDEX_PAGE[{len(pages) + 1}] = {{",
    ]
    lines += generated_source.rows(pages, REVERSE_CODES_PER_LINE * 2, lambda p: f"{p},")
    lines += [
        "    0,  // padding: vector loads read a 16-bit value as 32 bits",
        "};",
        "",
        f"const uint16_t REVERSE_INDEX_CODE[{len(codes) + 1}] = {{",
    ]
    for block in range(0, len(codes), REVERSE_BLOCK):
        lines.append(f"    // {block}")
        lines += generated_source.rows(codes[block:block + REVERSE_BLOCK], REVERSE_CODES_PER_LINE,
                                       lambda c: f"0x{c:04X},")
    lines += [
        "    0,  // padding",
        "};",
        "",
        "}  // namespace johap92",
    ]
    return "\n".join(lines) + "\n"


def main(argv):
    parser = generated_source.mode_parser(
        __doc__, "DIR", "write the generated tables into DIR",
        "exit nonzero if the tables in DIR differ from freshly generated output")
    args = parser.parse_args(argv)

    try:
        entries = build_entries()
        validate(entries)
        reverse = build_reverse_entries(entries)
        validate_reverse(entries, reverse)
        pages, codes = build_reverse_index(reverse)
    except TableError as error:
        print(f"{SCRIPT}: {error}", file=sys.stderr)
        return 2
    files = {
        FORWARD_FILE: render(entries).encode("ascii"),
        REVERSE_FILE: render_reverse(reverse).encode("ascii"),
        INDEX_FILE: render_index(entries).encode("ascii"),
        REVERSE_INDEX_FILE: render_reverse_index(pages, codes).encode("ascii"),
    }

    folder = args.output or args.check
    return generated_source.write_or_check(
        SCRIPT, {os.path.join(folder, name): text for name, text in files.items()},
        args.check is not None, "table", COMMAND)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
