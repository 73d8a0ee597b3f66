#!/usr/bin/python3
"""Writes resources/code.json.gz, the editor's drawing document: every fixed vector drawing of the
window (pane backgrounds and edges, group labels, parameter labels and backgrounds, the choice texts
drawn as outlines), as one gzip member stored under the name "code.json".

Geometry, names, choice texts and slider marks come from the parameter table
(core/parameters/KiParameters.cpp); lettering is made of the glyph outlines of DejaVu Sans
(fonts-dejavu-core, read with python3-fonttools). Run it from anywhere after changing either:

    /usr/bin/python3 tools/make-drawing-document.py

The output is committed; the build embeds it as it stands.
"""

import gzip
import hashlib
import io
import json
import math
import re
from pathlib import Path

from fontTools.pens.basePen import BasePen
from fontTools.ttLib import TTFont

ROOT = Path(__file__).resolve().parent.parent
TABLE = ROOT / "core" / "parameters" / "KiParameters.cpp"
OUTPUT = ROOT / "resources" / "code.json.gz"
FONTS = Path("/usr/share/fonts/truetype/dejavu")

WINDOW_W, WINDOW_H = 826, 428
MAIN = (0, 0, 404, 406)
SIDE = (404, 0, 62, 406)
ADV = (466, 0, 360, 406)
FOOTER = (0, 406, 826, 22)

# Colours (ARGB), light and dark.
WINDOW = (0xFFF7F7F7, 0xFF1A1A1A)
PANEL = (0xFFFFFFFF, 0xFF242424)
SIDEBAR = (0xFFEFEFEF, 0xFF202020)
TEXT = (0xFF3C3C3C, 0xFFC8C8C8)
SUBTLE = (0xFF8C8C8C, 0xFF7A7A7A)
FRAME = (0xFFD9D9D9, 0xFF3A3A3A)
GROOVE = (0xFFE8E8E8, 0xFF303030)
GROOVE_EDGE = (0xFFCCCCCC, 0xFF404040)
THEME = (0xFFD22D72, 0xFFA8245B)
BLACK = 0xFF000000
WHITE = 0xFFFFFFFF

# ---------------------------------------------------------------------------------------------
# The parameter table, read from its C++ source.


def floats(text):
    return [float(v) for v in re.findall(r"-?\d+(?:\.\d+)?", text)]


def read_table():
    source = TABLE.read_text()
    names = {}
    for m in re.finditer(r'\{\{[^}]*\}, "([^"]*)", "[^"]*",.*\}, // (\d+)\n', source):
        names[int(m.group(2))] = m.group(1)
    geometry = {}
    for m in re.finditer(r"\{\{([-\d., ]+)\}, \{([-\d., ]+)\}, [\d.]+, \d+, (true|false),.*// (\d+)\n", source):
        geometry[int(m.group(4))] = (floats(m.group(1)), floats(m.group(2)), m.group(3) == "true")
    choices = {}
    for m in re.finditer(r"\{(\d+),\s*\n\s*(?:withReserved\()?\{([^}]*)\}(?:, (\d+)\))?,\s*\n\s*\{[^}]*\},\s*\n\s*"
                         r"(repeat\(\d+, \{[^}]*\}\)|\{(?:\{[^}]*\}(?:, )?)+\})", source):
        texts = re.findall(r'"([^"]*)"', m.group(2))
        reserved = int(m.group(3) or 0)
        rect_text = m.group(4)
        if rect_text.startswith("repeat"):
            count = int(re.match(r"repeat\((\d+)", rect_text).group(1))
            rects = [floats(re.search(r"\{([^}]*)\}", rect_text).group(1))] * count
        else:
            rects = [floats(r) for r in re.findall(r"\{([-\d., ]+)\}", rect_text)]
        choices[int(m.group(1))] = (texts, len(texts) + reserved, rects)
    marks = {}
    body = source[source.index("markRows()"):]
    for m in re.finditer(r"\{(\d+), \{((?:\{[^{}]*\}(?:, )?)+)\}\},", body):
        marks[int(m.group(1))] = [floats(t) for t in re.findall(r"\{([^{}]*)\}", m.group(2))]
    control_kinds = {}
    for m in re.finditer(r'\{\{[^}]*\}, "[^"]*", "[^"]*", ([^,]+, ){6}(\d+), .*\}, // (\d+)\n', source):
        control_kinds[int(m.group(3))] = int(m.group(2))
    assert len(names) == 57 and len(geometry) == 57 and len(control_kinds) == 57, "table not read"
    return names, geometry, choices, marks, control_kinds


