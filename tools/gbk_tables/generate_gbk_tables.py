#!/usr/bin/env python3
"""Generates src/codec/gbk_table_data.cpp, the two constant lists of the GBK codec.

The mapping is the two-byte part of GB 18030-2000, built here from its rules:

  1. GBK's own characters: every two-byte code that code page 936 (Python's "gbk" codec) assigns.
  2. The 81 codes that GB 18030-2000 adds to that space: A2E3, A8BF, A989, A98A-A995 and 66 codes
     of FE50-FE9F (CJK Radicals Supplement and Extension A characters), listed below.
  3. The three user-defined areas, AAA1-AFFE, F8A1-FEFE and A140-A7A0 (trail 0x7F skipped), mapped
     one after another to U+E000 upwards.
  4. The other unassigned codes: groups 2 and 4 together, in ascending code order, numbered from 0;
     the code numbered k maps to U+E766 + k when it is of group 4.

The encode list is the same mapping the other way round plus 66 aliases: the n-th code of
FE50-FEA0 (trail 0x7F skipped) is also reached from U+E815 + n where group 2 gives that code a
standard character.

Before writing anything the result is checked against Python's "gb18030" codec, an independent
implementation of the same standard, and against the counts the codec relies on. Run it from any
folder; --check compares with the committed file instead of writing it.
"""

import argparse
import pathlib
import sys

OUTPUT = pathlib.Path(__file__).resolve().parents[2] / "src" / "codec" / "gbk_table_data.cpp"

TRAILS = list(range(0x40, 0x7F)) + list(range(0x80, 0xFF))
ALL_CODES = [(lead << 8) | trail for lead in range(0x81, 0xFF) for trail in TRAILS]

# Group 2: the characters GB 18030-2000 gives to codes that GBK leaves unassigned.
ADDED = {0xA2E3: 0x20AC, 0xA8BF: 0x01F9, 0xA989: 0x303E}
ADDED.update({0xA98A + i: 0x2FF0 + i for i in range(12)})
ADDED.update({
    0xFE50: 0x2E81, 0xFE54: 0x2E84, 0xFE55: 0x3473, 0xFE56: 0x3447, 0xFE57: 0x2E88,
    0xFE58: 0x2E8B, 0xFE5A: 0x359E, 0xFE5B: 0x361A, 0xFE5C: 0x360E, 0xFE5D: 0x2E8C,
    0xFE5E: 0x2E97, 0xFE5F: 0x396E, 0xFE60: 0x3918, 0xFE62: 0x39CF, 0xFE63: 0x39DF,
    0xFE64: 0x3A73, 0xFE65: 0x39D0, 0xFE68: 0x3B4E, 0xFE69: 0x3C6E, 0xFE6A: 0x3CE0,
    0xFE6B: 0x2EA7, 0xFE6E: 0x2EAA, 0xFE6F: 0x4056, 0xFE70: 0x415F, 0xFE71: 0x2EAE,
    0xFE72: 0x4337, 0xFE73: 0x2EB3, 0xFE74: 0x2EB6, 0xFE75: 0x2EB7, 0xFE77: 0x43B1,
    0xFE78: 0x43AC, 0xFE79: 0x2EBB, 0xFE7A: 0x43DD, 0xFE7B: 0x44D6, 0xFE7C: 0x4661,
    0xFE7D: 0x464C, 0xFE80: 0x4723, 0xFE81: 0x4729, 0xFE82: 0x477C, 0xFE83: 0x478D,
    0xFE84: 0x2ECA, 0xFE85: 0x4947, 0xFE86: 0x497A, 0xFE87: 0x497D, 0xFE88: 0x4982,
    0xFE89: 0x4983, 0xFE8A: 0x4985, 0xFE8B: 0x4986, 0xFE8C: 0x499F, 0xFE8D: 0x499B,
    0xFE8E: 0x49B7, 0xFE8F: 0x49B6, 0xFE92: 0x4CA3, 0xFE93: 0x4C9F, 0xFE94: 0x4CA0,
    0xFE95: 0x4CA1, 0xFE96: 0x4C77, 0xFE97: 0x4CA2, 0xFE98: 0x4D13, 0xFE99: 0x4D14,
    0xFE9A: 0x4D15, 0xFE9B: 0x4D16, 0xFE9C: 0x4D17, 0xFE9D: 0x4D18, 0xFE9E: 0x4D19,
    0xFE9F: 0x4DAE,
})


def area(first_lead, last_lead, first_trail, last_trail):
    return [(lead << 8) | trail
            for lead in range(first_lead, last_lead + 1)
            for trail in range(first_trail, last_trail + 1) if trail != 0x7F]


def gbk_codes():
    """Group 1: the two-byte mappings of code page 936."""
    table = {}
    for code in ALL_CODES:
        try:
            text = bytes([code >> 8, code & 0xFF]).decode("gbk")
        except UnicodeDecodeError:
            continue
        table[code] = ord(text)
    return table


