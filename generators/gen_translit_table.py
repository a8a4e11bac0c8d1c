#!/usr/bin/env python3
"""Generate translit/quillstep_table.inc, the transliteration library's table.

The table gives stand-ins for characters that a target encoding may lack:
Latin letters lose their diacritics (derived from the Unicode decompositions,
or from the letter's name when it has none), compatibility characters become
what they are compatible with (fullwidth and halfwidth forms, ligatures,
superscripts, fractions, roman numerals, squared units), circled characters
become parenthesized ones, and a chosen list covers punctuation, spaces,
currency and other symbols. Combining marks, format controls and variation
selectors have an empty stand-in: they vanish.

A stand-in is plain ASCII wherever ASCII keeps the meaning; otherwise it is
the character that Unicode makes it compatible with, when that one is common
(kana, Hangul, ideographs, Greek, arrows, shapes), so that a target holding
that character still gets it.

The Unicode data are those of Unicode 3.2, which every Python carries frozen
(unicodedata.ucd_3_2_0), so the table does not change with the Python that
runs this script. The few later characters worth covering are in the chosen
list.

The table is written as runs of consecutive code points whose stand-ins have
one length, pointing into one pool of UTF-16 text.

Usage:
    gen_translit_table.py --output translit/quillstep_table.inc
    gen_translit_table.py --check translit/quillstep_table.inc

--check regenerates the file in memory and exits with status 1 when the file
on disk differs from it in any byte.
"""

import functools
import re
import sys
import unicodedata

sys.dont_write_bytecode = True  # the shared module stays without a cache in the tree
import generated_source  # noqa: E402

SCRIPT = "gen_translit_table.py"
COMMAND = f"python3 generators/{SCRIPT} --output translit/quillstep_table.inc"

UCD = unicodedata.ucd_3_2_0

RESULT_ROOM = 8  # UCS-4 values the engine's result area holds

# Blocks whose characters are derived from the Unicode data.
DERIVED_BLOCKS = [
    (0x00A0, 0x00FF),  # Latin-1 Supplement
    (0x0100, 0x017F),  # Latin Extended-A
    (0x0180, 0x024F),  # Latin Extended-B
    (0x02B0, 0x02FF),  # Spacing Modifier Letters
    (0x1100, 0x11FF),  # Hangul Jamo
    (0x1E00, 0x1EFF),  # Latin Extended Additional
    (0x2000, 0x206F),  # General Punctuation
    (0x2070, 0x209F),  # Superscripts and Subscripts
    (0x20A0, 0x20CF),  # Currency Symbols
    (0x2100, 0x214F),  # Letterlike Symbols
    (0x2150, 0x218F),  # Number Forms
    (0x2460, 0x24FF),  # Enclosed Alphanumerics
    (0x2500, 0x257F),  # Box Drawing
    (0x3000, 0x303F),  # CJK Symbols and Punctuation
    (0x3200, 0x32FF),  # Enclosed CJK Letters and Months
    (0x3300, 0x33FF),  # CJK Compatibility
    (0xFB00, 0xFB4F),  # Alphabetic Presentation Forms
    (0xFE30, 0xFE4F),  # CJK Compatibility Forms
    (0xFE50, 0xFE6F),  # Small Form Variants
    (0xFF00, 0xFFEF),  # Halfwidth and Fullwidth Forms
]

# Characters that vanish: combining marks (text in decomposed form keeps its
# base letters), variation selectors, and the format controls listed below.
VANISHING_BLOCKS = [
    (0x0300, 0x036F),    # Combining Diacritical Marks
    (0x1DC0, 0x1DFF),    # Combining Diacritical Marks Supplement
    (0x20D0, 0x20FF),    # Combining Diacritical Marks for Symbols
    (0xFE00, 0xFE0F),    # Variation Selectors
    (0xFE20, 0xFE2F),    # Combining Half Marks
    (0xE0100, 0xE01EF),  # Variation Selectors Supplement
]

# Characters a derived stand-in may keep as they are, for lack of an ASCII
# stand-in: the common non-Latin letters and CJK symbols that the Korean,
# Japanese and Chinese character sets hold.
KEPT_AS_THEY_ARE = [
    (0x00A0, 0x00FF),  # Latin-1 Supplement (the degree sign of a squared unit)
    (0x0370, 0x03FF),  # Greek
    (0x0400, 0x04FF),  # Cyrillic
    (0x2190, 0x21FF),  # Arrows
    (0x2500, 0x25FF),  # Box Drawing, Block Elements, Geometric Shapes
    (0x3000, 0x30FF),  # CJK punctuation, Hiragana, Katakana
    (0x3130, 0x318F),  # Hangul Compatibility Jamo
    (0x4E00, 0x9FFF),  # CJK Unified Ideographs
    (0xAC00, 0xD7A3),  # Hangul Syllables
]