# ---------------------------------------------------------------------------------------------
# Outlines: verbs 0 move, 1 line, 2 quadratic, 4 cubic, 5 close.


class Outline:
    def __init__(self):
        self.points = []
        self.verbs = []

    def move(self, x, y):
        self.verbs.append(0)
        self.points.append((x, y))

    def line(self, x, y):
        self.verbs.append(1)
        self.points.append((x, y))

    def quad(self, x1, y1, x2, y2):
        self.verbs.append(2)
        self.points += [(x1, y1), (x2, y2)]

    def cubic(self, x1, y1, x2, y2, x3, y3):
        self.verbs.append(4)
        self.points += [(x1, y1), (x2, y2), (x3, y3)]

    def close(self):
        self.verbs.append(5)

    def rect(self, x, y, w, h):
        self.move(x, y)
        self.line(x + w, y)
        self.line(x + w, y + h)
        self.line(x, y + h)
        self.close()

    def round_rect(self, x, y, w, h, r):
        r = min(r, w / 2, h / 2)
        k = r * 0.5522847498
        r_, b = x + w, y + h
        self.move(x + r, y)
        self.line(r_ - r, y)
        self.cubic(r_ - r + k, y, r_, y + r - k, r_, y + r)
        self.line(r_, b - r)
        self.cubic(r_, b - r + k, r_ - r + k, b, r_ - r, b)
        self.line(x + r, b)
        self.cubic(x + r - k, b, x, b - r + k, x, b - r)
        self.line(x, y + r)
        self.cubic(x, y + r - k, x + r - k, y, x + r, y)
        self.close()

    def circle(self, cx, cy, r, clockwise=True):
        """Four cubics; counter-clockwise circles punch holes into clockwise shapes (non-zero rule)."""
        k = r * 0.5522847498
        s = 1 if clockwise else -1
        self.move(cx + r, cy)
        self.cubic(cx + r, cy + s * k, cx + k, cy + s * r, cx, cy + s * r)
        self.cubic(cx - k, cy + s * r, cx - r, cy + s * k, cx - r, cy)
        self.cubic(cx - r, cy - s * k, cx - k, cy - s * r, cx, cy - s * r)
        self.cubic(cx + k, cy - s * r, cx + r, cy - s * k, cx + r, cy)
        self.close()

    def segment(self, x0, y0, x1, y1):
        self.move(x0, y0)
        self.line(x1, y1)

    def extend(self, other):
        self.points += other.points
        self.verbs += other.verbs

    def bounds(self):
        if not self.points:
            return [0, 0, 0, 0]
        xs = [p[0] for p in self.points]
        ys = [p[1] for p in self.points]
        return [r3(min(xs)), r3(min(ys)), r3(max(xs) - min(xs)), r3(max(ys) - min(ys))]


class GlyphPen(BasePen):
    """Collects a glyph's contours into an outline, mapped from font units to editor units."""

    def __init__(self, glyph_set, outline, transform):
        super().__init__(glyph_set)
        self.outline = outline
        self.t = transform

    def _moveTo(self, p):
        self.outline.move(*self.t(p))

    def _lineTo(self, p):
        self.outline.line(*self.t(p))

    def _qCurveToOne(self, p1, p2):
        self.outline.quad(*self.t(p1), *self.t(p2))

    def _curveToOne(self, p1, p2, p3):
        self.outline.cubic(*self.t(p1), *self.t(p2), *self.t(p3))

    def _closePath(self):
        self.outline.close()


class Font:
    def __init__(self, file):
        self.font = TTFont(str(FONTS / file))
        self.glyphs = self.font.getGlyphSet()
        self.cmap = self.font.getBestCmap()
        self.units = self.font["head"].unitsPerEm

    def advance(self, text, size):
        return sum(self.font["hmtx"][self.cmap[ord(c)]][0] for c in text) * size / self.units

    def text(self, text, x, baseline, size, anchor="middle"):
        """The outline of a line of text; anchor left, middle or right at x."""
        width = self.advance(text, size)
        pen_x = x - {"left": 0.0, "middle": width / 2, "right": width}[anchor]
        scale = size / self.units
        outline = Outline()
        for c in text:
            name = self.cmap[ord(c)]
            origin = pen_x
            pen = GlyphPen(self.glyphs, outline, lambda p, o=origin: (o + p[0] * scale, baseline - p[1] * scale))
            self.glyphs[name].draw(pen)
            pen_x += self.font["hmtx"][name][0] * scale
        return outline


REGULAR = Font("DejaVuSans.ttf")
BOLD = Font("DejaVuSans-Bold.ttf")

# ---------------------------------------------------------------------------------------------
# Items.


