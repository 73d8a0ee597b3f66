#!/usr/bin/env bash
# CPU time of an idle editor: the plug-in's editor open and untouched for 20 s in the host tool (VST3
# and LV2, audio running) and in the Standalone, on an Xvfb of its own. Prints each thread's share of
# one core over those seconds (the message thread, the render thread, Mesa's llvmpipe-* threads, the
# audio thread) and the process's total, and holds them against two yardsticks measured first by
# the benchmark BM_KivEditorIdleCpu on the same display:
# - the message thread beside the tick's median CPU time times the ticks per second (target: at most
#   1.25x; idling does nothing beyond the ticks), literally and less the floor: the message thread of
#   the bare loop below, which wakes only for a 16 ms timer and its window's framework timers; the
#   tick's median both back to back (warm caches) and timed in place between frames;
# - the process beside a bare loop paced at 16 ms doing the frame's OpenGL work in a window of the
#   same size (target: at most 1.25x).
# The message thread's wake-ups per second (its voluntary context switches) are printed beside the
# bare loop's.
#   tools/bench-editor-idle.sh [BUILD_DIR]   (default: build)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
artefacts="$build/plugin/Quandrel_artefacts/Release"
host="$build/tools/quandrel-host"
seconds=20
settle=5

unset DISPLAY
source "$root/tools/display.sh"
quandrel_start_display
[ -n "${DISPLAY:-}" ] || { echo "no display" >&2; exit 1; }
config=$(mktemp -d)
trap 'rm -rf "$config"; kill "$quandrel_xvfb_pid" 2>/dev/null || true' EXIT
export XDG_CONFIG_HOME="$config"
# The pointer rests in a corner, away from every window (an untouched editor): over the editor the
# tooltip window runs and polls the pointer, as it should while the user hovers.
if command -v xdotool >/dev/null 2>&1; then
  xdotool mousemove 100000 100000 || true
fi
ticks=$(getconf CLK_TCK)

# The yardsticks, from the benchmark (editor at 100 %, pane closed, as the hosts open it).
echo "== yardsticks: BM_KivEditorIdleCpu (load $(cut -d' ' -f1 /proc/loadavg))"
"$build/bench/quandrel_bench" --benchmark_filter='BM_KivEditorIdleCpu/percent:100/pane:0' \
  --benchmark_format=json >"$config/idle.json" 2>"$config/idle.err" || { cat "$config/idle.err" >&2; exit 1; }