def every(first, last, text):
    return {cp: text for cp in range(first, last + 1)}


# Stand-ins chosen by hand: for characters without a usable decomposition,
# for those whose decomposition makes a poor stand-in, and for characters
# added after Unicode 3.2.
CHOSEN = {
    # Latin-1 Supplement, the signs. Currency signs become ISO 4217 codes.
    0x00A1: "!", 0x00A2: "c", 0x00A3: "GBP", 0x00A5: "JPY", 0x00A6: "|", 0x00A8: '"',
    0x00A9: "(C)", 0x00AB: "<<", 0x00AD: "", 0x00AE: "(R)", 0x00AF: "-", 0x00B1: "+/-",
    0x00B4: "'", 0x00B5: "u", 0x00B7: ".", 0x00B8: ",", 0x00BB: ">>", 0x00BF: "?",
    0x00D7: "x", 0x00F7: "/",
    # Latin letters whose name names no base letter.
    0x00D0: "D", 0x00F0: "d",      # eth
    0x00DE: "TH", 0x00FE: "th",    # thorn
    0x00DF: "ss",                  # sharp s
    0x0138: "q",                   # kra, written q since the Greenlandic reform
    0x014A: "NG", 0x014B: "ng",    # eng
    0x1E9E: "SS",                  # capital sharp s (Unicode 5.1)
    0x1E9A: "a",                   # a with right half ring
    # Spacing modifier letters that stand for ASCII marks.
    0x02B9: "'", 0x02BA: '"', 0x02BB: "'", 0x02BC: "'", 0x02BD: "'", 0x02C6: "^",
    0x02C8: "'", 0x02CB: "`", 0x02CD: "_", 0x02D0: ":", 0x02DC: "~",
    # General punctuation.
    0x200B: "", 0x200C: "", 0x200D: "", 0x200E: "", 0x200F: "",   # zero width, marks
    **every(0x2010, 0x2015, "-"), 0x2014: "--",                   # hyphens and dashes
    0x2016: "||", 0x2017: "_",
    0x2018: "'", 0x2019: "'", 0x201A: "'", 0x201B: "'",
    0x201C: '"', 0x201D: '"', 0x201E: '"', 0x201F: '"',
    0x2022: "*", 0x2023: "*", 0x2027: "-",
    0x2028: "\n", 0x2029: "\n",                                   # line, paragraph separator
    **every(0x202A, 0x202E, ""),                                 # bidirectional embeddings
    0x2032: "'", 0x2033: '"', 0x2035: "`", 0x2038: "^", 0x2039: "<", 0x203A: ">",
    0x203D: "?!", 0x2043: "-", 0x2044: "/", 0x2045: "[", 0x2046: "]", 0x204E: "*",
    0x2053: "~", 0x2055: "*",
    **every(0x2060, 0x2064, ""),                                 # word joiner, invisible operators
    **every(0x2066, 0x206F, ""),                                 # isolates, deprecated controls
    # Currency signs, as ISO 4217 codes.
    0x20A1: "CRC", 0x20A6: "NGN", 0x20A9: "KRW", 0x20AA: "ILS", 0x20AB: "VND",
    0x20AC: "EUR", 0x20AD: "LAK", 0x20AE: "MNT", 0x20B1: "PHP", 0x20B2: "PYG",
    0x20B4: "UAH", 0x20B5: "GHS", 0x20B8: "KZT", 0x20B9: "INR", 0x20BA: "TRY",
    0x20BC: "AZN", 0x20BD: "RUB", 0x20BE: "GEL", 0x0E3F: "THB",
    # Fractions added after Unicode 3.2, spaced like the others.
    0x2150: " 1/7", 0x2151: " 1/9", 0x2152: " 1/10", 0x2189: " 0/3",
    # Arrows, written as ASCII arrows; the plain up and down arrows have none.
    0x2190: "<-", 0x2192: "->", 0x2194: "<->", 0x21D0: "<=", 0x21D2: "=>", 0x21D4: "<=>",
    0x27F5: "<-", 0x27F6: "->", 0x27F7: "<->", 0x27F8: "<=", 0x27F9: "=>", 0x27FA: "<=>",
    # Mathematical operators.
    0x2212: "-", 0x2215: "/", 0x2216: "\\", 0x2217: "*", 0x2219: ".", 0x2223: "|",
    0x2225: "||", 0x2236: ":", 0x223C: "~", 0x2248: "~=", 0x2260: "!=", 0x2264: "<=",
    0x2265: ">=", 0x2266: "<=", 0x2267: ">=", 0x226A: "<<", 0x226B: ">>", 0x22C5: ".",
    0x22EF: "...",
    # Angle brackets of technical use.
    0x2329: "<", 0x232A: ">",
    # Geometric shapes used as bullets.
    0x25B8: ">", 0x25BA: ">", 0x25C2: "<", 0x25C4: "<", 0x25E6: "o",
    # CJK punctuation without a Korean counterpart.
    0x301C: "~", 0x301D: '"', 0x301E: '"', 0x301F: '"', 0x30FC: "-",
    # Korean enclosed letters added after Unicode 3.2.
    0x321D: "(\uC624\uC804)",  # parenthesized ojeon (morning)
    0x321E: "(\uC624\uD6C4)",  # parenthesized ohu (afternoon)
    0x327C: "(\uCC38\uACE0)",  # circled chamgo (note)
    0x327D: "(\uC8FC\uC758)",  # circled jueui (caution)
    0x327E: "(\uC6B0)",        # circled ieung u, the postal mark
    # Letterlike symbols without a decomposition.
    0x2117: "(P)", 0x212E: "e",
    # Specials.
    0xFEFF: "",   # zero width no-break space, a byte order mark inside text
    0xFFFD: "?",  # the replacement character
    # Negative and double circled numbers, in Unicode without a decomposition.
    **{0x24EB + k: f"({11 + k})" for k in range(10)},
    **{0x24F5 + k: f"({1 + k})" for k in range(10)},
    0x24FF: "(0)",
    **{first + k: f"({1 + k})" for first in (0x2776, 0x2780, 0x278A) for k in range(10)},
    # Parenthesized capital letters (Unicode 5.2).
    **{0x1F110 + k: f"({chr(ord('A') + k)})" for k in range(26)},
}

