#!/usr/bin/env python3
"""Screenshots of the plug-in's editor, compared with reviewed references.

Opens the editor through the host tool (`quandrel-host editor`) in each state (light and dark, advanced
pane closed and open, window size 100 and 200 %, OpenGL and, at 100 %, the framework's painting when
OpenGL cannot run; and, light with the pane closed at 100 %, the preset browser and the Save dialog,
reached by clicking the window's buttons with xdotool) on an Xvfb of its own, captures the screen with
ImageMagick's `import` and crops it to the window's rectangle that the host tool prints.

  --check    (default) compares each capture with tests/ui/editor/references/<state>.png: at most 0.1 %
             of the pixels may differ by more than 2 % (`compare -metric AE -fuzz 2%`); a diff image is
             written beside the capture on failure. The framework-painted capture of a state must agree
             with the OpenGL one within the same limit. A state without a reference fails: its capture
             and a copy with the window's tiles outlined are left in --out for review.
  --accept   makes every capture the reference of its state and adds a line per state to the review
             list (tests/ui/editor/references/REVIEW.md), with the date and the Mesa version, for the
             reviewer to complete. Run it after checking the outlined copies; commit both.

Exit status: 0 when every state matches, 1 otherwise, 2 on a usage or set-up error.
"""
import argparse
import datetime
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
REFERENCES = ROOT / "tests/ui/editor/references"
REVIEW_LIST = REFERENCES / "REVIEW.md"
TABLES = ROOT / "core/tables/KiInterfaceTables.h"
# The window's tiles outlined on review copies, with their outline colours.
OUTLINED = {"Ki_Main": "red", "Ki_Adv": "blue", "Ki_Sidebar": "lime", "Ki_PresetBar": "magenta",
            "Ki_MainBanner": "orange", "Ki_AdvBanner": "cyan"}
# Preferences kept in the maker-wide domain "com.vantrelle" rather than the product's own.
MAKER_KEYS = {"DarkMode"}
MAX_DIFFERING_SHARE = 0.001
# Share of pixels that may still change between two captures a second apart of a settled picture.
SETTLED_DIFFERING_SHARE = 0.0002
# The calibration marker's strip under the calibration slider, in window units (x0, y0, x1, y1).
MARKER_STRIP = (520, 356, 826, 380)
# Masked copies of captures and references, removed when the tool ends.
MASKED_DIR = tempfile.TemporaryDirectory(prefix="editor-screenshots-")
FUZZ = "2%"
# Fewest colours of a drawn editor, and well above a black window's stray pixels: every state's picture
# has over a thousand.
MIN_COLOURS = 64
# Longest wait for a settled picture: making the OpenGL context and the first frame take about a
# second on the software renderer, several under load.
LIMIT_SECONDS = 60.0
# Centres of buttons, in window units: the preset bar's Presets button and the browser's Save button.
PRESETS_BUTTON = (200, 391)
SAVE_BUTTON = (12, 12)


def window_rect(line):
    """The rectangle of a "window C: X Y W H" line of the host tool, or None."""
    m = re.match(r"window \d+: (-?\d+) (-?\d+) (\d+) (\d+)", line)
    return tuple(int(v) for v in m.groups()) if m else None


def states():
    """Every captured state: (name, preferences, fallback, clicks in window units before the capture)."""
    out = []
    for dark in (0, 1):
        for pane in (0, 1):
            for size in (100, 200):
                for fallback in ((False, True) if size == 100 else (False,)):
                    name = "{}-{}-{}{}".format("dark" if dark else "light", "open" if pane else "closed", size,
                                               "-fallback" if fallback else "")
                    prefs = {"DarkMode": dark, "AlwaysOpenAdvPane": pane, "UIScale": size}
                    out.append((name, prefs, fallback, []))
    light = {"DarkMode": 0, "AlwaysOpenAdvPane": 0, "UIScale": 100}
    out.append(("light-closed-100-browser", light, False, [PRESETS_BUTTON]))
    out.append(("light-closed-100-dialog", light, False, [PRESETS_BUTTON, SAVE_BUTTON]))
    return out


def tiles():
    """The tile rectangles of the interface tables, in window units."""
    text = TABLES.read_text()
    found = {}
    for name in OUTLINED:
        m = re.search(r"\b" + name + r"\{(-?\d+),\s*(-?\d+),\s*(\d+),\s*(\d+)\}", text)
        if m:
            found[name] = tuple(int(v) for v in m.groups())
    return found


def start_display():
    """An Xvfb of our own, whatever display is set: its screen holds the largest window (1652 x 856),
    and no other test's window can cover the editor or take its focus."""
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1920x1080x24", "+extension", "GLX",
                               "-nolisten", "tcp", "-noreset"], pass_fds=(write,), stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read, 1)
        if not chunk:
            break
        number += chunk
    os.close(read)
    if not number.strip():
        server.kill()
        sys.exit("Xvfb did not start")
    os.environ["DISPLAY"] = ":" + number.decode().strip()
    return server