def build_decode():
    decode = gbk_codes()
    if len(decode) != 21791:
        sys.exit(f"the gbk codec gives {len(decode)} two-byte mappings, expected 21791")
    for code, unit in ADDED.items():
        assert code not in decode, hex(code)
        decode[code] = unit
    user_defined = area(0xAA, 0xAF, 0xA1, 0xFE) + area(0xF8, 0xFE, 0xA1, 0xFE) + \
        area(0xA1, 0xA7, 0x40, 0xA0)
    for index, code in enumerate(user_defined):
        assert code not in decode, hex(code)
        decode[code] = 0xE000 + index
    rest = [code for code in ALL_CODES if code not in decode]
    numbered = sorted(rest + list(ADDED))
    for k, code in enumerate(numbered):
        if code not in ADDED:
            decode[code] = 0xE766 + k
    return decode


def build_encode(decode):
    encode = {unit: code for code, unit in decode.items()}
    fe_codes = [(0xFE << 8) | trail for trail in range(0x50, 0xA1) if trail != 0x7F]
    assert len(fe_codes) == 80
    for n, code in enumerate(fe_codes):
        alias = 0xE815 + n
        if decode[code] == alias:
            continue
        assert code in ADDED and alias not in encode, hex(code)
        encode[alias] = code
    return encode


def check(decode, encode):
    """Stops with a message on the first disagreement."""
    failures = []

    def expect(condition, message):
        if not condition:
            failures.append(message)

    expect(len(decode) == 23940, f"decode table has {len(decode)} entries")
    expect(len(encode) == 24006, f"encode table has {len(encode)} entries")
    expect(sorted(decode) == ALL_CODES, "decode keys are not the two-byte space")
    expect(len(set(decode.values())) == len(decode), "decode table is not one to one")
    expect(min(decode.values()) == 0x00A4 and max(decode.values()) == 0xFFE5, "value range")
    expect(min(encode) == 0x00A4 and max(encode) == 0xFFE5, "encode key range")
    expect(not any(0xD800 <= u <= 0xDFFF for u in encode), "a surrogate is an encode key")
    for unit in [0xE76C, 0xE7C8] + list(range(0xE7E7, 0xE7F4)) + [0x1E3F]:
        expect(unit not in encode, f"U+{unit:04X} must have no entry")

    # The independent reference: every two-byte code decodes as Python's gb18030 codec decodes
    # it, and every code point that codec writes as two bytes is written the same way here.
    for code, unit in decode.items():
        ref = bytes([code >> 8, code & 0xFF]).decode("gb18030")
        expect(ref == chr(unit), f"{code:04X}: U+{unit:04X}, gb18030 gives {ascii(ref)}")
    aliases = 0
    for unit in range(0x80, 0x10000):
        if 0xD800 <= unit <= 0xDFFF:
            continue
        ref = chr(unit).encode("gb18030")
        if len(ref) == 2:
            expect(encode.get(unit) == int.from_bytes(ref, "big"), f"U+{unit:04X} -> {ref.hex()}")
        elif unit in encode:
            aliases += 1
            code = encode[unit]
            expect(0xFE50 <= code <= 0xFE9F and decode[code] != unit, f"U+{unit:04X} alias")
    expect(aliases == 66, f"{aliases} encode-only aliases")

    # Every code page 936 mapping is kept, and the table adds 2,215 code points to it.
    cp936 = gbk_codes()
    expect(all(encode.get(u) == c for c, u in cp936.items()), "a cp936 mapping differs")
    expect(len(encode) - len(cp936) == 2215, "extra code points over cp936")

    if failures:
        sys.exit("check failed:\n  " + "\n  ".join(failures[:20]))


def format_list(name, values, comment):
    lines = [f"// {comment}", f"extern const std::uint16_t {name}[{len(values)}] = {{"]
    per_line = 12
    for start in range(0, len(values), per_line):
        chunk = values[start:start + per_line]
        lines.append("    " + " ".join(f"0x{v:04X}," for v in chunk))
    lines.append("};")
    return "\n".join(lines)


def render(decode, encode):
    decode_pairs = []
    for code, unit in sorted(decode.items(), key=lambda item: item[1]):
        decode_pairs += [code, unit]
    encode_pairs = []
    for unit, code in sorted(encode.items()):
        encode_pairs += [unit, code]
    return "\n".join([
        "// Generated by tools/gbk_tables/generate_gbk_tables.py; do not edit.",
        "// The two-byte mapping of GB 18030-2000, checked against Python's gb18030 codec.",
        "",
        '#include "codec/gbk_table_data.h"',
        "",
        "// clang-format off",
        "namespace quenlo::codec {",
        "",
        format_list("kGbkDecodePairs", decode_pairs,
                    "Two-byte code, then its UTF-16 code unit; ascending by code unit."),
        "",
        format_list("kGbkEncodePairs", encode_pairs,
                    "UTF-16 code unit, then its two-byte code; ascending by code unit."),
        "",
        "}  // namespace quenlo::codec",
        "// clang-format on",
        "",
    ])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true",
                        help="compare with the committed file instead of writing it")
    parser.add_argument("--output", type=pathlib.Path, default=OUTPUT)
    args = parser.parse_args()

    decode = build_decode()
    encode = build_encode(decode)
    check(decode, encode)
    text = render(decode, encode)
    if args.check:
        if not args.output.exists() or args.output.read_text() != text:
            sys.exit(f"{args.output} is not what the generator makes; run it again")
        print(f"{args.output}: up to date")
        return
    args.output.write_text(text)
    print(f"wrote {args.output}: {len(decode)} decode and {len(encode)} encode entries")


if __name__ == "__main__":
    main()
