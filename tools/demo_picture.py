#!/usr/bin/python3
"""Makes the README's picture: starts the engine on an X server of its own on the demo
map in a 640 x 480 window, takes "screenshot readme" and converts the shot
to PNG with Pillow.

usage: demo_picture.py [--binary VEXL2] [--data DEMO_DIR] [--out PNG]
Without --binary it builds the release engine and its demo content first,
as ./run does, and uses them; the picture goes to build/demo.png.
"""
import argparse
import os
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import time

try:
    from PIL import Image
except ImportError:
    # Pillow comes from Debian's python3-pil, for Debian's interpreter; a
    # version manager's python3 found first on PATH does not have it.
    if os.path.exists("/usr/bin/python3") and os.path.realpath(sys.executable) != os.path.realpath("/usr/bin/python3"):
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    sys.exit("demo_picture: Pillow is missing: install python3-pil (tools/setup.sh installs it)")

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# The map loads in one long frame, and a timed wait counts the frame it was
# set in: waits longer than the longest frame hold the shot back until the
# game has drawn its view for a while.
# The view is placed (a cheat, hence devmap) in the first room's south-west
# corner looking across it towards the door: the lamp, the crate with its
# light sphere, the stalk, the water pool on the left, the skylight above
# and the whole fire panel on the right, clear of the picture's edge.
# One word, or the negative numbers would be read as options.
VIEW = "+setviewpos -240 -100 1 18 0"
COMMANDS = ["+set", "r_fullscreen", "0", "+set", "in_mousegrab", "0", "+set", "developer", "1",
            "+devmap", "demo", "+wait", "6000", VIEW,
            "+wait", "6000", "+wait", "6000", "+screenshot", "readme", "+wait", "6000", "+quit"]
XVFB_TRIES = 3
XVFB_WAIT_SECONDS = 70


def build_release():
    build = os.path.join(ROOT, "build", "release")
    subprocess.run(["cmake", "-S", ROOT, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                    "-DVEXL_TESTS=OFF", "-DVEXL_BENCH=OFF"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build], check=True)
    return os.path.join(build, "vexl2"), os.path.join(build, "demo")


def start_xvfb(log):
    """Starts an X server on a display it picks itself: a guessed free
    number can be taken by another program before the server binds it.
    Without -noreset the idle server resets when SDL's probe connection
    closes and drops the engine's next connection. On a loaded machine
    where other X servers run, a server has taken over 20 s to name its
    display, so each try waits while the server lives, up to a bound, and
    one that exits or keeps silent is stopped and started again; the log
    says why a try failed."""
    for attempt in range(1, XVFB_TRIES + 1):
        read_end, write_end = os.pipe()
        server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
                                   "-nolisten", "tcp", "-noreset"],
                                  pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        os.close(write_end)
        number = b""
        closed = False
        deadline = time.monotonic() + XVFB_WAIT_SECONDS
        with os.fdopen(read_end, "rb", buffering=0) as numbers:
            # The number and a newline come once the server takes connections.
            while b"\n" not in number and time.monotonic() < deadline:
                if select.select([numbers], [], [], 1.0)[0]:
                    chunk = numbers.read(64)
                    if not chunk:
                        closed = True  # the server exits
                        break
                    number += chunk
        if b"\n" in number:
            return server, ":" + number.decode().strip()
        try:
            why = "it exited with status %d" % server.wait(timeout=10 if closed else 0)
        except subprocess.TimeoutExpired:
            why = "it named no display within %d s" % XVFB_WAIT_SECONDS
            server.terminate()
            try:
                server.wait(timeout=10)
            except subprocess.TimeoutExpired:
                server.kill()
                server.wait()
        log.write("demo_picture: Xvfb try %d of %d failed: %s (load average: %s)\n"
                  % (attempt, XVFB_TRIES, why, " ".join("%.1f" % n for n in os.getloadavg())))
        log.flush()
    return None, None


def free_udp_port():
    """A loopback UDP port that nothing holds at the moment of asking. The
    engine's default ports may be held by other games (a test suite running
    beside, a server of the user's), and the engine stops when none of the
    ten it tries from its port on is free."""
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def take_shot(binary, data, home, timeout):
    with open(os.path.join(home, "engine.log"), "w") as log:
        xvfb, display = start_xvfb(log)
        if not xvfb:
            return None, "no X server started"
        env = dict(os.environ, HOME=home, VEXL2_DATA=data, SDL_VIDEODRIVER="x11", DISPLAY=display,
                   LIBGL_ALWAYS_SOFTWARE="1", GALLIUM_DRIVER="llvmpipe")
        port = free_udp_port()
        print("demo_picture: the engine's UDP port is %d" % port, flush=True)
        try:
            engine = subprocess.Popen([binary, "+set", "net_port", str(port)] + COMMANDS, cwd=home, env=env,
                                      stdin=subprocess.DEVNULL, stdout=log, stderr=log)
            try:
                engine.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                engine.terminate()
                engine.wait()
        finally:
            xvfb.terminate()
            xvfb.wait()
    # The engine writes below its own folder in the HOME, which is hidden.
    for root, _dirs, files in os.walk(home):
        if os.path.basename(root) == "screenshots" and "readme.tga" in files:
            return os.path.join(root, "readme.tga"), None
    return None, "the engine wrote no screenshot"


def main(argv):
    parser = argparse.ArgumentParser(description="Makes build/demo.png from the running demo.")
    parser.add_argument("--binary")
    parser.add_argument("--data")
    parser.add_argument("--out", default=os.path.join(ROOT, "build", "demo.png"))
    parser.add_argument("--timeout", type=int, default=300)
    args = parser.parse_args(argv[1:])
    if args.binary:
        binary = os.path.abspath(args.binary)
        data = os.path.abspath(args.data or os.path.join(os.path.dirname(binary), "demo"))
    else:
        binary, data = build_release()

    home = tempfile.mkdtemp(prefix="vexl_picture_")
    try:
        shot, why = take_shot(binary, data, home, args.timeout)
        if not shot:
            with open(os.path.join(home, "engine.log"), errors="replace") as f:
                sys.stderr.write(f.read()[-4000:])
            sys.stderr.write("demo_picture: %s\n" % why)
            return 1
        with Image.open(shot) as picture:
            os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
            picture.convert("RGB").save(args.out)
    finally:
        shutil.rmtree(home, ignore_errors=True)
    print("wrote %s" % args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
