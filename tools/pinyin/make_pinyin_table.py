#!/usr/bin/env python3
"""Generates resources/pinyin/PinyinTable.inc, the pinyin of every GB2312 hanzi.

Source: the pinyin dictionary of the go-pinyin library as Debian packages it
(golang-github-mozillazg-go-pinyin-dev, file pinyin_dict.go): code point -> readings, most
frequent first. Only this script needs that package; the build uses the committed output.

    python3 tools/pinyin/make_pinyin_table.py [pinyin_dict.go] [output.inc]

Table layout (read by src/core/tracking/PinyinTable.cpp):
- kPinyinMain: 6,768 16-bit entries, one per GB2312 hanzi position, indexed by
  (lead - 0xB0) * 94 + (trail - 0xA1). 0 = no pinyin (the five unused positions D7FA..D7FE).
  Top bit clear: the entry is the only reading code. Top bit set: the low 15 bits k select
  kPinyinPolyphones[3k .. 3k+2], readings 1 to 3 (0 where a character has only two).
- A reading code holds an initial code in its low byte and a final code in its high byte
  (0 for none); the codes are SYLLABLE_PARTS below, numbered from 1.

Readings are cleaned as follows:
- tones are stripped and u-umlaut is written u (lü -> lu, nüe -> nue), and the e with a
  circumflex of 欸 is written e; readings that become equal are kept once;
- at most three readings are kept, in the dictionary's order;
- 长 gets "chang" as reading 1 (the dictionary has zhang first); company codes need chang;
- a reading that cannot be written as an initial plus a final from the parts is dropped:
  "ng" (嗯, 唔, 哽) and "hng" (哼). The syllabic nasals "n" and "m" are written as the
  initial alone with no final, so 嗯 reads "n" (its only reading left) and 呣 reads "m"
  first. Every GB2312 hanzi keeps at least one reading; the script fails otherwise.
"""

import re
import sys
import unicodedata
from pathlib import Path

DEFAULT_SOURCE = "/usr/share/gocode/src/github.com/mozillazg/go-pinyin/pinyin_dict.go"
DEFAULT_OUTPUT = Path(__file__).resolve().parents[2] / "resources/pinyin/PinyinTable.inc"

INITIALS = ["zh", "ch", "sh", "b", "p", "m", "f", "d", "t", "n", "l", "g", "k", "h", "j",
            "q", "x", "r", "z", "c", "s", "y", "w"]
FINALS = ["ang", "eng", "an", "ai", "ao", "ou", "er", "en", "ei", "a", "o", "e", "uang",
          "iang", "iong", "ing", "ong", "uai", "uan", "iao", "ian", "ui", "iu", "ie", "ue",
          "in", "un", "ia", "ua", "uo", "i", "u"]
SYLLABLE_PARTS = INITIALS + FINALS  # code = index + 1
assert len(SYLLABLE_PARTS) == 55

OVERRIDES = {"长": "chang"}  # moved to reading 1
MAX_READINGS = 3
MAIN_SIZE = 72 * 94


def load_dictionary(path):
    readings = {}
    pattern = re.compile(r'^\s*0x([0-9A-Fa-f]+):\s*"([^"]*)",')
    with open(path, encoding="utf-8") as source:
        for line in source:
            match = pattern.match(line)
            if match:
                readings[int(match.group(1), 16)] = match.group(2).split(",")
    return readings


def toneless(reading):
    decomposed = unicodedata.normalize("NFD", reading.strip().lower())
    return "".join(c for c in decomposed if not unicodedata.combining(c))


def reading_code(syllable):
    """Initial code | final code << 8, or None when the parts cannot write the syllable."""
    for initial in INITIALS:  # two-letter initials come first
        if syllable.startswith(initial):
            rest = syllable[len(initial):]
            if rest == "":
                return SYLLABLE_PARTS.index(initial) + 1
            if rest in FINALS:
                return (SYLLABLE_PARTS.index(initial) + 1) | (SYLLABLE_PARTS.index(rest) + 1) << 8
            break
    if syllable in FINALS:
        return (SYLLABLE_PARTS.index(syllable) + 1) << 8
    return None