read -r tick_us tick_in_place_us ticks_per_s bare_pct floor_pct < <(python3 -c '
import json, sys
b = json.load(open(sys.argv[1]))["benchmarks"][0]
print(b["tick_median_us"], b["tick_in_place_median_us"], b["ticks_per_s"], b["bare_process_pct"],
      b["bare_message_pct"])' "$config/idle.json")
expected_message=$(awk -v t="$tick_us" -v n="$ticks_per_s" 'BEGIN { printf "%.4f", t * 1e-6 * n * 100 }')
expected_in_place=$(awk -v t="$tick_in_place_us" -v n="$ticks_per_s" 'BEGIN { printf "%.4f", t * 1e-6 * n * 100 }')
python3 -c '
import json, sys
b = json.load(open(sys.argv[1]))["benchmarks"][0]
for k in ("process_pct", "message_pct", "render_pct", "llvmpipe_pct", "tick_median_us", "ticks_per_s",
          "tick_in_place_median_us", "message_x_of_ticks", "message_x_of_ticks_in_place", "bare_process_pct",
          "bare_message_pct", "message_beyond_bare_x_of_ticks", "message_beyond_bare_x_of_ticks_in_place",
          "message_wakeups_per_s", "bare_message_wakeups_per_s", "bare_frames_per_s", "x_of_bare"):
    print("  %-20s %8.2f" % (k, b[k]))
print("  " + b.get("label", ""))' "$config/idle.json"
echo "  tick median ${tick_us} us (in place ${tick_in_place_us} us) x ${ticks_per_s} ticks/s = ${expected_message} %" \
  "(${expected_in_place} %) of a core; bare loop ${bare_pct} %, its message thread ${floor_pct} %"

# Voluntary context switches of the main (message) thread: each is one wake-up.
message_waits() {
  awk '/^voluntary_ctxt_switches:/ { print $2 }' "/proc/$1/task/$1/status" 2>/dev/null || echo 0
}

# Clock ticks of each thread of a process: "tid name ticks" lines.
thread_ticks() {
  local pid=$1
  for stat in /proc/"$pid"/task/*/stat; do
    [ -r "$stat" ] || continue
    # The name may hold blanks: it stands between the first "(" and the last ")".
    awk -v tid="$(basename "$(dirname "$stat")")" '{
      line = $0; lp = index(line, "("); rp = 0
      for (i = length(line); i > 0; i--) if (substr(line, i, 1) == ")") { rp = i; break }
      name = substr(line, lp + 1, rp - lp - 1); gsub(/ /, "_", name)
      split(substr(line, rp + 2), f, " ")
      print tid, name, f[12] + f[13]
    }' "$stat" 2>/dev/null || true
  done
}

measure() {
  local label=$1; shift
  "$@" >/dev/null 2>"$config/stderr" &
  local pid=$!
  sleep "$settle"
  kill -0 "$pid" 2>/dev/null || { echo "== $label: ended early: $(cat "$config/stderr")"; return; }
  local before after waits_before waits_after
  before=$(thread_ticks "$pid")
  waits_before=$(message_waits "$pid")
  sleep "$seconds"
  after=$(thread_ticks "$pid")
  waits_after=$(message_waits "$pid")
  [ "$(wc -l <<<"$after")" -gt 1 ] || echo "  (only $(wc -l <<<"$after") thread left at the end: $(tail -c 300 "$config/stderr"))"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo "== $label: share of one core over $seconds s, idle editor (load $(cut -d' ' -f1 /proc/loadavg))"
  # The main thread (tid = pid) is the framework's message thread; Mesa's workers count together.
  join <(sort <<<"$before") <(sort <<<"$after") | awk -v hz="$ticks" -v s="$seconds" -v pid="$pid" \
    -v expected="$expected_message" -v in_place="$expected_in_place" -v floor="$floor_pct" -v bare="$bare_pct" \
    -v wakeups="$(( (waits_after - waits_before) / seconds ))" '
    {
      share = ($5 - $3) / hz / s * 100; total += share
      name = $1 == pid ? "message" : $2; sub(/^llvmpipe-.*/, "llvmpipe", name); byname[name] += share
    }
    END {
      for (n in byname) if (byname[n] >= 0.05) printf "  %-24s %6.1f %%\n", n, byname[n]
      printf "  %-24s %6.1f %%\n", "process", total
      if (expected > 0) printf "  %-24s %6.2f x (target <= 1.25)\n", "message / ticks", byname["message"] / expected
      if (in_place > 0) printf "  %-24s %6.2f x\n", "message / ticks in place", byname["message"] / in_place
      if (in_place > 0) printf "  %-24s %6.2f x (floor %.2f %%)\n", "(message-floor) / ticks", (byname["message"] - floor) / in_place, floor
      printf "  %-24s %6d /s\n", "message wake-ups", wakeups
      if (bare > 0) printf "  %-24s %6.2f x (target <= 1.25)\n", "process / bare loop", total / bare
    }' | sort -k2 -n -r
}

measure "host tool, VST3" "$host" editor --plugin "$artefacts/VST3/Quandrel.vst3" --lifetime $(( (settle + seconds + 60) * 1000 ))
measure "host tool, LV2" "$host" editor --plugin "$artefacts/LV2/Quandrel.lv2" --lifetime $(( (settle + seconds + 60) * 1000 ))
if [ -x "$artefacts/Standalone/Quandrel" ]; then
  measure "Standalone" "$artefacts/Standalone/Quandrel"
fi
