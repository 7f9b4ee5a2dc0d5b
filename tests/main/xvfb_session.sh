# Shared by the smoke runs of the real program (tests/main/*.sh) and of the Windows program
# under Wine (tests/windows/wine_window.sh): start the program on a private Xvfb display,
# find its window, wait on what each step needs, drive the window with xdotool and close it
# as a window manager would. Sourced, not run.
#
# Nothing waits a fixed time for the machine to catch up: every wait polls for what it
# needs (the window mapped, a file or a text in it, a text the window shows, the pointer
# seen by a frame) until a generous deadline (TV_DEADLINE seconds, 120 by default), so a
# loaded machine only makes a run slower.
#
# Outside the display:
#   tv_have_xvfb                  true when xvfb-run and Xvfb are installed; else prints
#                                 xvfb=missing and is false
#   tv_in_xvfb SCRIPT ARGS...     runs `bash SCRIPT ARGS...` on a private display
#                                 (1600x1000x24); SCRIPT sources this file through $TV_LIB
#   tv_on_display ARGS... <<'END' runs the script read from standard input the same way, with
#                                 `set -u` and this file sourced first
# On the display:
#   tv_start [ENV=VALUE...] PROGRAM...  starts the program in the background (TV_PID); with
#                                 TV_PROBE set, the test build's frame probe writes there
#   tv_start_probed PROGRAM CLOSE_TOOL APPDATA  starts a test build with the frame probe on
#                                 the data folder APPDATA, in a work folder of its own (TV_WORK,
#                                 holding TV_PROBE and TV_STDERR); when the script ends it prints
#                                 program_stderr=TEXT if the program wrote any and removes TV_WORK
#   tv_find_window                prints window=found (TV_WINDOW) or window=none, and is false
#                                 when the program showed no window (it is then ended)
#   tv_wait_file PATH [PATTERN]   until PATH exists (and holds the fixed text PATTERN)
#   tv_wait_idle                  until the program uses no processor time for half a second
#   tv_wait_drawn                 until the window shows more than a blank fill
#   tv_close                      asks the window to close, waits for the program to end and
#                                 prints exit_status=N (or closed=no after the deadline)
# With the frame probe (TV_PROBE):
#   tv_wait_item TARGET [X Y]     until the last frame drew an enabled item whose label or id
#                                 is TARGET (over the point X,Y when given)
#   tv_wait_text TEXT             until the last frame drew an item labelled TEXT
#   tv_wait_text_prefix TEXT      until the last frame drew an item whose label starts with
#                                 TEXT; prints that label
#   tv_click X Y                  moves the pointer there, presses and releases the left
#                                 button, each seen by a frame before the next
#   tv_key KEYS                   holds the keys (xdotool names, "ctrl+a") until a frame has
#                                 seen them all, then releases them until a frame has seen that
#   tv_type_into X Y TEXT         replaces the text of the field at X,Y by TEXT and waits until
#                                 the field holds it

TV_DEADLINE=${TV_DEADLINE:-120}

tv_have_xvfb() {
  if ! command -v xvfb-run >/dev/null 2>&1 || ! command -v Xvfb >/dev/null 2>&1; then
    echo "xvfb=missing"
    return 1
  fi
  return 0
}

tv_in_xvfb() {
  local script=$1
  shift
  # A display number picked at random, so parallel test runs rarely race for one (-a moves
  # on to the next free one when they do).
  TV_LIB="${BASH_SOURCE[0]}" xvfb-run -a -n $((100 + RANDOM % 5000)) -s "-screen 0 1600x1000x24" \
    bash "$script" "$@"
}

tv_on_display() {
  local script status
  script=$(mktemp)
  { echo 'set -u'; echo 'source "$TV_LIB"'; cat; } >"$script"
  tv_in_xvfb "$script" "$@"
  status=$?
  rm -f "$script"
  return $status
}

# Runs the condition (a command) until it succeeds or the deadline passes.
tv_until() {
  local deadline=$((SECONDS + TV_DEADLINE))
  while ! "$@"; do
    [ "$SECONDS" -ge "$deadline" ] && return 1
    sleep 0.1
  done
  return 0
}

