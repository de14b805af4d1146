#!/usr/bin/env bash
# Starts or stops the one X server the GL tests share. The server picks a
# free display itself, so several builds can test at once; the display
# number and the process id are kept in the state folder.
#   xvfb.sh start|stop <state folder>
set -euo pipefail
action=$1
state=$2

stop() {
	if [ -s "$state/pid" ]; then
		pid=$(cat "$state/pid")
		kill "$pid" 2>/dev/null || true
		for _ in $(seq 50); do
			kill -0 "$pid" 2>/dev/null || break
			sleep 0.1
		done
	fi
	rm -f "$state/pid" "$state/display" "$state/display.new"
}

case $action in
start)
	stop
	mkdir -p "$state"
	Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$state/display.new" </dev/null >"$state/xvfb.log" 2>&1 &
	echo $! >"$state/pid"
	for _ in $(seq 100); do
		if [ -s "$state/display.new" ]; then
			mv "$state/display.new" "$state/display"
			echo "Xvfb on :$(cat "$state/display")"
			exit 0
		fi
		sleep 0.1
	done
	echo "Xvfb did not start:" >&2
	cat "$state/xvfb.log" >&2
	stop
	exit 1
	;;
stop)
	stop
	;;
*)
	echo "usage: $0 start|stop <state folder>" >&2
	exit 2
	;;
esac
