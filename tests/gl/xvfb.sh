#!/usr/bin/env bash
# Starts or stops the one X server the GL tests of a build tree share. The
# server picks a free display itself, so several builds can test at once;
# the display number and the process id are kept in the state folder.
#   xvfb.sh start|stop <state folder>
#
# Two test runs in one tree (a developer's one test beside a whole `./test`)
# share the server: each run that starts it is written down as a holder (the
# ctest process that runs this script), and only the last holder to stop
# stops it. A holder that ended without stopping (a run cut short) no longer
# counts. A start that finds the server gone starts a fresh one for every
# holder still running.
#
# Ctrl+C, Ctrl+\ or a closed terminal signal a run's whole process group,
# and ctest then ends without its fixture's stop: the server and a watcher
# of it (this script, `watch <state folder> <server id>`) run in sessions of
# their own, out of every run's group, and the watcher stops the server once
# no holder runs any more.
set -euo pipefail
action=$1
state=$2
. "$(dirname "$0")/start_xvfb.sh"

# A run cut short while this script works on the state must not leave it half
# written, nor a server that no state names: the script ends its work, and
# the watcher looks after a holder that has gone meanwhile.
trap '' INT QUIT HUP

# One start, stop or watcher's look at a time in a tree: each reads and
# writes the holders.
lock() {
	exec 9>"$state/lock"
	flock 9
}

# A process is named by its id and its start time, so an id the system has
# given to a new process since is not taken for the holder.
process_tag() {
	local stat pid_of_tag=$1
	IFS= read -r stat 2>/dev/null </proc/"$1"/stat || return 1
	stat=${stat##*) }
	# Fields after the name: state is the first, the start time the 20th.
	set -- $stat
	[[ $1 != Z ]] || return 1
	echo "$pid_of_tag:${20}"
}

# The holders still running, one tag a line.
live_holders() {
	local tag pid
	[ -s "$state/holders" ] || return 0
	while IFS= read -r tag; do
		pid=${tag%%:*}
		[ "$(process_tag "$pid" 2>/dev/null)" = "$tag" ] && echo "$tag"
	done <"$state/holders"
	return 0
}

# Whether the id an earlier start left still names an X server, and not a
# process that has the id since; sets xvfb_pid.
left_server() {
	[ -s "$state/pid" ] || return 1
	xvfb_pid=$(cat "$state/pid")
	[ "$(cat /proc/"$xvfb_pid"/comm 2>/dev/null)" = Xvfb ]
}

# The server of an earlier start, if it still runs.
server_running() {
	[ -s "$state/display" ] && left_server && xvfb_running
}

stop_server() {
	if left_server; then
		stop_xvfb
	fi
	rm -f "$state/pid" "$state/display" "$state/display.new"
}

case $action in
start | stop)
	mkdir -p "$state"
	lock
	me=$(process_tag "$PPID")
	others=$(live_holders | grep -vx "$me" || true)
	;;
esac

case $action in
start)
	if [ -n "$others" ] && server_running; then
		printf '%s\n' "$others" "$me" >"$state/holders"
		echo "Xvfb on :$(cat "$state/display"), shared with the test run already using it"
		exit 0
	fi
	stop_server
	# The lock is this script's: the server started in the background must
	# not keep it open.
	if ! start_xvfb "$state" setsid 9>&-; then
		echo "Xvfb did not start" >&2
		exit 1
	fi
	echo "$xvfb_pid" >"$state/pid"
	echo "$xvfb_display" >"$state/display"
	{
		[ -z "$others" ] || printf '%s\n' "$others"
		echo "$me"
	} >"$state/holders"
	setsid "$0" watch "$state" "$xvfb_pid" </dev/null >/dev/null 2>&1 9>&- &
	echo "Xvfb on :$xvfb_display"
	;;
stop)
	if [ -n "$others" ]; then
		printf '%s\n' "$others" >"$state/holders"
		if server_running; then
			echo "Xvfb left running for the test run still using it"
		fi
		exit 0
	fi
	stop_server
	rm -f "$state/holders"
	;;
watch)
	while sleep 1; do
		# Gone with its state folder, or a start or stop took over.
		[ -d "$state" ] || exit 0
		lock
		[ "$(cat "$state/pid" 2>/dev/null)" = "$3" ] && server_running || exit 0
		if [ -z "$(live_holders)" ]; then
			stop_server
			rm -f "$state/holders"
			exit 0
		fi
		exec 9>&-
	done
	;;
*)
	echo "usage: $0 start|stop <state folder>" >&2
	exit 2
	;;
esac