def readings_of(char, dictionary):
    syllables = []
    for reading in dictionary.get(ord(char), []):
        syllable = toneless(reading)
        if syllable and syllable not in syllables:
            syllables.append(syllable)
    if char in OVERRIDES:
        first = OVERRIDES[char]
        syllables = [first] + [s for s in syllables if s != first]
    codes = []
    for syllable in syllables:
        code = reading_code(syllable)
        if code is not None and code not in codes:
            codes.append(code)
    return codes[:MAX_READINGS]


def build(dictionary):
    main, polyphones, rows = [], [], []
    for lead in range(0xB0, 0xF8):
        row_chars = []
        for trail in range(0xA1, 0xFF):
            try:
                char = bytes([lead, trail]).decode("gb2312")
            except UnicodeDecodeError:
                main.append(0)
                continue
            row_chars.append(char)
            codes = readings_of(char, dictionary)
            if not codes:
                sys.exit(f"no usable reading for {char} ({lead:02X}{trail:02X})")
            if len(codes) == 1:
                main.append(codes[0])
            else:
                main.append(0x8000 | (len(polyphones) // 3))
                polyphones.extend(codes + [0] * (MAX_READINGS - len(codes)))
        rows.append((lead, row_chars))
    assert len(main) == MAIN_SIZE and len(polyphones) // 3 < 0x8000
    return main, polyphones, rows


def syllable_of(code):
    return "".join(SYLLABLE_PARTS[part - 1] for part in (code & 0xFF, code >> 8) if part)


def first_reading(char, main, polyphones):
    lead, trail = char.encode("gb2312")
    entry = main[(lead - 0xB0) * 94 + trail - 0xA1]
    return syllable_of(polyphones[3 * (entry & 0x7FFF)] if entry & 0x8000 else entry)


def format_array(name, values, comments=None):
    lines = [f"inline constexpr std::uint16_t {name}[{len(values)}] = {{"]
    for start in range(0, len(values), 94 if comments else 12):
        if comments:
            lines.append(f"    // {comments[start // 94]}")
            chunk = values[start:start + 94]
            for part in range(0, len(chunk), 12):
                lines.append("    " + " ".join(f"0x{v:04X}," for v in chunk[part:part + 12]))
        else:
            lines.append("    " + " ".join(f"0x{v:04X}," for v in values[start:start + 12]))
    lines.append("};")
    return "\n".join(lines)


def main():
    source = sys.argv[1] if len(sys.argv) > 1 else DEFAULT_SOURCE
    output = Path(sys.argv[2]) if len(sys.argv) > 2 else DEFAULT_OUTPUT
    main_table, polyphones, rows = build(load_dictionary(source))
    for char, expected in (("长", "chang"), ("乐", "le"), ("大", "da"), ("绿", "lu"), ("嗯", "n")):
        got = first_reading(char, main_table, polyphones)
        if got != expected:
            sys.exit(f"{char} reads {got}, expected {expected}")
    comments = [f"{lead:02X}: {chars[0]}..{chars[-1]} ({len(chars)})" for lead, chars in rows]
    hanzi = sum(len(chars) for _, chars in rows)
    text = "\n".join([
        "// Generated by tools/pinyin/make_pinyin_table.py from the go-pinyin dictionary; do not",
        "// edit. Layout and reading cleanup are described in that script.",
        f"// {hanzi} hanzi, {len(polyphones) // 3} with more than one reading.",
        "// clang-format off",
        "",
        format_array("kPinyinMain", main_table, comments),
        "",
        format_array("kPinyinPolyphones", polyphones),
        "// clang-format on",
        "",
    ])
    output.parent.mkdir(parents=True, exist_ok=True)
    output.write_text(text, encoding="utf-8")
    print(f"wrote {output}: {hanzi} hanzi, {len(polyphones) // 3} polyphones")


if __name__ == "__main__":
    main()