LATIN_LETTER_NAME = re.compile(
    r"LATIN (CAPITAL|SMALL) (?:LETTER|LIGATURE) (?:DOTLESS )?([A-Z]|AE|OE|OI|OU|IJ)(?: WITH .*)?")
JAMO_NAME = re.compile(r"HANGUL (?:CHOSEONG|JUNGSEONG|JONGSEONG) (.*)")
BOX_DRAWING_NAME = re.compile(r"BOX DRAWINGS (.*)")


class TableError(Exception):
    pass


def in_blocks(cp, blocks):
    return any(first <= cp <= last for first, last in blocks)


def is_mark(c):
    return UCD.category(c).startswith("M")


def box_drawing_stand_in(words):
    """-, =, | or + for a line piece by the directions its name gives."""
    if "DIAGONAL" in words:
        if "CROSS" in words:
            return "X"
        return "/" if words[words.index("DIAGONAL") + 1:][:2] == ["UPPER", "RIGHT"] else "\\"
    across = any(w in ("LEFT", "RIGHT", "HORIZONTAL") for w in words)
    upright = any(w in ("UP", "DOWN", "VERTICAL") for w in words)
    if across and upright:
        return "+"
    if across:
        return "=" if "DOUBLE" in words and "DASH" not in words else "-"
    return "|" if upright else None


def stand_in_from_name(name):
    """For a character without a decomposition: the base letter(s) a Latin
    letter is named after, the compatibility jamo of a conjoining jamo, the
    ASCII line of a box-drawing piece."""
    latin = LATIN_LETTER_NAME.fullmatch(name)
    if latin:
        case, letters = latin.groups()
        return letters if case == "CAPITAL" else letters.lower()
    box = BOX_DRAWING_NAME.fullmatch(name)
    if box:
        return box_drawing_stand_in(box.group(1).split())
    jamo = JAMO_NAME.fullmatch(name)
    if jamo:
        letter = jamo.group(1)
        compatibility = "HANGUL FILLER" if letter == "FILLER" else "HANGUL LETTER " + letter
        try:
            return UCD.lookup(compatibility)
        except KeyError:
            return None
    return None