def r3(v):
    v = round(v, 3)
    return int(v) if v == int(v) else v


def style(fill, stroke=None, shadow=None):
    s = {"fill": ["f", fill]}
    if stroke is not None:
        s["stroke"] = [stroke, 1]
    if shadow is not None:
        s["shadow"] = shadow
    return s


def item(outline, colours, tag, stroke=None, fill_outline=True, bounds=None):
    """One drawing item. colours: (light, dark) fill, or a single fill without a dark style;
    stroke: (light, dark) colours of a 1-unit stroke (the fill is then transparent unless
    fill_outline)."""
    light, dark = colours if isinstance(colours, tuple) else (colours, None)
    if stroke is not None and not fill_outline:
        light_style, dark_style = style(0, stroke[0]), style(0, stroke[1])
    elif stroke is not None:
        light_style, dark_style = style(light, stroke[0]), style(dark, stroke[1])
    else:
        light_style, dark_style = style(light), (style(dark) if dark is not None else None)
    entry = {"default": light_style}
    if dark_style is not None and (dark is not None or stroke is not None):
        entry["dark"] = dark_style
    entry["sk_pts"] = [[r3(x), r3(y)] for x, y in outline.points]
    entry["sk_verbs"] = list(outline.verbs)
    entry["bounds"] = bounds if bounds is not None else outline.bounds()
    entry["tag"] = tag
    return entry


def in_control(entry, x, y):
    """The item moved from editor coordinates into those of a control at (x, y): the control painter
    draws "param-labels" and "param-bgs" on the control's own canvas."""
    entry["sk_pts"] = [[r3(px - x), r3(py - y)] for px, py in entry["sk_pts"]]
    b = entry["bounds"]
    entry["bounds"] = [r3(b[0] - x), r3(b[1] - y), b[2], b[3]]
    return entry


def placeholder(rect, tag):
    """A layout area: only a (transparent) fill and bounds."""
    return {"default": style(0), "sk_pts": [], "sk_verbs": [], "bounds": [r3(v) for v in rect], "tag": tag}


def shadow_item(rect, radius, opacity, clip, tag):
    o = Outline()
    o.rect(*rect)
    entry = {"default": style(BLACK, shadow=[radius, opacity, list(clip), BLACK])}
    entry["sk_pts"] = [[r3(x), r3(y)] for x, y in o.points]
    entry["sk_verbs"] = o.verbs
    entry["bounds"] = list(rect)
    entry["tag"] = tag
    return entry


def rect_outline(rect):
    o = Outline()
    o.rect(*rect)
    return o


def frame_outline(rect, radius=6):
    o = Outline()
    o.round_rect(*rect, radius)
    return o


def short_label(name):
    """A parameter's name as its label: the section word dropped, in capitals."""
    for section in ("Tube Ripple ", "Tape Wow ", "Tube ", "Tape ", "Opto ", "Filter ", "Emphasis ", "Master "):
        if name.startswith(section) and len(name) > len(section):
            return name[len(section):].upper()
    return name.upper()


def mark_position(geometry, offset):
    """Editor position of a point offset along a slider's axis (control-local units)."""
    (x, y, w, h), _, horizontal = geometry
    return (x + offset, y + h) if horizontal else (x + w, y + offset)


def format_mark(value):
    return f"{int(value):+d}" if value else "0"


# ---------------------------------------------------------------------------------------------
# The document.


def hover_mark_legs(geometry):
    """The legs of the hover marks that a control draws at the corners of its active area (editor
    units, each (x0, y0, x1, y1)): 5 units along x, 6 along y, stroked 1 wide."""
    (x, y, _, _), (ax, ay, aw, ah), _ = geometry
    left, top, right, bottom = x + ax, y + ay, x + ax + aw, y + ay + ah
    return [(left, top, left + 5, top), (left, top, left, top + 6), (left, bottom - 6, left, bottom),
            (left, bottom, left + 5, bottom), (right - 5, bottom, right, bottom), (right, bottom - 6, right, bottom),
            (right - 5, top, right, top), (right, top, right, top + 6)]


