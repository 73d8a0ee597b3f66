#!/usr/bin/env bash
# CPU time of an idle editor, in two parts.
#
# First, the editor's states, one run of IDLE_SECONDS each (default 20), each process's share of one
# core from /proc and the frames it drew per second (counted at the OpenGL buffer swap by a preloaded
# counter, tools/idle/SwapCount.c, built here): the Standalone with its editor open and untouched, the
# same with its window unmapped, with the "GPU Acceleration" preference at 0, and on a display without
# GLX (the framework paints); the host tool's editor (VST3) with the silence it runs through the
# plug-in, the advanced pane closed and then open on each of its three pages (FILTER+CAL, EMPHASIS,
# "~"); and jalv (LV2) on jackd's dummy driver, its editor untouched, first with silence running
# through the plug-in (a host's stopped transport), the pane closed and open on each page, then with
# a 1 kHz sine from jack_simple_client, the meters moving, its CPU per second and per frame. The host
# tool and jalv then run with the pane open on FILTER+CAL and on EMPHASIS with tube or tape noise
# turned low and silence running ("tool0tbn8": the host tool, FILTER+CAL, Tube Noise at 8 %;
# "silence1tpn20": jalv, EMPHASIS, Tape Noise at 20 %; Tube Noise at 1, 4 and 8 %, Tape Noise at 5, 10
# and 20 %), each printed with its ratio to the same host and page with the noise off (target: at most
# 1.5); noise the bars show keeps drawing as they move. Then the
# host tool's editor with one small element changing in every frame, silence running: the Tube Amount
# clicked (its focus ring marches; "ring": pane closed, "ring0": pane open on FILTER+CAL, "ringgpu0"
# and "ring0gpu0": with "GPU Acceleration" at 0, Reduced, "ringnoglx" and "ring0noglx": on the display
# without GLX, the framework painting) and the Save dialog's name field with the keyboard focus (its
# caret blinks; "caret", "caret0" over the open pane, and "caretnoglx" on the display without GLX),
# each clicked once the editor rested
# (xdotool, the window given the keyboard focus first). "floor" and "floor0" are the floor of such a
# state: the bare plug-in (below) in the host tool, a frame that only clears the window asked for on
# every tick, its window of the editor's size with the pane closed and open. The pane
# opens by the "AlwaysOpenAdvPane" preference, on the page of the state the host restores. A state
# with silence is measured once the editor drew no frame for 3 s (at most SETTLE_LIMIT s, default
# 120); the seconds that took are printed: a state that comes to rest as it should shows a few
# seconds (the start, then the 3 s without a frame), one that keeps drawing shows the limit. Each
# pane-open state is printed with its ratio to the same host with the pane closed (target: at most
# 1.5). STATES (a list of the names below) runs only those.
# With BASE_BUILD set to the build folder of another checkout (main's, say), every state also runs for
# that build, in turn with this one, and is printed beside it with the ratio of the two.
#
# Second (skipped with STATES_ONLY=1), the editor beside a bare plug-in:
# the plug-in's editor open and untouched for 20 s in the host tool (VST3
# and LV2, audio running) and in the Standalone, on an Xvfb of its own, each beside the same host
# running the bare plug-in (bench/fixtures/bare-plugin: an editor of the same size and OpenGL settings
# whose only work is an empty 16 ms timer), once as it is ("bare") and once asking for a frame that
# only clears the window each tick, as Quandrel's tick asks for its frame ("frames"). The three take
# turns, several repeats, and the medians are printed: each thread's share of one core (the message
# thread, the render thread, Mesa's llvmpipe-* threads) and the process's, and the message thread's
# wake-ups per second. The bare plug-in's message thread is the floor: what the host, the plug-in
# wrapper and the framework cost an editor that does nothing beyond its ticks; the "frames" one adds
# the framework's cost of a frame per tick to the message thread (each buffer swap holds the X
# connection's lock, which the message thread, woken by the same connection, waits for). The message
# thread is held against the tick's median CPU time times the ticks per second, both from the
# benchmark BM_KivEditorIdleCpu run first on the same display (target: at most 1.25x; idling does
# nothing beyond the ticks):
# - literally: message / ticks;
# - beyond each floor: (message - floor's message) / ticks.
# The tick's median is the one timed in place between frames; the warm back-to-back median is printed
# beside it. Per-thread CPU time comes from /proc/<pid>/task/<tid>/schedstat (nanoseconds) where the
# kernel has it, else from the clock ticks of .../stat.
#   tools/bench-editor-idle.sh [BUILD_DIR]   (default: build)
#   REPEATS (default 3) turns of the three; IDLE_SECONDS (default 20) measured per run; PROFILE=1 adds
#   a profile of the message thread (perf), below; BASE_BUILD and STATES_ONLY as above; IDLE_DISPLAY
#   (":87", say) runs on that X display instead of an Xvfb of its own (it needs GLX), IDLE_NOGLX_DISPLAY
#   names the number of the display without GLX that it starts, IDLE_JACK_NAME
#   names the jack server of the meters' state (default: one of its own).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
artefacts="$build/plugin/Quandrel_artefacts/Release"
bare="$build/bench/fixtures/bare-plugin/QuandrelBare_artefacts/Release"
host="$build/tools/quandrel-host"
seconds=${IDLE_SECONDS:-20}
repeats=${REPEATS:-3}
settle=5

