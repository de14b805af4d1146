# Sourced by the scripts that start an X server for the tests.
#
# start_xvfb <state folder> [launcher]: starts Xvfb on a display it picks
# itself and sets xvfb_pid and xvfb_display; "$state/xvfb.log" keeps the
# server's output. A launcher (`setsid`) runs the server's command and
# becomes the server, so the id is still the server's. On a loaded machine
# where other X servers run, a server has taken over 20 s to find a free
# display and get going, so each try waits as long as the server lives, up
# to a bound; a server that exits or keeps silent is stopped and started
# again. When every try failed it says why on standard error and returns 1.
XVFB_TRIES=${XVFB_TRIES:-3}
XVFB_WAIT_SECONDS=${XVFB_WAIT_SECONDS:-70}

start_xvfb() {
	local state=$1 try started why status line
	local launcher=("${@:2}")
	xvfb_pid='' xvfb_display=''
	for try in $(seq "$XVFB_TRIES"); do
		# There before the background shell opens it for the server.
		: >"$state/display.new"
		"${launcher[@]}" Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset \
			3>"$state/display.new" </dev/null >"$state/xvfb.log" 2>&1 &
		xvfb_pid=$!
		why=''
		started=$SECONDS
		# Builtins only: on a loaded machine every process started here
		# would take its share of the wait.
		while ((SECONDS - started < XVFB_WAIT_SECONDS)); do
			# The server writes the number and a newline once it takes
			# connections.
			if IFS= read -r line <"$state/display.new"; then
				xvfb_display=$line
				rm -f "$state/display.new"
				return 0
			fi
			if ! xvfb_running; then
				status=0
				wait "$xvfb_pid" || status=$?
				why="it exited with status $status after $((SECONDS - started)) s"
				break
			fi
			sleep 0.1
		done
		if [ -z "$why" ]; then
			why="it named no display within $XVFB_WAIT_SECONDS s"
			stop_xvfb
		fi
		{
			echo "Xvfb try $try of $XVFB_TRIES failed: $why (load average: $(cut -d' ' -f1-3 /proc/loadavg)," \
				"X servers running: $(pgrep -c -x Xvfb || true)). Its output:"
			sed 's/^/  /' "$state/xvfb.log"
		} >&2
	done
	xvfb_pid=''
	return 1
}

# A child that ended but was not waited for yet is no longer running.
xvfb_running() {
	local stat
	IFS= read -r stat 2>/dev/null </proc/"$xvfb_pid"/stat || return 1
	stat=${stat##*) }
	[[ $stat != Z* ]]
}

# Stops the server start_xvfb started, waiting a while for it to go.
stop_xvfb() {
	[ -n "$xvfb_pid" ] || return 0
	kill "$xvfb_pid" 2>/dev/null || true
	for _ in $(seq 100); do
		xvfb_running || break
		sleep 0.1
	done
	if xvfb_running; then
		kill -KILL "$xvfb_pid" 2>/dev/null || true
	fi
	wait "$xvfb_pid" 2>/dev/null || true
}