def clear_of_hover_marks(bounds, geometry):
    """How far a scale label with bounds (x, y, w, h) moves along its slider, towards the track's
    middle, so that no hover mark crosses it: a leg across the slider's axis keeps 1 unit clear of
    the label beside its stroke, a leg along the axis only stays off the label."""
    (_, _, _, _), (ax, ay, aw, ah), horizontal = geometry
    x, y, w, h = bounds
    shift = 0.0
    for x0, y0, x1, y1 in hover_mark_legs(geometry):
        across = (x0 == x1) if horizontal else (y0 == y1)
        c = 1.5 if across else 0.5
        if horizontal:
            lo, hi = x + shift, x + shift + w
            if not (y - c < y1 and y0 < y + h + c and lo - c < x1 and x0 < hi + c):
                continue
            middle = geometry[0][0] + ax + aw / 2
            shift += (x1 + c - lo) if x0 < middle else (x0 - c - hi)
        else:
            lo, hi = y + shift, y + shift + h
            if not (x - c < x1 and x0 < x + w + c and lo - c < y1 and y0 < hi + c):
                continue
            middle = geometry[0][1] + ay + ah / 2
            shift += (y1 + c - lo) if y0 < middle else (y0 - c - hi)
    return shift


def scale_outline(pid, geometry, marks, size=7.0, lift=1.0, above=False):
    """A slider's scale: under a horizontal track with its baseline lift units above the control's
    bottom (or above the track, 10 units below the control's top), beside a vertical one. A label
    that a hover mark would cross moves towards the track's middle until it is clear."""
    (x, y, w, h), _, horizontal = geometry
    o = Outline()
    for value, start, end in marks:
        centre = (start + end) / 2
        text = format_mark(value)
        if horizontal:
            baseline = y + 10 if above else y + h - lift
            shift = clear_of_hover_marks(REGULAR.text(text, x + centre, baseline, size).bounds(), geometry)
            o.extend(REGULAR.text(text, x + centre + shift, baseline, size))
        else:
            baseline = y + centre + size * 0.36
            shift = clear_of_hover_marks(REGULAR.text(text, x + w - 4, baseline, size, "right").bounds(), geometry)
            o.extend(REGULAR.text(text, x + w - 4, baseline + shift, size, "right"))
    return o


def tick_outline(geometry, marks):
    (x, y, w, h), _, _ = geometry
    o = Outline()
    for _, start, end in marks:
        centre = y + (start + end) / 2
        o.segment(x + 4, centre, x + 10, centre)
    return o


def vu_face():
    # Inside the meter sketch's area (411, 68, 48, 38), below the sidebar's top button (404, 0, 62, 62).
    cx, cy, radius = 435, 104, 26
    ticks, numerals, zone = Outline(), Outline(), Outline()
    values = [-20, -10, -7, -5, -3, -2, -1, 0, 1, 2, 3]
    for i, v in enumerate(values):
        angle = math.radians(-140 + 100 * i / (len(values) - 1))
        c, s = math.cos(angle), math.sin(angle)
        ticks.segment(cx + c * radius, cy + s * radius, cx + c * (radius - 5), cy + s * (radius - 5))
        if v in (-20, -10, -5, 0, 3):  # every value has a tick; numerals only where they fit apart
            label = str(abs(v)) if v else "0"
            numerals.extend(REGULAR.text(label, cx + c * (radius + 5), cy + s * (radius + 5) + 2, 4.5))
    a0, a1 = math.radians(-60), math.radians(-40)
    zone.move(cx + math.cos(a0) * radius, cy + math.sin(a0) * radius)
    for k in range(1, 9):
        a = a0 + (a1 - a0) * k / 8
        zone.line(cx + math.cos(a) * radius, cy + math.sin(a) * radius)
    for k in range(8, -1, -1):
        a = a0 + (a1 - a0) * k / 8
        zone.line(cx + math.cos(a) * (radius - 3), cy + math.sin(a) * (radius - 3))
    zone.close()
    lettering = BOLD.text("VU", cx, cy - 6, 7)
    return ticks, numerals, zone, lettering


def perforated_side_bar():
    """The side bar's panel with a speaker-style grille punched below the master switch."""
    o = rect_outline(SIDE)
    for row in range(24):
        for column in range(9):
            o.circle(409 + column * 6.5 + (3.25 if row % 2 else 0), 284 + row * 5, 1.6, clockwise=False)
    return o


# Under the sidebar's task buttons, whose symbols are white: in the light palette a grey plate around
# each symbol (and showing through its cut-outs), in the dark one the sidebar's own colour.
TASK_PLATE = (0xFFA0A0A0, SIDEBAR[1])


def task_button_plates():
    """Plates centred on the symbols as they are drawn: the settings disc (centre 435, 31), the
    advanced pane's plus (435, 304) and the options bar (435, 384.75)."""
    settings, advanced, options = Outline(), Outline(), Outline()
    settings.circle(435, 31, 24)
    advanced.circle(435, 304, 20)
    options.round_rect(415, 371.75, 40, 26, 13)
    return [item(settings, TASK_PLATE, "task-plate-settings"), item(advanced, TASK_PLATE, "task-plate-advanced"),
            item(options, TASK_PLATE, "task-plate-options")]