# The bare plug-in is not part of the default build.
if [ "${STATES_ONLY:-0}" != 1 ] || [[ "${STATES:-floor}" == *floor* ]]; then
  cmake --build "$build" --parallel 3 --target QuandrelBare_VST3 QuandrelBare_LV2 QuandrelBare_Standalone >/dev/null
fi

unset DISPLAY
source "$root/tools/display.sh"
if [ -n "${IDLE_DISPLAY:-}" ]; then
  export DISPLAY=$IDLE_DISPLAY quandrel_xvfb_pid=""
else
  quandrel_start_display
fi
[ -n "${DISPLAY:-}" ] || { echo "no display" >&2; exit 1; }
config=$(mktemp -d)
trap 'rm -rf "$config"; kill "$quandrel_xvfb_pid" 2>/dev/null || true' EXIT
export XDG_CONFIG_HOME="$config"
# The pointer rests in the screen's bottom-right corner, away from every window (an untouched editor;
# the host tool's window opens at the top-left): over the editor the tooltip window runs and polls the
# pointer, as it should while the user hovers. (Coordinates past 32767 wrap to the top-left corner.)
if command -v xdotool >/dev/null 2>&1; then
  read -r screen_w screen_h < <(xdotool getdisplaygeometry)
  xdotool mousemove $(( screen_w - 1 )) $(( screen_h - 1 ))
  echo "pointer at $(xdotool getmouselocation | cut -d' ' -f1-2)"
fi
ticks=$(getconf CLK_TCK)

# ---- The editor's states ----
base=""
[ -n "${BASE_BUILD:-}" ] && base=$(cd "$BASE_BUILD" && pwd)
cc -shared -fPIC -O2 -o "$config/swapcount.so" "$root/tools/idle/SwapCount.c" -ldl
# A display without GLX, for the framework's painting: IDLE_NOGLX_DISPLAY (":88", say) names its number,
# else the server takes a free one.
if [ -n "${IDLE_NOGLX_DISPLAY:-}" ]; then
  Xvfb "$IDLE_NOGLX_DISPLAY" -screen 0 1280x800x24 -extension GLX -nolisten tcp -noreset >/dev/null 2>&1 &
  noglx_pid=$!
  noglx_number=${IDLE_NOGLX_DISPLAY#:}
else
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x800x24 -extension GLX -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
  noglx_pid=$!
  read -r -t 30 noglx_number <"$fifo" || true
  rm -f "$fifo"
fi
trap 'rm -rf "$config"; kill "$quandrel_xvfb_pid" "$noglx_pid" 2>/dev/null || true' EXIT
noglx_display=":${noglx_number:-}"
jack_name=${IDLE_JACK_NAME:-quandrel-idle-$$}

# Nanoseconds on a CPU of every thread of a process: "tid name ns" lines.
state_threads() {
  local task
  for task in /proc/"$1"/task/*; do
    echo "${task##*/} $(tr ' ' '_' <"$task/comm" 2>/dev/null) $(cut -d' ' -f1 "$task/schedstat" 2>/dev/null)"
  done
}
frames_so_far() {
  python3 -c 'import struct, sys; print(struct.unpack("q", open(sys.argv[1], "rb").read(8))[0])' "$1" 2>/dev/null ||
    echo 0
}

# Waits until the counter saw no frame for 3 s in a row, or $2 seconds passed; prints the seconds.
settle_quiet() {
  local counter=$1 limit=$2 waited=0 quiet=0 last now
  last=$(frames_so_far "$counter")
  while (( waited < limit && quiet < 3 )); do
    sleep 1
    waited=$(( waited + 1 ))
    now=$(frames_so_far "$counter")
    if [ "$now" = "$last" ]; then quiet=$(( quiet + 1 )); else quiet=0; last=$now; fi
  done
  echo "$waited"
}

