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
. "$(dirname "$0")/start_xvfb.sh"
# A terminal's Ctrl+C, Ctrl+\ or hang-up reaches the program and its server
# too, and the server takes a hang-up for a reset, not for its end: the
# script stops the server itself, at once while it starts, after the
# program once that runs.
trap 'stop_xvfb; rm -rf "$state"; exit 1' INT QUIT HUP
if ! start_xvfb "$state"; then
	echo "Xvfb did not start" >&2
	rm -rf "$state"
	exit 1
fi
export VEXL_TEST_DISPLAY=$xvfb_display
export DISPLAY=":$VEXL_TEST_DISPLAY"
export SDL_VIDEODRIVER=x11 LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe
# No shader cache thread or cache files in the tests' temporary HOMEs.
export MESA_SHADER_CACHE_DISABLE=true
# The test program keeps the GL driver loaded, so its leaks are named.
export VEXL_TEST_GL=1
trap : INT QUIT HUP
"$@"
rc=$?
stop_xvfb
rm -rf "$state"
exit $rc
