# SPDX-License-Identifier: MIT
# Functions the scripts source (not a command): a private virtual X display.
#   start_private_display   starts Xvfb on a free display number, exports
#                           DISPLAY, and stops it when the script exits;
#                           ends the script with status 1 when Xvfb does not
#                           start within 30 s
#   stop_private_display    stops it sooner
start_private_display() {
  local fifo dir
  dir=$(mktemp -d)
  fifo="$dir/displayfd"
  mkfifo "$fifo"
  # -displayfd makes Xvfb choose a free number and write it once it listens.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$fifo" >"$dir/xvfb.log" 2>&1 &
  XVFB_PID=$!
  local number
  if ! read -r -t 30 number <"$fifo"; then
    echo "could not start Xvfb:" >&2
    cat "$dir/xvfb.log" >&2
    # An Xvfb that hangs rather than failing is not left behind either.
    stop_private_display
    rm -rf "$dir"
    exit 1
  fi
  rm -rf "$dir"
  export DISPLAY=":$number"
  trap stop_private_display EXIT
}

stop_private_display() {
  if [ -n "${XVFB_PID:-}" ]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=
  fi
}
