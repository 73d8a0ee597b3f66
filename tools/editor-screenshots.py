#!/usr/bin/env python3
"""Screenshots of the plug-in's editor, compared with reviewed references.

Opens the editor through the host tool (`quandrel-host editor`) in each state (light and dark, advanced
pane closed and open, window size 100 and 200 %, OpenGL and, at 100 %, the framework's painting when
OpenGL cannot run; a host scale of 2 through the VST3 and the LV2 build; and, light with the pane closed
at 100 %, the preset browser, the Save dialog with a field reached with Tab and with a file error,
a choice menu and the context menu open, 80 % and 100 % again after Shrink and Enlarge, reached by
clicking the window's buttons and typing with xdotool; and the message that a preference cannot be
stored, light at 100 % and dark at 200 % with the pane open) on an Xvfb of its own, captures the screen with
ImageMagick's `import` and crops it to the window's rectangle that the host tool prints (with the menu
windows, for the states that open one).

  --check    (default) compares each capture with tests/ui/editor/references/<state>.png: at most 0.1 %
             of the pixels may differ by more than 2 % (`compare -metric AE -fuzz 2%`); a diff image is
             written beside the capture on failure. The framework-painted capture of a state must agree
             with the OpenGL one within the same limit, and a state reached by a round trip (80 % and
             back) with the state it returns to. A state without a reference fails: its capture and a
             copy with the window's tiles outlined are left in --out for review.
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
# Centres of buttons and fields, in window units (the advanced pane closed): the preset bar's Presets
# button, the browser's Save button, the Save dialog's Save button, the Tube Mode choice field, the
# options button (it opens the context menu) and the banner's Shrink and Enlarge buttons.
PRESETS_BUTTON = (200, 391)
SAVE_BUTTON = (12, 12)
DIALOG_SAVE_BUTTON = (190, 296)
TUBE_MODE_FIELD = (131, 172)
OPTIONS_BUTTON = (435, 385)
SHRINK_BUTTON = (432, 417)
ENLARGE_BUTTON = (452, 417)
# The user preset file under the home folder, written damaged for the dialog's file error.
USER_PRESETS = "Music/Vantrelle/ZylUserPresets.json"
# The home folder of the states that put files there: the file error names the file, so its path is
# the same in every run (runs side by side only read what they all write alike).
FIXED_HOME = Path("/tmp/quandrel-editor-screenshots-home")
# The configuration folder of the states whose preferences store refuses writes: the message names the
# file, so its path is the same in every run.
FIXED_CONFIG = Path("/tmp/quandrel-editor-screenshots-config")


def window_rect(line):
    """The rectangle of a "window C: X Y W H" line of the host tool, or None."""
    m = re.match(r"window \d+: (-?\d+) (-?\d+) (\d+) (\d+)", line)
    return tuple(int(v) for v in m.groups()) if m else None


def state(name, prefs, fallback=False, actions=(), bundle="vst3", scale=1, menus=False, same_as=None,
          home_files=None, prefs_pipe=None):
    """One captured state: the preferences; the framework's painting instead of OpenGL; the actions
    before the capture ("click" or "rclick" at a point in window units, "key" with xdotool's key names,
    "type" with a text); the build the host tool opens and the host scale it reports; whether the
    capture takes in the menu windows; the state it must look like; files written under the home
    folder (path: text); a file of the preferences folder replaced by a named pipe, so that the store
    refuses writes (the configuration folder is then FIXED_CONFIG)."""
    return {"name": name, "prefs": prefs, "fallback": fallback, "actions": list(actions), "bundle": bundle,
            "scale": scale, "menus": menus, "same_as": same_as, "home_files": home_files or {},
            "prefs_pipe": prefs_pipe}


def click(point):
    return ("click",) + tuple(point)


def states():
    """Every captured state, in capture order."""
    out = []
    for dark in (0, 1):
        for pane in (0, 1):
            for size in (100, 200):
                for fallback in ((False, True) if size == 100 else (False,)):
                    name = "{}-{}-{}{}".format("dark" if dark else "light", "open" if pane else "closed", size,
                                               "-fallback" if fallback else "")
                    prefs = {"DarkMode": dark, "AlwaysOpenAdvPane": pane, "UIScale": size}
                    out.append(state(name, prefs, fallback))
    light = {"DarkMode": 0, "AlwaysOpenAdvPane": 0, "UIScale": 100}
    light_open = dict(light, AlwaysOpenAdvPane=1)
    out.append(state("light-closed-100-browser", light, actions=[click(PRESETS_BUTTON)]))
    out.append(state("light-closed-100-dialog", light, actions=[click(PRESETS_BUTTON), click(SAVE_BUTTON)]))
    # The window at a host scale of 2, through both formats, and painted by the framework.
    out.append(state("light-closed-100-host2", light, scale=2))
    out.append(state("light-closed-100-host2-fallback", light, fallback=True, scale=2))
    out.append(state("light-closed-100-host2-lv2", light, bundle="lv2", scale=2))
    out.append(state("light-open-100-host2", light_open, scale=2))
    out.append(state("light-open-100-host2-lv2", light_open, bundle="lv2", scale=2))
    # Menus over the window.
    out.append(state("light-closed-100-choicemenu", light, actions=[click(TUBE_MODE_FIELD)], menus=True))
    out.append(state("light-closed-100-contextmenu", light, actions=[click(OPTIONS_BUTTON)], menus=True))
    # The Save dialog with its second field reached with Tab, and with the error of a damaged file.
    out.append(state("light-closed-100-dialog-tab", light,
                     actions=[click(PRESETS_BUTTON), click(SAVE_BUTTON), ("key", "Tab")]))
    out.append(state("light-closed-100-dialog-error", light,
                     actions=[click(PRESETS_BUTTON), click(SAVE_BUTTON), ("type", "Warm"),
                              click(DIALOG_SAVE_BUTTON)],
                     home_files={USER_PRESETS: '{"presets": [ damaged'}))
    # Shrink to 80 %, and back to 100 % with Enlarge.
    out.append(state("light-closed-80", light, actions=[click(SHRINK_BUTTON)]))
    out.append(state("light-closed-100-after-80", light, actions=[click(SHRINK_BUTTON), click(ENLARGE_BUTTON)],
                     same_as="light-closed-100"))
    # A preferences store that refuses the repairs of opening: the message over the window. A named pipe
    # in place of the product's file (read as empty: the window at its default size), and one in place
    # of the maker-wide domain's lock file (the stored values load; the missing maker keys cannot be
    # written).
    out.append(state("light-closed-100-prefs-error", light, prefs_pipe="com.vantrelle.0717.json"))
    out.append(state("dark-open-200-prefs-error", {"DarkMode": 1, "AlwaysOpenAdvPane": 1, "UIScale": 200},
                     prefs_pipe="com.vantrelle.json.lock"))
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


def visible_windows():
    """The rectangles (x, y, w, h) of the screen's mapped top-level windows larger than a pixel."""
    listing = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True).stdout
    rects = []
    for line in listing.splitlines():
        m = re.match(r"\s+(0x[0-9a-f]+) .*?(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s+\+(-?\d+)\+(-?\d+)\s*$", line)
        if not m:
            continue
        info = subprocess.run(["xwininfo", "-id", m.group(1)], capture_output=True, text=True).stdout
        w, h, x, y = int(m.group(2)), int(m.group(3)), int(m.group(6)), int(m.group(7))
        if "Map State: IsViewable" in info and w > 1 and h > 1:
            rects.append((x, y, w, h))
    return rects


