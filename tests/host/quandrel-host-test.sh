#!/usr/bin/env bash
# Integration tests: the built VST3 and LV2 bundles, loaded through real host code (quandrel-host).
#   quandrel-host-test.sh CASE FORMAT HOST_TOOL ARTEFACTS_DIR
# CASE is load, parameters, texts, audio, extremes, state, bad-state, non-regular-files, editor, editor-diagnostics,
# editor-cycles, editor-storm, standalone, input-files or errors; FORMAT is vst3 or lv2 (the last three cases ignore it). Run by
# ctest after a full build. The editor cases and standalone open windows, each on an Xvfb of its own.
set -uo pipefail

case_name=$1 format=$2 host=$3 artefacts=$4
case $format in
  vst3) bundle="$artefacts/VST3/Quandrel.vst3" ;;
  lv2) bundle="$artefacts/LV2/Quandrel.lv2" ;;
  *) echo "unknown format $format"; exit 2 ;;
esac
[ -x "$host" ] || { echo "missing $host: build the quandrel-host target first"; exit 1; }
[ -d "$bundle" ] || { echo "missing $bundle: build the Quandrel_${format^^} target first"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/quandrel-host-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
# Real hosts often run without a display; so do these tests, but for the editor's. The framework's
# plug-in wrappers connect to ":0.0" when DISPLAY is empty, and a display there that another program
# closes ends every process connected to it: DISPLAY names one that cannot exist instead.
export DISPLAY=":quandrel-no-display"
unset WAYLAND_DISPLAY
# A display of the case's own: counts of the display's windows then see no other program's.
with_own_display() {
  start_own_display
  [ -n "${DISPLAY:-}" ] || { echo "no display for the editor (Xvfb is missing: run tools/install-deps.sh)"; exit 1; }
}
start_own_display() {
  unset DISPLAY
  source "$(dirname "${BASH_SOURCE[0]}")/../../tools/display.sh"
  quandrel_start_display
  # The display's exit trap replaces the one that removes the work folder.
  trap 'kill "${quandrel_xvfb_pid:-}" 2>/dev/null; wait "${quandrel_xvfb_pid:-}" 2>/dev/null; rm -rf "$work"' EXIT
}
# Preferences of the plug-in for the editor cases, in a configuration folder of the test's own:
# pairs of key and integer value.
plugin_prefs() {
  export XDG_CONFIG_HOME="$work/config"
  mkdir -p "$XDG_CONFIG_HOME/Vantrelle"
  local json="{" sep=""
  while [ $# -gt 1 ]; do json+="$sep\"$1\": $2"; sep=", "; shift 2; done
  echo "$json}" >"$XDG_CONFIG_HOME/Vantrelle/com.vantrelle.0717.json"
}
# The last rectangle the editor command printed: "W H".
editor_size() { awk '$1 == "window" { size = $5 " " $6 } END { print size }' "$work/out"; }

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# Runs the command given every 0.1 s until it succeeds or $1 seconds passed (a loaded machine makes
# windows, menus and the clipboard late); its status at the end.
wait_until() {
  local limit=$1
  shift
  local end=$((SECONDS + limit))
  until "$@"; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.1
  done
}
# The editor's visible menu windows, one id a line (other programs on a shared display may show menus too).
menu_windows() { xdotool search --all --onlyvisible --pid "$editor_pid" --name '^menu$' 2>/dev/null; }
menus_shown() { [ "$(menu_windows | wc -l)" -ge "$1" ]; }
no_menu_shown() { [ -z "$(menu_windows)" ]; }
report_copied() {
  "$host" clipboard >"$work/report" 2>>"$work/err"
  grep -q '^DAW' "$work/report"
}
check() { local what=$1; shift; if ! "$@"; then fail "$what"; fi; }
# One try at the editor's Diagnostics panel ($editor_pid's window at $wx $wy $ww $wh): a right click on
# the strip at the window's bottom left, "Diagnostics" chosen by keys, its panel clicked; true once the
# report is on the clipboard ($work/report). Sets $panel to the sub-menu's rectangle when it showed.
open_diagnostics_panel() {
  : >"$work/report"
  panel=""
  # The right click lands clear of the controls, with the plug-in's view focused (the framework's
  # menus close at once in a process without focus).
  xdotool mousemove --sync $((wx + 20)) $((wy + wh - 8))
  eval "$(xdotool getmouselocation --shell)"
  xdotool windowfocus --sync "$WINDOW" 2>/dev/null
  xdotool click 3
  # The menu takes the keys once it has the focus (a window manager would give it): from the end of
  # the menu, "Read Quandrel Manual", then the "Diagnostics" sub-menu, opened. The menu reads keys
  # 250 ms after it opened at the soonest.
  if ! wait_until 20 menus_shown 1; then
    echo "attempt $attempt: no menu after the right click"
    return 1
  fi
  sleep 0.3
  local menu id
  menu=$(menu_windows | head -n 1)
  [ -n "$menu" ] && xdotool windowfocus --sync "$menu" 2>/dev/null
  xdotool key Up Up Right
  # The sub-menu is the menu window furthest right; its one item is the panel.
  if wait_until 20 menus_shown 2; then
    for id in $(menu_windows); do
      eval "$(xdotool getwindowgeometry --shell "$id")"
      if [ -z "$panel" ] || [ "$X" -gt "${panel%% *}" ]; then panel="$X $Y $WIDTH $HEIGHT"; fi
    done
  else
    echo "attempt $attempt: no sub-menu after the keys"
  fi
  if [ -n "$panel" ]; then
    local px py pw ph
    read -r px py pw ph <<<"$panel"
    # The sub-menu takes a click 250 ms after it opened at the soonest.
    sleep 0.3
    xdotool mousemove --sync $((px + pw / 2)) $((py + ph / 2)) click 1
    # The report is gathered and copied when the editor's messages next run.
    wait_until 20 report_copied && return 0
    echo "attempt $attempt: no report on the clipboard after the click"
  fi
  xdotool key Escape Escape
  wait_until 20 no_menu_shown
  return 1
}

# Runs the host tool; its output goes to $work/out, its status to $status.
run() {
  "$host" "$@" >"$work/out" 2>"$work/err"
  status=$?
  if [ $status -ge 128 ]; then fail "quandrel-host $* ended by signal $((status - 128))"; cat "$work/err"; fi
}
field() { awk -v key="$1:" '$1 == key { $1 = ""; sub(/^ /, ""); print; exit }' "$work/out"; }
# The display's root window as xev reports it: the top-level windows made, configured and mapped,
# and the root's properties, whose changes mark where a run's events begin and end.
start_root_events() {
  stdbuf -oL xev -root -event substructure -event property >"$work/root-events" 2>/dev/null &
  root_events_pid=$!
  trap 'kill "${root_events_pid:-}" "${quandrel_xvfb_pid:-}" 2>/dev/null; wait "${quandrel_xvfb_pid:-}" 2>/dev/null; rm -rf "$work"' EXIT
  mark_root_events
}
# Changes a property of the root until the report shows the change (the reporter may not listen
# yet): every event the display sent before it is in the report then, and the lines after it are
# the next run's.
mark_root_events() {
  local before
  before=$(wc -l <"$work/root-events")
  wait_until 60 root_marked "$before"
  root_events_from=$(($(wc -l <"$work/root-events") + 1))
}
root_marked() {
  xprop -root -f _QUANDREL_TEST_MARK 32c -set _QUANDREL_TEST_MARK 1
  tail -n +"$(($1 + 1))" "$work/root-events" | grep -q _QUANDREL_TEST_MARK
}
# One line for each top-level window mapped after line $1 of the report: "W H W H", the size it had
# when it was mapped and the size it had last.
mapped_sizes() {
  tail -n +"$1" "$work/root-events" | awk '
    /^[A-Za-z]+ event,/ { event = $1; next }
    event != "" {
      if (match($0, /window 0x[0-9a-f]+/)) {
        id = substr($0, RSTART + 7, RLENGTH - 7)
        if (event == "MapNotify" && !(id in mapped)) mapped[id] = size[id]
        if (match($0, /width [0-9]+, height [0-9]+/)) {
          split(substr($0, RSTART, RLENGTH), n, /[^0-9]+/)
          size[id] = n[2] " " n[3]
        }
      }
      event = ""
    }
    END { for (id in mapped) print mapped[id] " " size[id] }'
}
# True when the number $1 lies between $2 and $3.
positive() { awk -v v="$1" 'BEGIN { exit !(v != "" && v > 0) }'; }
between() { awk -v v="$1" -v lo="$2" -v hi="$3" 'BEGIN { exit !(v != "" && v >= lo && v <= hi) }'; }
plugin_rows() { awk -F'\t' 'NR > 1' "$work/out" | head -n -1; }
format_row() { awk -F'\t' 'NR > 1' "$work/out" | tail -n 1; }

list_tsv() {
  run list --plugin "$bundle" --tsv "$@"
  [ $status -eq 0 ] || { fail "list $* exited with $status"; cat "$work/err"; }
}

case $case_name in
load)
  run info --plugin "$bundle"
  check "info succeeds" test $status -eq 0
  check "name is Quandrel" test "$(field name)" = "Quandrel"
  check "format is reported" test "$(field format)" = "${format^^}"
  check "stereo in and out" test "$(field channels)" = "2 in, 2 out"

  list_tsv
  check "list has a header" test "$(head -n 1 "$work/out")" = "$(printf 'id\tname\tvalue\ttext\tsteps\tdefault\tformat_id')"
  # Each format adds one parameter of its own, listed last: VST3 a bypass, LV2 the "enabled" port.
  if [ "$format" = vst3 ]; then
    check "VST3 adds a two-step Bypass last" test "$(format_row | cut -f2,5)" = "$(printf 'Bypass\t2')"
  else
    check "LV2 adds the enabled port last" test "$(format_row | cut -f1,7)" = "$(printf 'enabled\tsym:enabled')"
  fi
  ;;

parameters)
  list_tsv
  check "57 parameters of the plug-in (got $(plugin_rows | wc -l))" test "$(plugin_rows | wc -l)" -eq 57
  # VST3 hosts see a hash of the ID text, which the tool traces back to "0".."56". An LV2 parameter
  # is named by a URI, and the ID it ends in may carry a prefix, since a URI name cannot start with a
  # digit; either way the IDs come in index order and are distinct.
  if [ "$format" = vst3 ]; then
    ids_ok=$(plugin_rows | awk -F'\t' '$1 != NR - 1 { bad = 1 } END { print !bad }')
  else
    ids_ok=$(plugin_rows | awk -F'\t' '$1 !~ "^[^0-9]*0*" (NR - 1) "$" || seen[$1]++ { bad = 1 } END { print !bad }')
  fi
  check "IDs follow the index order 0..56 (got: $(plugin_rows | cut -f1 | tr '\n' ' '))" test "$ids_ok" = 1

  # A text with no number that names none of a parameter's values is refused by name with status 1,
  # whichever format reads it; a choice's name and a number are taken.
  for text in abc nan inf "" "--" "−"; do
    run list --plugin "$bundle" --tsv --set-text "1=$text"
    check "text \"$text\" for Drive is refused with status 1 (got $status)" test $status -eq 1
    check "the refusal names the text \"$text\" ($(cat "$work/err"))" grep -qF "the text \"$text\" for parameter" "$work/err"
    check "the refusal names Drive ($(cat "$work/err"))" grep -qF "(Drive) holds no number" "$work/err"
  done
  run list --plugin "$bundle" --tsv --set-text "3=6L6 Lo"
  check "the choice name \"6L6 Lo\" is taken (status $status)" test $status -eq 0
  check "Tube Mode shows 6L6 Lo" test "$(plugin_rows | awk -F'\t' 'NR == 4 { print $4 }')" = "6L6 Lo"
  run list --plugin "$bundle" --tsv --set-text "1=-0"
  check "the number -0 is taken (status $status)" test $status -eq 0

  if [ "$format" = vst3 ]; then
    # Names and default texts where the product documents them.
    while IFS='|' read -r id name text; do
      row=$(plugin_rows | awk -F'\t' -v id="$id" '$1 == id')
      check "parameter $id is named \"$name\" (got \"$(cut -f2 <<<"$row")\")" test "$(cut -f2 <<<"$row")" = "$name"
      check "parameter $id shows \"$text\" by default (got \"$(cut -f4 <<<"$row")\")" test "$(cut -f4 <<<"$row")" = "$text"
    done <<'TABLE'
