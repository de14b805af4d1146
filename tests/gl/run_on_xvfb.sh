#!/usr/bin/env bash
# Runs a GL test program on the shared X server with Mesa's software
# rasteriser. Listing the tests needs no display, so a missing one is no error.
#   run_on_xvfb.sh <state folder> <program> [arguments]
state=$1
shift
if [ -s "$state/display" ]; then
	export DISPLAY=":$(cat "$state/display")"
fi
export SDL_VIDEODRIVER=x11 LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe
# No shader cache thread or cache files in the tests' temporary HOMEs.
export MESA_SHADER_CACHE_DISABLE=true
# The test program keeps the GL driver loaded, so its leaks are named.
export VEXL_TEST_GL=1
exec "$@"
