# Sourced by tools/test.sh and tools/bench.sh: when no X display is set, starts an Xvfb for the tests
# and benchmarks that draw with OpenGL (Mesa's software renderer gives them OpenGL 4.5 core), exports
# DISPLAY, and stops that server by its pid when the calling script exits. QUANDREL_XVFB_SCREEN sets
# its screen's size (1280x800 unless set).
quandrel_start_display() {
  if [ -n "${DISPLAY:-}" ] || ! command -v Xvfb >/dev/null 2>&1; then
    return 0
  fi
  local fifo
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  # -displayfd writes the display number once the server accepts clients; -noreset keeps the atoms
  # that the tests make when their own last connection closes.
  Xvfb -displayfd 3 -screen 0 "${QUANDREL_XVFB_SCREEN:-1280x800}x24" +extension GLX -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
  quandrel_xvfb_pid=$!
  trap 'kill "$quandrel_xvfb_pid" 2>/dev/null || true; wait "$quandrel_xvfb_pid" 2>/dev/null || true' EXIT
  local number=""
  read -r -t 30 number <"$fifo" || true
  rm -f "$fifo"
  if [ -n "$number" ]; then
    export DISPLAY=":$number"
  else
    echo "Xvfb did not start; tests that need a display start their own or are skipped" >&2
  fi
}
