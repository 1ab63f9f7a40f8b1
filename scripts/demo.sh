#!/usr/bin/env bash
# Records the prank on a private virtual screen and writes docs/demo.gif and docs/demo.png.
#
# Usage: scripts/demo.sh [options] [PROGRAM]
#   PROGRAM           the meltdown-prank binary (default: build/linux/src/meltdown-prank)
#   --size WxH        size of the virtual screen (default 960x540)
#   --out DIR         where the pictures go (default docs/ in this checkout)
#   --seconds N       how long to record the overlay (default 4)
#   --fps N           frames recorded per second (default 12)
#   --displays A-B    X display numbers to try, first free one wins (default 60-69)
#   --capture-only    record and check, keep the frames in DIR/frames and the still picture,
#                     skip the slow GIF encoding
#
# It needs: xvfb xfonts-base x11-utils x11-apps xdotool imagemagick fonts-dejavu-core.
set -Eeuo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
size=960x540
out=$repo/docs
seconds=4
fps=12
displays=60-69
capture_only=false
program=$repo/build/linux/src/meltdown-prank

# The colours of the glitch bars; a desktop never shows them by chance, so they tell the
# overlay apart from the picture it covers.
glitch_colours=('#ff00ff' '#00ff00' '#00ffff')
gif_budget_bytes=$((2 * 1024 * 1024))

fail() {
  echo "demo.sh: $*" >&2
  exit 1
}

usage() {
  sed -n '4,13s/^# \{0,1\}//p' "$0" >&2
  exit 2
}

parse_arguments() {
  while [ $# -gt 0 ]; do
    case "$1" in
      --size) size=${2:?--size needs WxH}; shift 2 ;;
      --out) out=${2:?--out needs a folder}; shift 2 ;;
      --seconds) seconds=${2:?--seconds needs a number}; shift 2 ;;
      --fps) fps=${2:?--fps needs a number}; shift 2 ;;
      --displays) displays=${2:?--displays needs A-B}; shift 2 ;;
      --capture-only) capture_only=true; shift ;;
      -h | --help) usage ;;
      -*) echo "demo.sh: unknown option $1" >&2; usage ;;
      *) program=$1; shift ;;
    esac
  done
  [[ $size =~ ^([0-9]+)x([0-9]+)$ ]] || fail "bad --size '$size': expected WxH"
  width=${BASH_REMATCH[1]}
  height=${BASH_REMATCH[2]}
  ((width >= 160 && height >= 100)) || fail "bad --size '$size': at least 160x100"
  [[ $seconds =~ ^[1-9][0-9]*$ ]] || fail "bad --seconds '$seconds': expected a whole number"
  [[ $fps =~ ^([1-9]|[12][0-9]|30)$ ]] || fail "bad --fps '$fps': expected 1 to 30"
  [[ $displays =~ ^([0-9]+)-([0-9]+)$ ]] || fail "bad --displays '$displays': expected A-B"
  first_display=${BASH_REMATCH[1]}
  last_display=${BASH_REMATCH[2]}
  [ -x "$program" ] || fail "cannot run the program: $program is not an executable file (build it first)"
  program=$(cd "$(dirname "$program")" && pwd)/$(basename "$program")
}