# The advanced page of a state (tool0, silence2, tool1tbn8, ...) as the normalised value of "Adv Page";
# none for a state without the pane.
page_of() {
  case $1 in
    tool0 | tool0t* | silence0 | silence0t* | ring0 | ring0gpu0 | ring0noglx | caret0) echo 0 ;;
    tool1 | tool1t* | silence1 | silence1t*) echo 0.5 ;;
    tool2 | silence2) echo 1 ;;
  esac
}

# The noise of a state as the host tool's --set argument: "tbnN" Tube Noise (parameter 5) and "tpnN"
# Tape Noise (parameter 10) at N %, their normalised values N / 100 (LV2 takes no "%" text); none for
# a state without.
noise_of() {
  if [[ $1 =~ (tbn|tpn)([0-9]+)$ ]]; then
    local id=5
    [ "${BASH_REMATCH[1]}" = tpn ] && id=10
    awk -v id="$id" -v n="${BASH_REMATCH[2]}" 'BEGIN { printf "%d=%g\n", id, n / 100 }'
  fi
  return 0
}

# Gives the focus to the state's element (the Tube Amount, or the Save dialog's name field) by clicks
# in the host tool's window at its top-left corner, then waits 2 s: the window takes the keyboard
# focus first, and the clicks are made again until the element draws frames (at most five times).
focus_element() {
  local state=$1 pid=$2 display=$3 counter=$4 attempt window before
  for attempt in 1 2 3 4 5; do
    for window in $(DISPLAY=$display xdotool search --pid "$pid" 2>/dev/null); do
      DISPLAY=$display xdotool windowfocus --sync "$window" 2>/dev/null || true
    done
    if [ "${state#ring}" != "$state" ]; then
      DISPLAY=$display xdotool mousemove 201 40 click 1
    else
      DISPLAY=$display xdotool mousemove 200 391 click 1; sleep 1.5
      DISPLAY=$display xdotool mousemove 12 12 click 1; sleep 1.5
    fi
    DISPLAY=$display xdotool mousemove "$(( screen_w - 1 ))" "$(( screen_h - 1 ))"
    sleep 2
    before=$(frames_so_far "$counter")
    sleep 1
    (( $(frames_so_far "$counter") - before > 20 )) && return 0
    # The framework's painting draws no OpenGL frame: the process's CPU time tells instead.
    if [ "${state%noglx}" != "$state" ]; then
      local a b
      a=$(awk '{ print $14 + $15 }' "/proc/$pid/stat"); sleep 1; b=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
      (( b - a > ticks / 10 )) && return 0
    fi
    [ "${state#caret}" != "$state" ] && break
  done
  echo "  $state: the element did not take the focus" >&2
}

