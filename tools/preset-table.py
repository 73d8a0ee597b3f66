#!/usr/bin/python3
"""Renders every factory preset through the built plug-in with the host tool, on fixed signals, and
prints one table of what each preset does to them:

- "level": loudness of the output against the input (ITU-R BS.1770 K-weighting, ungated) on pink
  noise at -18 dBFS RMS per channel, in dB;
- "peak": the largest sample of the output on the host tool's demo signal, in dBFS;
- "100 Hz" and "1 kHz": the 2nd to 5th harmonics of a sine at -18 dBFS RMS, in dB against the
  fundamental;
- "floor": the output's RMS on silence (noise, hiss, hum), in dBFS;
- "alias": the strongest product that a 10 kHz sine at -6 dBFS folds back below 24 kHz (at the
  multiples of 2 kHz that are not harmonics), in dB against the fundamental;
- "wow": the pitch deviation of the 1 kHz sine, in cents (half its 0.5 to 99.5 percentile span);
- "ripple": the strongest sideband of the 1 kHz sine at 100, 120, 200 or 240 Hz from it, in dB
  against the fundamental;
- "top": the output's response at 10 kHz against 1 kHz, relative to the input, from the pink noise;
- "claims": what the preset's note promises, each with its measurement and whether it holds.

Limits (--check makes the script exit with status 1 when one fails): level within +-1.5 dB of the
input, or of the change the note states ("N dB louder" / "N dB quieter"); peak at most +1 dBFS;
alias at most -30 dB; a note that says "hiss" or "noise" needs a floor of -75 to -45 dBFS, "ripple"
or "hum" a sideband of at least -50 dB, "wow" or "wobble" at least 5 cents, "darker top" a top at
least 3 dB down; a preset that promises no noise, hiss or hum keeps its floor below -75 dBFS.

With --formats vst3,lv2 every preset is rendered through both formats and the table shows the
largest difference between the two outputs ("vst3-lv2", dBFS); --check then wants it below -100.
A render runs offline, where even the tape wow's random drift starts from a fixed seed, so every
preset is compared.

    tools/preset-table.py [--build DIR] [--formats vst3|lv2|vst3,lv2] [--short] [--check]
                          [--jobs N] [--only NAME] [--keep DIR]

The host tool renders offline, as a host's export does, so the table does not depend on the
machine's load. The Debian packages it needs (python3-numpy, python3-scipy) are installed
first when missing.
"""

import argparse
import concurrent.futures
import json
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

DEBIAN_PACKAGES = ["python3-numpy", "python3-scipy"]


def install_packages():
    missing = []
    for package in DEBIAN_PACKAGES:
        status = subprocess.run(["dpkg-query", "-W", "-f=${Status}", package], capture_output=True, text=True)
        if "install ok installed" not in status.stdout:
            missing.append(package)
    if not missing:
        return
    print("Installing: " + " ".join(missing), file=sys.stderr)
    sudo = [] if os.geteuid() == 0 else ["sudo"]
    subprocess.run(sudo + ["apt-get", "update", "-qq"], check=True)
    subprocess.run(sudo + ["apt-get", "install", "-y", "-qq", "--no-install-recommends"] + missing, check=True,
                   env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))


install_packages()
if "/usr/lib/python3/dist-packages" not in sys.path:
    sys.path.append("/usr/lib/python3/dist-packages")
import numpy as np  # noqa: E402
from scipy import signal  # noqa: E402
from scipy.io import wavfile  # noqa: E402

ROOT = Path(__file__).resolve().parent.parent
RATE = 48000
CHANNELS = 2

# The plug-in's value laws (raw value -> normalised 0..1), by parameter id.
FREQUENCY_IDS = {25, 28, 35, 38}
AMOUNT_IDS = {45, 54}
LINEAR_LAWS = {
    1: (-100, 200), 2: (0, 200), 3: (0, 31), 4: (0, 100), 5: (0, 100), 7: (0, 200), 8: (0, 31),
    9: (0, 100), 10: (0, 100), 11: (-24, 48), 13: (0, 200), 14: (0, 3), 15: (0, 100), 22: (0, 2),
    23: (0, 2), 24: (-18, 36), 26: (-24, 48), 27: (-100, 200), 29: (-24, 48), 30: (-100, 200),
    31: (0, 2), 32: (-18, 36), 33: (-18, 36), 34: (-18, 36), 36: (-24, 48), 37: (-100, 200),
    39: (-24, 48), 40: (-100, 200), 41: (0, 2), 42: (-18, 36), 43: (0, 2), 46: (-1, 2), 47: (0, 2),
    48: (0, 360), 50: (0, 100), 52: (0, 100),
}


