#!/usr/bin/env bash
# Starts or stops the one X server the GL tests share. The server picks a
# free display itself, so several builds can test at once; the display
# number and the process id are kept in the state folder.
#   xvfb.sh start|stop <state folder>
set -euo pipefail
action=$1
state=$2
. "$(dirname "$0")/start_xvfb.sh"

# The server of an earlier run of this script, by the id it left.
stop() {
	if [ -s "$state/pid" ]; then
		xvfb_pid=$(cat "$state/pid")
		stop_xvfb
	fi
	rm -f "$state/pid" "$state/display" "$state/display.new"
}

case $action in
start)
	stop
	mkdir -p "$state"
	if ! start_xvfb "$state"; then
		echo "Xvfb did not start" >&2
		exit 1
	fi
	echo "$xvfb_pid" >"$state/pid"
	echo "$xvfb_display" >"$state/display"
	echo "Xvfb on :$xvfb_display"
	;;
stop)
	stop
	;;
*)
	echo "usage: $0 start|stop <state folder>" >&2
	exit 2
	;;
esac
