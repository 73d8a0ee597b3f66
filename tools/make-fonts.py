#!/usr/bin/python3
"""Writes the editor's fonts, drawn from the outlines of DejaVu Sans (fonts-dejavu-core, read with
python3-fonttools):

- resources/fonts/ZylNumbersCompressed.ttf, embedded: numerals, units and the symbol glyphs, 91 code
  points in 107 glyphs, with the features liga (the "dB" ligature) and ss01 (narrower numerals); the
  symbols the window shows are drawn for what they mean, the units spelt in the numerals' letters;
- resources/fonts/ZylPluginSymbols.otf, embedded: six symbols on "A" to "F", CFF outlines ("A" the
  Get Current Settings arrow, "D" the options menu's dots);
- resources/support/TextVariable.ttf, the variable text font the install step puts in the maker's
  support folder as ".assets/.textv.1": printable ASCII, Latin-1 and the ellipsis on the axes wght
  (400..900), wdth (50..100) and slnt (-10..0);
- tests/platform/text/fixtures/TabularFixture.ttf, for tests: proportional digits whose tnum
  alternates share one width, and a kern pair.

Run it from anywhere after changing it (the outputs are committed):

    /usr/bin/python3 tools/make-fonts.py
"""

import copy
import math
from pathlib import Path

from fontTools.designspaceLib import AxisDescriptor, DesignSpaceDocument, SourceDescriptor
from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.recordingPen import DecomposingRecordingPen
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.pens.transformPen import TransformPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables._g_l_y_f import GlyphCoordinates
from fontTools import varLib

ROOT = Path(__file__).resolve().parent.parent
DEJAVU = Path("/usr/share/fonts/truetype/dejavu")
NUMBERS_OUT = ROOT / "resources" / "fonts" / "ZylNumbersCompressed.ttf"
SYMBOLS_OUT = ROOT / "resources" / "fonts" / "ZylPluginSymbols.otf"
VARIABLE_OUT = ROOT / "resources" / "support" / "TextVariable.ttf"
FIXTURE_OUT = ROOT / "tests" / "platform" / "text" / "fixtures" / "TabularFixture.ttf"

# A fixed creation date keeps the outputs the same from run to run.
FIXED_DATE = 3786825600  # 2024-01-01, seconds since 1904

# ---------------------------------------------------------------------------------------------
# Outlines


def recorded(glyph_set, name, matrix=(1, 0, 0, 1, 0, 0)):
    """The glyph's outline (decomposed), transformed, as pen operations."""
    pen = DecomposingRecordingPen(glyph_set)
    glyph_set[name].draw(TransformPen(pen, matrix))
    return pen.value


def replay(operations, pen):
    for op, args in operations:
        getattr(pen, op)(*args)


def tt_glyph(operations):
    pen = TTGlyphPen(None)
    replay(operations, pen)
    return pen.glyph()


def polygon(points, hole=False):
    """A closed contour through the points: clockwise (TrueType's ink on the right), or
    anticlockwise for a hole."""
    area = sum(points[i][0] * points[(i + 1) % len(points)][1] - points[(i + 1) % len(points)][0] * points[i][1]
               for i in range(len(points)))
    if (area > 0) != hole:
        points = list(reversed(points))
    ops = [("moveTo", (points[0],))]
    ops += [("lineTo", (p,)) for p in points[1:]]
    ops.append(("closePath", ()))
    return ops


def regular(cx, cy, r, n, start=90.0):
    return [(round(cx + r * math.cos(math.radians(start - 360.0 * i / n))),
             round(cy + r * math.sin(math.radians(start - 360.0 * i / n)))) for i in range(n)]


def rect(x, y, w, h):
    return polygon([(x, y), (x, y + h), (x + w, y + h), (x + w, y)])


def ring(cx, cy, r_out, r_in, n=24):
    return polygon(regular(cx, cy, r_out, n)) + polygon(regular(cx, cy, r_in, n), hole=True)