def normalised(pid, raw):
    if pid in FREQUENCY_IDS:
        return (math.log(raw) - math.log(20.0)) / math.log(1000.0)
    if pid in AMOUNT_IDS:
        return math.log((raw + 1.25) / 1.25) / math.log(81.0)
    if pid in LINEAR_LAWS:
        low, span = LINEAR_LAWS[pid]
        return (raw - low) / span
    return raw


# ---------------------------------------------------------------------------------------------------
# Signals


class Segment:
    def __init__(self, name, start, length):
        self.name, self.start, self.length = name, start, length

    def window(self, audio, skip, latency):
        """The segment's samples after `skip` seconds of settling, shifted by the latency."""
        a = self.start + int(skip * RATE) + latency
        b = self.start + self.length + latency
        return audio[a:min(b, len(audio))]


def pink_noise(seconds, seed):
    rng = np.random.default_rng(seed)
    n = int(seconds * RATE)
    out = np.empty((n, CHANNELS))
    freqs = np.fft.rfftfreq(n, 1.0 / RATE)
    shape = np.zeros_like(freqs)
    shape[1:] = 1.0 / np.sqrt(freqs[1:])
    shape[freqs < 10.0] = 0.0
    for c in range(CHANNELS):
        spectrum = np.fft.rfft(rng.standard_normal(n)) * shape
        x = np.fft.irfft(spectrum, n)
        out[:, c] = x / np.sqrt(np.mean(x * x)) * 10 ** (-18 / 20)
    return out


def sine(hz, seconds, amplitude):
    t = np.arange(int(seconds * RATE)) / RATE
    x = amplitude * np.sin(2 * np.pi * hz * t)
    fade = min(len(x), int(0.005 * RATE))
    ramp = np.linspace(0.0, 1.0, fade)
    x[:fade] *= ramp
    x[len(x) - fade:] *= ramp[::-1]
    return np.repeat(x[:, None], CHANNELS, axis=1)


def build_input(host, workdir, short):
    """One stereo file holding every test signal in turn, with its segments."""
    scale = 0.5 if short else 1.0
    demo_path = workdir / "demo.wav"
    subprocess.run([str(host), "demo", "--out", str(demo_path), "--seconds", str(4 * scale), "--bits", "32"],
                   check=True, capture_output=True)
    demo_rate, demo = wavfile.read(demo_path)
    if demo_rate != RATE:
        raise SystemExit("the demo signal is not at %d Hz" % RATE)
    demo = demo.astype(np.float64)

    rms18 = math.sqrt(2.0) * 10 ** (-18 / 20)
    parts = [
        ("silence", np.zeros((int(3 * scale * RATE), CHANNELS))),
        ("pink", pink_noise(6 * scale, 1770)),
        ("sine100", sine(100.0, 3 * scale, rms18)),
        ("sine1k", sine(1000.0, 4 * scale, rms18)),
        ("sine10k", sine(10000.0, 2 * scale, 10 ** (-6 / 20))),
        ("demo", demo),
    ]
    gap = np.zeros((int(0.5 * RATE), CHANNELS))
    pieces, segments, at = [], {}, 0
    for name, x in parts:
        segments[name] = Segment(name, at, len(x))
        pieces += [x, gap]
        at += len(x) + len(gap)
    audio = np.concatenate(pieces)
    path = workdir / "input.wav"
    wavfile.write(path, RATE, audio.astype(np.float32))
    return path, audio, segments


# ---------------------------------------------------------------------------------------------------
# Measurements


def k_weighted_power(x):
    """Mean square of the K-weighted signal, summed over channels (BS.1770 at 48 kHz)."""
    shelf_b = [1.53512485958697, -2.69169618940638, 1.19839281085285]
    shelf_a = [1.0, -1.69065929318241, 0.73248077421585]
    hp_b = [1.0, -2.0, 1.0]
    hp_a = [1.0, -1.99004745483398, 0.99007225036621]
    y = signal.lfilter(hp_b, hp_a, signal.lfilter(shelf_b, shelf_a, x, axis=0), axis=0)
    skip = int(0.4 * RATE)  # the filters' own start
    return float(np.sum(np.mean(y[skip:] ** 2, axis=0)))


def db(power_ratio):
    return 10.0 * math.log10(power_ratio) if power_ratio > 0 else -math.inf