require_tools() {
  local tool package
  for tool in Xvfb:xvfb xdpyinfo:x11-utils xwd:x11-apps xclock:x11-apps xeyes:x11-apps \
    xlogo:x11-apps xcalc:x11-apps xmessage:x11-apps xdotool:xdotool convert:imagemagick \
    display:imagemagick; do
    package=${tool#*:}
    tool=${tool%%:*}
    command -v "$tool" >/dev/null || fail "missing tool: $tool (Debian package $package)"
  done
  convert -list font | grep 'Font: DejaVu-Sans-Bold$' >/dev/null ||
    fail "missing font: DejaVu Sans Bold (Debian package fonts-dejavu-core)"
}

# Everything this script starts is listed here and ended on the way out, whatever the way.
started=()
work=

clean_up() {
  local index
  for ((index = ${#started[@]} - 1; index >= 0; index--)); do
    kill "${started[index]}" 2>/dev/null || true
  done
  for index in "${started[@]}"; do wait "$index" 2>/dev/null || true; done
  [ -z "$work" ] || rm -rf "$work"
}

# Whole microseconds since the epoch, whatever the locale's decimal mark.
now_us() { echo "${EPOCHREALTIME//[.,]/}"; }

# Polls `condition` every 50 ms for up to `seconds`.
wait_for() {
  local seconds=$1 deadline
  shift
  deadline=$(($(now_us) + seconds * 1000000))
  until "$@"; do
    (($(now_us) < deadline)) || return 1
    sleep 0.05
  done
}

server_is_ours() {
  local number=$1 pid=$2
  kill -0 "$pid" 2>/dev/null || return 0  # it gave up: stop waiting
  [ "$(tr -d " " 2>/dev/null <"/tmp/.X$number-lock")" = "$pid" ] &&
    xdpyinfo -display ":$number" >/dev/null 2>&1
}

start_display() {
  local number pid
  for ((number = first_display; number <= last_display; number++)); do
    # A number in use is skipped; a race for a free one is lost without harm, as the loser's
    # Xvfb ends when it finds the lock taken.
    [ -e "/tmp/.X$number-lock" ] && continue
    Xvfb ":$number" -screen 0 "${width}x${height}x24" -nolisten tcp -noreset \
      >"$work/xvfb-$number.log" 2>&1 &
    pid=$!
    started+=("$pid")
    wait_for 10 server_is_ours "$number" "$pid" || true
    if kill -0 "$pid" 2>/dev/null && server_is_ours "$number" "$pid"; then
      export DISPLAY=":$number"
      return
    fi
    kill "$pid" 2>/dev/null || true
  done
  fail "cannot start Xvfb on any display from :$first_display to :$last_display"
}

# Sizes and positions are those of a 960x540 screen, scaled to the one we have.
scaled() { echo $(($1 * height / 540)); }

window_is_shown() { xdotool search --onlyvisible --classname "$1" >/dev/null 2>&1; }

start_window() {
  local name=$1
  shift
  "$name" "$@" >>"$work/windows.log" 2>&1 &
  started+=("$!")
  wait_for 10 window_is_shown "$name" || fail "$name: no window within 10 s"
}

draw_desktop() {
  convert -size "${width}x${height}" -define gradient:angle=135 gradient:'#1d3b6e-#4a8fc4' \
    -font DejaVu-Sans-Bold -pointsize "$(scaled 40)" -fill white -gravity southeast \
    -annotate "+$(scaled 30)+$(scaled 20)" 'meltdown-prank' -depth 8 "$work/wallpaper.png"
  # ImageMagick's display exits 1 after it has set the root window's background, so its status
  # says nothing; the picture of the desktop is checked further down instead.
  display -window root "$work/wallpaper.png" >/dev/null 2>&1 || true

  start_window xclock -update 1 -geometry "$(scaled 160)x$(scaled 160)+$(scaled 40)+$(scaled 40)"
  start_window xlogo -geometry "$(scaled 120)x$(scaled 120)+$(scaled 240)+$(scaled 40)"
  start_window xeyes -geometry "$(scaled 150)x$(scaled 100)+$(scaled 40)+$(scaled 240)"
  start_window xcalc -geometry "$(scaled 220)x$(scaled 395)+$((width - $(scaled 260)))+$(scaled 40)"
  start_window xmessage -buttons '' -geometry "+$(scaled 260)+$(scaled 240)" \
    "$(printf 'Quarterly report.txt\n\nEverything is fine.\nNothing will go wrong today.')"
  xdotool mousemove "$(scaled 480)" "$(scaled 270)"
  sleep 0.5  # the clients paint after their windows are mapped
}

# xwd asks for the attributes of every window on the screen, and fails when one of them
# vanishes meanwhile, as the prank's own window does after Escape: try again.
take_frame() {
  local attempt
  for ((attempt = 0; attempt < 3; attempt++)); do
    xwd -root -silent >"$1" 2>>"$work/xwd.log" && return
  done
  return 1
}

# Takes frames of the whole screen at `fps` until $work/stop appears. xwd rather than
# ImageMagick's import, which takes half a second a frame: xwd only dumps the pixels.
record() {
  local frame=0 interval=$((1000000 / fps)) start next now
  start=$(now_us)
  until [ -e "$work/stop" ]; do
    # Under its final name only once complete, so that a frame listed was taken before then.
    take_frame "$work/frame.part" || exit 1
    mv "$work/frame.part" "$work/frames/$(printf %04d "$frame").xwd"
    frame=$((frame + 1))
    next=$((start + frame * interval))
    now=$(now_us)
    ((next <= now)) || sleep "$(((next - now) / 1000000)).$(printf %06d $(((next - now) % 1000000)))"
  done
  echo $((($(now_us) - start) / frame)) >"$work/frame_interval_us"
}

program_window_is_shown() { window_is_shown meltdown-prank; }

has_ended() { ! kill -0 "$1" 2>/dev/null; }

shows_window_or_has_ended() { program_window_is_shown || has_ended "$1"; }

expect_success() {
  local status=0
  wait "$1" || status=$?
  ((status == 0)) || fail "the program exited with status $status: $(tail -n 1 "$work/program.log")"
}

# The desktop before the prank, the prank, Escape, and the desktop again; the frames taken
# while the overlay was up are named in $work/overlay_frames.
capture() {
  local recorder program_pid
  mkdir -p "$work/frames"
  take_frame "$work/desktop.xwd" || fail "xwd could not read the screen"
  record &
  recorder=$!
  started+=("$recorder")

  # On X alone: the program would rather take a Wayland compositor that answers.
  env -u WAYLAND_DISPLAY -u WAYLAND_SOCKET -u XDG_RUNTIME_DIR "$program" >"$work/program.log" 2>&1 &
  program_pid=$!
  started+=("$program_pid")
  wait_for 15 shows_window_or_has_ended "$program_pid" ||
    fail "the program showed no window within 15 s"
  if has_ended "$program_pid"; then
    expect_success "$program_pid"
    fail "the program ended before it showed a window"
  fi
  # In the background, so that an interrupt is handled at once, not after the sleep.
  sleep "$seconds" &
  started+=("$!")
  wait "$!"
  ls "$work/frames" >"$work/overlay_frames"

  xdotool key Escape
  wait_for 5 has_ended "$program_pid" ||
    fail "the program was still running 5 s after Escape"
  expect_success "$program_pid"
  sleep 0.5  # a moment of the desktop coming back, to close the loop of the animation

  touch "$work/stop"
  wait "$recorder" || fail "recording failed: xwd could not read the screen"
}

pixel_count() {
  local picture=$1 colour=$2
  convert "$picture" -alpha off -fill black +opaque "$colour" -fill white -opaque "$colour" \
    -precision 16 -format '%[fx:round(mean*w*h)]' info:
}

glitch_pixel_count() {
  local picture=$1 colour total=0
  for colour in "${glitch_colours[@]}"; do
    total=$((total + $(pixel_count "$picture" "$colour")))
  done
  echo "$total"
}

# A recording that is empty, or that missed the overlay, must not pass for a demo.
check_recording() {
  local desktop=$work/desktop.xwd frames last previous corner difference=0
  mapfile -t frames <"$work/overlay_frames"
  ((${#frames[@]} >= 2)) || fail "the recording holds ${#frames[@]} frames of the overlay, not 2 or more"
  last=$work/frames/${frames[-1]}
  previous=$work/frames/${frames[-2]}

  corner="%[hex:p{1,$((height - 2))}]"
  [ "$(convert "$desktop" -alpha off -format "$corner" info:)" = \
    "$(convert "$work/wallpaper.png" -alpha off -format "$corner" info:)" ] ||
    fail "the desktop does not show the wallpaper"
  (($(glitch_pixel_count "$desktop") == 0)) ||
    fail "the desktop already shows glitch colours, so they prove nothing"
  (($(glitch_pixel_count "$last") > 0)) ||
    fail "the last frame of the overlay shows none of the glitch colours ${glitch_colours[*]}"
  # compare's status: 0 for the same pixels, 1 for different ones, 2 when it cannot tell.
  compare -metric AE "$previous" "$last" null: 2>/dev/null || difference=$?
  ((difference == 1)) || fail "the last two frames of the overlay are the same: nothing moves"
}

keep_still() {
  mkdir -p "$out"
  local overlay_frames
  mapfile -t overlay_frames <"$work/overlay_frames"
  convert "$work/frames/${overlay_frames[-1]}" "$out/demo.png"
}

keep_frames() {
  rm -rf "$out/frames"
  mkdir -p "$out/frames"
  convert "$work"/frames/*.xwd "$out/frames/%04d.png"
}

# One palette of at most 64 colours for all frames keeps the GIF small and stops the picture
# from shimmering between frames; no dithering, as dithered noise defeats the frame-to-frame
# optimisation. The palette comes from up to 24 frames at half size, stacked: ImageMagick
# refuses pictures taller than 16K pixels.
encode_gif() {
  local frames=("$work"/frames/*.xwd) sample=() stride index delay bytes
  stride=$(((${#frames[@]} + 23) / 24))
  for ((index = 0; index < ${#frames[@]}; index += stride)); do sample+=("${frames[index]}"); done
  convert "${sample[@]}" -sample 50% -append -alpha off +dither -colors 64 -unique-colors \
    "$work/palette.png"
  delay=$((($(cat "$work/frame_interval_us") + 5000) / 10000))
  convert -delay "$delay" -loop 0 "${frames[@]}" -alpha off +dither \
    -remap "$work/palette.png" -layers Optimize "$work/demo.gif"
  bytes=$(stat -c %s "$work/demo.gif")
  ((bytes <= gif_budget_bytes)) ||
    fail "the GIF takes $bytes bytes, over the budget of $gif_budget_bytes: record fewer --seconds or a smaller --size"
  mv "$work/demo.gif" "$out/demo.gif"
}

main() {
  parse_arguments "$@"
  require_tools
  trap clean_up EXIT
  trap 'fail "line $LINENO: $BASH_COMMAND failed"' ERR
  trap 'exit 130' INT TERM
  work=$(mktemp -d)
  start_display
  draw_desktop
  capture
  check_recording
  keep_still
  if $capture_only; then
    keep_frames
    echo "demo.sh: wrote $out/demo.png and $out/frames/"
  else
    encode_gif
    echo "demo.sh: wrote $out/demo.png and $out/demo.gif"
  fi
}

main "$@"