def symbol_shape(index, em, advance):
    """A simple geometric symbol for a private-use code point; index picks the design."""
    cx, cy = advance // 2, int(em * 0.36)
    r = int(em * 0.30)
    kind = index % 12
    if kind == 0:
        return polygon(regular(cx, cy, r, 24))                       # disc
    if kind == 1:
        return ring(cx, cy, r, int(r * 0.62))                        # ring
    if kind == 2:
        return polygon(regular(cx, cy, r, 3, 0.0))                   # triangle right (the sub-menu arrow)
    if kind == 3:
        return polygon(regular(cx, cy, r, 3, 180.0))                 # triangle left
    if kind == 4:
        return polygon(regular(cx, cy, r, 3, 90.0))                  # triangle up
    if kind == 5:
        return polygon(regular(cx, cy, r, 3, 270.0))                 # triangle down
    if kind == 6:
        return rect(cx - r, cy - r, 2 * r, 2 * r)                    # square
    if kind == 7:
        return polygon(regular(cx, cy, r, 4))                        # diamond
    if kind == 8:
        t = int(r * 0.28)
        return rect(cx - r, cy - t, 2 * r, 2 * t) + rect(cx - t, cy - r, 2 * t, r - t) + rect(cx - t, cy + t, 2 * t, r - t)
    if kind == 9:
        w = int(r * 0.35)
        return rect(cx - r, cy - r, w, int(r * 0.8)) + rect(cx - w // 2, cy - r, w, int(r * 1.4)) + \
            rect(cx + r - w, cy - r, w, 2 * r)                       # bars
    if kind == 10:
        return polygon(regular(cx, cy, r, 6))                        # hexagon
    return polygon(regular(cx, cy, r, 5))                            # pentagon


# Drawn symbols: every part is a closed contour of the ink's orientation, so that overlapping parts
# join under the non-zero rule; holes are contours of the other orientation inside one part.


def bar(x0, y0, x1, y1, width):
    """A straight stroke of the width from (x0, y0) to (x1, y1), square ends."""
    length = math.hypot(x1 - x0, y1 - y0)
    nx, ny = -(y1 - y0) / length * width / 2, (x1 - x0) / length * width / 2
    return polygon([(round(x0 + nx), round(y0 + ny)), (round(x1 + nx), round(y1 + ny)),
                    (round(x1 - nx), round(y1 - ny)), (round(x0 - nx), round(y0 - ny))])


def stroke(points, width, round_ends=True):
    """A polyline of the width with round joins (and round ends unless told otherwise)."""
    ops = []
    for (x0, y0), (x1, y1) in zip(points, points[1:]):
        ops += bar(x0, y0, x1, y1, width)
    joints = points if round_ends else points[1:-1]
    for x, y in joints:
        ops += polygon(regular(x, y, width / 2, 16))
    return ops


def arc_band(cx, cy, r_out, r_in, start, end, steps=24):
    """The band between two radii from angle start to angle end (degrees, anticlockwise)."""
    outer = [(round(cx + r_out * math.cos(math.radians(start + (end - start) * i / steps))),
              round(cy + r_out * math.sin(math.radians(start + (end - start) * i / steps)))) for i in range(steps + 1)]
    inner = [(round(cx + r_in * math.cos(math.radians(start + (end - start) * i / steps))),
              round(cy + r_in * math.sin(math.radians(start + (end - start) * i / steps)))) for i in range(steps + 1)]
    return polygon(outer + inner[::-1])


def stadium(cx, cy, length, radius, angle, steps=12):
    """A rounded bar (two half discs joined), centred, its long axis at the angle (degrees)."""
    c, s = math.cos(math.radians(angle)), math.sin(math.radians(angle))
    half = length / 2 - radius
    points = []
    for end, base in ((1, -90.0), (-1, 90.0)):
        ex, ey = cx + end * half * c, cy + end * half * s
        for i in range(steps + 1):
            a = math.radians(angle + base + 180.0 * i / steps)
            points.append((round(ex + radius * math.cos(a)), round(ey + radius * math.sin(a))))
    return points


def link(cx, cy, size, width, angle=45.0):
    """Two chain links overlapping along the angle: the sign of a web address."""
    ops = []
    c, s = math.cos(math.radians(angle)), math.sin(math.radians(angle))
    offset = size * 0.27
    for k in (-1, 1):
        x, y = cx + k * offset * c, cy + k * offset * s
        ops += polygon(stadium(x, y, size * 0.62, size * 0.2, angle))
        ops += polygon(stadium(x, y, size * 0.62 - 2 * width, size * 0.2 - width, angle), hole=True)
    return ops


def arrow(cx, cy, r, width, direction):
    """A horizontal arrow across the box, its head on the side of direction (1 right, -1 left)."""
    tip = cx + direction * r
    head = r * 0.62
    ops = bar(cx - direction * r, cy, tip - direction * head * 0.6, cy, width)
    ops += polygon([(round(tip), cy), (round(tip - direction * head), round(cy + head * 0.62)),
                    (round(tip - direction * head), round(cy - head * 0.62))])
    return ops


def out_arrow(cx, cy, r, width):
    """A hole in the shape of an arrow from the lower left to the upper right, its head at the tip."""
    c = math.sqrt(0.5)
    tip = (cx + r * c, cy + r * c)
    head = r * 0.75
    base = (tip[0] - head * c, tip[1] - head * c)
    start = (cx - r * c, cy - r * c)
    nx, ny = -c * width / 2, c * width / 2
    shaft = [(round(start[0] + nx), round(start[1] + ny)), (round(base[0] + nx), round(base[1] + ny)),
             (round(base[0] - nx), round(base[1] - ny)), (round(start[0] - nx), round(start[1] - ny))]
    spread = head * 0.62
    point = [(round(tip[0]), round(tip[1])), (round(base[0] - c * spread), round(base[1] + c * spread)),
             (round(base[0] + c * spread), round(base[1] - c * spread))]
    return polygon(shaft, hole=True) + polygon(point, hole=True)


def turn_arrow(cx, cy, r, width, direction):
    """Undo (direction -1) or redo (1): an arc over the top whose end on that side turns down into
    an arrow head."""
    radius = r * 0.72
    centre_y = cy - r * 0.15
    ops = arc_band(cx, centre_y, radius + width / 2, radius - width / 2, 15.0, 165.0)
    # The head at the arc's end on the arrow's side, pointing down.
    end_x = cx + direction * radius * math.cos(math.radians(15.0))
    end_y = centre_y + radius * math.sin(math.radians(15.0))
    head = width * 1.9
    ops += polygon([(round(end_x - head), round(end_y)), (round(end_x + head), round(end_y)),
                    (round(end_x), round(end_y - head * 1.15))])
    return ops


def gear(cx, cy, r, teeth=8):
    points = []
    for i in range(teeth * 4):
        angle = math.radians(90.0 - 360.0 * (i - 0.5) / (teeth * 4))
        radius = r if (i % 4) in (1, 2) else r * 0.74
        points.append((round(cx + radius * math.cos(angle)), round(cy + radius * math.sin(angle))))
    return polygon(points) + polygon(regular(cx, cy, r * 0.3, 16), hole=True)


def star(cx, cy, r):
    points = []
    for i in range(10):
        radius = r if i % 2 == 0 else r * 0.42
        angle = math.radians(90.0 - 36.0 * i)
        points.append((round(cx + radius * math.cos(angle)), round(cy + radius * math.sin(angle))))
    return polygon(points)


def globe(cx, cy, r, width):
    ops = ring(cx, cy, r, r - width, 32)
    ellipse_out = [(round(cx + r * 0.45 * math.cos(math.radians(a))), round(cy + r * math.sin(math.radians(a))))
                   for a in range(0, 360, 12)]
    ellipse_in = [(round(cx + (r * 0.45 - width) * math.cos(math.radians(a))),
                   round(cy + (r - width) * math.sin(math.radians(a)))) for a in range(0, 360, 12)]
    ops += polygon(ellipse_out) + polygon(ellipse_in, hole=True)
    ops += rect(round(cx - r + width / 2), round(cy - width / 2), round(2 * r - width), round(width))
    return ops


def drawn_symbol(code, em, advance):
    """The designed outline of a symbol that the window shows, or None for a plain placeholder."""
    cx, cy = advance // 2, int(em * 0.36)
    r = int(em * 0.30)
    w = int(em * 0.11)
    chevron = r * 0.55
    designs = {
        0xE104: lambda: gear(cx, cy, r),                                               # preferences
        0xE110: lambda: turn_arrow(cx, cy, r, w, -1),                                  # undo
        0xE111: lambda: turn_arrow(cx, cy, r, w, 1),                                   # redo
        0xE113: lambda: stroke([(cx - chevron * 1.3, cy + chevron * 0.6), (cx, cy - chevron * 0.7),
                                (cx + chevron * 1.3, cy + chevron * 0.6)], w),        # open: pointing down
        0xE114: lambda: stroke([(cx - chevron * 0.6, cy + chevron * 1.3), (cx + chevron * 0.7, cy),
                                (cx - chevron * 0.6, cy - chevron * 1.3)], w),        # closed: pointing right
        0xE11B: lambda: question_mark(cx, cy, r),                                      # manual
        0xE11C: lambda: globe(cx, cy, r, w * 0.8),                                     # language
        0xE11D: lambda: link(cx, cy, 2.4 * r, w),                                      # settings address
        0xE11E: lambda: stroke([(cx - r, cy), (cx - r * 0.45, cy), (cx - r * 0.2, cy + r * 0.8),
                                (cx + r * 0.15, cy - r * 0.8), (cx + r * 0.4, cy), (cx + r, cy)], w * 0.85),
        0xE207: lambda: arrow(cx, cy, r, w, 1),                                        # copy A to B
        0xE208: lambda: arrow(cx, cy, r, w, -1),                                       # copy B to A
        0xE23A: lambda: rect(cx - r, cy - w // 2, 2 * r, w),                           # shrink
        0xE23B: lambda: rect(cx - r, cy - w // 2, 2 * r, w) + rect(cx - w // 2, cy - r, w, 2 * r),  # enlarge, add
        0xE80A: lambda: stroke([(cx + chevron * 0.5, cy + chevron * 1.2), (cx - chevron * 0.6, cy),
                                (cx + chevron * 0.5, cy - chevron * 1.2)], w),        # previous
        0xE80B: lambda: stroke([(cx - chevron * 0.5, cy + chevron * 1.2), (cx + chevron * 0.6, cy),
                                (cx - chevron * 0.5, cy - chevron * 1.2)], w),        # next
        0xE906: lambda: bar(cx - r * 0.75, cy - r * 0.75, cx + r * 0.75, cy + r * 0.75, w) +
        bar(cx - r * 0.75, cy + r * 0.75, cx + r * 0.75, cy - r * 0.75, w),           # close
        0xE907: lambda: star(cx, cy, r),                                               # favourite
    }
    return designs[code]() if code in designs else None


QUESTION_SOURCE = TTFont(DEJAVU / "DejaVuSans-Bold.ttf")


def question_mark(cx, cy, r):
    """A bold question mark filling the symbol box's height."""
    glyph_set, table = QUESTION_SOURCE.getGlyphSet(), QUESTION_SOURCE.getBestCmap()
    name = table[ord("?")]
    bounds_pen = DecomposingRecordingPen(glyph_set)
    glyph_set[name].draw(bounds_pen)
    ys = [p[1] for _, args in bounds_pen.value for p in args]
    xs = [p[0] for _, args in bounds_pen.value for p in args]
    scale = 2 * r / (max(ys) - min(ys))
    dx = cx - (min(xs) + max(xs)) / 2 * scale
    dy = cy - (min(ys) + max(ys)) / 2 * scale
    return recorded(glyph_set, name, (scale, 0, 0, scale, dx, dy))


# Units that value texts show through the symbol font, drawn as their letters.
UNIT_TEXTS = {0xE800: "dB/Oct", 0xE801: "kHz", 0xE802: "Hz", 0xE803: "dB", 0xE805: "s", 0xE806: "ms",
              0xE808: "BPM", 0xE809: "x"}


# ---------------------------------------------------------------------------------------------
# The embedded numbers and symbols font


NUMBER_TEXT = " %+-./0123456789:ABCDEFGIKLMOPRSTUXbdfiknotx"
NUMBER_SIGNS = [0x00B0, 0x2009, 0x2206, 0x266D, 0x266F, 0x2714]
PRIVATE_USE = ([0xE100, 0xE104] + list(range(0xE110, 0xE116)) + list(range(0xE118, 0xE11F)) +
               list(range(0xE202, 0xE205)) + [0xE207, 0xE208] + list(range(0xE236, 0xE239)) + [0xE23A, 0xE23B] +
               list(range(0xE800, 0xE80E)) + [0xE906, 0xE907])
SUBMENU_ARROW = 0xE238
# Code points whose design is fixed by what they show: the sub-menu arrow and the choice fields'
# decrement and increment arrows; the others take the design of their position.
DESIGNS = {SUBMENU_ARROW: 2, 0xE80C: 3, 0xE80D: 2}
NARROW = list("0123456789") + [".", "-", "+", ":"]


def make_numbers():
    source = TTFont(DEJAVU / "DejaVuSansCondensed-Bold.ttf")
    signs = TTFont(DEJAVU / "DejaVuSans.ttf")
    em = source["head"].unitsPerEm
    glyphs_in, cmap_in = source.getGlyphSet(), source.getBestCmap()
    signs_in, signs_cmap = signs.getGlyphSet(), signs.getBestCmap()
    squeeze = 0.86  # "compressed": the condensed bold drawn narrower still

    order = [".notdef"]
    outlines = {".notdef": rect(100, 0, 800, 1400) + polygon([(200, 100), (800, 100), (800, 1300), (200, 1300)], hole=True)}
    metrics = {".notdef": (1000, 100)}
    cmap = {}

    def take(code, glyph_set, table, name, factor):
        src = table[code]
        advance = round(glyph_set[src].width * factor)
        outlines[name] = recorded(glyph_set, src, (factor, 0, 0, 1, 0, 0))
        metrics[name] = (advance, 0)
        order.append(name)
        cmap[code] = name

    for ch in NUMBER_TEXT:
        take(ord(ch), glyphs_in, cmap_in, "uni%04X" % ord(ch), squeeze)
    for code in NUMBER_SIGNS:
        take(code, signs_in, signs_cmap, "uni%04X" % code, squeeze)
    for i, code in enumerate(PRIVATE_USE):
        name = "uni%04X" % code
        advance = int(em * 0.8)
        if code in UNIT_TEXTS:
            # Smaller than the numerals they follow, on the same baseline, with a little room before.
            operations, pen_x, unit = [], round(em * 0.05), 0.66
            for ch in UNIT_TEXTS[code]:
                src = cmap_in[ord(ch)]
                operations += recorded(glyphs_in, src, (squeeze * unit, 0, 0, unit, pen_x, 0))
                pen_x += round(glyphs_in[src].width * squeeze * unit)
            outlines[name] = operations
            advance = pen_x + round(em * 0.02)
        else:
            outlines[name] = drawn_symbol(code, em, advance) or symbol_shape(DESIGNS.get(code, i), em, advance)
        metrics[name] = (advance, 0)
        order.append(name)
        cmap[code] = name
    # Narrower numerals and signs for ss01, and the "dB" ligature.
    for ch in NARROW:
        src = cmap_in[ord(ch)]
        name = "uni%04X.ss01" % ord(ch)
        outlines[name] = recorded(glyphs_in, src, (squeeze * 0.78, 0, 0, 1, 0, 0))
        metrics[name] = (round(glyphs_in[src].width * squeeze * 0.78), 0)
        order.append(name)
    d, b = glyphs_in[cmap_in[ord("d")]], glyphs_in[cmap_in[ord("B")]]
    ligature = recorded(glyphs_in, cmap_in[ord("d")], (squeeze, 0, 0, 1, 0, 0)) + \
        recorded(glyphs_in, cmap_in[ord("B")], (squeeze, 0, 0, 1, round(d.width * squeeze * 0.92), 0))
    outlines["d_B"] = ligature
    metrics["d_B"] = (round((d.width * 0.92 + b.width) * squeeze), 0)
    order.append("d_B")

    fb = FontBuilder(em, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmap)
    fb.setupGlyf({name: tt_glyph(outlines[name]) for name in order})
    fb.setupHorizontalMetrics({name: (metrics[name][0], fb.font["glyf"][name].xMin if hasattr(fb.font["glyf"][name], "xMin") else 0)
                               for name in order})
    ascent, descent = source["hhea"].ascent, source["hhea"].descent
    fb.setupHorizontalHeader(ascent=ascent, descent=descent)
    fb.setupNameTable({"familyName": "Zyl Numbers Compressed", "styleName": "Regular"})
    fb.setupOS2(version=4, sTypoAscender=ascent, sTypoDescender=descent, sTypoLineGap=0, usWinAscent=ascent,
                usWinDescent=-descent, sxHeight=1120, sCapHeight=1493, achVendID="QDRL")
    fb.setupPost()
    fb.updateHead(created=FIXED_DATE, modified=FIXED_DATE)
    narrow = " ".join("uni%04X" % ord(ch) for ch in NARROW)
    narrow_alternates = " ".join("uni%04X.ss01" % ord(ch) for ch in NARROW)
    addOpenTypeFeaturesFromString(fb.font, f"""
languagesystem DFLT dflt;
languagesystem latn dflt;
feature liga {{ sub uni0064 uni0042 by d_B; }} liga;
feature ss01 {{ sub [{narrow}] by [{narrow_alternates}]; }} ss01;
""")
    return fb.font


# ---------------------------------------------------------------------------------------------
# The embedded plug-in symbols font (CFF)


def make_plugin_symbols():
    em = 1000
    order = [".notdef"] + list("ABCDEF")
    shapes = {
        ".notdef": rect(50, 0, 400, 700),
        # Get Current Settings (opens the settings as a web page): an arrow out to the upper right,
        # cut out of a disc. Shaft and head only touch, so that neither fills where they meet.
        "A": polygon(regular(400, 350, 340, 48)) + out_arrow(400, 350, 190, 62),
        "B": ring(400, 350, 330, 200),
        "C": polygon(regular(400, 350, 330, 3, 0.0)),
        # Show Plugin Options: three dots cut out of a rounded bar, the sign of a menu of more choices.
        "D": polygon(stadium(400, 350, 780, 250, 0.0)) + polygon(regular(235, 350, 62, 20), hole=True) +
        polygon(regular(400, 350, 62, 20), hole=True) + polygon(regular(565, 350, 62, 20), hole=True),
        "E": polygon(regular(400, 350, 330, 4)),
        "F": polygon(regular(400, 350, 330, 6)),
    }
    charstrings = {}
    for name in order:
        pen = T2CharStringPen(800 if name != ".notdef" else 500, None)
        replay(shapes[name], pen)
        charstrings[name] = pen.getCharString()
    fb = FontBuilder(em, isTTF=False)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({ord(c): c for c in "ABCDEF"})
    fb.setupCFF("PluginSymbols-Regular", {"FullName": "Plugin Symbols"}, charstrings, {})
    fb.setupHorizontalMetrics({name: (800 if name != ".notdef" else 500, 0) for name in order})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Plugin Symbols", "styleName": "Regular"})
    fb.setupOS2(version=4, sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200,
                sCapHeight=700, sxHeight=500, achVendID="QDRL")
    fb.setupPost()
    fb.updateHead(created=FIXED_DATE, modified=FIXED_DATE)
    return fb.font


# ---------------------------------------------------------------------------------------------
# The variable text font


def embolden(contours, amount):
    """Moves every point away from the ink by amount (ink lies right of each contour in TrueType's
    orientation), then right by amount."""
    out = []
    for points in contours:
        n = len(points)
        if n < 3:
            out.append(points)
            continue
        moved = []
        for i in range(n):
            px, py = points[i - 1]
            x, y = points[i]
            nx, ny = points[(i + 1) % n]
            normals = []
            for ax, ay, bx, by in ((px, py, x, y), (x, y, nx, ny)):
                dx, dy = bx - ax, by - ay
                length = math.hypot(dx, dy)
                normals.append((-dy / length, dx / length) if length > 0 else (0.0, 0.0))
            bx, by = normals[0][0] + normals[1][0], normals[0][1] + normals[1][1]
            length = math.hypot(bx, by)
            if length < 1e-6:
                bx, by = normals[1]
            else:
                bx, by = bx / length, by / length
            cosine = max(0.35, bx * normals[0][0] + by * normals[0][1]) if normals[0] != (0.0, 0.0) else 1.0
            moved.append((x + bx * amount / cosine + amount, y + by * amount / cosine))
        out.append(moved)
    return out


def transformed(contours, matrix):
    a, b, c, d, e, f = matrix
    return [[(a * x + c * y + e, b * x + d * y + f) for x, y in points] for points in contours]


def with_points(glyph, shape, glyf):
    """A copy of a simple glyph whose points are moved by shape (a function of its contours): the
    same points and flags, so every master stays point-compatible with the default."""
    out = copy.deepcopy(glyph)
    if glyph.numberOfContours <= 0:
        return out
    coordinates = list(glyph.coordinates)
    contours, start = [], 0
    for end in glyph.endPtsOfContours:
        contours.append(coordinates[start:end + 1])
        start = end + 1
    moved = [p for points in shape(contours) for p in points]
    out.coordinates = GlyphCoordinates([(round(x), round(y)) for x, y in moved])
    out.recalcBounds(glyf)
    return out


VARIABLE_CODES = list(range(0x20, 0x7F)) + list(range(0xA0, 0x100)) + [0x2026]


def make_variable_masters():
    source = TTFont(DEJAVU / "DejaVuSans.ttf")
    em = source["head"].unitsPerEm
    glyph_set, cmap_in = source.getGlyphSet(), source.getBestCmap()
    order = [".notdef"] + ["uni%04X" % c for c in VARIABLE_CODES]
    base = {".notdef": tt_glyph(rect(100, 0, 800, 1400))}
    advances = {".notdef": 1000}
    for code in VARIABLE_CODES:
        name = "uni%04X" % code
        base[name] = tt_glyph(recorded(glyph_set, cmap_in[code]))
        advances[name] = glyph_set[cmap_in[code]].width
    heavy = int(em * 0.034)
    slant = math.tan(math.radians(10.0))
    masters = {
        "default": ({}, lambda contours: contours, lambda adv: adv),
        "heavy": ({"wght": 900}, lambda contours: embolden(contours, heavy), lambda adv: adv + 2 * heavy),
        "narrow": ({"wdth": 50}, lambda contours: transformed(contours, (0.5, 0, 0, 1, 0, 0)),
                   lambda adv: round(adv * 0.5)),
        "slanted": ({"slnt": -10}, lambda contours: transformed(contours, (1, 0, slant, 1, 0, 0)), lambda adv: adv),
    }
    fonts = {}
    for key, (location, shape, advance) in masters.items():
        fb = FontBuilder(em, isTTF=True)
        fb.setupGlyphOrder(order)
        fb.setupCharacterMap({code: "uni%04X" % code for code in VARIABLE_CODES})
        glyphs = {name: with_points(base[name], shape, None) for name in order}
        fb.setupGlyf(glyphs)
        fb.setupHorizontalMetrics({name: (advance(advances[name]), getattr(glyphs[name], "xMin", 0)) for name in order})
        fb.setupHorizontalHeader(ascent=source["hhea"].ascent, descent=source["hhea"].descent)
        fb.setupNameTable({"familyName": "Pellam Text", "styleName": "Regular"})
        fb.setupOS2(version=4, sTypoAscender=source["hhea"].ascent, sTypoDescender=source["hhea"].descent,
                    sTypoLineGap=0, usWinAscent=source["hhea"].ascent, usWinDescent=-source["hhea"].descent,
                    sxHeight=1120, sCapHeight=1493, achVendID="QDRL")
        fb.setupPost()
        fb.updateHead(created=FIXED_DATE, modified=FIXED_DATE)
        fonts[key] = (location, fb.font)
    return fonts


def make_variable():
    masters = make_variable_masters()
    doc = DesignSpaceDocument()
    for tag, name, minimum, default, maximum in (("wght", "Weight", 400, 400, 900), ("wdth", "Width", 50, 100, 100),
                                                 ("slnt", "Slant", -10, 0, 0)):
        axis = AxisDescriptor()
        axis.tag, axis.name, axis.minimum, axis.default, axis.maximum = tag, name, minimum, default, maximum
        doc.addAxis(axis)
    names = {"wght": "Weight", "wdth": "Width", "slnt": "Slant"}
    for key, (location, font) in masters.items():
        source = SourceDescriptor()
        source.font = font
        source.name = key
        full = {"Weight": 400, "Width": 100, "Slant": 0}
        for tag, value in location.items():
            full[names[tag]] = value
        source.location = full
        doc.addSource(source)
    font, _, _ = varLib.build(doc, exclude=["STAT", "MVAR"])
    return font


# ---------------------------------------------------------------------------------------------
# The test fixture: proportional digits, tabular alternates under tnum, a kern pair "1" "1".


def make_fixture():
    em = 1000
    order = [".notdef"] + ["d%d" % i for i in range(10)] + ["d%d.tnum" % i for i in range(10)]
    widths = [520, 300, 480, 470, 540, 460, 500, 440, 510, 500]
    glyphs, metrics = {}, {}
    glyphs[".notdef"] = tt_glyph(rect(50, 0, 400, 700))
    metrics[".notdef"] = (500, 50)
    for i in range(10):
        glyphs["d%d" % i] = tt_glyph(rect(40, 0, widths[i] - 80, 700))
        metrics["d%d" % i] = (widths[i], 40)
        glyphs["d%d.tnum" % i] = tt_glyph(rect(40, 0, 520, 700))
        metrics["d%d.tnum" % i] = (600, 40)
    fb = FontBuilder(em, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({ord("0") + i: "d%d" % i for i in range(10)})
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Quandrel Tabular Fixture", "styleName": "Regular"})
    fb.setupOS2(version=4, sCapHeight=700, sxHeight=500, achVendID="QDRL")
    fb.setupPost()
    fb.updateHead(created=FIXED_DATE, modified=FIXED_DATE)
    digits = " ".join("d%d" % i for i in range(10))
    alternates = " ".join("d%d.tnum" % i for i in range(10))
    addOpenTypeFeaturesFromString(fb.font, f"""
languagesystem DFLT dflt;
languagesystem latn dflt;
feature tnum {{ sub [{digits}] by [{alternates}]; }} tnum;
feature kern {{ pos d1 d1 -100; }} kern;
""")
    return fb.font


def save(font, path):
    path.parent.mkdir(parents=True, exist_ok=True)
    font.recalcTimestamp = False  # keep the fixed date, so that a new run writes the same bytes
    font["head"].modified = FIXED_DATE
    font.save(path)
    print("wrote", path.relative_to(ROOT), path.stat().st_size, "bytes")


def main():
    save(make_numbers(), NUMBERS_OUT)
    save(make_plugin_symbols(), SYMBOLS_OUT)
    save(make_variable(), VARIABLE_OUT)
    save(make_fixture(), FIXTURE_OUT)


if __name__ == "__main__":
    main()
