# SPDX-License-Identifier: MIT
# Functions the scripts source (not a command): what scripts/run hands on to
# the frame it saves where there is no display to watch the curve on.
#   offscreen_arguments ARG...   sets the array offscreen_args to ARGs
#                                without the options only a watched run
#                                uses (the frame rate, its limit, full
#                                screen, the desktop's surfaces), and says
#                                on standard error, one line each, what is
#                                left out; after --, every argument is a
#                                data file's name and is kept
offscreen_arguments() {
  offscreen_args=()
  local left_out
  while [ $# -gt 0 ]; do
    left_out=
    case $1 in
      --) offscreen_args+=("$@"); return ;;
      --fps|--fullscreen|--root|-root|--wallpaper) left_out=$1 ;;
      --max-fps=*|--window-id=*|-window-id=*|--output=*|--layer=*) left_out=$1 ;;
      --max-fps|--window-id|-window-id|--output|--layer)
        left_out=$1
        if [ $# -gt 1 ]; then
          shift
          left_out="$left_out $1"
        fi ;;
      *) offscreen_args+=("$1") ;;
    esac
    [ -z "$left_out" ] || echo "scripts/run: $left_out left out: it is for watching the curve, and without a display the frame at 8.8 s is saved instead" >&2
    shift
  done
}