0|Master On/Off|On
1|Drive|0 %
3|Tube Mode|5751 Lo
11|Output Gain|0.0 dB
15|Master Mix|100 %
24|Filter Tilt|0.0 dB
25|Filter Freq Low|125 Hz
28|Filter Freq High|4.00 kHz
48|Tape Wow Stereo Phase|180 °
TABLE

    # A text typed into a host reads back as the same text.
    while IFS='|' read -r id text; do
      run list --plugin "$bundle" --tsv --set-text "$id=$text"
      got=$(plugin_rows | awk -F'\t' -v id="$id" '$1 == id { print $4 }')
      check "text \"$text\" on parameter $id reads back (got \"$got\", status $status)" test "$got" = "$text"
    done <<'TABLE'
0|Off
1|-50 %
3|6L6 Lo
11|-6.0 dB
15|5.5 %
24|+1.5 dB
24|-1.5 dB
25|999 Hz
25|4.00 kHz
25|12.5 kHz
25|20.0 kHz
46|0.25
TABLE
  else
    # The LV2 build publishes the same parameters as the VST3 build: names and defaults agree.
    cp "$work/out" "$work/lv2.tsv"
    run list --plugin "$artefacts/VST3/Quandrel.vst3" --tsv
    vst3_rows=$(plugin_rows | cut -f2,6)
    lv2_rows=$(awk -F'\t' 'NR > 1' "$work/lv2.tsv" | head -n -1 | cut -f2,6)
    check "LV2 and VST3 agree on names and defaults" test "$lv2_rows" = "$vst3_rows"
  fi

  # Any number, however far outside a parameter's range, gives it a finite value in [0, 1]: through
  # VST3 the plug-in holds the number to the range, through LV2 the format holds the normalised value
  # it reads to 0..1. Through LV2 a choice takes its names alone, so the numbers go to the others.
  list_tsv
  if [ "$format" = vst3 ]; then
    number_ids=$(plugin_rows | cut -f1)
  else
    # A continuous parameter lists the framework's default step count, 2147483647, in --tsv.
    number_ids=$(plugin_rows | awk -F'\t' '$5 == 2147483647 { print $1 }')
  fi
  # Numbers past the float range, or closer to 0 than its smallest, and the minus sign U+2212 too.
  for text in -5 "-5 kHz" -1e30 1e30 -0 1e-40 -1e-45 1e308 -1e308 "1e308 kHz" 1e999 1e-400 "−5" "−5 kHz"; do
    sets=()
    for id in $number_ids; do sets+=(--set-text "$id=$text"); done
    run list --plugin "$bundle" --tsv "${sets[@]}"
    check "\"$text\" is taken by every parameter that takes numbers (status $status: $(cat "$work/err"))" test $status -eq 0
    outside=$(plugin_rows | awk -F'\t' '!($3 ~ /^[0-9]+(\.[0-9]+)?$/ && $3 <= 1) { printf "%s=%s ", $1, $3 }')
    check "\"$text\" gives every parameter a value in [0, 1] (got $outside)" test -z "$outside"
  done
  # "value|text" of parameter $1 (LV2 lists it as p00 .. p56).
  value_and_text() { plugin_rows | awk -F'\t' -v id="$1" '$1 == id || $1 == sprintf("p%02d", id) { print $3 "|" $4 }'; }
  if [ "$format" = vst3 ]; then
    # Held to 20 Hz .. 20 kHz on a frequency (Filter Freq Low), to -24 .. 24 dB on Output Gain; a number
    # past the float range is past either, one below it is 0.
    while IFS='|' read -r id text expected; do
      run list --plugin "$bundle" --tsv --set-text "$id=$text"
      check "parameter $id takes \"$text\" as $expected (got \"$(value_and_text "$id")\", status $status)" \
        test "$(value_and_text "$id")" = "$expected"
    done <<'TABLE'
25|-5|0.000000|20 Hz
25|-5 kHz|0.000000|20 Hz
25|1e30|1.000000|20.0 kHz
25|1e308|1.000000|20.0 kHz
25|-1e308|0.000000|20 Hz
25|1e308 kHz|1.000000|20.0 kHz
25|1e999|1.000000|20.0 kHz
25|1e-400|0.000000|20 Hz
11|1e-400|0.500000|0.0 dB
11|−6 dB|0.375000|-6.0 dB
11|−1e308|0.000000|-24.0 dB
TABLE
    # A number on a choice is its index, as the plug-in reads it.
    run list --plugin "$bundle" --tsv --set-text "3=1"
    check "Tube Mode takes the number 1 as 5751 Med (got \"$(value_and_text 3)\", status $status)" \
      test "$(value_and_text 3 | cut -d'|' -f2)" = "5751 Med"
  else
    run list --plugin "$bundle" --tsv --set-text "25=-5"
    check "Filter Freq Low takes -5 as 0 (got \"$(value_and_text 25)\", status $status)" \
      test "$(value_and_text 25 | cut -d'|' -f1)" = "0.000000"
    # The format would set a choice's default for a number: it is refused, naming the choice.
    for set in "3=1" "3=0.6" "3=50 %" "0=1"; do
      run list --plugin "$bundle" --tsv --set-text "$set"
      check "the number in \"$set\" on a choice is refused with status 1 (got $status)" test $status -eq 1
      check "the refusal says a choice takes its names ($(cat "$work/err"))" \
        grep -qF "names none of its choices; through LV2 a choice is set by its name" "$work/err"
    done
    run list --plugin "$bundle" --tsv --set-text "0=Off"
    check "the choice name Off is taken (status $status)" test "$(value_and_text 0)" = "0.000000|Off"
  fi
  ;;