def band_power(spectrum, freqs, centre, half_width):
    sel = (freqs >= centre - half_width) & (freqs <= centre + half_width)
    return float(np.sum(spectrum[sel])) if np.any(sel) else 0.0


def power_spectrum(x):
    """Power spectrum of the channel mean over the whole window (Blackman-Harris)."""
    mono = np.mean(x, axis=1)
    w = signal.windows.blackmanharris(len(mono))
    spec = np.abs(np.fft.rfft(mono * w)) ** 2
    return spec, np.fft.rfftfreq(len(mono), 1.0 / RATE)


def harmonics(x, f0):
    spec, freqs = power_spectrum(x)
    width = max(5.0, 0.02 * f0)
    fundamental = band_power(spec, freqs, f0, width)
    return [db(band_power(spec, freqs, k * f0, width) / fundamental) for k in range(2, 6)]


def aliasing(x):
    spec, freqs = power_spectrum(x)
    fundamental = band_power(spec, freqs, 10000.0, 50.0)
    worst = -math.inf
    for f in range(2000, 24000, 2000):
        if f in (10000, 20000):
            continue
        worst = max(worst, db(band_power(spec, freqs, f, 50.0) / fundamental))
    return worst


def ripple_sidebands(x):
    spec, freqs = power_spectrum(x)
    fundamental = band_power(spec, freqs, 1000.0, 20.0)
    worst = -math.inf
    for offset in (100.0, 120.0, 200.0, 240.0):
        for f in (1000.0 - offset, 1000.0 + offset):
            worst = max(worst, db(band_power(spec, freqs, f, 3.0) / fundamental))
    return worst


def wow_cents(x):
    mono = np.mean(x, axis=1)
    sos = signal.butter(4, [700.0, 1400.0], btype="bandpass", fs=RATE, output="sos")
    y = signal.sosfiltfilt(sos, mono)
    phase = np.unwrap(np.angle(signal.hilbert(y)))
    inst = np.diff(phase) * RATE / (2 * np.pi)
    smooth = int(0.02 * RATE)
    inst = np.convolve(inst, np.ones(smooth) / smooth, mode="valid")
    edge = int(0.1 * RATE)
    inst = inst[edge:len(inst) - edge]
    if len(inst) == 0 or np.any(inst <= 0):
        return math.nan
    cents = 1200.0 * np.log2(inst / 1000.0)
    return float(0.5 * (np.percentile(cents, 99.5) - np.percentile(cents, 0.5)))


def darker_top(x_in, x_out):
    """dB of the response at 10 kHz against 1 kHz (third-octave bands, output over input)."""
    def band(x, centre):
        f, p = signal.welch(np.mean(x, axis=1), fs=RATE, nperseg=8192)
        sel = (f >= centre / 2 ** (1 / 6)) & (f <= centre * 2 ** (1 / 6))
        return float(np.sum(p[sel]))
    return db(band(x_out, 10000.0) / band(x_in, 10000.0)) - db(band(x_out, 1000.0) / band(x_in, 1000.0))


def rms_dbfs(x):
    return db(float(np.mean(x ** 2)))