# One state of one build: starts it, lets it settle, measures for $seconds and appends the line
# "state build process% message% render% llvmpipe% frames/s settle-seconds" to $config/states.
run_state() {
  local state=$1 which=$2 dir=$3
  local display=$DISPLAY pid helper="" jack="" counter="$config/swaps-$1-$2" page settled=0 noise
  local standalone="$dir/plugin/Quandrel_artefacts/Release/Standalone/Quandrel"
  local host_tool="$dir/tools/quandrel-host" lv2="$dir/plugin/Quandrel_artefacts/Release/LV2"
  page=$(page_of "$state")
  noise=$(noise_of "$state")
  local noise_args=()
  [ -n "$noise" ] && noise_args=(--set "$noise")
  rm -f "$config/Vantrelle/com.vantrelle.json" "$config/Vantrelle/com.vantrelle.0717.json" "$counter"
  mkdir -p "$config/Vantrelle"
  [ "${state%gpu0}" != "$state" ] && echo '{"GPUAcceleration": 0}' >"$config/Vantrelle/com.vantrelle.json"
  [ -n "$page" ] && echo '{"AlwaysOpenAdvPane": 1}' >"$config/Vantrelle/com.vantrelle.0717.json"
  [ "${state%noglx}" != "$state" ] && display=$noglx_display
  if [ "${state#floor}" != "$state" ]; then
    # The floor is the same for every build: this one's bare plug-in.
    local width=466
    [ "$state" = floor0 ] && width=826
    DISPLAY=$display SWAP_COUNT_FILE=$counter LD_PRELOAD="$config/swapcount.so" QUANDREL_BARE_FRAMES=1 \
      QUANDREL_BARE_WIDTH=$width "$host" editor --plugin "$bare/VST3/QuandrelBare.vst3" --lifetime 600000 \
      >/dev/null 2>&1 &
    pid=$!
  elif [ "${state#tool}" != "$state" ] || [ "${state#ring}" != "$state" ] || [ "${state#caret}" != "$state" ]; then
    # The run ends it below; its own lifetime (the longest the host tool takes) only bounds a script
    # that died: the settling loop counts its seconds in sleeps, which a loaded machine stretches.
    DISPLAY=$display SWAP_COUNT_FILE=$counter LD_PRELOAD="$config/swapcount.so" \
      "$host_tool" editor --plugin "$dir/plugin/Quandrel_artefacts/Release/VST3/Quandrel.vst3" \
      --set "43=${page:-0}" "${noise_args[@]}" --lifetime 600000 >/dev/null 2>&1 &
    pid=$!
  elif [ "$state" = meters ] || [ "${state#silence}" != "$state" ]; then
    # jalv restores the page from a state of its own: the host tool's saved state, in a folder.
    local load=()
    if [ -n "$page" ]; then
      local saved="$config/jalv-state-$state-$which"
      mkdir -p "$saved"
      "$host_tool" save --plugin "$lv2/Quandrel.lv2" --set "43=$page" "${noise_args[@]}" --out "$saved/raw.ttl" \
        >/dev/null 2>&1
      { printf '@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n'
        printf '@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n'
        sed '1s|.*|<>|' "$saved/raw.ttl"; } >"$saved/state.ttl"
      printf '@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n<state.ttl> a pset:Preset ; lv2:appliesTo <https://www.vantrelle.com/plugins/quandrel> ; rdfs:seeAlso <state.ttl> .\n' \
        >"$saved/manifest.ttl"
      load=(-l "$saved")
    fi
    jackd -n "$jack_name" -d dummy -r 48000 -p 256 >/dev/null 2>&1 &
    jack=$!
    sleep 2
    JACK_DEFAULT_SERVER=$jack_name DISPLAY=$display LV2_PATH="$lv2" \
      SWAP_COUNT_FILE=$counter LD_PRELOAD="$config/swapcount.so" \
      jalv.gtk3 -x --jack-name quandrel-idle "${load[@]}" https://www.vantrelle.com/plugins/quandrel >/dev/null 2>&1 &
    pid=$!
    sleep 3
    if [ "$state" = meters ]; then
      JACK_DEFAULT_SERVER=$jack_name jack_simple_client >/dev/null 2>&1 &
      helper=$!
      sleep 1
      JACK_DEFAULT_SERVER=$jack_name jack_connect jack_simple_client:output1 quandrel-idle:audio_in_1 || true
      JACK_DEFAULT_SERVER=$jack_name jack_connect jack_simple_client:output2 quandrel-idle:audio_in_2 || true
    fi
  else
    DISPLAY=$display SWAP_COUNT_FILE=$counter LD_PRELOAD="$config/swapcount.so" "$standalone" >/dev/null 2>&1 &
    pid=$!
  fi
  sleep "$settle"
  if [ "${state#tool}" != "$state" ] || [ "${state#silence}" != "$state" ] || [ "${state#ring}" != "$state" ] ||
    [ "${state#caret}" != "$state" ]; then
    settled=$(settle_quiet "$counter" "${SETTLE_LIMIT:-120}")
  fi
  if [ "${state#ring}" != "$state" ] || [ "${state#caret}" != "$state" ]; then
    focus_element "$state" "$pid" "$display" "$counter"
  fi
  if [ "$state" = unmapped ]; then
    local window
    for window in $(DISPLAY=$display xdotool search --pid "$pid" 2>/dev/null); do
      DISPLAY=$display xdotool windowunmap "$window" || true
    done
    sleep 2
  fi
  local before after f0 f1 start end
  before=$(state_threads "$pid"); f0=$(frames_so_far "$counter"); start=$(date +%s%N)
  sleep "$seconds"
  after=$(state_threads "$pid"); f1=$(frames_so_far "$counter"); end=$(date +%s%N)
  kill "$pid" $helper 2>/dev/null || true
  wait "$pid" $helper 2>/dev/null || true
  if [ -n "$jack" ]; then kill "$jack" 2>/dev/null || true; wait "$jack" 2>/dev/null || true; fi
  rm -f "$config/Vantrelle/com.vantrelle.json" "$config/Vantrelle/com.vantrelle.0717.json"
  join <(sort <<<"$before") <(sort <<<"$after") | awk -v pid="$pid" -v state="$state" -v which="$which" \
    -v elapsed="$(( end - start ))" -v frames="$(( f1 - f0 ))" -v settled="$(( settle + settled ))" '
    {
      share = ($5 - $3) / elapsed * 100; total += share
      if ($1 == pid) message += share
      else if ($2 ~ /^llvmpipe-/) llvmpipe += share
      else if ($2 ~ /^OpenGL/) render += share
    }
    END { printf "%s %s %.3f %.3f %.3f %.3f %.2f %d\n", state, which, total, message, render, llvmpipe, frames / (elapsed * 1e-9), settled }' \
    >>"$config/states"
}