def union_on_screen(rects, screen=(1920, 1080)):
    """The smallest rectangle that holds the rectangles, cut to the screen."""
    x0 = max(0, min(r[0] for r in rects))
    y0 = max(0, min(r[1] for r in rects))
    x1 = min(screen[0], max(r[0] + r[2] for r in rects))
    y1 = min(screen[1], max(r[1] + r[3] for r in rects))
    return x0, y0, x1 - x0, y1 - y0


def capture(host, bundle, st, png, work):
    """Opens the editor in the state, runs its actions one by one, each once the picture has settled,
    and captures its window (with the menu windows, when the state asks) into png; returns
    (width, height) of the window."""
    prefs = st["prefs"]
    config = FIXED_CONFIG if st["prefs_pipe"] else Path(work) / "config"
    folder = config / "Vantrelle"
    folder.mkdir(parents=True, exist_ok=True)
    # DarkMode is the maker's preference (all products share it); the others are the product's own.
    maker = {k: v for k, v in prefs.items() if k in MAKER_KEYS}
    product = {k: v for k, v in prefs.items() if k not in MAKER_KEYS}
    # Each file is put in place whole by a rename, which also replaces a named pipe an earlier state
    # left (writing into one would wait for a reader).
    for name, text in (("com.vantrelle.json", json.dumps(maker)), ("com.vantrelle.0717.json", json.dumps(product))):
        staged = folder / ".{}.{}".format(name, os.getpid())
        staged.write_text(text)
        os.replace(staged, folder / name)
    for name in ("com.vantrelle.json.lock", "com.vantrelle.0717.json.lock"):
        if (folder / name).is_fifo() and name != st["prefs_pipe"]:
            (folder / name).unlink()
    if st["prefs_pipe"] and not (folder / st["prefs_pipe"]).is_fifo():
        staged = folder / ".{}.{}".format(st["prefs_pipe"], os.getpid())
        os.mkfifo(staged)
        os.replace(staged, folder / st["prefs_pipe"])
    # The user presets live in the home folder: an empty one of the run's own, or the fixed one with
    # the state's files.
    home = FIXED_HOME if st["home_files"] else Path(work) / "home"
    home.mkdir(parents=True, exist_ok=True)
    for path, text in st["home_files"].items():
        target = home / path
        target.parent.mkdir(parents=True, exist_ok=True)
        if not target.exists() or target.read_text() != text:
            staged = target.with_name(target.name + ".{}".format(os.getpid()))
            staged.write_text(text)
            os.replace(staged, target)
    env = dict(os.environ, XDG_CONFIG_HOME=str(config), HOME=str(home))
    if st["fallback"]:
        # The driver offers no OpenGL 3.2: the editor leaves its painting to the framework.
        env["MESA_GL_VERSION_OVERRIDE"] = "2.1"
    lifetime_ms = int(LIMIT_SECONDS * 1000)
    command = [host, "editor", "--plugin", bundle, "--lifetime", str(lifetime_ms)]
    if st["scale"] != 1:
        command += ["--scale", str(st["scale"])]
    proc = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        rect = None
        while rect is None:
            line = proc.stdout.readline()
            if not line:
                raise RuntimeError("the host tool printed no window: " + proc.stderr.read())
            rect = window_rect(line) or rect
        # Later rectangles (the pane opening, the size applied) come while the picture settles; the
        # picture is taken once a capture agrees with one of the two drawn captures before it, taken a
        # second or more apart, and shows more than MIN_COLOURS colours (the window is black until its
        # first frame, which takes seconds on a loaded machine, and a black window once carried a stray
        # grey pixel: two colours, settled, but no picture). A focused text field's caret blinks
        # between two pictures, and two captures in a row can fall in opposite phases as long as the
        # machine's load shifts their spacing; of three captures, two always show the same one.
        os.set_blocking(proc.stdout.fileno(), False)
        deadline = time.monotonic() + LIMIT_SECONDS - 5.0

        def settled(with_menus=False):
            nonlocal rect
            earlier = []
            while True:
                time.sleep(1.0)
                for line in proc.stdout:
                    rect = window_rect(line) or rect
                x, y, w, h = union_on_screen([rect] + visible_windows()) if with_menus else rect
                shot = Path(work) / "shot-{}.png".format(time.monotonic_ns())
                subprocess.run(["import", "-window", "root", "-crop", "{}x{}+{}+{}".format(w, h, x, y), "+repage",
                                str(shot)], check=True)
                colours = subprocess.run(["identify", "-format", "%k", str(shot)], capture_output=True, text=True,
                                         check=True).stdout.strip()
                # Besides the marker's strip (left out), a picture whose changes stay a few pixels counts
                # as settled.
                if int(colours or 0) > MIN_COLOURS:
                    for before in earlier[-2:]:
                        count, area = differing(shot, before, "null:")
                        if count is not None and count <= SETTLED_DIFFERING_SHARE * area:
                            return shot
                    earlier.append(shot)
                if time.monotonic() > deadline:
                    raise RuntimeError("the editor's picture did not settle in {} s".format(LIMIT_SECONDS))

        shot = settled()
        units = 826 if prefs.get("AlwaysOpenAdvPane") else 466
        actions = st["actions"]
        for i, action in enumerate(actions):
            x, y, w, h = rect
            scale = w / float(units)
            if action[0] in ("click", "rclick"):
                ux, uy = action[1], action[2]
                subprocess.run(["xdotool", "mousemove", str(x + round(ux * scale)), str(y + round(uy * scale)),
                                "click", "1" if action[0] == "click" else "3"], check=True)
                # The pointer leaves the window, so that no button shows its hover state.
                subprocess.run(["xdotool", "mousemove", "1910", "1070"], check=True)
            elif action[0] == "key":
                subprocess.run(["xdotool", "key", action[1]], check=True)
            elif action[0] == "type":
                subprocess.run(["xdotool", "type", "--delay", "50", action[1]], check=True)
            shot = settled(st["menus"] and i == len(actions) - 1)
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
    parser.add_argument("--bundle", required=True, help="the plug-in's VST3 bundle")
    parser.add_argument("--lv2-bundle", help="the plug-in's LV2 bundle (default: LV2/Quandrel.lv2 beside the "
                        "VST3 bundle's folder)")
    parser.add_argument("--out", required=True, help="folder for captures, review copies and diffs")
    parser.add_argument("--accept", action="store_true", help="make the captures the references")
    parser.add_argument("--only", help="a regular expression: only the states whose names match")
    args = parser.parse_args()

    out = Path(args.out)
    out.mkdir(parents=True, exist_ok=True)
    bundles = {"vst3": args.bundle,
               "lv2": args.lv2_bundle or str(Path(args.bundle).resolve().parent.parent / "LV2" / "Quandrel.lv2")}
    if not args.accept and not REFERENCES.exists():
        print("no references yet in " + str(REFERENCES))
    server = start_display()
    failures = []
    captured = {}
    try:
        with tempfile.TemporaryDirectory() as work:
            chosen = [st for st in states() if not args.only or re.search(args.only, st["name"])]
            for st in chosen:
                name = st["name"]
                png = out / (name + ".png")
                width, height = capture(args.host, bundles[st["bundle"]], st, png, work)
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
            # A round trip ends where it started.
            for st in chosen:
                if st["same_as"] and st["name"] in captured and st["same_as"] in captured:
                    count, pixels = differing(captured[st["name"]], captured[st["same_as"]],
                                              out / (st["name"] + "-vs-start-diff.png"))
                    if count is None or count > MAX_DIFFERING_SHARE * pixels:
                        failures.append("{}: differs from {} (see {})".format(
                            st["name"], st["same_as"], out / (st["name"] + "-vs-start-diff.png")))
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