def capture(host, bundle, prefs, fallback, png, work, clicks=()):
    """Opens the editor in the state, clicks the points (window units) one by one, each once the
    picture has settled, and captures its window into png; returns (width, height)."""
    config = Path(work) / "config"
    (config / "Vantrelle").mkdir(parents=True, exist_ok=True)
    # DarkMode is the maker's preference (all products share it); the others are the product's own.
    maker = {k: v for k, v in prefs.items() if k in MAKER_KEYS}
    product = {k: v for k, v in prefs.items() if k not in MAKER_KEYS}
    (config / "Vantrelle/com.vantrelle.json").write_text(json.dumps(maker))
    (config / "Vantrelle/com.vantrelle.0717.json").write_text(json.dumps(product))
    env = dict(os.environ, XDG_CONFIG_HOME=str(config))
    if fallback:
        # The driver offers no OpenGL 3.2: the editor leaves its painting to the framework.
        env["MESA_GL_VERSION_OVERRIDE"] = "2.1"
    lifetime_ms = int(LIMIT_SECONDS * 1000)
    proc = subprocess.Popen([host, "editor", "--plugin", bundle, "--lifetime", str(lifetime_ms)], env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        rect = None
        while rect is None:
            line = proc.stdout.readline()
            if not line:
                raise RuntimeError("the host tool printed no window: " + proc.stderr.read())
            rect = window_rect(line) or rect
        # Later rectangles (the pane opening, the size applied) come while the picture settles; the
        # picture is taken once two captures a second apart agree and show more than MIN_COLOURS
        # colours (the window is black until its first frame, which takes seconds on a loaded machine,
        # and a black window once carried a stray grey pixel: two colours, settled, but no picture).
        os.set_blocking(proc.stdout.fileno(), False)
        deadline = time.monotonic() + LIMIT_SECONDS - 5.0

        def settled():
            nonlocal rect
            previous = None
            while True:
                time.sleep(1.0)
                for line in proc.stdout:
                    rect = window_rect(line) or rect
                x, y, w, h = rect
                shot = Path(work) / "shot-{}.png".format(time.monotonic_ns())
                subprocess.run(["import", "-window", "root", "-crop", "{}x{}+{}+{}".format(w, h, x, y), "+repage",
                                str(shot)], check=True)
                colours = subprocess.run(["identify", "-format", "%k", str(shot)], capture_output=True, text=True,
                                         check=True).stdout.strip()
                # Besides the marker's strip (left out), a picture whose changes stay a few pixels counts
                # as settled.
                if int(colours or 0) > MIN_COLOURS and previous is not None:
                    count, area = differing(shot, previous, "null:")
                    if count is not None and count <= SETTLED_DIFFERING_SHARE * area:
                        return shot
                previous = shot
                if time.monotonic() > deadline:
                    raise RuntimeError("the editor's picture did not settle in {} s".format(LIMIT_SECONDS))

        shot = settled()
        for ux, uy in clicks:
            x, y, w, h = rect
            scale = w / float(826 if w % 826 == 0 else 466)
            subprocess.run(["xdotool", "mousemove", str(x + round(ux * scale)), str(y + round(uy * scale)),
                            "click", "1"], check=True)
            # The pointer leaves the window, so that no button shows its hover state.
            subprocess.run(["xdotool", "mousemove", "1910", "1070"], check=True)
            shot = settled()
        shutil.copyfile(shot, png)
        x, y, w, h = rect
    finally:
        # The capture is taken: the editor need not live out its lifetime.
        proc.terminate()
        proc.wait(timeout=60)
    return w, h


def outline(png, out, width):
    """A copy of the capture with the tiles outlined, scaled to the capture's size."""
    # 826 units wide with the advanced pane, 466 without; the window sizes are whole multiples.
    units = 826 if width % 826 == 0 else 466
    scale = width / float(units)
    args = ["convert", str(png), "-fill", "none", "-strokewidth", str(max(1, round(scale)))]
    for name, (x, y, w, h) in tiles().items():
        args += ["-stroke", OUTLINED[name],
                 "-draw", "rectangle {},{} {},{}".format(x * scale, y * scale, (x + w) * scale - 1, (y + h) * scale - 1)]
    subprocess.run(args + [str(out)], check=True)


def without_marker_strip(png):
    """A copy of a capture with the calibration marker's strip painted black when the advanced pane
    shows (the window is a whole number of 826-unit widths): the marker eases towards the engine's
    value frame by frame, which on a loaded software renderer takes far longer than a capture waits,
    so where it stands is left out of every comparison. Other captures are returned as they are."""
    size = subprocess.run(["identify", "-format", "%w", str(png)], capture_output=True, text=True, check=True)
    width = int(size.stdout.strip())
    if width % 826 != 0:
        return png
    scale = width // 826
    x0, y0, x1, y1 = (v * scale for v in MARKER_STRIP)
    masked = Path(MASKED_DIR.name) / "{}-{}".format(time.monotonic_ns(), Path(png).name)
    subprocess.run(["convert", str(png), "-fill", "black", "-draw",
                    "rectangle {},{} {},{}".format(x0, y0, x1 - 1, y1 - 1), str(masked)], check=True)
    return masked


def differing(a, b, diff):
    """Pixels of a and b that differ by more than the fuzz, and the pixel count; a diff image (or
    "null:" for none). None when the sizes differ."""
    a, b = without_marker_strip(a), without_marker_strip(b)
    result = subprocess.run(["compare", "-metric", "AE", "-fuzz", FUZZ, str(a), str(b), str(diff)],
                            capture_output=True, text=True)
    if result.returncode == 2:
        return None, 0
    count = float(result.stderr.split()[0])
    size = subprocess.run(["identify", "-format", "%w %h", str(a)], capture_output=True, text=True, check=True)
    w, h = (int(v) for v in size.stdout.split())
    return count, w * h


def mesa_version():
    result = subprocess.run(["dpkg-query", "-W", "-f", "${Version}", "libgl1-mesa-dri"], capture_output=True, text=True)
    return result.stdout.strip() or "unknown"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--host", required=True, help="the quandrel-host executable")
    parser.add_argument("--bundle", required=True, help="the plug-in bundle (.vst3 or .lv2)")
    parser.add_argument("--out", required=True, help="folder for captures, review copies and diffs")
    parser.add_argument("--accept", action="store_true", help="make the captures the references")
    parser.add_argument("--only", help="a regular expression: only the states whose names match")
    args = parser.parse_args()

    out = Path(args.out)
    out.mkdir(parents=True, exist_ok=True)
    if not args.accept and not REFERENCES.exists():
        print("no references yet in " + str(REFERENCES))
    server = start_display()
    failures = []
    captured = {}
    try:
        with tempfile.TemporaryDirectory() as work:
            for name, prefs, fallback, clicks in states():
                if args.only and not re.search(args.only, name):
                    continue
                png = out / (name + ".png")
                width, height = capture(args.host, args.bundle, prefs, fallback, png, work, clicks)
                captured[name] = png
                print("{}: {} x {}".format(name, width, height))
                if args.accept:
                    continue
                reference = REFERENCES / (name + ".png")
                if not reference.exists():
                    outline(png, out / (name + "-outlined.png"), width)
                    failures.append("{}: no reference; review {} and run with --accept".format(
                        name, out / (name + "-outlined.png")))
                    continue
                count, pixels = differing(png, reference, out / (name + "-diff.png"))
                if count is None:
                    failures.append("{}: {} x {} does not match the reference's size".format(name, width, height))
                elif count > MAX_DIFFERING_SHARE * pixels:
                    failures.append("{}: {:.0f} of {} pixels differ (at most {:.0f}); see {}".format(
                        name, count, pixels, MAX_DIFFERING_SHARE * pixels, out / (name + "-diff.png")))
            # The framework paints what OpenGL draws.
            for name, png in captured.items():
                if name.endswith("-fallback") and name[:-len("-fallback")] in captured:
                    gl = captured[name[:-len("-fallback")]]
                    count, pixels = differing(png, gl, out / (name + "-vs-gl-diff.png"))
                    if count is None:
                        failures.append("{}: the framework's painting differs from OpenGL's in size".format(name))
                    elif count > MAX_DIFFERING_SHARE * pixels:
                        failures.append("{}: {:.0f} of {} pixels differ from OpenGL's picture (at most {:.0f}); "
                                        "see {}".format(name, count, pixels, MAX_DIFFERING_SHARE * pixels,
                                                        out / (name + "-vs-gl-diff.png")))
    finally:
        server.kill()
        server.wait()

    if args.accept:
        REFERENCES.mkdir(parents=True, exist_ok=True)
        if not REVIEW_LIST.exists():
            REVIEW_LIST.write_text("# Reviewed editor screenshots\n\n"
                                   "One line per reference: state, date, reviewer, checks (artwork in its outlines, "
                                   "palette of the mode, nothing cut at 2x, fallback as OpenGL), Mesa version.\n\n"
                                   "| state | date | reviewer | checks | Mesa |\n|---|---|---|---|---|\n")
        today = datetime.date.today().isoformat()
        lines = REVIEW_LIST.read_text().splitlines()
        for name, png in captured.items():
            (REFERENCES / (name + ".png")).write_bytes(png.read_bytes())
            lines = [l for l in lines if not l.startswith("| {} |".format(name))]
            lines.append("| {} | {} | (reviewer) | (checks) | {} |".format(name, today, mesa_version()))
        REVIEW_LIST.write_text("\n".join(lines) + "\n")
        print("references written; complete the reviewer and checks columns of " + str(REVIEW_LIST))
        return 0
    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