def meter_grooves(geometry):
    """The drive and output grooves, in which the input and output meters draw."""
    items = []
    for pid in (1, 11):
        (x, y, w, h), (ax, ay, aw, ah), _ = geometry[pid]
        groove = (x + ax + aw / 2 - 3, y + ay, 6, ah)
        shade = (groove[0] + 1, groove[1] + 1, groove[2] - 2, groove[3] - 2)
        items.append(item(frame_outline(groove, 3), GROOVE, f"groove-{pid}", stroke=GROOVE_EDGE))
        items.append(item(frame_outline(shade, 2), FRAME, f"groove-shade-{pid}"))
    return items


def build_bg(geometry, marks):
    items = [
        # The wash stops at the closed window's edge: the advanced strip, drawn beneath this artwork,
        # shows through where the open window's advanced pane lies.
        item(rect_outline((0, 0, ADV[0], WINDOW_H)), WINDOW, "background"),
        item(rect_outline(MAIN), PANEL, "main-pane"),
        item(perforated_side_bar(), SIDEBAR, "side-bar"),
        *task_button_plates(),
        shadow_item(SIDE, 4, 0.3, MAIN, "side-bar-shadow"),
        shadow_item(MAIN, 4, 0.3, SIDE, "main-pane-shadow"),
        item(rect_outline(FOOTER), THEME, "footer"),
    ]
    frames = [(2, 2, 59, 280, "drive-frame"), (343, 2, 59, 280, "output-frame"), (68, 6, 268, 72, "tube-frame"),
              (68, 82, 268, 64, "tape-frame"), (70, 154, 264, 35, "mode-frame"), (63, 189, 278, 95, "detail-frame"),
              (2, 286, 400, 38, "opto-frame"), (2, 328, 280, 46, "mix-frame"), (284, 328, 118, 46, "switch-frame"),
              (408, 64, 54, 42, "vu-frame")]
    for x, y, w, h, tag in frames:
        items.append(item(frame_outline((x, y, w, h)), FRAME, tag, stroke=FRAME, fill_outline=False))
    items += meter_grooves(geometry)
    for pid, tag in ((1, "drive-ticks"), (11, "output-ticks")):
        items.append(item(tick_outline(geometry[pid], marks[pid]), SUBTLE, tag, stroke=SUBTLE, fill_outline=False))
    # Scales whose control reaches past its frame's bottom edge sit higher, inside the frame.
    lifts = {15: 3.5, 45: 2.0, 54: 2.0}
    for pid in (1, 4, 5, 9, 10, 11, 15, 45, 54):
        items.append(item(scale_outline(pid, geometry[pid], marks[pid], lift=lifts.get(pid, 1.0)), SUBTLE,
                          f"scale-{pid}"))
    ticks, numerals, zone, lettering = vu_face()
    items.append(item(ticks, TEXT, "vu-ticks", stroke=TEXT, fill_outline=False))
    items.append(item(numerals, TEXT, "vu-numerals"))
    items.append(item(zone, THEME, "vu-zone"))
    items.append(item(lettering, TEXT, "vu-lettering"))
    name = BOLD.text("QUANDREL", 10, 421, 11, "left")
    name.extend(REGULAR.text("TUBE \u00b7 TAPE \u00b7 OPTO \u00b7 FILTER \u00b7 EMPHASIS \u00b7 RIPPLE \u00b7 WOW",
                             174, 420, 7, "left"))
    items.append(item(name, WHITE, "product-name"))
    items.append(item(REGULAR.text("VANTRELLE", 774, 421, 9, "right"), WHITE, "maker-name"))
    for rect, tag in (((6, 408, 90, 18), "logo"), ((160, 408, 300, 18), "preset-name"),
                      ((700, 408, 20, 18), "undo"), ((724, 408, 20, 18), "redo"),
                      ((748, 408, 18, 18), "compare-a"), ((768, 408, 18, 18), "compare-b"),
                      ((790, 408, 30, 18), "menu"), ((410, 140, 20, 70), "meter-in"),
                      ((436, 140, 20, 70), "meter-out"), ((408, 64, 54, 42), "vu-needle")):
        items.append(placeholder(rect, tag))
    return items


def display_items(display, tag):
    """A filter display's frame. Its grid, scale and frequency labels are drawn by the display itself."""
    frame = Outline()
    frame.round_rect(*display, 6)
    return [item(frame, FRAME, f"{tag}-frame", stroke=FRAME, fill_outline=False)]


