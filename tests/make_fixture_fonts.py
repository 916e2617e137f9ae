"""Writes tiny TrueType fonts whose names the tests choose.

Usage: make_fixture_fonts.py FACES_JSON OUTPUT_DIR

FACES_JSON is a file holding {"faces": [face, ...]}; each face is
  {"file": "A.ttf", "style": "Regular",
   "family": {"en": "Name", "de": "Name"},           name id 1, per language
   "typographicFamily": {"en": "Name"}}              name id 16, optional
Languages are BCP 47 tags that fontTools maps to Windows language ids.
"""

import json
import pathlib
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen


def empty_glyph():
    return TTGlyphPen(None).glyph()


def english_or_first(names):
    return names.get("en", next(iter(names.values())))


def build_face(face, output_dir):
    family = face["family"]
    style = face.get("style", "Regular")
    typographic = face.get("typographicFamily")
    full_name = f"{english_or_first(typographic or family)} {style}"
    ps_name = "".join(ch for ch in full_name if ch.isascii() and ch.isalnum()) or "Fixture"

    builder = FontBuilder(unitsPerEm=1000, isTTF=True)
    builder.setupGlyphOrder([".notdef", "space"])
    builder.setupCharacterMap({0x20: "space"})
    builder.setupGlyf({".notdef": empty_glyph(), "space": empty_glyph()})
    builder.setupHorizontalMetrics({".notdef": (500, 0), "space": (250, 0)})
    builder.setupHorizontalHeader(ascent=800, descent=-200)
    names = {
        "familyName": family,
        "styleName": style,
        "uniqueFontIdentifier": f"{ps_name};fixture",
        "fullName": full_name,
        "psName": ps_name,
    }
    if typographic:
        names["typographicFamily"] = typographic
        names["typographicSubfamily"] = style
    # Windows records only: they carry the language ids that fontconfig
    # reports as family languages.
    builder.setupNameTable(names, mac=False)
    builder.setupOS2(usWeightClass=700 if "Bold" in style else 400)
    builder.setupPost()
    builder.save(str(output_dir / face["file"]))


def main():
    faces = json.loads(pathlib.Path(sys.argv[1]).read_text(encoding="utf-8"))["faces"]
    output_dir = pathlib.Path(sys.argv[2])
    output_dir.mkdir(parents=True, exist_ok=True)
    for face in faces:
        build_face(face, output_dir)


if __name__ == "__main__":
    main()