texts)
  # Every text the plug-in shows for a value reads back to that value through --set-text: each value
  # of a parameter that declares steps or names its values, and for a continuous one its ends, its
  # default and a few values between, on which the text that comes back must be the same and the
  # value within what the text's rounding leaves open. The values are set a round at a time, each
  # parameter to its next value, and their texts then set in one run.
  list_tsv
  # Parameters that show a name for each of a few values though they declare no steps: "ID:count".
  named="31:3 41:3 43:3"
  # "ID value how round" lines: how the value must come back ("exact" or "near"), and the round that
  # sets it.
  plugin_rows | awk -F'\t' -v named="$named" '
    BEGIN { n = split(named, pairs, " "); for (i = 1; i <= n; ++i) { split(pairs[i], p, ":"); counts[p[1]] = p[2] } }
    function add(value, how) { printf "%s %.9g %s %d\n", $1, value, how, round++ }
    {
      number = $1; sub(/^[^0-9]*/, "", number); number += 0
      count = (number in counts) ? counts[number] : ($5 >= 2 && $5 <= 1024 ? $5 : 0)
      round = 0
      if (count > 0) {
        for (k = 0; k < count; ++k) add(k / (count - 1), "exact")
      } else {
        add(0, "exact"); add(1, "exact"); add($6, "near"); add(0.2, "near"); add(0.5, "near"); add(0.7, "near")
      }
    }' >"$work/values"
  check "values to check for all 57 parameters" test "$(cut -d' ' -f1 "$work/values" | sort -u | wc -l)" -eq 57
  # Where a text rounds, the value it reads back to lies within this distance of the value shown by
  # it: the coarsest of the plug-in's texts ("1.8 %" on a law that is steep near 0) leave 0.003.
  near=0.005
  last_round=$(cut -d' ' -f4 "$work/values" | sort -n | tail -n 1)
  for ((round = 0; round <= last_round; ++round)); do
    awk -v r="$round" '$4 == r' "$work/values" >"$work/round"
    sets=()
    while read -r id value how r; do sets+=(--set "$id=$value"); done <"$work/round"
    list_tsv "${sets[@]}"
    plugin_rows >"$work/shown"
    # "ID<tab>text" of each parameter set in this round, as the plug-in shows its value.
    shown_texts=$(awk -F'\t' 'NR == FNR { set[$1] = 1; next } ($1 in set) { print $1 "\t" $4 }' \
      <(tr ' ' '\t' <"$work/round") "$work/shown")
    sets=()
    while IFS=$'\t' read -r id text; do sets+=(--set-text "$id=$text"); done <<<"$shown_texts"
    run list --plugin "$bundle" --tsv "${sets[@]}"
    if [ $status -ne 0 ]; then
      # Name each text that is refused.
      while IFS=$'\t' read -r id text; do
        run list --plugin "$bundle" --tsv --set-text "$id=$text"
        [ $status -eq 0 ] || fail "the text \"$text\" that parameter $id shows is refused (status $status): $(cat "$work/err")"
      done <<<"$shown_texts"
      continue
    fi
    plugin_rows >"$work/read"
    # Each parameter of the round whose text does not come back to the value shown with it.
    mismatches=$(awk -F'\t' -v near="$near" '
      FILENAME == ARGV[1] { split($0, f, " "); how[f[1]] = f[3]; next }
      FILENAME == ARGV[2] { if ($1 in how) { value[$1] = $3; text[$1] = $4 }; next }
      ($1 in how) {
        d = $3 - value[$1]; if (d < 0) d = -d
        if ($4 != text[$1] || (how[$1] == "exact" ? $3 != value[$1] : d > near))
          printf "parameter %s shows \"%s\" at %s; the text reads back as %s, shown as \"%s\"\n", $1, text[$1], value[$1], $3, $4
      }' "$work/round" "$work/shown" "$work/read")
    [ -z "$mismatches" ] || fail "round $round: a text does not read back to its value:
$mismatches"
  done
  # A text that names none of the values of a parameter that shows names is still refused, whichever
  # of them it holds: the plug-in answers such a text with the value in force.
  for value in 0 0.5 1; do
    run list --plugin "$bundle" --tsv --set "43=$value" --set-text "43=abc"
    check "\"abc\" on Adv Page at $value is refused with status 1 (got $status)" test $status -eq 1
    check "the refusal names the text ($(cat "$work/err"))" \
      grep -qF "the text \"abc\" for parameter" "$work/err"
  done
  ;;

audio)
  # A stereo demo through the default setting comes out stereo, as long, finite and not silent.
  run render --plugin "$bundle" --demo --seconds 2 --out "$work/demo.wav"
  check "render succeeds" test $status -eq 0
  run stats --in "$work/demo.wav"
  check "output is stereo" test "$(field channels)" = 2
  check "output keeps the rate" test "$(field rate)" = 48000
  check "output is at least as long as the input" between "$(field frames)" 96000 10000000
  check "output is finite" test "$(field non_finite)" = 0
  check "output is not silent (peak $(field peak_db) dBFS)" between "$(field peak_db)" -40 6

  # A mono file at another rate, in odd-sized blocks, still feeds both output channels.
  run render --plugin "$bundle" --demo --channels 1 --seconds 1 --rate 44100 --block 37 --out "$work/mono.wav"
  check "mono render succeeds" test $status -eq 0
  run stats --in "$work/mono.wav"
  check "mono input gives stereo output" test "$(field channels)" = 2
  peaks=$(field channel_peak_db)
  for p in $peaks; do check "each output channel carries the signal ($peaks)" between "$p" -40 6; done

  # An input file is read, converted to the asked rate and rendered.
  run render --plugin "$bundle" --in "$work/demo.wav" --rate 96000 --bits 32 --out "$work/demo96.wav"
  check "file render succeeds" test $status -eq 0
  run stats --in "$work/demo96.wav"
  check "file render runs at the asked rate" test "$(field rate)" = 96000
  check "file render output is finite" test "$(field non_finite)" = 0

  # Bypassed by the host, the plug-in passes its input through unchanged and in time.
  run demo --seconds 1 --bits 32 --out "$work/dry.wav"
  run render --plugin "$bundle" --in "$work/dry.wav" --bits 32 --set Bypass=1 --out "$work/bypassed.wav"
  check "bypassed render succeeds" test $status -eq 0
  run compare --in "$work/bypassed.wav" --ref "$work/dry.wav" --max-diff-db -120
  check "bypassed output equals the input ($(cat "$work/out"))" test $status -eq 0

  # The block size a host picks must not change the sound: 512, 61 and single frames agree.
  for block in 512 61 1; do
    run render --plugin "$bundle" --demo --seconds 0.5 --block $block --bits 32 --out "$work/block$block.wav"
    check "render in blocks of $block succeeds" test $status -eq 0
  done
  for block in 61 1; do
    run compare --in "$work/block$block.wav" --ref "$work/block512.wav" --max-diff-db -90
    check "blocks of $block match blocks of 512 ($(field max_diff_db) dBFS)" test $status -eq 0
  done

  # The bench times the plug-in on the demo signal, also in high-quality mode once the swap is done.
  for hq in 0 1; do
    run bench --plugin "$bundle" --seconds 0.5 --runs 2 --block 256 --set 44=$hq
    check "bench (HQ Mode $hq) succeeds (status $status)" test $status -eq 0
    factor=$(sed -n 's/.*: \([0-9.]*\)x real time.*/\1/p' "$work/out")
    check "bench (HQ Mode $hq) prints a real-time factor ($(cat "$work/out"))" positive "$factor"
    check "bench names rate, block and channels" grep -q "48000 Hz, blocks of 256, 2 in 2 out" "$work/out"
  done
  # A second block size and a second plug-in take turns: a factor for each of the four combinations,
  # and the ratios within rounds (each plug-in's small blocks against its large ones, and the plug-in
  # against the second one at each block size).
  run bench --plugin "$bundle" --seconds 0.25 --runs 3 --block 256 --also-block 64 --against "$bundle"
  check "bench in turns succeeds (status $status)" test $status -eq 0
  check "bench in turns prints four factors ($(cat "$work/out"))" \
    test "$(grep -c 'x real time (median of 3 runs' "$work/out")" -eq 4
  for what in "blocks of 64 / 256" "Quandrel / .*, blocks of 256" "Quandrel / .*, blocks of 64"; do
    ratio=$(grep "^ratio .*$what: " "$work/out" | head -n 1 | sed -n 's/.*: \([0-9.]*\) (median of 3 rounds.*/\1/p')
    check "bench in turns prints the ratio $what" positive "$ratio"
  done
  check "each plug-in's small blocks are compared with its large ones" \
    test "$(grep -c '^ratio .*blocks of 64 / 256: ' "$work/out")" -eq 2
  ;;

