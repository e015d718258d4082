#!/usr/bin/env python3
"""Generate pinyin/CodeTable.cpp: the syllable list and the GBK code table of voyin.

Every Chinese character of GBK gets exactly one reading. The reading comes from
the Unihan database (Debian package unicode-data, Unihan_Readings.txt.bz2):
the first value of kMandarin, then kHanyuPinlu (most frequent first), kTGHZ2013,
kXHC1983 and kHanyuPinyin. The first candidate whose toneless spelling is in the
syllable list wins. SURNAME_READINGS, GIVEN_NAME_READINGS and OTHER_OVERRIDES
come before all of them.

Usage: gen_table.py [--unihan PATH] [--output PATH]
The build does not run this script; its output is committed.
"""

import argparse
import bz2
import collections
import re
import sys
import unicodedata
from pathlib import Path

# 1..393: the common syllables, in alphabetical order.
COMMON_SYLLABLES = """
a ai an ang ao ba bai ban bang bao bei ben beng bi bian biao bie bin bing bo bu
ca cai can cang cao ce ceng cha chai chan chang chao che chen cheng chi chong
chou chu chuai chuan chuang chui chun chuo ci cong cou cu cuan cui cun cuo da dai
dan dang dao de deng di dian diao die ding diu dong dou du duan dui dun duo e en
er fa fan fang fei fen feng fou fu ga gai gan gang gao ge gei gen geng gong gou gu
gua guai guan guang gui gun guo ha hai han hang hao he hei hen heng hong hou hu
hua huai huan huang hui hun huo ji jia jian jiang jiao jie jin jing jiong jiu ju
juan jue jun ka kai kan kang kao ke ken keng kong kou ku kua kuai kuan kuang kui
kun kuo la lai lan lang lao le lei leng li lian liang liao lie lin ling liu long
lou lu luan lue lun luo ma mai man mang mao me mei men meng mi mian miao mie min
ming miu mo mou mu na nai nan nang nao ne nei nen neng ni nian niang niao nie nin
ning niu nong nu nuan nue nuo o ou pa pai pan pang pao pei pen peng pi pian piao
pie pin ping po pou pu qi qia qian qiang qiao qie qin qing qiong qiu qu quan que
qun ran rang rao re ren reng ri rong rou ru ruan rui run ruo sa sai san sang sao
se sen seng sha shai shan shang shao she shen sheng shi shou shu shua shuai shuan
shuang shui shun shuo si song sou su suan sui sun suo ta tai tan tang tao te teng
ti tian tiao tie ting tong tou tu tuan tui tun tuo wa wai wan wang wei wen weng wo
wu xi xia xian xiang xiao xie xin xing xiong xiu xu xuan xue xun ya yan yang yao
ye yi yin ying yo yong you yu yuan yue yun za zai zan zang zao ze zei zen zeng zha
zhai zhan zhang zhao zhe zhen zheng zhi zhong zhou zhu zhua zhuai zhuan zhuang
zhui zhun zhuo zi zong zou zu zuan zui zun zuo
""".split()
# "fo" and "lia" are left out of the common list: 佛 (fu/fo) and 俩 (liang/lia)
# keep their initials through their other reading.

# 394 is empty; 395..405 hold the rarer syllables.
RARE_SYLLABLES = ["ei", "m", "n", "dia", "cen", "nou", "jv", "qv", "xv", "lv", "nv"]

SYLLABLES = [""] + COMMON_SYLLABLES + [""] + RARE_SYLLABLES  # index = syllable number

# Characters met in customer names mostly as surnames take the surname reading:
# the initials sort the customers.
SURNAME_READINGS = {
    "曾": "zeng",
    "单": "shan",
    "解": "xie",
    "仇": "qiu",
    "朴": "piao",
    "区": "ou",
    "查": "zha",
    "翟": "zhai",
    "覃": "qin",
    "缪": "miao",
    "阚": "kan",
}