def build_bg_adv(geometry, marks):
    """The strip of the three advanced pages: page p lies at x = 466 + 364 p."""
    items = []
    for page in range(3):
        pane = (ADV[0] + 364 * page, ADV[1], ADV[2], ADV[3])
        suffix = "" if page == 0 else f"-{page}"
        items.append(item(rect_outline(pane), PANEL, "advanced-pane" + suffix))
    items += [
        shadow_item((460, 0, 6, 406), 1.5, 0.5, ADV, "advanced-left-edge"),
        shadow_item((466, 406, 360, 6), 1.5, 0.5, ADV, "advanced-bottom-edge"),
    ]
    items += display_items(geometry[25][0], "display")
    items += display_items(geometry[35][0], "emphasis-display")
    for pid in (24, 32, 33, 34, 42, 46, 48, 50, 52):
        # The calibration marker points up at the calibration slider from the slider's bottom 12
        # units, where a scale under the track would lie: that scale sits above the track.
        items.append(item(scale_outline(pid, geometry[pid], marks[pid], above=pid == 33), SUBTLE, f"scale-{pid}"))
    return items


def build_clumps():
    main = [("DRIVE", 31.5, 12, ""), ("TUBE", 76, 14, "5751 \u00b7 6L6 \u00b7 EL34 \u00b7 12AX7"),
            ("TAPE", 76, 90, "2 TRACK \u00b7 C90 \u00b7 FE90 \u00b7 TOY"), ("OPTO", 8, 297, ""),
            ("MIX", 8, 339, "DRY \u00b7 WET"), ("OUTPUT", 372.5, 12, "")]
    adv = [("FILTER", 472, 22, "LOW \u00b7 HIGH \u00b7 TILT"), ("TILT", 472, 45, ""), ("TRIM", 805, 43, ""),
           ("EMPHASIS", 836, 22, "LOW \u00b7 HIGH \u00b7 TILT"), ("TILT", 836, 45, ""), ("TRIM", 1169, 43, ""),
           ("RIPPLE", 1200, 22, "TUBE"), ("WOW", 1380, 122, "TAPE"),
           ("CALIBRATION", 472, 350, "REFERENCE LEVEL")]

    # The opto row is as tall as its controls: the amount slider (its track, thumb, gain-reduction
    # meter and lettering) takes the whole row between the mode and position fields, so the title
    # sits in the mode field's top edge, above its choice, instead of a "MODE" label.

    def make(rows):
        out = []
        for title, x, y, subtitle in rows:
            anchor = "middle" if title in ("DRIVE", "OUTPUT", "TRIM") else "left"
            o = BOLD.text(title, x, y, 9, anchor)
            if subtitle and title == "CALIBRATION":
                # Left of the slider's track there is room for two short lines, not one long one.
                o = BOLD.text(title, x, y, 8, anchor)
                o.extend(REGULAR.text(subtitle, x, y + 9, 5.5, "left"))
            elif subtitle:
                o.extend(REGULAR.text(subtitle, x + BOLD.advance(title, 9) + 5, y, 6, "left"))
            out.append(item(o, TEXT, f"clump-{title.lower()}"))
        return out

    return make(main), make(adv)


# Choice texts drawn as a sign where the text cannot fit the value rectangle: the order of the tube
# and tape stages between the two mode fields (tube left, tape right).
CHOICE_SIGNS = {6: ("\u2192", "\u2190")}
# The six section switches in their grid of two rows show their section's name in both states (the
# switch's fill tells on from off); a line per word.
SECTION_SWITCHES = {16: "TUBE", 17: "TAPE", 18: "OPTO", 19: "FILTER", 20: "EMPH", 21: "RIPPLE WOW"}


# Right edges of the panes and pages that a label must not run past: the main pane (its controls end
# at the sidebar), the sidebar, and the three advanced pages.
PANE_RIGHTS = (404, 466, 826, 1190, 1554)


def pane_right(x):
    return next(r for r in PANE_RIGHTS if x < r)


def inside(outline, rect):
    x, y, w, h = rect
    return all(x <= px <= x + w and y <= py <= y + h for px, py in outline.points)


# Sliders whose section lettering (a sketch, drawn over the window's artwork) reaches down to their
# scale: the scale is drawn by the control itself, above the lettering.
LETTERED = (2, 7, 13)