: >"$config/states"
echo "== the editor's states, $seconds s each (load $(cut -d' ' -f1-3 /proc/loadavg))"
noise_states=""
for host_state in tool silence; do
  for page in 0 1; do
    for noise in tbn1 tbn4 tbn8 tpn5 tpn10 tpn20; do noise_states+=" $host_state$page$noise"; done
  done
done
all_states="idle unmapped gpu0 noglx tool tool0 tool1 tool2 silence silence0 silence1 silence2 meters ring ring0 ringgpu0
  ring0gpu0 ringnoglx ring0noglx caret caret0 caretnoglx floor floor0$noise_states"
for state in ${STATES:-$all_states}; do
  if { [ "$state" = meters ] || [ "${state#silence}" != "$state" ]; } && ! command -v jalv.gtk3 >/dev/null; then
    echo "  $state: jalv.gtk3 missing" >&2
    continue
  fi
  [ -n "$base" ] && run_state "$state" base "$base"
  run_state "$state" this "$build"
done
python3 - "$config/states" <<'EOF2'
import sys
rows = {}
for line in open(sys.argv[1]):
    state, which, *values = line.split()
    rows[(state, which)] = [float(v) for v in values]
names = {"idle": "Standalone, idle", "unmapped": "Standalone, unmapped", "gpu0": "Standalone, GPU Acceleration 0",
         "noglx": "Standalone, no GLX", "tool": "host tool, silence, pane closed",
         "tool0": "host tool, silence, FILTER+CAL", "tool1": "host tool, silence, EMPHASIS",
         "tool2": "host tool, silence, ~", "silence": "jalv, silence, pane closed",
         "silence0": "jalv, silence, FILTER+CAL", "silence1": "jalv, silence, EMPHASIS",
         "silence2": "jalv, silence, ~", "meters": "jalv, meters moving",
         "ring": "host tool, ring, pane closed", "ring0": "host tool, ring, FILTER+CAL",
         "ringgpu0": "host tool, ring, GPU Accel. 0", "ring0gpu0": "host tool, ring, F+C, GPU Accel. 0",
         "ringnoglx": "host tool, ring, no GLX", "ring0noglx": "host tool, ring, F+C, no GLX",
         "caret": "host tool, Save dialog caret", "caret0": "host tool, caret, FILTER+CAL",
         "caretnoglx": "host tool, caret, no GLX", "floor": "host tool, bare clearing frames",
         "floor0": "host tool, bare clearing frames, 826 wide"}
# The pane-open states beside the same host's pane closed, and the noise states beside the same host
# and page with the noise off.
closed = {"tool0": "tool", "tool1": "tool", "tool2": "tool", "silence0": "silence", "silence1": "silence",
          "silence2": "silence"}
import re
for state, which in list(rows):
    m = re.fullmatch(r"(tool|silence)([01])(tbn|tpn)(\d+)", state)
    if m and state not in names:
        names[state] = "%s, %s, %s %s %%" % ("host tool" if m[1] == "tool" else "jalv",
                                            "FILTER+CAL" if m[2] == "0" else "EMPHASIS",
                                            "Tube Noise" if m[3] == "tbn" else "Tape Noise", m[4])
        closed[state] = m[1] + m[2]
noise_off = {s for s in closed if re.search(r"t[bp]n\d+$", s)}
print("  %-32s %-5s %9s %9s %9s %9s %9s %9s %7s" % ("", "build", "process", "message", "render", "llvmpipe",
                                                      "frames/s", "ms/frame", "settled"))