# Characters common in given names whose first Unihan reading is not the one
# names use (Unihan's first is often the older or literary reading; the
# 2013 general standard table, kTGHZ2013, mostly has the name reading too).
GIVEN_NAME_READINGS = {
    "晟": "sheng",  # kMandarin chéng
    "珩": "heng",   # kMandarin háng
    "靓": "liang",  # kMandarin jìng
    "隽": "jun",    # kMandarin juàn; names read it as 俊
    "焘": "tao",    # kMandarin dào; kTGHZ2013 has only tāo
    "婼": "ruo",    # kMandarin chuò; kTGHZ2013 has only ruò
    "峤": "qiao",   # kMandarin jiào
    "偲": "si",     # kMandarin cāi
    "莞": "wan",    # kMandarin guǎn (东莞); 莞尔 in names
    "嬛": "xuan",   # kMandarin huán; kTGHZ2013 has only xuān
    "徵": "zheng",  # kMandarin zhǐ (a note of the scale); in names the old form of 征, as 魏徵
}

# Further fixed choices among several readings.
OTHER_OVERRIDES = {
    "行": "hang",
    "长": "zhang",
    "嗲": "dia",  # kMandarin has diē; the dictionaries read diǎ
}

# Entries the library promises; the script stops if one does not hold.
EXPECTED = {
    0xB0A1: "a", 0xD6D0: "zhong", 0xB9FA: "guo", 0xB3A4: "zhang",
    0xD0D0: "hang", 0xC2C0: "lv", 0xC5AE: "nv", 0xDAC0: "ei",
}

FIRST_LEAD, LAST_LEAD = 0x81, 0xFE
FIRST_TRAIL, LAST_TRAIL = 0x40, 0xFE
ROW_LENGTH = LAST_TRAIL - FIRST_TRAIL + 1  # 191
ROW_COUNT = LAST_LEAD - FIRST_LEAD + 1     # 126

READING_FIELDS = ["kMandarin", "kHanyuPinlu", "kTGHZ2013", "kXHC1983", "kHanyuPinyin"]


def toneless(reading):
    """Spell a Unihan reading without tones, ü as v after l and n, else u."""
    text = unicodedata.normalize("NFD", reading.lower())
    text = text.replace("u\u0308", "\u00fc")  # keep ü whole while tones go
    text = "".join(c for c in text if not unicodedata.combining(c))
    text = unicodedata.normalize("NFC", text)
    if "\u00fc" in text:
        if text in ("l\u00fce", "n\u00fce"):
            text = text.replace("\u00fc", "u")
        elif text[0] in "ln":
            text = text.replace("\u00fc", "v")
        else:
            text = text.replace("\u00fc", "u")
    return text.replace("\u00ea", "e")


def read_unihan(path):
    """Map code point -> {field: [readings in the field's order]}."""
    readings = collections.defaultdict(dict)
    word = re.compile(r"[^\s\d().,:]+")
    with bz2.open(path, "rt", encoding="utf-8") as source:
        for line in source:
            if line.startswith("#") or not line.strip():
                continue
            code, field, value = line.rstrip("\n").split("\t", 2)
            if field not in READING_FIELDS:
                continue
            if field == "kHanyuPinlu":
                # "xíng(2943) háng(218)": most frequent first
                pairs = re.findall(r"(\S+?)\((\d+)\)", value)
                words = [w for w, _ in sorted(pairs, key=lambda p: -int(p[1]))]
            else:
                words = [w for part in value.split() for w in word.findall(part.split(":")[-1])]
            readings[int(code[2:], 16)][field] = words
    return readings


def is_chinese_area(lead, trail):
    if 0xB0 <= lead <= 0xF7 and trail >= 0xA1:
        return True  # GB2312
    if 0x81 <= lead <= 0xA0:
        return True  # GBK/3
    if (0xAA <= lead <= 0xAF or 0xB0 <= lead <= 0xF7 or 0xF8 <= lead <= 0xFE) and trail <= 0xA0:
        return True  # GBK/4
    return False


def decode(lead, trail):
    raw = bytes([lead, trail])
    for codec in ("gbk", "gb18030"):  # Python's gbk leaves out row FE's GBK/4 part
        try:
            return raw.decode(codec)
        except UnicodeDecodeError:
            pass
    return None