def stand_in_for_text(text, origin):
    """text with each character replaced by its own stand-in or kept as it is;
    None when some character can be neither."""
    out = []
    for c in text:
        cp = ord(c)
        own = stand_in(cp) if cp >= 0x80 and cp != origin else None
        if cp < 0x80:
            out.append(c)
        elif own is not None:
            out.append(own)
        elif in_blocks(cp, KEPT_AS_THEY_ARE) and not is_mark(c):
            out.append(c)
        else:
            return None
    return "".join(out)


def derive(cp):
    c = chr(cp)
    name = UCD.name(c, "")
    if not name or is_mark(c):
        return None
    decomposition = UCD.decomposition(c)
    if not decomposition:
        return stand_in_from_name(name)
    parts = UCD.normalize("NFKD", c)
    if parts[0] == " " and any(is_mark(p) for p in parts):
        return None  # a spacing diacritic: nothing of it is left
    recomposed = UCD.normalize("NFC", parts)
    if c in recomposed:
        # A letter with diacritics: the base letter without them.
        text = "".join(p for p in parts if not is_mark(p))
    else:
        # A compatibility character: what it is compatible with, composed
        # again (kana with voicing marks, Hangul syllables from jamo).
        text = recomposed
    text = stand_in_for_text(text, cp)
    if text is None:
        return None
    tag = decomposition.split()[0]
    if tag == "<circle>":
        return "(" + text + ")"
    if tag == "<fraction>":
        return " " + text  # 1 1/2, not 11/2
    if tag == "<super>" and text.isdigit():
        return "^" + text  # 10^2, not 102
    return text


@functools.cache
def stand_in(cp):
    if cp in CHOSEN:
        return CHOSEN[cp]
    if in_blocks(cp, VANISHING_BLOCKS):
        return ""
    if in_blocks(cp, DERIVED_BLOCKS):
        return derive(cp)
    return None


def build_entries():
    candidates = set(CHOSEN)
    for first, last in DERIVED_BLOCKS + VANISHING_BLOCKS:
        candidates.update(range(first, last + 1))
    entries = {}
    for cp in sorted(candidates):
        text = stand_in(cp)
        if text is not None:
            entries[cp] = text
    return entries


def validate(entries):
    for cp, text in entries.items():
        if cp < 0x80:
            raise TableError(f"U+{cp:04X} is ASCII, which stands for itself")
        if len(text) > RESULT_ROOM:
            raise TableError(f"U+{cp:04X} has {len(text)} characters, more than {RESULT_ROOM}")
        for c in text:
            if ord(c) > 0xFFFF or 0xD800 <= ord(c) <= 0xDFFF or c == "\0":
                raise TableError(f"U+{cp:04X} gives U+{ord(c):04X}, which the stand-in text"
                                 " cannot hold")
            if ord(c) in entries:
                raise TableError(f"U+{cp:04X} gives U+{ord(c):04X}, which has a stand-in itself")


# Unicode blocks, to sort the coverage summary by.
BLOCK_NAMES = [
    (0x0080, 0x00FF, "Latin-1 Supplement"),
    (0x0100, 0x017F, "Latin Extended-A"),
    (0x0180, 0x024F, "Latin Extended-B"),
    (0x02B0, 0x02FF, "Spacing Modifier Letters"),
    (0x0300, 0x036F, "Combining Diacritical Marks"),
    (0x0E00, 0x0E7F, "Thai"),
    (0x1100, 0x11FF, "Hangul Jamo"),
    (0x1DC0, 0x1DFF, "Combining Diacritical Marks Supplement"),
    (0x1E00, 0x1EFF, "Latin Extended Additional"),
    (0x2000, 0x206F, "General Punctuation"),
    (0x2070, 0x209F, "Superscripts and Subscripts"),
    (0x20A0, 0x20CF, "Currency Symbols"),
    (0x20D0, 0x20FF, "Combining Diacritical Marks for Symbols"),
    (0x2100, 0x214F, "Letterlike Symbols"),
    (0x2150, 0x218F, "Number Forms"),
    (0x2190, 0x21FF, "Arrows"),
    (0x2200, 0x22FF, "Mathematical Operators"),
    (0x2300, 0x23FF, "Miscellaneous Technical"),
    (0x2460, 0x24FF, "Enclosed Alphanumerics"),
    (0x2500, 0x257F, "Box Drawing"),
    (0x25A0, 0x25FF, "Geometric Shapes"),
    (0x2700, 0x27BF, "Dingbats"),
    (0x27F0, 0x27FF, "Supplemental Arrows-A"),
    (0x3000, 0x303F, "CJK Symbols and Punctuation"),
    (0x30A0, 0x30FF, "Katakana"),
    (0x3200, 0x32FF, "Enclosed CJK Letters and Months"),
    (0x3300, 0x33FF, "CJK Compatibility"),
    (0xFB00, 0xFB4F, "Alphabetic Presentation Forms"),
    (0xFE00, 0xFE0F, "Variation Selectors"),
    (0xFE20, 0xFE2F, "Combining Half Marks"),
    (0xFE30, 0xFE4F, "CJK Compatibility Forms"),
    (0xFE50, 0xFE6F, "Small Form Variants"),
    (0xFE70, 0xFEFF, "Arabic Presentation Forms-B"),
    (0xFF00, 0xFFEF, "Halfwidth and Fullwidth Forms"),
    (0xFFF0, 0xFFFF, "Specials"),
    (0x1F100, 0x1F1FF, "Enclosed Alphanumeric Supplement"),
    (0xE0100, 0xE01EF, "Variation Selectors Supplement"),
]