for state in names:
    for which in ("base", "this"):
        r = rows.get((state, which))
        if r is None:
            continue
        per_frame = "%9.2f" % (r[0] * 10.0 / r[4]) if r[4] > 0.5 else "%9s" % "-"
        print("  %-32s %-5s %8.2f%% %8.2f%% %8.2f%% %8.2f%% %9.1f %s %6ds" %
              (names[state], which, r[0], r[1], r[2], r[3], r[4], per_frame, r[5]))
        c = rows.get((closed.get(state), which))
        if c and c[0] > 0:
            print("  %-32s %-5s %s: process %.2f (target <= 1.5)" %
                  ("", which, "noise on / off" if state in noise_off else "pane open / closed", r[0] / c[0]))
    b, t = rows.get((state, "base")), rows.get((state, "this"))
    if b and t and b[0] > 0:
        line = "  %-32s this / base: process %.3f" % ("", t[0] / b[0])
        if b[4] > 0.5 and t[4] > 0.5:
            line += ", per frame %.3f" % ((t[0] / t[4]) / (b[0] / b[4]))
        print(line)
    # What a frame costs beyond presenting it: the state less the bare clearing frames of its size.
    floor = rows.get(("floor0" if state in ("ring0", "ring0gpu0", "caret0") else "floor", "this"))
    if floor and state in ("ring", "ring0", "ringgpu0", "ring0gpu0", "caret", "caret0") and b and t and b[0] > floor[0]:
        print("  %-32s beyond the bare frames' %.2f%%: this / base %.3f" %
              ("", floor[0], (t[0] - floor[0]) / (b[0] - floor[0])))
EOF2
[ "${STATES_ONLY:-0}" = 1 ] && exit 0

# The yardsticks, from the benchmark (editor at 100 %, pane closed, as the hosts open it).
echo "== yardsticks: BM_KivEditorIdleCpu (load $(cut -d' ' -f1-3 /proc/loadavg))"
"$build/bench/quandrel_bench" --benchmark_filter='BM_KivEditorIdleCpu/percent:100/pane:0/state:0$' \
  --benchmark_format=json >"$config/idle.json" 2>"$config/idle.err" || { cat "$config/idle.err" >&2; exit 1; }
read -r tick_us tick_in_place_us ticks_per_s < <(python3 -c '
import json, sys
b = json.load(open(sys.argv[1]))["benchmarks"][0]
print(b["tick_median_us"], b["tick_in_place_median_us"], b["ticks_per_s"])' "$config/idle.json")
python3 -c '
import json, sys
b = json.load(open(sys.argv[1]))["benchmarks"][0]
for k in ("message_pct", "tick_median_us", "tick_in_place_median_us", "ticks_per_s", "bare_message_pct",
          "message_beyond_bare_x_of_ticks_in_place", "message_wakeups_per_s", "bare_message_wakeups_per_s"):
    print("  %-40s %8.2f" % (k, b[k]))' "$config/idle.json"

# Nanoseconds on a CPU of each thread of a process: "tid name ns" lines.
thread_ns() {
  local pid=$1 task tid name
  for task in /proc/"$pid"/task/*; do
    tid=${task##*/}
    name=$(tr ' ' '_' <"$task/comm" 2>/dev/null) || continue
    if [ -r "$task/schedstat" ]; then
      awk -v tid="$tid" -v name="$name" '{ print tid, name, $1 }' "$task/schedstat" 2>/dev/null || true
    else
      # The name may hold blanks: the fields follow the last ")".
      awk -v tid="$tid" -v name="$name" -v hz="$ticks" '{
        rp = 0; for (i = length($0); i > 0; i--) if (substr($0, i, 1) == ")") { rp = i; break }
        split(substr($0, rp + 2), f, " "); printf "%s %s %.0f\n", tid, name, (f[12] + f[13]) * 1e9 / hz
      }' "$task/stat" 2>/dev/null || true
    fi
  done
}

# Voluntary context switches of the main (message) thread: each is one wake-up.
message_waits() {
  awk '/^voluntary_ctxt_switches:/ { print $2 }' "/proc/$1/task/$1/status" 2>/dev/null || echo 0
}

