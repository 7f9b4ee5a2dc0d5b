#!/usr/bin/env bash
# Runs a test build of the program with the frame probe (tolvane_probe) under Xvfb on the
# given data folder parent and goes through steps as an operator would, at points of the
# 1280x820 window read off headless frames of the same size. Each step waits until the
# window shows its target before acting, and counts as done once a frame has seen the action:
#   NAME X Y TARGET click        the enabled item labelled (or with the id) TARGET over X,Y
#                                is clicked
#   NAME X Y TARGET click>TEXT   the same, and the step is done once the window shows an
#                                item labelled TEXT (what the click does)
#   NAME X Y TARGET type=TEXT    the field TARGET over X,Y is clicked and its text replaced
#                                by TEXT, until the field holds it
#   NAME X Y - scroll            the wheel is turned down at X,Y far enough to reach the end
#                                of the page (the next step waits for its target to arrive)
# Prints window=found|none, step=NAME after each step (step_failed=NAME, and no more steps,
# when its wait ran out), then with --until-file until=yes|no, exit_status=N after a
# window-manager close and program_stderr=TEXT when the program wrote any; or only
# xvfb=missing.
# Options (before the steps):
#   --until-file PATH TEXT   after the steps, wait until PATH holds TEXT
#   --hold-until PATH        before closing, wait until PATH exists (the caller's checks
#                            while the program still runs are done)
# Usage: drive_program.sh PROGRAM CLOSE_TOOL APPDATA_DIR [OPTIONS] [NAME X Y TARGET ACTION]...
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/xvfb_session.sh"
tv_have_xvfb || exit 0
tv_on_display "$@" <<'INSIDE'
program=$1; close_tool=$2; appdata=$3
shift 3
until_file=; until_text=; hold_file=
while [ $# -gt 0 ]; do
  case "$1" in
    --until-file) until_file=$2; until_text=$3; shift 3 ;;
    --hold-until) hold_file=$2; shift 2 ;;
    *) break ;;
  esac
done
tv_start_probed "$program" "$close_tool" "$appdata"
if tv_find_window; then
  while [ $# -ge 5 ]; do
    name=$1; x=$2; y=$3; target=$4; action=$5
    shift 5
    done_ok=yes
    case "$action" in
      scroll)
        xdotool mousemove --window "$TV_WINDOW" "$x" "$y"
        tv_until tv_probe_is mouse "$x $y" || done_ok=no
        xdotool click --repeat 40 --delay 30 5
        ;;
      type=*)
        { tv_wait_item "$target" "$x" "$y" && tv_type_into "$x" "$y" "${action#type=}"; } || done_ok=no
        ;;
      click\>*)
        { tv_wait_item "$target" "$x" "$y" && tv_click "$x" "$y" && tv_wait_text "${action#click>}"; } || done_ok=no
        ;;
      *)
        { tv_wait_item "$target" "$x" "$y" && tv_click "$x" "$y"; } || done_ok=no
        ;;
    esac
    if [ "$done_ok" = no ]; then
      echo "step_failed=$name"
      break
    fi
    echo "step=$name"
  done
  if [ -n "$until_file" ]; then
    if tv_wait_file "$until_file" "$until_text"; then echo "until=yes"; else echo "until=no"; fi
  fi
  [ -n "$hold_file" ] && tv_wait_file "$hold_file"
  tv_close
fi
INSIDE