def block_name(cp):
    for first, last, name in BLOCK_NAMES:
        if first <= cp <= last:
            return name
    raise TableError(f"U+{cp:04X} lies in no block of the summary")


def encode_runs(entries):
    """Runs (first, count, text, length, step) over one text of all stand-ins.

    A run is a stretch of consecutive code points whose stand-ins have one
    length; when they are all the same the run keeps one copy (step 0).
    Stand-ins already in the text are shared.
    """
    stretches = []
    for cp, stand_in_text in entries.items():
        last = stretches[-1] if stretches else None
        if last and cp == last[0] + len(last[1]) and len(stand_in_text) == len(last[1][0]):
            last[1].append(stand_in_text)
        else:
            stretches.append((cp, [stand_in_text]))
    text = ""
    runs = []
    for first, stand_ins in stretches:
        length = len(stand_ins[0])
        step = 0 if len(set(stand_ins)) == 1 else length
        wanted = stand_ins[0] if step == 0 else "".join(stand_ins)
        at = text.find(wanted)
        if at < 0:
            at = len(text)
            text += wanted
        runs.append((first, len(stand_ins), at, length, step))
    if len(text) > 0xFFFF or any(count > 0xFFFF for _, count, _, _, _ in runs):
        raise TableError("the table outgrows its 16-bit fields")
    return runs, text


def literal_piece(c):
    if c == "\\":
        return "\\\\"
    if c in "\"?":
        return "\\" + c  # ? escaped so that no trigraph can form
    if c == "\n":
        return "\\n"
    if " " <= c <= "~":
        return c
    return f"\\u{ord(c):04X}"


def render(entries):
    runs, text = encode_runs(entries)
    per_block = {}
    for cp in entries:
        per_block[block_name(cp)] = per_block.get(block_name(cp), 0) + 1
    lines = generated_source.banner(SCRIPT, COMMAND) + [
        f"// Stand-ins for {len(entries)} code points in {len(runs)} runs, included by",
        "// quillstep.cpp. A run's code points take their stand-ins one after",
        "// another from STAND_IN_TEXT, `length` characters each, starting at `text`;",
        "// with `step` 0 they all share the first. Code points per block:",
    ]
    for first, last, name in BLOCK_NAMES:
        if name in per_block:
            lines.append(f"//   U+{first:04X}-U+{last:04X} {name}: {per_block[name]}")
    lines += ["", "constexpr char16_t STAND_IN_TEXT[] ="]
    pieces = [literal_piece(c) for c in text]
    line = ""
    for piece in pieces:
        if len(line) + len(piece) > 72:
            lines.append(f'    u"{line}"')
            line = ""
        line += piece
    lines.append(f'    u"{line}";')
    lines += ["", "constexpr translit_run RUNS[] = {"]
    for first, count, at, length, step in runs:
        lines.append(f"    {{0x{first:05X}, {count}, {at}, {length}, {step}}},")
    lines.append("};")
    return "\n".join(lines) + "\n"


def main(argv):
    parser = generated_source.mode_parser(
        __doc__, "PATH", "write the generated table to PATH",
        "exit nonzero if PATH differs from freshly generated output")
    args = parser.parse_args(argv)

    try:
        entries = build_entries()
        validate(entries)
        text = render(entries).encode("ascii")
    except TableError as error:
        print(f"{SCRIPT}: {error}", file=sys.stderr)
        return 2

    return generated_source.write_or_check(SCRIPT, {args.output or args.check: text},
                                           args.check is not None, "table", COMMAND)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
