#!/usr/bin/env bash
# Prints the processor time (user + system, whole process) and the page faults of `quandrel-host info`
# on Quandrel's VST3 and LV2 bundles beside Calf Tape Simulator's: what a host pays to scan or open the
# plug-in; then what closing it costs (a render's wall time with an empty and a warm cache, and the
# engine host's destruction while its plans are measured and without, and the opening of a second one
# while the first one's plans are measured and on a warm cache, quiet and beside busy loops). Quandrel
# runs with an empty cache folder (the first use on a machine: FFT plans estimated) and with a warm one
# (the plans measured and kept by an earlier run that processed audio). Then the processor time of the
# first engine build in a process and of a later one, and the chain's and the transforms' speed, each
# under the planning rule of the past (plans measured at set-up, nothing cached) and the plug-in's
# (empty and warm cache), and the first build's share of the past rule's over many fresh processes.
# The chain's rows are also compared in one process, the three rules' engines timed in turns: across
# processes the same plans' timing moves by up to a third, more than the few per cent asked of it.
# Installs Debian's calf-plugins and time when they are missing and builds the targets first.
#
#   tools/bench-startup.sh [RUNS]     RUNS: runs per row; the median is printed (default 5)
#   QUANDREL_BENCH_CALLGRIND=1 tools/bench-startup.sh   also counts the chain's instructions per rule
#     and the instructions of the first and a later engine build
#   QUANDREL_BENCH_FIRST_RUNS=N   fresh processes per rule for the first build's share (default 9)
#   QUANDREL_BENCH_CHAIN_RUNS=N   repeats of the chain and transforms comparison (default RUNS, at least 6)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs="${1:-5}"

"$root/tools/install-deps.sh"
missing=()
for package in calf-plugins time; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

build="${QUANDREL_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target quandrel-host Quandrel_VST3 Quandrel_LV2 quandrel_bench >/dev/null
host="$build/tools/quandrel-host"
artefacts="$build/plugin/Quandrel_artefacts/Release"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data"
mkdir -p "$HOME"

# Median processor time in seconds and median page faults of RUNS runs of the command, each with the
# given cache folder ("empty": a fresh one every run), as "seconds faults". Page faults (traps taken on
# fresh memory, page by page) do not depend on the machine's load, as processor time does. They are
# counted by perf (when installed) as traps: the resource counters of time also count pages made
# resident in one request, which cost no trap.
cpu_seconds() {
  local cache=$1; shift
  local times=() faults=()
  for ((i = 0; i < runs; i++)); do
    local dir=$cache
    [ "$cache" = empty ] && dir=$(mktemp -d "$scratch/cache.XXXXXX")
    local t f
    # time and perf write to their own files: the command's error stream is thrown away.
    if command -v perf >/dev/null; then
      perf stat -x, -e task-clock,page-faults -o "$scratch/perf" env XDG_CACHE_HOME="$dir" "$@" >/dev/null 2>&1 || true
      t=$(awk -F, '$3 == "task-clock" { printf "%.3f", $1 / 1000 }' "$scratch/perf")
      f=$(awk -F, '$3 == "page-faults" { print $1 }' "$scratch/perf")
    else
      /usr/bin/time -f '%U %S' -o "$scratch/time" env XDG_CACHE_HOME="$dir" "$@" >/dev/null 2>&1 || true
      t=$(awk 'NF == 2 { printf "%.3f", $1 + $2 }' "$scratch/time")
      f=""
    fi
    times+=("${t:-nan}")
    faults+=("${f:-nan}")
  done
  local median='{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
  echo "$(printf '%s\n' "${times[@]}" | sort -g | awk "$median") $(printf '%s\n' "${faults[@]}" | sort -g | awk "$median")"
}