def build_param_labels(names, geometry, control_kinds, choices, marks):
    """The controls' labels, and the labels of choice controls that lie outside the control (above or
    beside it) for the window's artwork: a control paints only inside its own rectangle, so those
    would never show. Returns (labels by parameter, main-pane items, advanced-pane items)."""
    labels = {}
    outside = {"main": [], "adv": []}
    for pid in range(57):
        (x, y, w, h), (ax, ay, aw, ah), horizontal = geometry[pid]
        entries = []
        kind = control_kinds[pid]
        if kind == 0:  # sliders: a label under the track or above it
            text = short_label(names[pid])
            if text in ("MIX", "TILT", "CALIBRATION TRIM"):  # the section's title names the slider beside it
                pass
            elif pid in (2, 7):  # the section's title lies above the track's left end: label at the right
                entries.append(item(REGULAR.text(text, x + ax + aw, y + 11, 6.5, "right"), TEXT, "label"))
            elif pid == 13:
                # The opto lettering fills the row up to x 274.5 at its heaviest: the label ends past
                # the track, where the control's margin still leaves room before the position field.
                entries.append(item(REGULAR.text(text, x + w - 9, y + 11, 6.5, "right"), TEXT, "label"))
            elif horizontal:
                entries.append(item(REGULAR.text(text, x + ax, y + 7, 6.5, "left"), TEXT, "label"))
            elif pid not in (32, 42):  # the trim sliders carry the section's TRIM title instead
                # Narrowed where needed to stay 5 units inside the control's frame on both sides.
                size = min(7.5, 7.5 * (w - 10) / BOLD.advance(text, 7.5))
                entries.append(item(BOLD.text(text, x + w / 2, y + h - 12, size), TEXT, "label"))
            if pid in LETTERED:
                # The opto control reaches 2 units past its frame's bottom edge: its scale sits
                # higher to stay inside the frame.
                lift = 3.5 if pid == 13 else 1.0
                entries.append(item(scale_outline(pid, geometry[pid], marks[pid], lift=lift), SUBTLE, "scale"))
            if pid in (1, 11):
                # Beside the track's top end, clear of the section title above it.
                entries.append(item(BOLD.text("+", x + w / 2 - 12, y + ay + 5, 9), SUBTLE, "sign-plus"))
                entries.append(item(BOLD.text("-", x + w / 2, y + ay + ah + 10, 9), SUBTLE, "sign-minus"))
                unit = "%" if pid == 1 else "dB"
                # Clear of the frame's bottom edge (y + h - 2).
                entries.append(item(REGULAR.text(unit, x + w / 2, y + h - 4, 6.5), SUBTLE, "unit"))
        elif pid == 12:
            pass  # the opto title stands above the mode field's choice instead
        elif pid in choices and kind in (1, 2, 7, 13) and pid not in (43, 49, 51, 53) and pid not in SECTION_SWITCHES:
            # (The section switches name their section on their face instead: their grid leaves no
            # room for labels. The wow page's enable switches sit beside the slider they enable,
            # whose label names them.)
            text = short_label(names[pid]).replace("ON/OFF", "").strip() or "POWER"
            if pid in (23, 44):  # left of the switch: above it lies the window's edge or a scale
                o = REGULAR.text(text, x - 3, y + h / 2 + 2, 6, "right")
            elif pid == 14:  # inside the frame's top edge, above the centred choice text
                o = REGULAR.text(text, x + w / 2, y + ay + 8, 6)
            elif pid in (3, 6, 8):  # between the tape frame's bottom edge and the mode frame's top edge
                o = REGULAR.text(text, x + w / 2, 152, 6)
            elif pid == 22:  # below the switch: above it lies the meter's face
                o = REGULAR.text(text, x + w / 2, y + h + 7, 6)
            else:
                o = REGULAR.text(text, x + w / 2, y - 2, 6)
                right = pane_right(x)
                if max(px for px, _ in o.points) > right - 1:
                    # Ended as far inside the pane's right edge as the section titles start inside
                    # its left edge.
                    o = REGULAR.text(text, right - 6, y - 2, 6, "right")
            if inside(o, (x, y, w, h)):
                entries.append(item(o, SUBTLE, "label"))
            else:
                outside["adv" if x >= 466 else "main"].append(item(o, SUBTLE, f"label-{pid}"))
        labels[str(pid)] = {"en": [in_control(e, x, y) for e in entries]}
    return labels, outside["main"], outside["adv"]