tv_start() {
  local assignments=()
  while [ $# -gt 0 ] && [[ $1 == *=* ]]; do
    assignments+=("$1")
    shift
  done
  [ -n "${TV_PROBE:-}" ] && assignments+=("TOLVANE_FRAME_PROBE=$TV_PROBE")
  env "${assignments[@]}" "$@" 2>"${TV_STDERR:-/dev/null}" >/dev/null &
  TV_PID=$!
}

# Run at the end of a script that used tv_start_probed (its EXIT trap).
tv_end_probed() {
  [ -s "$TV_STDERR" ] && echo "program_stderr=$(head -c 400 "$TV_STDERR" | tr '\n' ' ')"
  rm -rf "$TV_WORK"
}

tv_start_probed() {
  TV_CLOSE_TOOL=$2
  TV_WORK=$(mktemp -d)
  TV_PROBE="$TV_WORK/frame-probe.txt"
  TV_STDERR="$TV_WORK/program.err"
  trap tv_end_probed EXIT
  tv_start "APPDATA=$3" "$1"
}

tv_running() { kill -0 "$TV_PID" 2>/dev/null; }

tv_window_search() {
  TV_WINDOW=$(xdotool search --onlyvisible --name '^Tolvane$' 2>/dev/null | head -n 1)
  [ -n "$TV_WINDOW" ] && return 0
  # A program that has ended shows no window: stop looking.
  tv_running || return 0
  return 1
}

tv_find_window() {
  TV_WINDOW=
  tv_until tv_window_search
  if [ -z "$TV_WINDOW" ]; then
    echo "window=none"
    kill "$TV_PID" 2>/dev/null
    wait "$TV_PID" 2>/dev/null
    return 1
  fi
  echo "window=found"
  return 0
}

tv_file_ready() {
  [ -e "$1" ] || return 1
  [ -z "${2:-}" ] && return 0
  grep -qF -- "$2" "$1" 2>/dev/null
}

tv_wait_file() { tv_until tv_file_ready "$@"; }

tv_cpu_ticks() { awk '{print $14 + $15}' "/proc/$TV_PID/stat" 2>/dev/null; }

tv_idle_once() {
  local a b
  a=$(tv_cpu_ticks)
  sleep 0.5
  b=$(tv_cpu_ticks)
  [ -n "$a" ] && [ "$a" = "$b" ]
}

tv_wait_idle() { tv_until tv_idle_once; }

tv_drawn_once() {
  local colours
  colours=$(import -window "$TV_WINDOW" png:- 2>/dev/null | identify -format '%k' - 2>/dev/null)
  [ -n "$colours" ] && [ "$colours" -gt 16 ]
}

tv_wait_drawn() { tv_until tv_drawn_once; }

tv_ended() { ! tv_running; }

tv_close() {
  "${TV_CLOSE_TOOL:?TV_CLOSE_TOOL names the close tool}" "$TV_WINDOW"
  if tv_until tv_ended; then
    wait "$TV_PID"
    echo "exit_status=$?"
  else
    echo "closed=no"
    kill "$TV_PID" 2>/dev/null
    wait "$TV_PID" 2>/dev/null
  fi
}

# ---- The frame probe -------------------------------------------------------------------

# The probe's value of a record ("mouse", "buttons", "keys"), fields joined by one blank.
tv_probe() {
  [ -f "$TV_PROBE" ] || return 1
  awk -F'\t' -v key="$1" '$1 == key { $1 = ""; sub(/^ /, ""); print; exit }' OFS=' ' "$TV_PROBE"
}

tv_item_drawn() {
  [ -f "$TV_PROBE" ] || return 1
  TARGET="$1" PX="${2:--1}" PY="${3:--1}" awk -F'\t' '
    $1 == "item" && $7 == 1 && ($8 == ENVIRON["TARGET"] || $9 == ENVIRON["TARGET"]) {
      x = ENVIRON["PX"] + 0; y = ENVIRON["PY"] + 0
      if (x < 0 || ($3 <= x && x <= $5 && $4 <= y && y <= $6)) { found = 1; exit }
    }
    END { exit !found }' "$TV_PROBE"
}

tv_wait_item() { tv_until tv_item_drawn "$@"; }

tv_text_drawn() {
  [ -f "$TV_PROBE" ] || return 1
  TEXT="$1" awk -F'\t' '$1 == "item" && $9 == ENVIRON["TEXT"] { found = 1; exit } END { exit !found }' "$TV_PROBE"
}

tv_wait_text() { tv_until tv_text_drawn "$1"; }

tv_text_prefix_drawn() {
  [ -f "$TV_PROBE" ] || return 1
  TV_SHOWN=$(PREFIX="$1" awk -F'\t' '
    $1 == "item" && index($9, ENVIRON["PREFIX"]) == 1 { print $9; exit }' "$TV_PROBE")
  [ -n "$TV_SHOWN" ]
}

tv_wait_text_prefix() {
  TV_SHOWN=
  tv_until tv_text_prefix_drawn "$1" || return 1
  printf '%s\n' "$TV_SHOWN"
}

tv_probe_is() { [ "$(tv_probe "$1")" = "$2" ]; }

tv_click() {
  xdotool mousemove --window "$TV_WINDOW" "$1" "$2"
  tv_until tv_probe_is mouse "$1 $2" || return 1
  xdotool mousedown 1
  tv_until tv_probe_is buttons 1 || return 1
  xdotool mouseup 1
  tv_until tv_probe_is buttons 0
}

tv_keys_at_least() {
  local held
  held=$(tv_probe keys)
  [ -n "$held" ] && [ "$held" -ge "$1" ]
}

tv_key() {
  local count
  count=$(($(tr -cd '+' <<<"$1" | wc -c) + 1))
  xdotool keydown "$1"
  tv_until tv_keys_at_least "$count" || { xdotool keyup "$1"; return 1; }
  xdotool keyup "$1"
  tv_until tv_probe_is keys 0
}

tv_field_holds() {
  [ -f "$TV_PROBE" ] || return 1
  PX="$1" PY="$2" TEXT="$3" awk -F'\t' '
    $1 == "item" && $2 == "text_field" && $3 <= ENVIRON["PX"] + 0 && ENVIRON["PX"] + 0 <= $5 &&
      $4 <= ENVIRON["PY"] + 0 && ENVIRON["PY"] + 0 <= $6 && $10 == ENVIRON["TEXT"] { found = 1; exit }
    END { exit !found }' "$TV_PROBE"
}

tv_type_into() {
  tv_click "$1" "$2" || return 1
  tv_key ctrl+a || return 1
  tv_key BackSpace || return 1
  xdotool type --window "$TV_WINDOW" --delay 60 "$3"
  tv_until tv_field_holds "$1" "$2" "$3"
}
