#!/usr/bin/python3
"""Writes core/tables/KiLetteringGlyphs.inc, the lettering's glyph document: one word for each of the
tube, tape and opto sections of the main pane ("Tube", "Tape", "Optical"), taken from the variable
text font resources/support/TextVariable.ttf (python3-fonttools) at the weights 400, 650 and 900 for
the section amounts 0, 100 and 200.

The font's masters are point-compatible, so the three outlines of a word share their commands and
counts and the lettering can interpolate them number by number. Quadratic segments become cubics
(exactly); some letters are joined into one contour by a zero-width bridge (out along a line to the
next letter's outer contour and back the same way), so the words have 4, 5 and 8 contours at every
weight, whatever the weight does to the letters' overlap.

Run it after changing it (the output is committed):

    /usr/bin/python3 tools/make-lettering.py
"""

import json
from pathlib import Path

from fontTools.pens.recordingPen import DecomposingRecordingPen
from fontTools.ttLib import TTFont
from fontTools.varLib import instancer

ROOT = Path(__file__).resolve().parent.parent
FONT = ROOT / "resources" / "support" / "TextVariable.ttf"
OUT = ROOT / "core" / "tables" / "KiLetteringGlyphs.inc"

PANE_W, PANE_H = 404, 376
MAX_RUN = 300  # numbers in one cubic run
WEIGHTS = {"0": 400, "100": 650, "200": 900}

# Parameter id, word, size (units per em in main-pane units), baseline in the main pane, and the letter
# pairs (indexes) whose outer contours are bridged into one. Each word's ink, at every weight, stays
# inside the rows of its section's amount slider: tube 12..68, tape 88..145 and the opto row 284..326,
# which is narrower than the others (at the heaviest weight ink runs from 0.79 em above the baseline
# to 0.24 em below it).
WORDS = [
    ("2", "Tube", 46.0, 58.0, [(0, 1), (2, 3)]),
    ("7", "Tape", 46.0, 133.5, [(0, 1), (2, 3)]),
    ("13", "Optical", 38.0, 315.5, [(0, 1), (2, 3), (4, 5)]),
]


def fmt(v):
    s = "%.2f" % v
    return "0.00" if s == "-0.00" else s


def contours_of(glyphset, name):
    """The glyph's contours as lists of segments: ("l", [p]) or ("c", [c1, c2, p]), each with a start."""
    pen = DecomposingRecordingPen(glyphset)
    glyphset[name].draw(pen)
    contours, cur, start, last = [], None, None, None
    for op, args in pen.value:
        if op == "moveTo":
            start = last = args[0]
            cur = {"start": start, "segs": []}
        elif op == "lineTo":
            cur["segs"].append(("l", [args[0]]))
            last = args[0]
        elif op == "curveTo":
            for i in range(0, len(args), 3):
                cur["segs"].append(("c", list(args[i:i + 3])))
            last = args[-1]
        elif op == "qCurveTo":
            pts = list(args)
            if pts[-1] is None:
                raise ValueError("contour without on-curve points")
            # Split the run into single quadratics with implied on-curve midpoints.
            offs, end = pts[:-1], pts[-1]
            p0 = last
            for i, q in enumerate(offs):
                if i + 1 < len(offs):
                    n = offs[i + 1]
                    p2 = ((q[0] + n[0]) / 2, (q[1] + n[1]) / 2)
                else:
                    p2 = end
                c1 = (p0[0] + 2 / 3 * (q[0] - p0[0]), p0[1] + 2 / 3 * (q[1] - p0[1]))
                c2 = (p2[0] + 2 / 3 * (q[0] - p2[0]), p2[1] + 2 / 3 * (q[1] - p2[1]))
                cur["segs"].append(("c", [c1, c2, p2]))
                p0 = p2
            last = end
        elif op in ("closePath", "endPath"):
            if last != start:
                cur["segs"].append(("l", [start]))
            contours.append(cur)
            cur = None
    return contours


def area(contour):
    pts = [contour["start"]] + [seg[1][-1] for seg in contour["segs"]]
    return abs(sum(pts[i][0] * pts[i - 1][1] - pts[i - 1][0] * pts[i][1] for i in range(len(pts)))) / 2


def word_outline(font, text, size, baseline, joins):
    glyphset = font.getGlyphSet()
    cmap = font.getBestCmap()
    hmtx = font["hmtx"]
    scale = size / font["head"].unitsPerEm
    letters, x = [], 0.0
    for ch in text:
        name = cmap[ord(ch)]
        cs = contours_of(glyphset, name)
        letters.append((x, cs))
        x += hmtx[name][0]
    left = (PANE_W - x * scale) / 2

    def place(p, dx):
        return (left + (p[0] + dx) * scale, baseline - p[1] * scale)

    placed = []
    for dx, cs in letters:
        placed.append([{"start": place(c["start"], dx),
                        "segs": [(k, [place(p, dx) for p in pts]) for k, pts in c["segs"]]} for c in cs])
    # Bridge the outer (largest) contour of each joined pair's second letter into the first's.
    for a, b in joins:
        ia = max(range(len(placed[a])), key=lambda i: area(placed[a][i]))
        ib = max(range(len(placed[b])), key=lambda i: area(placed[b][i]))
        ca, cb = placed[a][ia], placed[b].pop(ib)
        ca["segs"] = ca["segs"] + [("l", [cb["start"]])] + cb["segs"] + [("l", [ca["start"]])]
    out = []
    for cs in placed:
        for c in cs:
            out.append("m " + fmt(c["start"][0]) + " " + fmt(c["start"][1]) + " ")
            run_kind, run = None, []

            def flush():
                if run:
                    out.append(run_kind + " " + "".join(fmt(v) + " " for v in run))

            for kind, pts in c["segs"]:
                nums = [v for p in pts for v in p]
                if kind != run_kind or (kind == "c" and len(run) + len(nums) > MAX_RUN):
                    flush()
                    run_kind, run = kind, []
                run.extend(nums)
            flush()
            out.append("z ")
    return "".join(out)


def main():
    doc = {}
    for key, text, size, baseline, joins in WORDS:
        doc[key] = {}
        for value, wght in WEIGHTS.items():
            font = instancer.instantiateVariableFont(TTFont(FONT), {"wght": wght, "wdth": 100, "slnt": 0})
            doc[key][value] = word_outline(font, text, size, baseline, joins)
    text = json.dumps(doc, separators=(",", ":"))
    OUT.write_text("// Written by tools/make-lettering.py: the lettering's glyph document (compact JSON).\n"
                   "R\"glyphs(" + text + ")glyphs\"\n")
    for key, *_ in WORDS:
        o = doc[key]["0"]
        print(key, "commands", sum(1 for t in o.split(" ") if t.isalpha()),
              "numbers", sum(1 for t in o.split(" ") if t and not t.isalpha()), "contours", o.count("z"))
    print("bytes", len(text))


if __name__ == "__main__":
    main()