def build_param_bgs(geometry, control_kinds, marks):
    bgs = {}
    for pid in range(57):
        (x, y, w, h), (ax, ay, aw, ah), horizontal = geometry[pid]
        kind = control_kinds[pid]
        if kind == 0:
            if horizontal:
                groove = (x + ax, y + ay + ah / 2 - 3, aw, 6)
            else:
                groove = (x + ax + aw / 2 - 3, y + ay, 6, ah)
            entries = [item(frame_outline(groove, 3), GROOVE, "groove", stroke=GROOVE_EDGE)]
            if pid in (1, 11):
                # The level meters draw inside these grooves: the grooves lie in the window's
                # artwork beneath the meters (meter_grooves), the control keeps only the 0 line.
                zero = next(m for m in marks[pid] if m[0] == 0)
                centre = y + (zero[1] + zero[2]) / 2
                entries = []
                line = Outline()
                line.segment(groove[0] - 4, centre, groove[0] + groove[2] + 4, centre)
                entries.append(item(line, TEXT, "centre", stroke=TEXT, fill_outline=False))
            bgs[str(pid)] = [in_control(e, x, y) for e in entries]
        elif pid in (0, 3, 6, 8, 12, 14, 16, 17, 18, 19, 20, 21, 22):
            bgs[str(pid)] = [placeholder((0, 0, w, h), "plate")]
        elif pid in (23, 43, 44, 47, 55, 56):
            bgs[str(pid)] = []
    return bgs


def choice_outline(text, rect):
    """A choice's text centred in its value rectangle: one line at up to 10 units (0.45 of the height),
    or, when that is wider than the rectangle less 2 units a side, a line per word, shrunk to fit."""
    x, y, w, h = rect
    size = min(10.0, h * 0.45)
    if BOLD.advance(text, size) <= w - 4:
        return BOLD.text(text, x + w / 2, y + h / 2 + size * 0.36, size)
    lines = text.split(" ")
    size = min([size] + [size * (w - 4) / BOLD.advance(line, size) for line in lines])
    step = size * 1.15
    first = y + h / 2 - step * (len(lines) - 1) / 2 + size * 0.36
    o = Outline()
    for i, line in enumerate(lines):
        o.extend(BOLD.text(line, x + w / 2, first + i * step, size))
    return o


def build_string_translations(choices, control_kinds):
    out = {}
    for pid, (texts, count, rects) in sorted(choices.items()):
        if control_kinds[pid] == 12:  # scale choices are drawn by the display, not as texts
            continue
        entries = {}
        for index in range(count):
            if index < len(texts):
                if pid in CHOICE_SIGNS:
                    text = CHOICE_SIGNS[pid][index]
                elif pid in SECTION_SWITCHES:
                    text = SECTION_SWITCHES[pid]
                else:
                    text = texts[index]
                entries[str(index)] = {"en": [item(choice_outline(text, rects[index]), TEXT, "choice")]}
            else:
                entries[str(index)] = {}
        out[str(pid)] = entries
    return out


def main():
    names, geometry, choices, marks, control_kinds = read_table()
    clumps, clumps_adv = build_clumps()
    param_labels, labels_main, labels_adv = build_param_labels(names, geometry, control_kinds, choices, marks)
    clumps += labels_main
    clumps_adv += labels_adv
    document = {
        "bg": build_bg(geometry, marks),
        "bg-adv": build_bg_adv(geometry, marks),
        "clump-labels": {"en": clumps},
        "clump-labels-adv": {"en": clumps_adv},
        "param-labels": param_labels,
        "param-bgs": build_param_bgs(geometry, control_kinds, marks),
        "param-string-translations": build_string_translations(choices, control_kinds),
        "hud-controls": {},
        "flags": {"arm": []},
    }
    # The digest of the document without it, in the compact form written below.
    body = json.dumps(document, separators=(",", ":"))
    document["md5"] = hashlib.md5(body.encode()).hexdigest()
    text = json.dumps(document, separators=(",", ":")).encode()
    buffer = io.BytesIO()
    with gzip.GzipFile(filename="code.json", mode="wb", compresslevel=9, fileobj=buffer, mtime=0) as out:
        out.write(text)
    OUTPUT.write_bytes(buffer.getvalue())

    items = [i for k in ("bg", "bg-adv") for i in document[k]]
    items += [i for k in ("clump-labels", "clump-labels-adv") for i in document[k]["en"]]
    items += [i for v in document["param-labels"].values() for i in v["en"]]
    items += [i for v in document["param-bgs"].values() for i in v]
    items += [i for v in document["param-string-translations"].values() for c in v.values() for i in c.get("en", [])]
    verbs = [v for i in items for v in i["sk_verbs"]]
    print(f"{OUTPUT.relative_to(ROOT)}: {len(buffer.getvalue())} bytes compressed, {len(text)} bytes of JSON; "
          f"{len(items)} items, {sum(len(i['sk_pts']) for i in items)} points, {len(verbs)} verbs "
          + ", ".join(f"{n} {verbs.count(c)}" for c, n in ((0, "move"), (1, "line"), (2, "quad"), (4, "cubic"),
                                                             (5, "close"))))


if __name__ == "__main__":
    main()