offline)
  # Rendered offline, as a host's export runs, the output depends on the input and the settings alone:
  # with the plug-in's work thread and message thread stalled at seeded random moments, every setting
  # renders the same as undisturbed, in blocks of 61. The settings: the default, "HQ Mode" on with a
  # driven 6L6 tube at 45 % mix (an engine built for the change), and every factory preset.
  presets="$(dirname "${BASH_SOURCE[0]}")/../../resources/KiPresets.json"
  command -v python3 >/dev/null || { echo "python3 is missing: run tools/install-deps.sh"; exit 1; }
  # One line per setting: its name, a tab, then --set arguments with normalised values.
  settings=$(python3 - "$presets" <<'PY'
import json, math, sys

def normalised(i, v):
    if i in (1, 27, 30, 37, 40): return (v + 100) / 200
    if i in (2, 7, 13): return v / 200
    if i in (3, 8): return v / 31
    if i in (4, 5, 9, 10, 15, 50, 52): return v / 100
    if i in (11, 26, 29, 36, 39): return (v + 24) / 48
    if i == 14: return v / 3
    if i in (22, 23, 31, 41, 43, 47): return v * 0.5
    if i in (24, 32, 33, 34, 42): return (v + 18) / 36
    if i in (25, 28, 35, 38): return (math.log(v) - 2.9957323) * 0.14476483
    if i in (45, 54): return math.log((v + 1.25) / 1.25) / 4.394449
    if i == 46: return (v + 1) * 0.5
    if i == 48: return v / 360
    return v

print("default\t")
print("HQ 6L6 Lo 140 %% mix 45 %%\t--set 44=1 --set 3=%.6f --set 2=%.6f --set 15=%.6f"
      % (normalised(3, 3), normalised(2, 140), normalised(15, 45)))
for section in json.load(open(sys.argv[1]))["QDB1"]["sections"]:
    for preset in section["presets"]:
        sets = " ".join("--set %s=%.6f" % (k, min(1.0, max(0.0, normalised(int(k), float(v)))))
                        for k, v in sorted(preset["values"].items(), key=lambda kv: int(kv[0])))
        print("%s\t%s" % (preset["name"], sets))
PY
)
  [ -n "$settings" ] || { fail "the factory presets could not be read from $presets"; settings=""; }
  # One setting: an undisturbed and a stalled render side by side, compared; the verdict goes to a
  # file of its own, so that several settings can run at once.
  render_pair() {
    local k=$1 name=$2 sets=$3 dir="$work/setting$1"
    mkdir -p "$dir"
    # shellcheck disable=SC2086 # the --set arguments are split on purpose
    "$host" render --plugin "$bundle" --demo --seconds 0.5 --block 61 --bits 32 $sets \
      --out "$dir/calm.wav" >"$dir/calm.log" 2>&1 &
    local calm=$!
    # shellcheck disable=SC2086
    QUANDREL_TEST_STALLS=$k "$host" render --plugin "$bundle" --demo --seconds 0.5 --block 61 --bits 32 \
      $sets --out "$dir/stalled.wav" >"$dir/stalled.log" 2>&1
    local stalled_status=$? calm_status=0
    wait $calm || calm_status=$?
    if [ $calm_status -ne 0 ] || [ $stalled_status -ne 0 ]; then
      echo "FAIL: \"$name\" renders (status $calm_status undisturbed, $stalled_status stalled)"
      tail -n 3 "$dir/calm.log" "$dir/stalled.log"
      return
    fi
    local diff peak
    diff=$("$host" compare --in "$dir/stalled.wav" --ref "$dir/calm.wav" --max-diff-db -120)
    [ $? -eq 0 ] || echo "FAIL: \"$name\" renders the same with stalled threads ($diff)"
    peak=$("$host" stats --in "$dir/calm.wav" | awk '$1 == "peak_db:" { print $2 }')
    between "$peak" -60 40 || echo "FAIL: \"$name\" is not silent (peak $peak dBFS)"
  }
  k=0
  while IFS=$'\t' read -r name sets; do
    [ -n "$name" ] || continue
    k=$((k + 1))
    render_pair "$k" "$name" "$sets" >"$work/verdict$k" 2>&1 &
    # Three settings at a time.
    while [ "$(jobs -rp | wc -l)" -ge 3 ]; do wait -n; done
  done <<<"$settings"
  wait
  check "all $k settings rendered" test "$k" -ge 25
  for ((i = 1; i <= k; i++)); do
    if grep -q "^FAIL" "$work/verdict$i"; then
      cat "$work/verdict$i"
      failures=$((failures + $(grep -c "^FAIL" "$work/verdict$i")))
    fi
  done
  ;;

extremes)
  # Every parameter at its lowest, at its highest, and at seeded random values: the output stays
  # finite and bounded at each of the common sample rates.
  list_tsv
  ids=$(plugin_rows | cut -f1)
  for setting in low high random; do
    sets=()
    RANDOM=17
    for id in $ids; do
      case $setting in
        low) v=0 ;;
        high) v=1 ;;
        random) v=$(awk -v r=$RANDOM 'BEGIN { printf "%.4f", r / 32767 }') ;;
      esac
      sets+=(--set "$id=$v")
    done
    for rate in 44100 96000 192000; do
      rm -f "$work/x.wav"
      run render --plugin "$bundle" --demo --seconds 0.5 --rate $rate --bits 32 --out "$work/x.wav" "${sets[@]}"
      check "$setting values at $rate Hz render (status $status)" test $status -eq 0
      [ $status -eq 0 ] || tail -n 3 "$work/err"
      run stats --in "$work/x.wav"
      check "$setting values at $rate Hz give finite output" test "$(field non_finite)" = 0
      check "$setting values at $rate Hz stay below +40 dBFS (peak $(field peak_db))" between "$(field peak_db)" -200 40
    done
  done
  ;;