warm="$scratch/warm"
mkdir -p "$warm"
# The plug-in measures its plans while an instance stays open after 2 s of audio, and keeps each in the
# cache as it is done; closing it stops the measurement. The host tool's bench keeps an instance open
# for several seconds (the plans are measured beside its timed passes): it runs until a run leaves
# the cache as it was, that is until nothing is left to measure (or settle on the estimate).
cache_state() { { cat "$1"/Vantrelle/*.wisdom "$1"/Vantrelle/*.settled 2>/dev/null || true; } | md5sum; }
warm_cache() {
  local folder=$1 before
  for ((k = 0; k < 12; k++)); do
    before=$(cache_state "$folder")
    for bundle in "$artefacts/VST3/Quandrel.vst3" "$artefacts/LV2/Quandrel.lv2"; do
      XDG_CACHE_HOME="$folder" "$host" bench --plugin "$bundle" --seconds 300 --runs 2 >/dev/null 2>&1 || true
    done
    if ls "$folder"/Vantrelle/*.wisdom >/dev/null 2>&1 && [ "$before" = "$(cache_state "$folder")" ]; then
      return 0
    fi
  done
  echo "the cache did not settle in $k runs" >&2
}
warm_cache "$warm"

read -r calf calf_faults < <(cpu_seconds empty "$host" info --plugin /usr/lib/lv2/calf.lv2 --uri http://calf.sourceforge.net/plugins/TapeSimulator)
printf '%-34s %10s %10s %12s %10s\n' "quandrel-host info" "CPU s" "x Calf" "page faults" "x Calf"
printf '%-34s %10s %10s %12s %10s\n' "Calf Tape Simulator (LV2)" "$calf" "1.0" "$calf_faults" "1.0"
for row in "VST3 empty cache|$artefacts/VST3/Quandrel.vst3|empty" "VST3 warm cache|$artefacts/VST3/Quandrel.vst3|$warm" \
           "LV2 empty cache|$artefacts/LV2/Quandrel.lv2|empty" "LV2 warm cache|$artefacts/LV2/Quandrel.lv2|$warm"; do
  IFS='|' read -r name bundle cache <<<"$row"
  read -r t f < <(cpu_seconds "$cache" "$host" info --plugin "$bundle")
  printf '%-34s %10s %10s %12s %10s\n' "Quandrel $name" "$t" "$(awk -v a="$t" -v b="$calf" 'BEGIN { printf "%.1f", a / b }')" \
    "$f" "$(awk -v a="$f" -v b="$calf_faults" 'BEGIN { printf "%.1f", a / b }')"
done
echo "target: Quandrel at most 3x Calf Tape Simulator (processor time); load: $(cut -d' ' -f1-3 /proc/loadavg)"

# What closing costs. First the host tool's render of 6 s of the demo from its start to its end, wall
# time, which closes the plug-in and ends: with an empty cache the plug-in measures its plans beside the
# render from its third second of audio on, and closing stops that; with the warm cache nothing is left
# to measure. Then the engine host's destruction alone (BM_EngineHostClose): idle, while its plans are
# measured, and while the measurement is held inside a planner call; quiet and beside 8 busy loops.
wall_seconds() {
  local cache=$1; shift
  local times=()
  for ((i = 0; i < runs; i++)); do
    local dir=$cache start end
    [ "$cache" = empty ] && dir=$(mktemp -d "$scratch/cache.XXXXXX")
    start=$(date +%s.%N)
    env XDG_CACHE_HOME="$dir" "$@" >/dev/null 2>&1 || true
    end=$(date +%s.%N)
    times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')")
  done
  printf '%s\n' "${times[@]}" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
echo
printf '%-34s %12s %12s\n' "closing: render of 6 s, wall s" "empty cache" "warm cache"
for row in "VST3|$artefacts/VST3/Quandrel.vst3" "LV2|$artefacts/LV2/Quandrel.lv2"; do
  IFS='|' read -r name bundle <<<"$row"
  empty_s=$(wall_seconds empty "$host" render --plugin "$bundle" --demo --seconds 6 --out "$scratch/close.wav")
  warm_s=$(wall_seconds "$warm" "$host" render --plugin "$bundle" --demo --seconds 6 --out "$scratch/close.wav")
  printf '%-34s %12s %12s\n' "Quandrel $name" "$empty_s" "$warm_s"
done
close_bench() {
  "$build/bench/quandrel_bench" --benchmark_filter=BM_EngineHostClose --benchmark_format=json 2>/dev/null |
    python3 -c '
import json, sys
for b in json.load(sys.stdin).get("benchmarks", []):
    print("  %-22s" % sys.argv[1] + "".join("   %s %6.1f / %6.1f" % (way, b[way + "_median_ms"], b[way + "_worst_ms"])
          for way in ("idle", "measuring", "held")) +
          "   measuring - idle %+.1f, held - idle %+.1f" % (b["measuring_minus_idle_ms"], b["held_minus_idle_ms"]))' "$1" || true
}
echo "engine host destruction, median / worst of 20 in ms of wall time (target: medians within 20 ms of idle;"
echo "worst beside 8 busy loops under 250 ms)"
close_bench quiet
busy=()
for ((i = 0; i < 8; i++)); do
  (while :; do :; done) &
  busy+=($!)
done
close_bench "beside 8 busy loops"
kill "${busy[@]}" 2>/dev/null || true
wait "${busy[@]}" 2>/dev/null || true

# What opening a second instance costs while the first one's plans are measured
# (BM_EngineHostOpenWhileMeasuring): an engine host made and run one block beside one that measures
# from an empty cache, against the same beside one on a warm cache (nothing measured), and a second
# instance at 44.1 kHz beside one at 48 kHz that measures; quiet and beside 8 busy loops.
open_bench() {
  "$build/bench/quandrel_bench" --benchmark_filter=BM_EngineHostOpenWhileMeasuring --benchmark_format=json 2>/dev/null |
    python3 -c '
import json, sys
for b in json.load(sys.stdin).get("benchmarks", []):
    print("  %-22s" % sys.argv[1] + "".join("   %s %6.1f / %6.1f" % (way, b[way + "_median_ms"], b[way + "_worst_ms"])
          for way in ("settled", "measuring", "other_rate")))
    print("  %-22s   processor ms of the open, median: settled %.1f, measuring %.1f, other_rate %.1f" % ("",
          b["settled_median_cpu_ms"], b["measuring_median_cpu_ms"], b["other_rate_median_cpu_ms"]))
    print("  %-22s   measuring / settled %.2f (target: median <= %.1f ms %s, worst <= %.1f ms %s),"
          " other_rate / settled %.2f" % ("", b["measuring_median_ratio"], b["median_target_ms"],
          "met" if b["median_target_met"] else "MISSED", b["worst_target_ms"],
          "met" if b["worst_target_met"] else "MISSED", b["other_rate_median_ratio"]))
    print("  %-22s   turns that count: measuring %d, other_rate %d (opened inside a planner call of 2^13+"
          " points: %d, %d), settled %d; outputs checked %d, %d, %d" % ("", b["measuring_turns_counting"],
          b["other_rate_turns_counting"], b["measuring_in_long_calls"], b["other_rate_in_long_calls"],
          b["settled_turns_counting"], b["measuring_outputs_checked"], b["other_rate_outputs_checked"],
          b["settled_outputs_checked"]))' "$1" || true
}
echo "opening an engine host (stereo, 48 kHz, blocks of 512, normal; made + 1 block) while another measures,"
echo "median / worst of 30 in ms of wall time (target: median <= 1.5 x settled + 50 ms, worst <= 2 x settled + 250 ms)"
open_bench quiet
busy=()
for ((i = 0; i < 8; i++)); do
  (while :; do :; done) &
  busy+=($!)
done
open_bench "beside 8 busy loops"
kill "${busy[@]}" 2>/dev/null || true
wait "${busy[@]}" 2>/dev/null || true

# The benchmark binary under one planning rule, as JSON: "past" plans measured at set-up with nothing
# cached (every set-up planned so before the cache existed), "empty" and "warm" the plug-in's rule with
# an empty cache folder and with the warm one. The past rule's process leaves the wisdom it measured in
# its cache folder (the fourth argument, else a fresh one); "replay" is the plug-in's rule on such a
# folder: the same plans as that past process ran, in a process that measured nothing.
bench_json() {
  local rule=$1 filter=$2 out=$3 cache=${4:-}
  [ -n "$cache" ] || cache=$(mktemp -d "$scratch/cache.XXXXXX")
  case "$rule" in
    past) env -u QUANDREL_BENCH_PLUGIN_PLANNING QUANDREL_BENCH_SAVE_WISDOM=1 XDG_CACHE_HOME="$cache" \
            "$build/bench/quandrel_bench" --benchmark_filter="$filter" --benchmark_format=json >"$out" 2>/dev/null ;;
    empty|replay) QUANDREL_BENCH_PLUGIN_PLANNING=1 XDG_CACHE_HOME="$cache" \
            "$build/bench/quandrel_bench" --benchmark_filter="$filter" --benchmark_format=json >"$out" 2>/dev/null ;;
    warm) QUANDREL_BENCH_PLUGIN_PLANNING=1 XDG_CACHE_HOME="$warm" \
            "$build/bench/quandrel_bench" --benchmark_filter="$filter" --benchmark_format=json >"$out" 2>/dev/null ;;
  esac
}

# Medians over the runs of each counter, per rule, and each rule's figure against the past rule's: the
# ratio of the medians, and in brackets the median of each repeat's own ratio (the rules of one repeat
# ran one after the other, so a change of load between repeats drops out of it). With a fourth
# argument naming the in-process turns' files (turns-*.json), the chain rows also get the warm and
# estimate rules' ratio to the past rule's from those runs: the median over the runs of each run's
# median of per-turn ratios, with the lowest and highest run in brackets; and the control, a second
# host on the warm plans against the first, which shows how far two hosts on the same plans part.
summarise() {
  python3 - "$scratch" "$1" "$2" "$3" "${4:-}" <<'PY'
import glob, json, re, statistics, sys
scratch, tag, counter, title, turns_tag = sys.argv[1:6]
turns = {}
for path in sorted(glob.glob("%s/%s-*.json" % (scratch, turns_tag))) if turns_tag else []:
    try:
        data = json.load(open(path))
    except Exception:
        continue
    for b in data.get("benchmarks", []):
        if "warm_ratio" in b:
            row = b["name"].split("/")[1]
            for rule in ("warm", "estimate", "control"):
                turns.setdefault(row, {}).setdefault(rule, []).append(b[rule + "_ratio"])
values, by_repeat = {}, {}
for rule in ("past", "empty", "warm", "replay"):
    for path in sorted(glob.glob("%s/%s-%s-*.json" % (scratch, tag, rule))):
        repeat = re.search(r"-(\d+)\.json$", path).group(1)
        try:
            data = json.load(open(path))
        except Exception:
            continue
        for b in data.get("benchmarks", []):
            if counter in b:
                name = b["name"].split("/iterations")[0]
                values.setdefault(name, {}).setdefault(rule, []).append(b[counter])
                by_repeat.setdefault(name, {}).setdefault(repeat, {})[rule] = b[counter]
rules = [r for r in ("past", "empty", "warm", "replay") if any(r in v for v in values.values())]
print(title)
in_process = ["warm", "estimate", "control"] if turns else []
print("%-38s" % "" + "".join("%10s" % r for r in rules) + "".join("%16s" % (r + "/past") for r in rules[1:]) +
      "".join("%26s" % (r + ("/warm" if r == "control" else "/past") + " in process") for r in in_process))
for name, per_rule in values.items():
    m = {r: statistics.median(v) for r, v in per_rule.items()}
    past = m.get("past")
    cells = "".join("%10.1f" % m[r] if r in m else "%10s" % "-" for r in rules)
    ratios = ""
    for r in rules[1:]:
        own = [x[r] / x["past"] for x in by_repeat[name].values() if r in x and x.get("past")]
        ratios += ("%7.3f (%5.3f)" % (m[r] / past, statistics.median(own))) if past and r in m and own else "%16s" % "-"
    row = turns.get(name.split("/")[-1], {})
    for r in in_process:
        v = row.get(r)
        ratios += ("%11.3f (%5.3f-%5.3f)" % (statistics.median(v), min(v), max(v))) if v else "%26s" % "-"
    print("%-38s%s%s" % (name, cells, ratios))
PY
}

echo
for ((i = 0; i < runs; i++)); do
  for rule in past empty warm; do
    bench_json "$rule" 'BM_EngineBuild/48k_Normal' "$scratch/build-$rule-$i.json"
  done
done
summarise build first_cpu_ms "first engine build in a process, processor ms (target: at most 5 % of past)"
summarise build later_cpu_ms "a later engine build, processor ms"
summarise build host_first_cpu_ms "first engine host (both engines, converters), processor ms"
summarise build first_page_faults "first engine build in a process, page faults"
summarise build later_page_faults "a later engine build, page faults"

echo
# The first engine build's share of what it cost before plans were estimated and cached: each rule's
# first build in fresh processes, taken in turns (past, then empty cache) so that a change of load
# hits both alike; the median of each, their ratio, and the ratio of the slowest empty-cache build to
# the fastest past one (the worst case the runs allow). The past rule measures the plans today's
# set-ups make: a set-up made for one transform of its own length measures that one alone, so the past
# figure is lower than when every set-up planned every transform, and the share is on the safe side.
first_runs="${QUANDREL_BENCH_FIRST_RUNS:-$((runs > 9 ? runs : 9))}"
: >"$scratch/first-build.txt"
for ((i = 0; i < first_runs; i++)); do
  for rule in past empty; do
    bench_json "$rule" 'BM_EngineFirstBuild' "$scratch/first.json"
    python3 -c 'import json, sys; b = json.load(open(sys.argv[1]))["benchmarks"][0]; print(sys.argv[2], b["first_cpu_ms"], b["later_cpu_ms"])' \
      "$scratch/first.json" "$rule" >>"$scratch/first-build.txt" 2>/dev/null || true
  done
done
python3 - "$scratch/first-build.txt" "$first_runs" <<'PY'
import statistics, sys
rows = [line.split() for line in open(sys.argv[1]) if line.strip()]
first = {r: [float(x[1]) for x in rows if x[0] == r] for r in ("past", "empty")}
later = [float(x[2]) for x in rows if x[0] == "empty"]
print("first engine build in a fresh process, processor ms (%s processes per rule, taken in turns)" % sys.argv[2])
for rule, values in first.items():
    if values:
        print("  %-6s median %8.1f   min %8.1f   max %8.1f" % (rule, statistics.median(values), min(values), max(values)))
if later:
    print("  a later build (empty cache): median %.1f ms" % statistics.median(later))
if first["past"] and first["empty"]:
    print("  share of past: median %.2f %%, worst %.2f %% (target: at most 5 %%)" % (
        100 * statistics.median(first["empty"]) / statistics.median(first["past"]),
        100 * max(first["empty"]) / min(first["past"])))
PY
# Under callgrind the instructions of the first and a later build (empty cache: plans estimated), which
# no load on the machine changes; the past rule is left out, since FFTW's measuring runs each candidate
# plan for a time, not a number of runs, and so counts differently under callgrind's pace.
if [ "${QUANDREL_BENCH_CALLGRIND:-0}" = 1 ] && command -v valgrind >/dev/null; then
  QUANDREL_BENCH_PLUGIN_PLANNING=1 XDG_CACHE_HOME="$(mktemp -d "$scratch/cache.XXXXXX")" \
    valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$scratch/first-build.cg" \
    "$build/bench/quandrel_bench" --benchmark_filter=BM_EngineFirstBuild >/dev/null 2>&1 || true
  for dump in "$scratch"/first-build.cg.*; do
    [ -f "$dump" ] || continue
    name=$(sed -n 's/^desc: Trigger: Client Request: //p' "$dump")
    count=$(sed -n 's/^summary: //p' "$dump")
    printf '  %-22s %14s instructions (empty cache, under callgrind)\n' "$name" "$count"
  done
fi

echo
# The warm cache also gets the plans of the transforms benchmark's own lengths, measured as the plug-in
# measures the lengths its engines use.
QUANDREL_BENCH_PLUGIN_PLANNING=1 QUANDREL_BENCH_KEEP_PLANS=1 XDG_CACHE_HOME="$warm" \
  "$build/bench/quandrel_bench" --benchmark_filter=BM_FftPlanRule >/dev/null 2>&1
# The chain and the transforms under each rule in fresh processes, the rules in turns and their order
# turned by one every repeat, so that no rule always runs first or after the same one (with the past
# rule first in every repeat its chain came out 15-20 % ahead of both others in two runs and 6-8 %
# behind them in another, on plans within 2 % of each other in instructions). Right after each past
# process, its plans replayed: the replay runs the past process's plans in a process like the warm
# rule's, so replay against past shows how far the timing moves for reasons other than the plans (the
# same plans of 256 points ran 290-460 ns per call from one process to the next under load).
chain_rows='BM_EngineHost/(Default|Every)_(Normal|HQ)_512'
chain_runs="${QUANDREL_BENCH_CHAIN_RUNS:-$((runs > 6 ? runs : 6))}"
order=(past empty warm)
loads=()
for ((i = 0; i < chain_runs; i++)); do
  for ((j = 0; j < 3; j++)); do
    rule=${order[$(((i + j) % 3))]}
    if [ "$rule" = past ]; then
      mkdir -p "$scratch/replay-$i"
      bench_json past "$chain_rows" "$scratch/chain-past-$i.json" "$scratch/replay-$i"
      bench_json replay "$chain_rows" "$scratch/chain-replay-$i.json" "$scratch/replay-$i"
    else
      bench_json "$rule" "$chain_rows" "$scratch/chain-$rule-$i.json"
    fi
    if [ "$rule" = past ]; then
      mkdir -p "$scratch/fft-replay-$i"
      bench_json past 'BM_FftPlanRule' "$scratch/fft-past-$i.json" "$scratch/fft-replay-$i"
      bench_json replay 'BM_FftPlanRule' "$scratch/fft-replay-$i.json" "$scratch/fft-replay-$i"
    else
      bench_json "$rule" 'BM_FftPlanRule' "$scratch/fft-$rule-$i.json"
    fi
  done
  # The chain's rows once more in one process, the three rules' engines in turns; the first run keeps
  # the plans its past rule measured, for the transforms' turns below.
  past_wisdom=()
  [ "$i" -eq 0 ] && past_wisdom=(QUANDREL_BENCH_PAST_WISDOM="$scratch/turns-past-")
  env "${past_wisdom[@]}" XDG_CACHE_HOME="$warm" "$build/bench/quandrel_bench" --benchmark_filter=BM_EnginePlanTurns \
    --benchmark_format=json >"$scratch/turns-$i.json" 2>/dev/null || true
  loads+=("$(cut -d' ' -f1 /proc/loadavg)")
done
summarise chain us_per_block "chain, processor us per block, $chain_runs repeats (target: warm within 5 % of past)" turns
summarise fft ns_per_call "transforms, processor ns per call, $chain_runs repeats (target: warm within 5 % of past)"
echo "load after each repeat: ${loads[*]}"
# The chain's own transforms as each rule plans them, in one process in turns: the first past process's
# measured plans (replayed from its wisdom), the warm cache's, and FFTW's estimate (what a process with
# an empty cache runs). A plan measured on a busy machine can be kept although it runs slower.
echo
echo "the float real transforms, past and warm plans and the estimate in one process in turns, processor ns per call"
QUANDREL_BENCH_WISDOM_TURNS="past=$(ls "$scratch"/replay-0/Vantrelle/*float.wisdom),warm=$(ls "$warm"/Vantrelle/*float.wisdom),estimate" \
  "$build/bench/quandrel_bench" --benchmark_filter=BM_FftWisdomTurns --benchmark_format=json 2>/dev/null |
  python3 -c '
import json, sys
for b in json.load(sys.stdin).get("benchmarks", []):
    print("  %-36s past %7.1f   warm %7.1f (%.3f)   estimate %7.1f (%.3f)" % (b["name"].split("/iterations")[0],
          b["past_ns"], b["warm_ns"], b["warm_ratio"], b["estimate_ns"], b["estimate_ratio"]))' || true
# The same for the plans that the in-process turns' past rule measured for each chain row.
for past in "$scratch"/turns-past-*.float.wisdom; do
  [ -f "$past" ] || continue
  row=${past#"$scratch/turns-past-"}
  echo "  past rule of the in-process turns, ${row%.float.wisdom}:"
  QUANDREL_BENCH_WISDOM_TURNS="past=$past,warm=$(ls "$warm"/Vantrelle/*float.wisdom),estimate" \
    "$build/bench/quandrel_bench" --benchmark_filter=BM_FftWisdomTurns --benchmark_format=json 2>/dev/null |
    python3 -c '
import json, sys
for b in json.load(sys.stdin).get("benchmarks", []):
    print("    %-34s past %7.1f   warm %7.1f (%.3f)   estimate %7.1f (%.3f)" % (b["name"].split("/iterations")[0],
          b["past_ns"], b["warm_ns"], b["warm_ratio"], b["estimate_ns"], b["estimate_ratio"]))' || true
done

# On a loaded machine the timings above move by more than the 5 % they are meant to show. With
# QUANDREL_BENCH_CALLGRIND=1 (and valgrind installed) the chain also runs under callgrind once per rule,
# and the instructions per block of each row (the engine host's whole renderBlock) and per call of the
# transforms the chain runs (FFTW's executions, the plans being what a rule decides) and of the block
# convolver around them are printed: counts that no other load on the machine changes. Per call,
# because the benchmark's timed share of each part runs for a time, not a number of calls. The past
# rule runs as its replay (the plans the first past process above measured natively): measuring under
# callgrind would choose plans at valgrind's pace.
if [ "${QUANDREL_BENCH_CALLGRIND:-0}" = 1 ] && command -v valgrind >/dev/null; then
  echo
  for rule in past empty warm; do
    case "$rule" in
      past) cache="$scratch/replay-0" ;;
      empty) cache=$(mktemp -d "$scratch/cache.XXXXXX") ;;
      warm) cache=$warm ;;
    esac
    QUANDREL_BENCH_PLUGIN_PLANNING=1 XDG_CACHE_HOME="$cache" \
      valgrind --tool=callgrind --toggle-collect='ZYLPublicDSP::renderBlock*' \
      --callgrind-out-file="$scratch/callgrind-$rule.out" "$build/bench/quandrel_bench" \
      --benchmark_filter="$chain_rows" >/dev/null 2>&1 || true
  done
  python3 - "$scratch" <<'PY'
import glob, re, sys
scratch = sys.argv[1]
rows = ("Default_Normal_512", "Default_HQ_512", "Every_Normal_512", "Every_HQ_512")
functions = ("ZYLPublicDSP::renderBlock(", "fftwf_execute_dft_r2c", "fftwf_execute_dft_c2r",
             "ZYLUPConv<float>::process(")

def per_call(path):
    """Calls and instructions of each function, from the call records of a callgrind file."""
    names, calls, cost, pending = {}, {}, {}, None
    for line in open(path):
        m = re.match(r"^(c?fn)=\((\d+)\)(?: (.*))?$", line.rstrip("\n"))
        if m:
            kind, index, name = m.groups()
            if name:
                names[index] = name
            pending = index if kind == "cfn" else None
            continue
        m = re.match(r"^calls=(\d+)", line)
        if m and pending is not None:
            calls[pending] = calls.get(pending, 0) + int(m.group(1))
        elif pending is not None and re.match(r"^[+-]?\d+ \d+", line):
            cost[pending] = cost.get(pending, 0) + int(line.split()[1])
            pending = None
    result = {}
    for index, name in names.items():
        for f in functions:
            if name.startswith(f) and calls.get(index):
                calls_f, cost_f = result.get(f, (0, 0))
                result[f] = (calls_f + calls[index], cost_f + cost[index])
    return result

def dumps(rule):
    """Per row, in the benchmark's order: the benchmark dumps when a row's engine host is built (the
    rows before it), the end of the process the last row; each dump holding engine host blocks is a row."""
    files = glob.glob("%s/callgrind-%s.out*" % (scratch, rule))
    part = lambda p: int(p.rsplit(".", 1)[1]) if re.search(r"\.\d+$", p) else 10 ** 6
    found = [per_call(p) for p in sorted(files, key=part)]
    return [d for d in found if functions[0] in d]

counts = {rule: dumps(rule) for rule in ("past", "empty", "warm")}
print("chain under callgrind, instructions per call (target: warm within 5 % of past; past = its plans replayed)")
print("%-44s %12s %12s %12s %8s %8s" % ("", "past", "empty", "warm", "empty/p", "warm/p"))
for k, row in enumerate(rows):
    for f in functions:
        v = {}
        for rule, found in counts.items():
            if k < len(found) and f in found[k]:
                calls, cost = found[k][f]
                v[rule] = cost / calls
        label = "%s %s" % (row, "block" if f == functions[0] else f.rstrip("("))
        cells = ["%12.0f" % v[r] if r in v else "%12s" % "-" for r in ("past", "empty", "warm")]
        ratios = ["%8.3f" % (v[r] / v["past"]) if r in v and "past" in v else "%8s" % "-" for r in ("empty", "warm")]
        print("%-44s %s %s" % (label, " ".join(cells), " ".join(ratios)))
PY
fi