# One run: starts the command, lets it settle, measures for $seconds and appends a record
# "host plugin message% wakeups/s process% render% llvmpipe%" to $config/runs.
measure() {
  local where=$1 plugin=$2; shift 2
  "$@" >/dev/null 2>"$config/stderr" &
  local pid=$!
  sleep "$settle"
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "  $where $plugin: ended early: $(tail -c 300 "$config/stderr")" >&2
    wait "$pid" 2>/dev/null || true
    return
  fi
  local before after waits_before waits_after start end
  start=$(date +%s%N)
  before=$(thread_ns "$pid")
  waits_before=$(message_waits "$pid")
  sleep "$seconds"
  after=$(thread_ns "$pid")
  waits_after=$(message_waits "$pid")
  end=$(date +%s%N)
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  # The main thread (tid = pid) is the framework's message thread; the render thread is the
  # framework's "OpenGL Renderer" (or its thread pool's "Pool"); Mesa's workers count together.
  join <(sort <<<"$before") <(sort <<<"$after") | awk -v pid="$pid" -v where="$where" -v plugin="$plugin" \
    -v elapsed="$(( end - start ))" -v waits="$(( waits_after - waits_before ))" '
    {
      share = ($5 - $3) / elapsed * 100; total += share
      if ($1 == pid) message += share
      else if ($2 ~ /^llvmpipe-/) llvmpipe += share
      else if ($2 ~ /^OpenGL/ || $2 == "Pool") render += share
    }
    END {
      printf "%s %s %.3f %.1f %.3f %.3f %.3f\n", where, plugin, message, waits / (elapsed * 1e-9), total, render, llvmpipe
    }' | tee -a "$config/runs" | awk '{ printf "  %-10s %-9s message %6.2f %%  %5.0f wake-ups/s  process %6.2f %%\n", $1, $2, $3, $4, $5 }'
}

lifetime=$(( (settle + seconds + 60) * 1000 ))
# Runs one of: quandrel; bare (the bare plug-in, an empty tick); frames (the bare plug-in asking for a
# frame that only clears the window each tick, as Quandrel's tick asks for its frame).
# The third argument names the function that runs and measures it (default: measure).
run_once() {
  local where=$1 plugin=$2 runner=${3:-measure} dir=$bare name=QuandrelBare frames=0
  [ "$plugin" = quandrel ] && { dir=$artefacts; name=Quandrel; }
  [ "$plugin" = frames ] && frames=1
  local -a command
  case $where in
    vst3) command=("$host" editor --plugin "$dir/VST3/$name.vst3" --lifetime "$lifetime") ;;
    lv2) command=("$host" editor --plugin "$dir/LV2/$name.lv2" --lifetime "$lifetime") ;;
    standalone) command=("$dir/Standalone/$name") ;;
  esac
  "$runner" "$where" "$plugin" env QUANDREL_BARE_FRAMES=$frames "${command[@]}"
}

: >"$config/runs"
orders=("bare frames quandrel" "quandrel bare frames" "frames quandrel bare")
for (( turn = 1; turn <= repeats; turn++ )); do
  # The order within each turn rotates, so that a drift of the machine's load favours none of them.
  order=${orders[$(( (turn - 1) % 3 ))]}
  echo "== turn $turn of $repeats, $seconds s each (load $(cut -d' ' -f1-3 /proc/loadavg))"
  for where in vst3 lv2 standalone; do
    for plugin in $order; do
      run_once "$where" "$plugin"
    done
  done
done

echo "== medians of $repeats turns (load $(cut -d' ' -f1-3 /proc/loadavg)); ticks: ${tick_in_place_us} us in place" \
  "(${tick_us} us warm) x ${ticks_per_s}/s"
python3 - "$config/runs" "$tick_in_place_us" "$tick_us" "$ticks_per_s" <<'EOF'
import statistics, sys
runs = {}
for line in open(sys.argv[1]):
    where, plugin, *values = line.split()
    runs.setdefault((where, plugin), []).append([float(v) for v in values])