state)
  list_tsv
  # Change a few parameters away from their defaults, where the plug-in has parameters.
  changes=()
  while IFS=$'\t' read -r id _ value _; do
    [ ${#changes[@]} -ge 16 ] && break
    target=$(awk -v v="$value" 'BEGIN { print (v < 0.5 ? 1 : 0) }')
    changes+=(--set "$id=$target")
  done < <(plugin_rows | awk -F'\t' 'NR % 7 == 1')

  run save --plugin "$bundle" --out "$work/state.bin" "${changes[@]}"
  check "save succeeds" test $status -eq 0
  check "the state is not empty" test -s "$work/state.bin"

  # A fresh instance restored from the file shows the changed values.
  list_tsv --state "$work/state.bin"
  for ((i = 0; i < ${#changes[@]}; i += 2)); do
    id=${changes[i + 1]%%=*} want=${changes[i + 1]#*=}
    got=$(plugin_rows | awk -F'\t' -v id="$id" '$1 == id { print $3 }')
    check "parameter $id restored to $want (got $got)" between "$got" "$want" "$want"
  done

  run roundtrip --plugin "$bundle" "${changes[@]}"
  check "round trip restores every parameter: $(cat "$work/out")" test $status -eq 0
  check "round trip reports no difference" grep -q ", 0 differ$" "$work/out"
  if [ ${#changes[@]} -gt 0 ]; then
    check "round trip carried changed values" grep -q "($(( ${#changes[@]} / 2 )) away from their defaults)" "$work/out"
  fi
  ;;

bad-state)
  # A damaged, empty or foreign state file must neither crash the host nor change any parameter.
  list_tsv
  defaults=$(plugin_rows | cut -f1,3)
  head -c 3000 /dev/urandom >"$work/garbage.bin"
  : >"$work/empty.bin"
  other=$([ "$format" = vst3 ] && echo lv2 || echo vst3)
  run save --plugin "$artefacts/${other^^}/Quandrel.$other" --out "$work/foreign.bin"
  for bad in garbage empty foreign; do
    run list --plugin "$bundle" --tsv --state "$work/$bad.bin"
    check "a $bad state does not end the host (status $status)" test $status -lt 128
    if [ $status -eq 0 ]; then
      check "a $bad state leaves the defaults" test "$(plugin_rows | cut -f1,3)" = "$defaults"
    fi
  done
  ;;

non-regular-files)
  # Named pipes in the places of the user preset file and of both preference files, as a host scanning
  # plug-ins meets them: loading the plug-in and rendering through it return at once, and the pipes
  # stay pipes. (Without the refusal, the open of the user preset file waits for a writer for good.)
  export HOME="$work/home" XDG_CONFIG_HOME="$work/config"
  pipes=("$HOME/Music/Vantrelle/ZylUserPresets.json" "$HOME/Music/Vantrelle/ZylUserPresets.json.lock"
         "$XDG_CONFIG_HOME/Vantrelle/com.vantrelle.json" "$XDG_CONFIG_HOME/Vantrelle/com.vantrelle.0717.json")
  mkdir -p "$HOME/Music/Vantrelle" "$XDG_CONFIG_HOME/Vantrelle"
  for pipe in "${pipes[@]}"; do mkfifo "$pipe"; done
  for command in "render --demo --seconds 0.5 --out $work/demo.wav" info; do
    # shellcheck disable=SC2086
    timeout 60 "$host" $command --plugin "$bundle" >"$work/out" 2>"$work/err"
    status=$?
    check "${command%% *} returns with named pipes in place of the plug-in's files (status $status)" test $status -eq 0
  done
  check "info names the plug-in" test "$(field name)" = "Quandrel"
  for pipe in "${pipes[@]}"; do
    check "$pipe is still a named pipe" test -p "$pipe"
  done
  ;;

editor)
  # The editor in the host tool's window at the host scale the host tells it: 466 x 428 units, the
  # advanced pane adding 360 to the width, on a 1920 x 1200 screen of the case's own. At scale 3 the
  # window would not fit: it is the largest of its shape that the screen holds. The window is mapped
  # at that size, the host's scale told before it shows: a window manager may give a window the size
  # it had when it was mapped and leave a resize asked for meanwhile unanswered, as openbox once did
  # here, showing the top-left part of the editor in a window of the size it had before the scale.
  QUANDREL_XVFB_SCREEN=1920x1200 with_own_display
  start_root_events
  for pane in 0 1; do
    for scale in 1 2 3; do
      plugin_prefs AlwaysOpenAdvPane $pane
      from=$root_events_from
      run editor --plugin "$bundle" --scale $scale --lifetime 1500
      mark_root_events
      check "editor at scale $scale, pane $pane opens and closes (status $status): $(cat "$work/err")" test $status -eq 0
      read -r width height <<<"$(editor_size)"
      mapped=$(mapped_sizes "$from" | awk -v size="$width $height" '$3 " " $4 == size { print $1, $2; exit }')
      check "editor at scale $scale, pane $pane: its window was mapped at its size $width $height (at ${mapped:-no size})" \
        test "$mapped" = "$width $height"
      if [ "$scale" -lt 3 ]; then
        want="$(( (466 + 360 * pane) * scale )) $(( 428 * scale ))"
        check "editor at scale $scale, pane $pane is $want (got $width $height)" test "$width $height" = "$want"
      else
        check "editor at scale 3, pane $pane fills the 1920 x 1200 screen's width or height (got $width $height)" \
          test "${width:-0}" -le 1920 -a "${height:-0}" -le 1200 -a \( "${width:-0}" -ge 1900 -o "${height:-0}" -ge 1180 \)
      fi
    done
  done
  ;;

editor-diagnostics)
  # The Diagnostics panel of the editor's context menu, clicked as a user clicks it: the report it
  # copies names the host tool as the host ("DAW: quandrel-host (unknown)": no version is known).
  # A loaded display may lose a step (a key or a click before its window is ready), and an editor
  # process once stopped showing its menu for the rest of its life: each attempt starts an editor of
  # its own, up to three. The case clicks on a display of its own: on the shared one, a window another
  # test shows may lie over the editor and take the clicks.
  with_own_display
  plugin_prefs
  panel="" copied=""
  for attempt in 1 2 3; do
    # The editor closes after its lifetime, which must outlast the slowest interaction on a loaded
    # machine (each step below waits for its result up to 20 s; most runs end in the first attempt).
    "$host" editor --plugin "$bundle" --lifetime 40000 >"$work/out" 2>"$work/err" &
    editor_pid=$!
    wx="" wy="" ww="" wh=""
    wait_until 60 grep -q '^window 1:' "$work/out"
    read -r wx wy ww wh < <(awk '$1 == "window" { print $3, $4, $5, $6; exit }' "$work/out")
    if [ -n "${wh:-}" ]; then
      # The window on the display, shown by the server.
      wait_until 60 xdotool search --onlyvisible --pid "$editor_pid" >/dev/null 2>&1
      sleep 1.5
      open_diagnostics_panel && { copied=1; break; }
    else
      echo "attempt $attempt: no editor window: $(tail -n 3 "$work/err")"
    fi
    echo "  the editor's windows: $(xdotool search --all --pid "$editor_pid" 2>/dev/null | while read -r id; do
      printf '%s ' "$id:$(xdotool getwindowname "$id" 2>/dev/null)"; done)"
    kill "$editor_pid" 2>/dev/null
    wait "$editor_pid" 2>/dev/null
  done
  check "the editor opened: $(cat "$work/err")" test -n "${wh:-}"
  check "the Diagnostics sub-menu showed" test -n "$panel"
  check "the report names the host (attempt $attempt): $(grep '^DAW' "$work/report" || head -c 300 "$work/report")" \
    grep -qx 'DAW: quandrel-host (unknown)' "$work/report"
  if [ -n "$copied" ]; then
    wait "$editor_pid"
    editor_status=$?
    check "the editor closed well (status $editor_status): $(tail -n 5 "$work/err")" test $editor_status -eq 0
  fi
  ;;

editor-cycles)
  # Editors opened and closed one after another, each living a random 0-200 ms while audio runs:
  # nothing crashes, and what the first one left (the framework's and the GL driver's threads and
  # windows, made once per process) is all that stays. The windows are counted on a display of the
  # case's own: on the shared one, a window another test leaves open at the last count was counted.
  with_own_display
  plugin_prefs
  run editor --plugin "$bundle" --cycles "${QUANDREL_EDITOR_CYCLES:-20}" --random-lifetime 200 --seed 7
  check "editor cycles end well (status $status): $(tail -n 20 "$work/err")" test $status -eq 0
  cat "$work/out" | tail -n 3
  # "threads: B before, F after the first close, L after the last", the same for "x windows:".
  threads=$(awk '$1 == "threads:" { print $4, $9 }' "$work/out")
  windows=$(awk '$1 == "x" && $2 == "windows:" { print $5, $10 }' "$work/out")
  first=${threads% *} last=${threads#* }
  check "threads after the last close ($last) as after the first ($first)" test "$first" = "$last"
  first=${windows% *} last=${windows#* }
  # A loaded machine may count windows of the first editor that are still on their way out.
  check "X windows after the last close ($last) no more than after the first ($first)" test "$last" -le "$first"
  before=$(awk '$1 == "x" && $2 == "windows:" { print $3 }' "$work/out")
  check "no X window left beyond those before the first open ($before, now $last)" test "$last" -le "$before"
  ;;

editor-storm)
  # A seeded storm of input over the editor in the host tool's window under a window manager, as a
  # hostile user gives it: left and right clicks, wheel steps, short drags, keys and moves over the
  # window and beside it, where the wheel switches desktops and the window manager hides the window
  # and shows it again, an Escape after some batches. The host tool must outlive it: a request that
  # another client's change made fail (the framework's embedding gives the focus to the plug-in's
  # window while the window manager hides the host's window) is reported and passed over. The storm
  # ends after QUANDREL_STORM_EVENTS events or 20 s of sending, whichever comes first (before the
  # host tool reported such errors, it ended within a few hundred events).
  command -v openbox >/dev/null || { echo "openbox is missing: run tools/install-deps.sh"; exit 1; }
  with_own_display
  plugin_prefs AlwaysOpenAdvPane 1
  openbox --sm-disable --config-file "$(dirname "${BASH_SOURCE[0]}")/editor-storm-openbox.xml" >"$work/wm" 2>&1 &
  wm_pid=$!
  # The display's exit trap is replaced: the window manager and the editor end with it.
  trap 'kill "${editor_pid:-}" "$wm_pid" 2>/dev/null; wait "${editor_pid:-}" "$wm_pid" 2>/dev/null;
        kill "${quandrel_xvfb_pid:-}" 2>/dev/null; wait "${quandrel_xvfb_pid:-}" 2>/dev/null; rm -rf "$work"' EXIT
  wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
  wait_until 60 wm_running || { fail "openbox did not start: $(cat "$work/wm")"; exit 1; }
  "$host" editor --plugin "$bundle" --lifetime 600000 >"$work/out" 2>"$work/err" &
  editor_pid=$!
  wait_until 60 grep -q '^window 1:' "$work/out"
  wait_until 60 xdotool search --onlyvisible --pid "$editor_pid" >/dev/null 2>&1
  RANDOM=${QUANDREL_STORM_SEED:-87}
  keys=(Tab shift+Tab Left Right Up Down Return Escape space a 1 minus BackSpace Page_Up Home)
  events=0 limit=${QUANDREL_STORM_EVENTS:-1500} end=$((SECONDS + 20))
  while [ $events -lt $limit ] && [ $SECONDS -lt $end ] && kill -0 "$editor_pid" 2>/dev/null; do
    # Over the window's last rectangle and as far again beside it, right and below.
    read -r wx wy ww wh < <(awk '$1 == "window" { r = $3 " " $4 " " $5 " " $6 } END { print r }' "$work/out")
    args=()
    for _ in $(seq 50); do
      x=$((wx + RANDOM % (2 * ww))) y=$((wy + RANDOM % (2 * wh))) kind=$((RANDOM % 100))
      if [ $kind -lt 35 ]; then args+=(mousemove $x $y click 1)
      elif [ $kind -lt 42 ]; then args+=(mousemove $x $y click 3)
      elif [ $kind -lt 60 ]; then args+=(mousemove $x $y click --repeat $((1 + RANDOM % 6)) --delay 1 $((4 + RANDOM % 2)))
      elif [ $kind -lt 72 ]; then
        dx=$((RANDOM % 81 - 40)) dy=$((RANDOM % 81 - 40))
        args+=(mousemove $x $y mousedown 1 mousemove $((x + dx < 0 ? 0 : x + dx)) $((y + dy < 0 ? 0 : y + dy)) mouseup 1)
      elif [ $kind -lt 85 ]; then args+=(key "${keys[RANDOM % ${#keys[@]}]}")
      else args+=(mousemove $x $y)
      fi
    done
    [ $((RANDOM % 3)) -eq 0 ] && args+=(key Escape)
    xdotool "${args[@]}" 2>/dev/null
    events=$((events + 50))
  done
  alive=0
  kill -0 "$editor_pid" 2>/dev/null && alive=1
  echo "$events events; X errors reported and passed over: $(grep -c 'warning: X error' "$work/err")"
  grep 'warning: X error' "$work/err" | sed 's/ on resource.*//' | sort | uniq -c
  check "the host tool outlives $events events of the storm: $(grep -v 'warning: X error' "$work/err" | tail -n 5)" \
    test $alive -eq 1
  check "no X error ended it: $(grep -m 1 -A 2 'X Error of failed request' "$work/err")" \
    test -z "$(grep 'X Error of failed request' "$work/err")"
  ;;

standalone)
  # The Standalone application as a user runs it: started with a fresh home, its window shown and
  # left alone for 2 s, then closed as a window manager's close button closes it, after which it must
  # quit by itself with status 0. Each step is waited for within a bound (a loaded machine starts it
  # late), so that a hang fails the case instead of holding the run, and no process of it is left.
  # It runs with no audio device, so that a run beside a user's audio session leaves that session
  # alone. The framework opens the first kind of device that lists any, ALSA before JACK: ALSA's
  # default device (a sound card, or a sound server behind it), else, with no sound card, the JACK
  # server JACK_DEFAULT_SERVER names ("default" when unset), joined and connected to its system ports.
  # Here ALSA reads a configuration of the case's own that defines no device, and the process's JACK
  # clients look for a server named after this run, which no server has, and start none
  # (JACK_NO_START_SERVER).
  app="$artefacts/Standalone/Quandrel"
  [ -x "$app" ] || { echo "missing $app: build the Quandrel_Standalone target first"; exit 1; }
  x_window="$(dirname "${BASH_SOURCE[0]}")/x-window.py"
  with_own_display
  # The display runs no window manager; the atoms one would make are made before the application
  # looks them up (the display keeps them: it does not reset when its last client leaves).
  python3 "$x_window" atoms || { fail "the window-manager atoms could not be made"; exit 1; }
  mkdir -p "$work/home"
  : >"$work/asound.conf"
  HOME="$work/home" JACK_DEFAULT_SERVER="quandrel-test-${work##*.}" JACK_NO_START_SERVER=1 \
    ALSA_CONFIG_PATH="$work/asound.conf" "$app" >"$work/out" 2>&1 &
  app_pid=$!
  app_window() { xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | head -n 1; }
  app_ended() { ! kill -0 "$app_pid" 2>/dev/null; }
  window_or_end() { [ -n "$(app_window)" ] || app_ended; }
  # Its status once it ended, in $status.
  app_status() { wait "$app_pid"; status=$?; }
  run_standalone() {
    wait_until 120 window_or_end || { fail "the Standalone showed no window within 120 s"; return; }
    app_ended && { app_status; fail "the Standalone ended by itself before its window showed (status $status)"; return; }
    local window
    window=$(app_window)
    sleep 2
    app_ended && { app_status; fail "the Standalone ended by itself after its window showed (status $status)"; return; }
    python3 "$x_window" close "$window" || { fail "the close request could not be sent to window $window"; return; }
    wait_until 60 app_ended || { fail "the Standalone still ran 60 s after its window was closed"; return; }
    app_status
    check "the Standalone quits with status 0 when its window is closed (got $status)" test $status -eq 0
  }
  run_standalone
  if ! app_ended; then
    kill -KILL "$app_pid"
    wait "$app_pid" 2>/dev/null
  fi
  [ $failures -eq 0 ] || { echo "its output:"; tail -n 20 "$work/out"; }
  ;;

input-files)
  # Input files as sox writes them, through render, stats and compare. Each kind the reader decodes
  # reads as sox reads it and renders; a file that cannot be read (missing, not a regular file, empty,
  # not WAV or AIFF, without audio data, ending before its header says, holding samples the reader does
  # not decode, at a sample rate outside 8000 to 768000 Hz) is refused by each command in one form,
  # "cannot read audio file FILE: why" (status 1), and no output file appears.
  command -v sox >/dev/null || { echo "sox is missing: run tools/install-deps.sh"; exit 1; }
  # name|container|sox options: 50 ms of a sine.
  while IFS='|' read -r name container options; do
    file="$work/$name.$container"
    # shellcheck disable=SC2086 # the options are split on purpose
    sox -q -n $options "$file" synth 0.05 sine 440 vol 0.5
    frames=$(sox --i -s "$file") channels=$(sox --i -c "$file") rate=$(sox --i -r "$file")
    run stats --in "$file"
    check "$name: stats reads it (status $status): $(cat "$work/err")" test $status -eq 0
    check "$name: $(field frames) frames, $frames by sox" test "$(field frames)" = "$frames"
    check "$name: $(field channels) channels, $channels by sox" test "$(field channels)" = "$channels"
    check "$name: $(field rate) Hz, $rate by sox" test "$(field rate)" = "$rate"
    # The samples are those sox reads: against sox's own conversion to 32-bit float.
    sox -q "$file" -e float -b 32 "$work/$name-float.wav"
    run compare --in "$file" --ref "$work/$name-float.wav" --max-diff-db -120
    check "$name: the samples are sox's ($(cat "$work/out" "$work/err"))" test $status -eq 0
    run render --plugin "$bundle" --in "$file" --out "$work/$name-out.wav"
    check "$name: render succeeds (status $status): $(cat "$work/err")" test $status -eq 0
    check "$name: render writes its output" test -s "$work/$name-out.wav"
  done <<'TABLE'
int8-mono-22050|wav|-r 22050 -c 1 -b 8
int16-stereo-44100|wav|-r 44100 -c 2 -b 16
int24-mono-48000|wav|-r 48000 -c 1 -b 24
int24-stereo-96000|wav|-r 96000 -c 2 -b 24
int32-stereo-48000|wav|-r 48000 -c 2 -b 32 -e signed-integer
float32-mono-22050|wav|-r 22050 -c 1 -b 32 -e float
float32-stereo-96000|wav|-r 96000 -c 2 -b 32 -e float
int8-stereo-22050|aiff|-r 22050 -c 2 -b 8
int16-stereo-44100|aiff|-r 44100 -c 2 -b 16
int24-mono-96000|aiff|-r 96000 -c 1 -b 24
float32-stereo-48000|aiff|-r 48000 -c 2 -b 32 -e float -t aifc
int16-mono-8000|wav|-r 8000 -c 1 -b 16
int16-stereo-768000|wav|-r 768000 -c 2 -b 16
int16-stereo-768000|aiff|-r 768000 -c 2 -b 16
TABLE

  # Six channels are read, and rendered by no command.
  sox -q -n -r 48000 -c 6 -b 16 "$work/six.wav" synth 0.05 sine 440 vol 0.5
  run stats --in "$work/six.wav"
  check "six channels: stats reads them (status $status)" test "$status $(field channels)" = "0 6"
  run render --plugin "$bundle" --in "$work/six.wav" --out "$work/six-out.wav"
  check "six channels: render fails with status 1 (got $status)" test $status -eq 1
  check "six channels: render says the input must be mono or stereo ($(cat "$work/err"))" \
    grep -qxF "quandrel-host: error: the input must be mono or stereo" "$work/err"
  check "six channels: render writes no output" test ! -e "$work/six-out.wav"

  # Refused files, each with one line that names it and says why. The commands run under a time limit:
  # a named pipe in the file's place must be refused at once, not waited on. A row that sets
  # "unprivileged" runs them without the power to read any file whatever its permissions, which root
  # has (the tests run as root here).
  run_limited() {
    local as=()
    if [ -n "$unprivileged" ] && [ "$(id -u)" -eq 0 ]; then
      as=(setpriv --bounding-set=-dac_override,-dac_read_search --inh-caps=-dac_override,-dac_read_search)
    fi
    timeout 60 "${as[@]}" "$host" "$@" >"$work/out" 2>"$work/err"
    status=$?
  }
  good="$work/good.wav"
  sox -q -n -r 48000 -c 2 -b 16 "$good" synth 0.05 sine 440 vol 0.5
  sox -q -n -r 96000 -c 2 -b 24 "$work/long.wav" synth 2 sine 440 vol 0.5
  sox -q -n -r 48000 -c 2 -b 16 "$work/long.aiff" synth 2 sine 440 vol 0.5
  sox -q -n -r 48000 -c 2 -b 24 "$work/extensible.wav" synth 0.05 sine 440 vol 0.5
  # Where the audio data of a file starts: after the first chunk named $2, and $3 bytes more.
  audio_start() { echo $(($(grep -obUa "$2" "$1" | head -n 1 | cut -d: -f1) + $3)); }
  cut_at() { head -c "$3" "$1" >"$2"; }
  # A copy with the bytes $4 (printf escapes) written over it at offset $3.
  patched() { cp "$1" "$2" && printf "$4" | dd of="$2" bs=1 seek="$3" conv=notrunc status=none; }
  tone() { local file=$1; shift; sox -q -n "$@" "$file" synth 0.05 sine 440 vol 0.5; }
  # name|how the file is made (it may name another file)|the message, FILE standing for the file's path
  # and SIZE for its length
  while IFS='|' read -r name make expected; do
    file="$work/refused-$name" unprivileged=""
    eval "$make"
    [ -e "$file" ] || [ "$name" = missing.wav ] || { fail "$name: the file could not be made"; continue; }
    line="quandrel-host: error: ${expected//FILE/$file}"
    [[ $line != *SIZE* ]] || line=${line//SIZE/$(stat -c %s "$file")}
    out="$work/refused-$name-out.wav"
    run_limited render --plugin "$bundle" --in "$file" --out "$out"
    check "$name: render fails with status 1 (got $status)" test $status -eq 1
    check "$name: render says \"$line\" ($(cat "$work/err"))" grep -qxF -- "$line" "$work/err"
    check "$name: render writes no output" test ! -e "$out"
    run_limited stats --in "$file"
    check "$name: stats fails with status 1 (got $status)" test $status -eq 1
    check "$name: stats says \"$line\" ($(cat "$work/err"))" grep -qxF -- "$line" "$work/err"
    check "$name: stats prints no figures ($(cat "$work/out"))" test ! -s "$work/out"
    for side in "--in $file --ref $good" "--in $good --ref $file"; do
      # shellcheck disable=SC2086 # the paths hold no spaces
      run_limited compare $side
      check "$name: compare $side fails with status 1 (got $status)" test $status -eq 1
      check "$name: compare $side says \"$line\" ($(cat "$work/err"))" grep -qxF -- "$line" "$work/err"
    done
  done <<'TABLE'
cut-in-data.wav|cut_at "$work/long.wav" "$file" $(($(audio_start "$work/long.wav" data 8) + 14 * 6))|cannot read audio file FILE: it holds 14 of the 192000 frames its header promises
cut-in-header.wav|cut_at "$good" "$file" 30|cannot read audio file FILE: it is cut short inside its header, after 30 bytes
data-longer-than-file.wav|patched "$good" "$file" 40 '\xf0\xff\xff\x7f'|cannot read audio file FILE: it holds 2400 of the 536870908 frames its header promises
cut-in-data.aiff|cut_at "$work/long.aiff" "$file" $(($(audio_start "$work/long.aiff" SSND 16) + 14 * 4 + 3))|cannot read audio file FILE: it holds 14 of the 96000 frames its header promises
cut-in-header.aiff|cut_at "$work/long.aiff" "$file" $(audio_start "$work/long.aiff" SSND 0)|cannot read audio file FILE: it is cut short inside its header, after SIZE bytes
rate-2147483647.wav|patched "$good" "$file" 24 '\xff\xff\xff\x7f'|cannot read audio file FILE: its sample rate, 2147483647 Hz, is outside 8000 to 768000 Hz
rate-4294967295.wav|patched "$good" "$file" 24 '\xff\xff\xff\xff'|cannot read audio file FILE: its sample rate, 4294967295 Hz, is outside 8000 to 768000 Hz
rate-10000000.wav|patched "$good" "$file" 24 '\x80\x96\x98\x00'|cannot read audio file FILE: its sample rate, 10000000 Hz, is outside 8000 to 768000 Hz
rate-768001.wav|patched "$good" "$file" 24 '\x01\xb8\x0b\x00'|cannot read audio file FILE: its sample rate, 768001 Hz, is outside 8000 to 768000 Hz
rate-7999.wav|patched "$good" "$file" 24 '\x3f\x1f\x00\x00'|cannot read audio file FILE: its sample rate, 7999 Hz, is outside 8000 to 768000 Hz
rate-1.wav|patched "$good" "$file" 24 '\x01\x00\x00\x00'|cannot read audio file FILE: its sample rate, 1 Hz, is outside 8000 to 768000 Hz
rate-0.wav|patched "$good" "$file" 24 '\x00\x00\x00\x00'|cannot read audio file FILE: its sample rate, 0 Hz, is outside 8000 to 768000 Hz
rate-10000000.aiff|patched "$work/long.aiff" "$file" $(audio_start "$work/long.aiff" COMM 16) '\x40\x16\x98\x96\x80\x00\x00\x00\x00\x00'|cannot read audio file FILE: its sample rate, 10000000 Hz, is outside 8000 to 768000 Hz
rate-1073741824.aiff|patched "$work/long.aiff" "$file" $(audio_start "$work/long.aiff" COMM 16) '\x40\x1d\x80\x00\x00\x00\x00\x00\x00\x00'|cannot read audio file FILE: its sample rate, 1073741824 Hz, is outside 8000 to 768000 Hz
rate-1.aiff|patched "$work/long.aiff" "$file" $(audio_start "$work/long.aiff" COMM 16) '\x3f\xff\x80\x00\x00\x00\x00\x00\x00\x00'|cannot read audio file FILE: its sample rate, 1 Hz, is outside 8000 to 768000 Hz
float64.wav|tone "$file" -r 48000 -c 1 -b 64 -e float|cannot read audio file FILE: 64-bit float samples are not read; 8-, 16-, 24- and 32-bit integer and 32-bit float are
float64.aiff|tone "$file" -r 48000 -c 2 -b 64 -e float -t aifc|cannot read audio file FILE: 64-bit float samples are not read; 8-, 16-, 24- and 32-bit integer and 32-bit float are
a-law.wav|tone "$file" -r 8000 -c 1 -e a-law|cannot read audio file FILE: A-law samples are not read; 8-, 16-, 24- and 32-bit integer and 32-bit float are
mu-law.wav|tone "$file" -r 8000 -c 1 -e u-law|cannot read audio file FILE: mu-law samples are not read; 8-, 16-, 24- and 32-bit integer and 32-bit float are
ms-adpcm.wav|tone "$file" -r 8000 -c 1 -e ms-adpcm|cannot read audio file FILE: Microsoft ADPCM samples are not read; 8-, 16-, 24- and 32-bit integer and 32-bit float are
ima-adpcm.wav|tone "$file" -r 8000 -c 1 -e ima-adpcm|cannot read audio file FILE: IMA ADPCM samples are not read; 8-, 16-, 24- and 32-bit integer and 32-bit float are
odd-sub-format.wav|patched "$work/extensible.wav" "$file" 48 '\x12\x34\x56\x78'|cannot read audio file FILE: extensible WAV sub-format {00000001-3412-7856-8000-00aa00389b71} samples are not read; 8-, 16-, 24- and 32-bit integer and 32-bit float are
missing.wav|:|cannot read audio file FILE: there is no such file
no-permission.wav|cp "$good" "$file"; chmod 000 "$file"; unprivileged=1|cannot read audio file FILE: it cannot be opened: Permission denied
empty.wav|: >"$file"|cannot read audio file FILE: its size is 0 bytes
three-bytes.wav|printf 'abc' >"$file"|cannot read audio file FILE: it is not a WAV or AIFF file: it begins with 'abc', not 'RIFF', 'RF64' or 'FORM'
text.wav|echo "not audio" >"$file"|cannot read audio file FILE: it is not a WAV or AIFF file: it begins with 'not ', not 'RIFF', 'RF64' or 'FORM'
bad-riff-magic.wav|patched "$good" "$file" 0 'RIFX'|cannot read audio file FILE: it is not a WAV or AIFF file: it begins with 'RIFX', not 'RIFF', 'RF64' or 'FORM'
riff-not-wave.wav|patched "$good" "$file" 8 'AVI '|cannot read audio file FILE: it is not a WAV file: its 'RIFF' header gives the type 'AVI ', not 'WAVE'
form-not-aiff.aiff|patched "$work/long.aiff" "$file" 8 '8SVX'|cannot read audio file FILE: it is not an AIFF file: its 'FORM' header gives the type '8SVX', not 'AIFF' or 'AIFC'
wav-named-aiff.aiff|cp "$good" "$file"|cannot read audio file FILE: it holds WAV audio, but its name does not end in .wav or .bwf
no-data-chunk.wav|cut_at "$good" "$file.whole" 36; patched "$file.whole" "$file" 4 '\x1c\x00\x00\x00'|cannot read audio file FILE: it holds no audio data chunk
riff-size-before-data.wav|patched "$good" "$file" 4 '\x1c\x00\x00\x00'|cannot read audio file FILE: the size in its header ends it at byte 36, before its audio data chunk
folder.wav|mkdir "$file"|cannot read audio file FILE: it is a folder, not a regular file
named-pipe.wav|mkfifo "$file"|cannot read audio file FILE: it is a named pipe, not a regular file
proc-self-mem|file=/proc/self/mem|cannot read audio file FILE: its size is 0 bytes
TABLE
  # Nor is a file at such a rate converted to one in bounds.
  line="quandrel-host: error: cannot read audio file $work/refused-rate-10000000.wav: its sample rate, 10000000 Hz, is outside 8000 to 768000 Hz"
  run_limited render --plugin "$bundle" --in "$work/refused-rate-10000000.wav" --rate 48000 --out "$work/converted.wav"
  check "10 MHz converted: render says \"$line\" (status $status: $(cat "$work/err"))" \
    test "$status $(cat "$work/err")" = "1 $line"
  # A conversion that would give more frames than the tool renders is refused before it starts: 1420 s
  # at 8 kHz (11 MB) would be 1090560000 frames at 768 kHz.
  sox -q -n -r 8000 -c 1 -b 8 "$work/long-8k.wav" synth 1420 sine 440 vol 0.5
  line="quandrel-host: error: converted to 768000 Hz, the input would hold 1090560000 frames, more than the 1073741823 the host tool renders"
  run_limited render --plugin "$bundle" --in "$work/long-8k.wav" --rate 768000 --out "$work/converted.wav"
  check "8 kHz to 768 kHz: render says \"$line\" (status $status: $(cat "$work/err"))" \
    test "$status $(cat "$work/err")" = "1 $line"
  check "8 kHz to 768 kHz: render writes no output" test ! -e "$work/converted.wav"
  rm -f "$work/long-8k.wav"

  # Float samples that are NaN or infinite: stats and render read the file and say how many there
  # are; the levels are those of the other samples (those of the sine they replace, away from its
  # peaks), and the plug-in, handed them as they are, gives finite output.
  sox -q -n -r 48000 -c 2 -b 32 -e float "$work/float.wav" synth 0.05 sine 440 vol 0.5
  run stats --in "$work/float.wav"
  sine_peak=$(field peak_db) sine_peaks=$(field channel_peak_db)
  nan="$work/non-finite.wav"
  patched "$work/float.wav" "$nan" $(($(audio_start "$work/float.wav" data 8) + 400)) \
    '\x00\x00\xc0\x7f\x00\x00\x80\x7f\x00\x00\x80\xff'
  warning="quandrel-host: warning: audio file $nan: 3 of its 4800 samples are not finite (NaN or infinite)"
  run stats --in "$nan"
  check "non-finite samples: stats reads the file (status $status)" test $status -eq 0
  check "non-finite samples: stats counts 3 ($(field non_finite))" test "$(field non_finite)" = 3
  check "non-finite samples: the peak is the sine's $sine_peak dBFS ($(field peak_db))" \
    test "$(field peak_db)" = "$sine_peak"
  check "non-finite samples: each channel's peak is the sine's $sine_peaks ($(field channel_peak_db))" \
    test "$(field channel_peak_db)" = "$sine_peaks"
  check "non-finite samples: stats says how many ($(cat "$work/err"))" \
    grep -qxF "$warning; the levels are those of the others" "$work/err"
  run render --plugin "$bundle" --in "$nan" --out "$work/non-finite-out.wav"
  check "non-finite samples: render succeeds (status $status): $(cat "$work/err")" test $status -eq 0
  check "non-finite samples: render gives the input's peak as the sine's ($(cat "$work/err"))" \
    grep -qF ", peak $(printf %.1f "$sine_peak") dBFS in, " "$work/err"
  check "non-finite samples: render says how many ($(cat "$work/err"))" \
    grep -qxF "$warning, handed to the plug-in as they are; its peak is that of the others" "$work/err"
  run stats --in "$work/non-finite-out.wav"
  check "non-finite samples: the output is finite ($(field non_finite))" test "$(field non_finite)" = 0
  # The file equals itself; against the sine, its NaN and infinities are differences without bound,
  # counted and named from the first (frame 50 of channel 0: the 101st sample).
  run compare --in "$nan" --ref "$nan"
  check "non-finite samples: the file equals itself (status $status: $(cat "$work/out"))" \
    test "$status $(cat "$work/out")" = "0 max_diff_db: -200.00"
  run compare --in "$nan" --ref "$work/float.wav"
  check "non-finite samples: against the sine compare fails (status $status)" test $status -eq 1
  check "non-finite samples: the difference has no bound ($(field max_diff_db))" test "$(field max_diff_db)" = inf
  check "non-finite samples: compare says where ($(cat "$work/out"))" grep -qE "^non_finite_diff: 3 samples are NaN \
or infinite in one file and not the same in the other; the first, at frame 50 of channel 0, is nan against -?0\.[0-9]+$" "$work/out"
  run compare --in "$work/float.wav" --ref "$nan"
  check "non-finite samples: the other way round too ($(cat "$work/out"))" \
    grep -qE "^non_finite_diff: 3 samples .*, is -?0\.[0-9]+ against nan$" "$work/out"
  ;;

errors)
  run info --plugin "$work/Nothing.vst3"
  check "a missing bundle fails with status 1" test $status -eq 1
  check "a missing bundle is named" grep -q "no such plug-in" "$work/err"
  run info --plugin "$bundle" --bogus
  check "an unknown option is a usage error" test $status -eq 2
  run list --plugin "$bundle" --set no-such-parameter=0.5
  check "an unknown parameter fails" test $status -eq 1
  check "an unknown parameter is named" grep -q "no-such-parameter" "$work/err"
  run list --plugin "$bundle" --set 0=1.5
  check "a value outside 0..1 is a usage error" test $status -eq 2
  run info --plugin "$bundle" --uri "no:such:plugin"
  check "a URI the bundle does not hold fails with status 1" test $status -eq 1
  check "the plug-ins the bundle holds are named" grep -q "Quandrel" "$work/err"
  run bench --plugin "$bundle" --runs 0
  check "bench needs at least one run" test $status -eq 2
  run bench --plugin "$bundle" --also-block 0
  check "bench's second block size must be at least 1" test $status -eq 2
  ;;

*)
  echo "unknown case $case_name"
  exit 2
  ;;
esac

if [ $failures -gt 0 ]; then
  echo "$failures check(s) failed in $case_name ($format)"
  exit 1
fi
echo "ok: $case_name ($format)"