def is_ideograph(char):
    return unicodedata.name(char, "").startswith("CJK UNIFIED IDEOGRAPH") or \
        unicodedata.name(char, "").startswith("CJK COMPATIBILITY IDEOGRAPH")


def choose_reading(char, readings, number_of):
    fixed = SURNAME_READINGS.get(char) or GIVEN_NAME_READINGS.get(char) or OTHER_OVERRIDES.get(char)
    if fixed:
        return fixed
    # A compatibility ideograph reads as the ideograph it stands for.
    fields = readings.get(ord(char)) or readings.get(ord(unicodedata.normalize("NFD", char)), {})
    for field in READING_FIELDS:
        for reading in fields.get(field, []):
            spelled = toneless(reading)
            if spelled in number_of:
                return spelled
    return None


def build_table(readings):
    number_of = {s: n for n, s in enumerate(SYLLABLES) if s}
    table = [0] * (ROW_COUNT * ROW_LENGTH)
    without_reading = []
    for lead in range(FIRST_LEAD, LAST_LEAD + 1):
        for trail in range(FIRST_TRAIL, LAST_TRAIL + 1):
            if trail == 0x7F or not is_chinese_area(lead, trail):
                continue
            char = decode(lead, trail)
            if char is None or len(char) != 1 or not is_ideograph(char):
                continue
            syllable = choose_reading(char, readings, number_of)
            if syllable is None:
                without_reading.append((lead, trail, char))
                continue
            table[(lead - FIRST_LEAD) * ROW_LENGTH + trail - FIRST_TRAIL] = number_of[syllable]
    return table, without_reading


def check(table):
    for code, syllable in EXPECTED.items():
        number = table[((code >> 8) - FIRST_LEAD) * ROW_LENGTH + (code & 0xFF) - FIRST_TRAIL]
        if SYLLABLES[number] != syllable:
            sys.exit(f"{code:04X}: expected {syllable}, got {SYLLABLES[number]!r}")
    assert len(SYLLABLES) == 406 and SYLLABLES[393] == "zuo" and SYLLABLES[394] == ""
    assert COMMON_SYLLABLES == sorted(set(COMMON_SYLLABLES))
    assert all(re.fullmatch(r"[a-z]{1,6}", s) for s in SYLLABLES if s)


def render(table, without_reading):
    lines = [
        "// Generated by pinyin/tools/gen_table.py from the Unihan readings; do not edit.",
        "#include \"pinyin/PinyinTables.h\"",
        "",
        "namespace voyin {",
        "",
        "const Syllable kSyllables[kSyllableSlots] = {",
    ]
    for number, syllable in enumerate(SYLLABLES):
        lines.append(f"    {{\"{syllable}\", {len(syllable)}}},  // {number}")
    lines += ["};", "", "const std::uint16_t kCodeTable[kCodeRows * kCodeRowLength] = {"]
    for row in range(ROW_COUNT):
        entries = table[row * ROW_LENGTH:(row + 1) * ROW_LENGTH]
        lines.append(f"    // lead byte {row + FIRST_LEAD:02X}")
        for start in range(0, ROW_LENGTH, 24):
            lines.append("    " + ",".join(str(n) for n in entries[start:start + 24]) + ",")
    lines += ["};", "", "}  // namespace voyin", ""]
    if without_reading:
        lines.insert(1, f"// {len(without_reading)} ideographs of GBK have no reading in the syllable list.")
    lines.insert(1, f"// {sum(1 for n in table if n)} characters have a reading.")
    return "\n".join(lines)


def main():
    here = Path(__file__).resolve().parent
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--unihan", default="/usr/share/unicode/Unihan_Readings.txt.bz2")
    parser.add_argument("--output", default=str(here.parent / "CodeTable.cpp"))
    args = parser.parse_args()

    table, without_reading = build_table(read_unihan(args.unihan))
    check(table)
    Path(args.output).write_text(render(table, without_reading), encoding="utf-8")
    print(f"{args.output}: {sum(1 for n in table if n)} readings, "
          f"{len(without_reading)} ideographs without one")
    for lead, trail, char in without_reading:
        print(f"  {lead:02X}{trail:02X} {char} U+{ord(char):04X}")


if __name__ == "__main__":
    main()
