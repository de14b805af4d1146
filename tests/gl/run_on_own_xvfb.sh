#!/usr/bin/env bash
# Runs a test program on an X server of its own, started for this run on a
# display the server picks itself and stopped after it. Programs that send
# X input to their window, or hold the pointer grabbed, need a server where
# no other test's window can take the keyboard or wait on their grab.
#   run_on_own_xvfb.sh <program> [arguments]
case " $* " in
*" --gtest_list_tests "*) exec "$@" ;;  # listing needs no display
esac
state=$(mktemp -d /tmp/vexl_xvfb_XXXXXX)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$state/display" </dev/null >"$state/log" 2>&1 &
server=$!
for _ in $(seq 200); do
	[ -s "$state/display" ] && break
	kill -0 "$server" 2>/dev/null || break
	sleep 0.05
done
if [ ! -s "$state/display" ]; then
	echo "Xvfb did not start:" >&2
	cat "$state/log" >&2
	kill "$server" 2>/dev/null
	rm -rf "$state"
	exit 1
fi
export VEXL_TEST_DISPLAY=$(tr -d '\n' <"$state/display")
export DISPLAY=":$VEXL_TEST_DISPLAY"
export SDL_VIDEODRIVER=x11 LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe
# No shader cache thread or cache files in the tests' temporary HOMEs.
export MESA_SHADER_CACHE_DISABLE=true
# The test program keeps the GL driver loaded, so its leaks are named.
export VEXL_TEST_GL=1
"$@"
rc=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
rm -rf "$state"
exit $rc