tick_in_place, tick_warm, per_s = (float(v) for v in sys.argv[2:5])
ticks_pct = tick_in_place * 1e-6 * per_s * 100
ticks_warm_pct = tick_warm * 1e-6 * per_s * 100
print("  ticks' share of one core: %.3f %% in place, %.3f %% warm" % (ticks_pct, ticks_warm_pct))
names = {"vst3": "host tool, VST3", "lv2": "host tool, LV2", "standalone": "Standalone"}
med = lambda rows, i: statistics.median(r[i] for r in rows)
# Each turn's runs of one host are next to each other in time: the median of the turns' own
# differences is less moved by a drift of the load than the difference of the medians.
turn_diffs = lambda a, b: statistics.median(x[0] - y[0] for x, y in zip(a, b))
spread = lambda rows: "%.2f-%.2f" % (min(r[0] for r in rows), max(r[0] for r in rows))
for where in ("vst3", "lv2", "standalone"):
    ours, floor, frames = (runs.get((where, p)) for p in ("quandrel", "bare", "frames"))
    if not ours or not floor or not frames:
        print("== %s: runs missing" % names[where])
        continue
    print("== %s (%d runs each; bare: empty tick; frames: bare with a clearing frame per tick)" %
          (names[where], len(ours)))
    print("  %-28s %12s %12s %12s" % ("", "Quandrel", "bare", "frames"))
    for label, i, unit in (("message thread", 0, " %"), ("message wake-ups", 1, "/s"), ("render thread", 3, " %"),
                           ("llvmpipe", 4, " %"), ("process", 2, " %")):
        print("  %-28s %10.2f%s %10.2f%s %10.2f%s" % (label, med(ours, i), unit, med(floor, i), unit,
                                                     med(frames, i), unit))
    m, fm, ffm = med(ours, 0), med(floor, 0), med(frames, 0)
    print("  %-28s %6.2f x (target <= 1.25; warm tick %.2f x; turns' median %.2f x)" %
          ("(message - bare) / ticks", (m - fm) / ticks_pct, (m - fm) / ticks_warm_pct,
           turn_diffs(ours, floor) / ticks_pct))
    print("  %-28s %6.2f x (warm tick %.2f x; turns' median %.2f x)" %
          ("(message - frames) / ticks", (m - ffm) / ticks_pct, (m - ffm) / ticks_warm_pct,
           turn_diffs(ours, frames) / ticks_pct))
    print("  %-28s %6.2f x (warm tick %.2f x)" % ("message / ticks, literal", m / ticks_pct, m / ticks_warm_pct))
    print("  %-28s %s %% (bare %s %%, frames %s %%)" % ("message thread, runs' range", spread(ours),
                                                        spread(floor), spread(frames)))
EOF

# With PROFILE=1: where the message thread's time goes, from samples of its CPU time (perf, 4000 per
# second of CPU, with call stacks) over 10 s of Quandrel and of both bare runs in each host. Counted
# by the stack: samples in Quandrel's tick, in any other code of Quandrel's (what idling must not
# run), and in the framework's X connection callback (woken by the frames' traffic on the shared
# connection). Sample counts are CPU time, so they are less moved by the machine's load than the
# shares above: (Quandrel's samples - a bare run's) / the tick's samples is the same ratio, for each
# floor.
if [ "${PROFILE:-0}" = 1 ] && command -v perf >/dev/null 2>&1; then
  echo "== profile of the message thread, 10 s each (load $(cut -d' ' -f1-3 /proc/loadavg))"
  count_samples() {
    perf script -i "$1" -F ip,sym 2>/dev/null | awk 'BEGIN { RS = "" }
      { n++; if ($0 ~ /KivAudioProcessorEditor::timerCallback/) tick++; else if ($0 ~ /Kiv|ZYL|Ki_/) own++
        if ($0 ~ /XWindowSystem::initialiseXDisplay/) x++ }
      END { printf "%d %d %d %d\n", n, tick, own, x }'
  }
  # Records the message thread's samples of one run into $config/perf.data.
  profile() {
    shift 2
    "$@" >/dev/null 2>"$config/stderr" &
    local pid=$!
    sleep "$settle"
    perf record -q -o "$config/perf.data" -e cpu-clock -F 4000 --call-graph dwarf,16384 -t "$pid" -- sleep 10 \
      >/dev/null 2>&1 || true
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  }
  for where in vst3 lv2 standalone; do
    declare -A samples=()
    for plugin in bare frames quandrel; do
      run_once "$where" "$plugin" profile
      samples[$plugin]=$(count_samples "$config/perf.data")
    done
    read -r bare_n _ _ bare_x <<<"${samples[bare]}"
    read -r frames_n _ _ frames_x <<<"${samples[frames]}"
    read -r n tick own x <<<"${samples[quandrel]}"
    printf "  %-10s samples %5d (bare %d, frames %d): tick %d, other Quandrel code %d, X connection callback %d (bare %d, frames %d)\n" \
      "$where" "$n" "$bare_n" "$frames_n" "$tick" "$own" "$x" "$bare_x" "$frames_x"
    awk -v n="$n" -v b="$bare_n" -v f="$frames_n" -v t="$tick" 'BEGIN {
      if (t > 0) printf "  %-10s (Quandrel - bare) / tick %.2f x; (Quandrel - frames) / tick %.2f x\n", "", (n - b) / t, (n - f) / t }'
  done
fi