def latency_of(audio_in, audio_out, segment):
    """The delay of the output against the input on the pink noise (the high-quality mode's latency)."""
    a = segment.start + RATE // 2
    x = audio_in[a:a + RATE // 4, 0]
    y = audio_out[a:a + RATE // 4 + 512, 0]
    corr = signal.correlate(y, x, mode="valid")
    return int(np.argmax(np.abs(corr)))


# ---------------------------------------------------------------------------------------------------
# Presets, renders and the table


def factory_presets(path):
    data = json.loads(Path(path).read_text())
    presets = []
    for section in data["QDB1"]["sections"]:
        for preset in section["presets"]:
            presets.append(preset)
    return presets


def render(host, bundle, preset, defaults, input_path, out_path):
    cmd = [str(host), "render", "--plugin", str(bundle), "--in", str(input_path), "--out", str(out_path),
           "--bits", "32"]
    for key, value in sorted(preset["values"].items(), key=lambda kv: int(kv[0])):
        if defaults.get(key) != value:
            cmd += ["--set", "%s=%.9g" % (key, normalised(int(key), float(value)))]
    # The plug-in's framework connects to ":0.0" when DISPLAY is empty; a display there that another
    # program closes ends the render. The renders need none: DISPLAY names one that cannot exist.
    env = dict(os.environ, DISPLAY=":quandrel-no-display")
    env.pop("WAYLAND_DISPLAY", None)
    result = subprocess.run(cmd, capture_output=True, text=True, env=env)
    if result.returncode != 0:
        raise RuntimeError("render of %s failed: %s" % (preset["name"], result.stderr.strip()))
    rate, audio = wavfile.read(out_path)
    return audio.astype(np.float64)


LEVEL_CLAIM = re.compile(r"(\d+(?:\.\d+)?) dB (louder|quieter)")


def claims_of(note):
    text = note.lower()
    claims = []
    level = LEVEL_CLAIM.search(text)
    if level:
        claims.append(("level", float(level.group(1)) * (1 if level.group(2) == "louder" else -1)))
    if "hiss" in text or re.search(r"\bnoise\b", text):
        claims.append(("noise", None))
    if "ripple" in text or re.search(r"\bhum\b", text):
        claims.append(("ripple", None))
    if "wow" in text or "wobble" in text:
        claims.append(("wow", None))
    if "darker top" in text:
        claims.append(("dark", None))
    return claims


def measure(audio_in, audio_out, segments):
    lat = latency_of(audio_in, audio_out, segments["pink"])
    seg = segments
    m = {}
    pink_in = seg["pink"].window(audio_in, 1.0, 0)
    pink_out = seg["pink"].window(audio_out, 1.0, lat)
    n = min(len(pink_in), len(pink_out))
    m["level"] = db(k_weighted_power(pink_out[:n]) / k_weighted_power(pink_in[:n]))
    m["top"] = darker_top(pink_in[:n], pink_out[:n])
    m["peak"] = 20 * math.log10(max(float(np.max(np.abs(seg["demo"].window(audio_out, 0.0, lat)))), 1e-12))
    m["h100"] = harmonics(seg["sine100"].window(audio_out, 0.5, lat), 100.0)
    one_k = seg["sine1k"].window(audio_out, 0.5, lat)
    m["h1k"] = harmonics(one_k, 1000.0)
    m["floor"] = rms_dbfs(seg["silence"].window(audio_out, 0.5, lat))
    m["alias"] = aliasing(seg["sine10k"].window(audio_out, 0.5, lat))
    m["wow"] = wow_cents(one_k)
    m["ripple"] = ripple_sidebands(one_k)
    m["latency"] = lat
    return m


def judge(note, m):
    """The claims with their verdicts, and every failed limit."""
    claims, failures = [], []
    expected_level = 0.0
    promised = claims_of(note)
    kinds = [k for k, _ in promised]
    for kind, value in promised:
        if kind == "level":
            expected_level = value
            claims.append("level %+.1f" % value)
        elif kind == "noise":
            ok = -75.0 <= m["floor"] <= -45.0
            claims.append("noise %s" % ("ok" if ok else "FAIL"))
            if not ok:
                failures.append("noise floor %.1f dBFS outside -75..-45" % m["floor"])
        elif kind == "ripple":
            ok = m["ripple"] >= -50.0
            claims.append("ripple %s" % ("ok" if ok else "FAIL"))
            if not ok:
                failures.append("ripple sidebands %.1f dB below -50" % m["ripple"])
        elif kind == "wow":
            ok = m["wow"] >= 5.0
            claims.append("wow %s" % ("ok" if ok else "FAIL"))
            if not ok:
                failures.append("wow %.1f cents below 5" % m["wow"])
        elif kind == "dark":
            ok = m["top"] <= -3.0
            claims.append("dark %s" % ("ok" if ok else "FAIL"))
            if not ok:
                failures.append("top %.1f dB, not 3 dB down" % m["top"])
    if abs(m["level"] - expected_level) > 1.5:
        failures.append("level %+.1f dB, not within 1.5 dB of %+.1f" % (m["level"], expected_level))
    if m["peak"] > 1.0:
        failures.append("peak %+.1f dBFS above +1" % m["peak"])
    if m["alias"] > -30.0:
        failures.append("aliasing %.1f dB above -30" % m["alias"])
    if "noise" not in kinds and "ripple" not in kinds and m["floor"] > -75.0:
        failures.append("floor %.1f dBFS with no noise in its note" % m["floor"])
    return claims, failures


def fmt(v, spec="%.1f"):
    if v is None or (isinstance(v, float) and math.isnan(v)):
        return "-"
    if v == -math.inf or v < -199:
        return "-inf"
    return spec % v


def harmonic_text(values):
    return "/".join("%.0f" % max(v, -199) if v != -math.inf else "-inf" for v in values)


def print_table(rows, formats):
    header = ["preset", "level", "peak", "100 Hz H2/H3/H4/H5", "1 kHz H2/H3/H4/H5", "floor", "alias", "wow",
              "ripple", "top"]
    if len(formats) > 1:
        header.append("%s-%s" % tuple(formats[:2]))
    header.append("claims")
    table = [header]
    for name, m, claims, diff in rows:
        line = [name, fmt(m["level"], "%+.1f"), fmt(m["peak"], "%+.1f"), harmonic_text(m["h100"]),
                harmonic_text(m["h1k"]), fmt(m["floor"]), fmt(m["alias"]), fmt(m["wow"]), fmt(m["ripple"]),
                fmt(m["top"], "%+.1f")]
        if len(formats) > 1:
            line.append(diff if isinstance(diff, str) else fmt(diff))
        line.append(", ".join(claims) if claims else "-")
        table.append(line)
    widths = [max(len(r[c]) for r in table) for c in range(len(header))]
    for r in table:
        print("  ".join(cell.ljust(widths[c]) for c, cell in enumerate(r)).rstrip())
    print("level: K-weighted loudness against the input (dB); peak: dBFS on the demo signal; harmonics "
          "and alias, ripple: dB against the fundamental; floor: dBFS on silence; wow: cents; top: dB at "
          "10 kHz against 1 kHz")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=str(ROOT / "build"), help="the build folder (default: build)")
    parser.add_argument("--config", default="Release")
    parser.add_argument("--presets", default=str(ROOT / "resources" / "KiPresets.json"))
    parser.add_argument("--formats", default="vst3", help="vst3, lv2 or vst3,lv2")
    parser.add_argument("--short", action="store_true", help="shorter signals (half length)")
    parser.add_argument("--check", action="store_true", help="exit with 1 when a limit fails")
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--only", action="append", help="only the preset of this name (repeatable)")
    parser.add_argument("--keep", help="keep the signals and renders in this folder")
    args = parser.parse_args()

    build = Path(args.build)
    host = build / "tools" / "quandrel-host"
    artefacts = build / "plugin" / "Quandrel_artefacts" / args.config
    bundles = {"vst3": artefacts / "VST3" / "Quandrel.vst3", "lv2": artefacts / "LV2" / "Quandrel.lv2"}
    formats = [f.strip() for f in args.formats.split(",") if f.strip()]
    for f in formats:
        if f not in bundles:
            parser.error("unknown format %s" % f)
        if not bundles[f].exists():
            raise SystemExit("preset-table: no %s bundle at %s (build the plug-in first)" % (f, bundles[f]))
    if not host.exists():
        raise SystemExit("preset-table: no host tool at %s (build quandrel-host first)" % host)

    presets = factory_presets(args.presets)
    defaults = presets[0]["values"] if presets and presets[0]["name"] == "Default" else {}
    if args.only:
        presets = [p for p in presets if p["name"] in args.only]
        if not presets:
            raise SystemExit("preset-table: no preset of that name")

    workdir = Path(args.keep) if args.keep else Path(tempfile.mkdtemp(prefix="preset-table-"))
    workdir.mkdir(parents=True, exist_ok=True)
    try:
        input_path, audio_in, segments = build_input(host, workdir, args.short)

        def run(index, preset):
            outputs = []
            for f in formats:
                out = workdir / ("%02d-%s.wav" % (index, f))
                outputs.append(render(host, bundles[f], preset, defaults, input_path, out))
            m = measure(audio_in, outputs[0], segments)
            diff = None
            if len(outputs) > 1:
                n = min(len(outputs[0]), len(outputs[1]))
                d = float(np.max(np.abs(outputs[0][:n] - outputs[1][:n])))
                diff = 20 * math.log10(d) if d > 0 else -math.inf
            claims, failures = judge(preset["note"], m)
            return preset["name"], m, claims, diff, failures

        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
            results = list(pool.map(lambda ip: run(*ip), enumerate(presets)))
    finally:
        if not args.keep:
            shutil.rmtree(workdir, ignore_errors=True)

    rows = [(name, m, claims, diff) for name, m, claims, diff, _ in results]
    print_table(rows, formats)
    failed = 0
    for name, m, claims, diff, failures in results:
        if isinstance(diff, float) and diff > -100.0:
            failures.append("%s and %s differ by %.1f dBFS" % (formats[0], formats[1], diff))
        for failure in failures:
            print("%s: %s" % (name, failure))
        failed += bool(failures)
    print("%d of %d presets within their limits" % (len(results) - failed, len(results)))
    if args.check and failed:
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
