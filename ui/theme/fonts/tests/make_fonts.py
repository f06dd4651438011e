#!/usr/bin/python3
"""Makes the font files the interface font tests read: good and damaged fonts for the check, and small
stand-ins for the system fonts the interface font set is built from. Usage: make_fonts.py OUT_DIR"""
import os
import struct
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTCollection, TTFont

SC = "载链浏览动设选项这们时为发开关"
TC = "載鏈瀏覽動設選項這們時為發開關"
LATIN = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 .,"


def box(pen, x0, y0, x1, y1):
    pen.moveTo((x0, y0))
    pen.lineTo((x0, y1))
    pen.lineTo((x1, y1))
    pen.lineTo((x1, y0))
    pen.closePath()


def build(chars, family="Kzo Test", style="Regular", weight=400, upem=1000, blank=False, far=None):
    fb = FontBuilder(upem, isTTF=True)
    names = [".notdef"] + ["g%d" % i for i in range(len(chars))]
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({ord(c): "g%d" % i for i, c in enumerate(chars)})
    glyphs = {}
    for i, n in enumerate(names):
        pen = TTGlyphPen(None)
        if n == ".notdef" or not (blank or chars[i - 1] == " "):
            box(pen, 50, 0, 450, 700)
        if far is not None and n == "g0":
            box(pen, 100, 0, far, 100)
        glyphs[n] = pen.glyph()
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({n: (500, 50) for n in names})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": family, "styleName": style})
    fb.setupOS2(usWeightClass=weight, sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200,
                fsSelection=0x20 if weight >= 600 else 0x40)
    fb.setupPost()
    if weight >= 600:
        fb.font["head"].macStyle = 1
    return fb.font


def save(font, path):
    font.save(path)
    with open(path, "rb") as f:
        return bytearray(f.read())


def table_record(data, tag):
    count = struct.unpack(">H", data[4:6])[0]
    for i in range(count):
        at = 12 + 16 * i
        if data[at:at + 4] == tag:
            return at
    raise KeyError(tag)


def table_offset(data, tag):
    return struct.unpack(">I", data[table_record(data, tag) + 8:table_record(data, tag) + 12])[0]


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def damaged(out, good):
    write(os.path.join(out, "truncated.ttf"), good[:len(good) // 2])
    d = bytearray(good)
    struct.pack_into(">I", d, table_record(d, b"post") + 8, len(d) + 4096)
    write(os.path.join(out, "table-outside.ttf"), d)
    d = bytearray(good)
    struct.pack_into(">I", d, table_record(d, b"maxp") + 12, 4)
    write(os.path.join(out, "maxp-short.ttf"), d)
    d = bytearray(good)
    struct.pack_into(">H", d, table_offset(d, b"maxp") + 4, 0)
    write(os.path.join(out, "no-glyphs.ttf"), d)
    d = bytearray(good)
    struct.pack_into(">H", d, table_offset(d, b"head") + 18, 0)
    write(os.path.join(out, "units-zero.ttf"), d)
    d = bytearray(good)
    at = table_offset(d, b"maxp") + 4
    struct.pack_into(">H", d, at, struct.unpack(">H", d[at:at + 2])[0] - 1)
    write(os.path.join(out, "glyph-out-of-range.ttf"), d)
    d = bytearray(good)
    d[table_record(d, b"hhea"):table_record(d, b"hhea") + 4] = b"hhez"
    write(os.path.join(out, "no-hhea.ttf"), d)
    write(os.path.join(out, "not-a-font.ttf"), b"This is a plain text file, not a font.\n" * 20)


def check_fixtures(out):
    good = save(build("ABC xyz"), os.path.join(out, "good.ttf"))
    damaged(out, good)
    save(build(""), os.path.join(out, "empty-cmap.ttf"))
    save(build("ABC", blank=True), os.path.join(out, "blank.ttf"))
    save(build("ABC", far=4001), os.path.join(out, "far-point.ttf"))
    save(build("ABC", far=4000), os.path.join(out, "edge-point.ttf"))
    ttc = TTCollection()
    ttc.fonts = [build("ABC", "Kzo Test", "Bold", 700), build("ABC", "Kzo Test", "Regular", 400)]
    ttc.save(os.path.join(out, "bold-first.ttc"))


# Stand-ins for the system fonts, by the file names the set looks for.
SET_FONTS = [
    ("NotoSans-Regular.ttf", LATIN + "é", "Noto Sans", "Regular", 400),
    ("tahoma.ttf", LATIN, "Tahoma", "Regular", 400),
    ("tahomabd.ttf", LATIN, "Tahoma", "Bold", 700),
    ("LiberationSans-Bold.ttf", LATIN, "Liberation Sans", "Bold", 700),
    ("NotoSansSymbols2-Regular.ttf", "★☆♠", "Noto Sans Symbols 2", "Regular", 400),
    ("NotoSansArabic-Regular.ttf", "ابت", "Noto Sans Arabic", "Regular", 400),
    ("NotoSansHebrew-Regular.ttf", "אבג", "Noto Sans Hebrew", "Regular", 400),
    ("NotoSansDevanagari-Regular.ttf", "अआक", "Noto Sans Devanagari", "Regular", 400),
    ("NotoSansBengali-Regular.ttf", "অআক", "Noto Sans Bengali", "Regular", 400),
    ("NotoSansThai-Regular.ttf", "กขค", "Noto Sans Thai", "Regular", 400),
    ("NotoSansEthiopic-Regular.ttf", "ሀሁሂ", "Noto Sans Ethiopic", "Regular", 400),
    ("NotoSansCherokee-Regular.ttf", "ᎠᎡᎢ", "Noto Sans Cherokee", "Regular", 400),
]
CJK_FACES = [("Noto Sans CJK JP", "あいう中"), ("Noto Sans CJK KR", "한국어中"), ("Noto Sans CJK SC", SC + "中"),
             ("Noto Sans CJK TC", TC + "中")]


def set_fixtures(out):
    for name, chars, family, style, weight in SET_FONTS:
        save(build(chars, family, style, weight), os.path.join(out, name))
    for name, drop in (("NotoSansCJK-Regular.ttc", ""), ("NotoSansCJK-Regular.ttc.partial", SC[0])):
        ttc = TTCollection()
        ttc.fonts = [build(chars.replace(drop, "x") if drop else chars, family) for family, chars in CJK_FACES]
        ttc.save(os.path.join(out, name))


def main():
    out = sys.argv[1]
    os.makedirs(os.path.join(out, "check"), exist_ok=True)
    os.makedirs(os.path.join(out, "set"), exist_ok=True)
    check_fixtures(os.path.join(out, "check"))
    set_fixtures(os.path.join(out, "set"))


if __name__ == "__main__":
    main()
