#!/usr/bin/env python3
"""The scripts that start X servers for the tests, driven by stand-in test
runs: each is a process in a process group of its own, as a ctest run in a
terminal is, and is cut short the way a terminal does it, by a signal to its
whole group. The X server the test runs of one tree share (xvfb.sh) is
started and stopped as ctest runs the fixture, but in a state folder of the
check's own, never the tree's; a test program's own server
(run_on_own_xvfb.sh) is started around a stand-in program.
"""

import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
XVFB_SH = os.path.join(HERE, "xvfb.sh")
RUN_ON_OWN_XVFB = os.path.join(HERE, "run_on_own_xvfb.sh")
# A terminal's signals: Ctrl+C, Ctrl+\ and its hang-up.
TERMINAL_SIGNALS = (signal.SIGINT, signal.SIGQUIT, signal.SIGHUP)
# A loaded machine has taken over 20 s to start an X server.
DEADLINE = 120


def wait_for(condition, what):
    end = time.monotonic() + DEADLINE
    while not condition():
        if time.monotonic() > end:
            raise AssertionError("waited %d s for %s" % (DEADLINE, what))
        time.sleep(0.05)


def default_signals():
    """A terminal's signals end a process that does not take them, whatever
    this check was started with."""
    for sig in TERMINAL_SIGNALS:
        signal.signal(sig, signal.SIG_DFL)


def running(pid):
    """Whether the process runs; one that ended but was not reaped does not."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def comm(pid):
    try:
        with open("/proc/%d/comm" % pid) as f:
            return f.read().strip()
    except OSError:
        return ""


def session_processes(session):
    """The processes of a session that still run."""
    found = []
    for entry in os.listdir("/proc"):
        try:
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except (OSError, IndexError):
            continue
        # After the name: state, parent, group, session.
        if fields[0] != "Z" and int(fields[3]) == session:
            found.append(int(entry))
    return found


class SlowXvfb:
    """An X server that starts only when let go, so that a script can be cut
    short while it waits for the server: Xvfb on the PATH of env."""

    def __init__(self, folder):
        bin_dir = os.path.join(folder, "bin")
        os.mkdir(bin_dir)
        self.started, self.go = os.path.join(folder, "started"), os.path.join(folder, "go")
        os.mkfifo(self.go)
        with open(os.path.join(bin_dir, "Xvfb"), "w") as f:
            f.write('#!/bin/sh\necho $$ >"%s.new"\nmv "%s.new" "%s"\nread _ <"%s"\nexec %s "$@"\n'
                    % (self.started, self.started, self.started, self.go, shutil.which("Xvfb")))
        os.chmod(os.path.join(bin_dir, "Xvfb"), 0o755)
        self.env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ["PATH"])

    def wait_started(self):
        """The id the server will have."""
        wait_for(lambda: os.path.exists(self.started), "the X server to be started")
        with open(self.started) as f:
            return int(f.read())

    def let_go(self):
        try:
            os.close(os.open(self.go, os.O_WRONLY | os.O_NONBLOCK))
        except OSError:
            pass  # no one waits to be let go: that server has gone already


class XClient:
    """A client of an X server that stays connected, as a test's window does."""

    def __init__(self, display):
        self.socket = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.socket.settimeout(DEADLINE)
        try:
            self.socket.connect("/tmp/.X11-unix/X%s" % display)
            # The protocol's connection set-up, little-endian, no authorisation.
            self.socket.sendall(b"l\0" + struct.pack("<HHHH", 11, 0, 0, 0) + b"\0\0")
            head = self.receive(8)
            if head[0] != 1:
                raise ConnectionError("refused")
            self.receive(struct.unpack("<H", head[6:8])[0] * 4)
        except OSError as e:
            self.socket.close()
            raise AssertionError("no X client gets on :%s: %s" % (display, e))

    def receive(self, size):
        data = b""
        while len(data) < size:
            chunk = self.socket.recv(size - len(data))
            if not chunk:
                raise ConnectionError("the X server closed the connection")
            data += chunk
        return data

    def answers(self):
        """Whether the server still answers (GetInputFocus); one that ended
        or reset has closed the connection."""
        try:
            self.socket.sendall(struct.pack("<BBH", 43, 0, 1))
            return self.receive(32)[0] == 1
        except OSError:
            return False


# The stand-in run: it runs xvfb.sh with each action read from its input and
# answers with the script's output and status. A terminal's signals end it
# as they end ctest, at once (Python's own Ctrl+C would stop the script it
# waits for first).
RUN = """
import signal, subprocess, sys
for sig in (signal.SIGINT, signal.SIGQUIT, signal.SIGHUP):
    signal.signal(sig, signal.SIG_DFL)
for action in sys.stdin:
    done = subprocess.run([sys.argv[1], action.strip(), sys.argv[2]],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    print(done.stdout + "exit %d" % done.returncode, flush=True)
"""


class Run:
    """A stand-in test run in a session and process group of its own, the
    holder xvfb.sh writes down."""

    def __init__(self, state, env=None):
        self.process = subprocess.Popen(
            [sys.executable, "-c", RUN, XVFB_SH, state], stdin=subprocess.PIPE,
            stdout=subprocess.PIPE, text=True, start_new_session=True, env=env)

    def send(self, action):
        self.process.stdin.write(action + "\n")
        self.process.stdin.flush()

    def xvfb(self, action):
        self.send(action)
        output = []
        for line in self.process.stdout:
            if line.startswith("exit "):
                if line != "exit 0\n":
                    raise AssertionError("xvfb.sh %s: %s%s" % (action, "".join(output), line))
                return "".join(output)
            output.append(line)
        raise AssertionError("the run ended during xvfb.sh %s: %s" % (action, "".join(output)))

    def interrupt(self, sig=signal.SIGINT):
        """Ctrl+C (or the signal given) from the run's terminal."""
        os.killpg(self.process.pid, sig)
        self.process.wait()
        self.process.stdin.close()
        self.process.stdout.close()

    def end(self):
        if self.process.poll() is None:
            self.interrupt(signal.SIGKILL)


class XvfbSharing(unittest.TestCase):
    def setUp(self):
        self.state = None
        self.runs, self.servers, self.clients = [], set(), []
        self.fresh_state()

    def tearDown(self):
        self.tidy()

    def tidy(self):
        for client in self.clients:
            client.socket.close()
        for run in self.runs:
            run.end()
        for pid in self.servers:
            if running(pid):
                os.kill(pid, signal.SIGKILL)
        if self.state:
            shutil.rmtree(self.state, ignore_errors=True)

    def fresh_state(self):
        """A case of a table starts afresh, whatever the one before left."""
        self.tidy()
        self.runs, self.servers, self.clients = [], set(), []
        self.state = tempfile.mkdtemp(prefix="vexl_xvfb_sharing_")

    def run_(self, env=None):
        run = Run(self.state, env)
        self.runs.append(run)
        return run

    def read(self, name):
        with open(os.path.join(self.state, name)) as f:
            return f.read().strip()

    def server(self):
        """The server the state names, as (id, display); it takes clients."""
        self.assertTrue(os.path.exists(os.path.join(self.state, "pid")), "the state names no X server")
        pid, display = int(self.read("pid")), self.read("display")
        self.servers.add(pid)
        self.assertTrue(running(pid))
        self.assertTrue(self.client(display).answers())
        return pid, display

    def client(self, display):
        client = XClient(display)
        self.clients.append(client)
        return client

    def assert_all_gone(self):
        """No server of these runs, nor anything else they started (a
        watcher of a server), left running."""
        for pid in self.servers:
            wait_for(lambda: not running(pid), "X server %d to end" % pid)
        runs = {run.process.pid for run in self.runs}

        def left():
            found = []
            for entry in os.listdir("/proc"):
                try:
                    with open("/proc/%s/cmdline" % entry, "rb") as f:
                        if self.state.encode() in f.read() and int(entry) not in runs and running(int(entry)):
                            found.append(entry)
                except (OSError, ValueError):
                    pass
            return found

        wait_for(lambda: not left(), "the processes the runs started to end")

    def assert_stopped(self):
        """The last run's stop stopped the server itself."""
        self.assertFalse(os.path.exists(os.path.join(self.state, "pid")), "the state still names an X server")
        self.assert_all_gone()

    def test_a_run_cut_short_leaves_the_server_to_the_other_and_to_a_later_one(self):
        for sig in TERMINAL_SIGNALS:
            for cut in ("the run that started it", "the run that joined it"):
                with self.subTest(signal=sig.name, cut=cut):
                    self.fresh_state()
                    first, second = self.run_(), self.run_()
                    first.xvfb("start")
                    second.xvfb("start")
                    shared = self.server()
                    cut_run, other = (first, second) if cut == "the run that started it" else (second, first)
                    # The other run's test, on the server as the signal comes.
                    window = self.client(shared[1])
                    cut_run.interrupt(sig)
                    self.assertTrue(window.answers(), "the other run's test lost the X server")
                    self.assertEqual(self.server(), shared)
                    later = self.run_()
                    later.xvfb("start")
                    self.assertEqual(self.server(), shared)
                    other.xvfb("stop")
                    self.assertEqual(self.server(), shared)
                    later.xvfb("stop")
                    self.assert_stopped()

    def test_a_start_that_finds_the_server_gone_starts_it_for_every_run_holding_it(self):
        first, second = self.run_(), self.run_()
        first.xvfb("start")
        gone, _ = self.server()
        os.kill(gone, signal.SIGKILL)
        wait_for(lambda: not running(gone), "the X server to end")
        second.xvfb("start")
        fresh = self.server()
        self.assertNotEqual(fresh[0], gone)
        second.xvfb("stop")
        self.assertEqual(self.server(), fresh)
        first.xvfb("stop")
        self.assert_stopped()

    def test_no_server_is_left_once_every_run_was_cut_short(self):
        first, second = self.run_(), self.run_()
        first.xvfb("start")
        second.xvfb("start")
        self.server()
        first.interrupt()
        self.server()
        second.interrupt()
        self.assert_all_gone()

    def test_no_server_is_left_by_a_run_cut_short_while_it_starts(self):
        slow = SlowXvfb(self.state)
        run = self.run_(slow.env)
        run.send("start")
        self.servers.add(slow.wait_started())
        run.interrupt()
        slow.let_go()
        self.assert_all_gone()


class OwnXvfb(unittest.TestCase):
    def test_a_program_cut_short_leaves_no_server_of_its_own(self):
        for sig in TERMINAL_SIGNALS:
            for cut in ("while its server starts", "while it runs"):
                with self.subTest(signal=sig.name, cut=cut):
                    folder = tempfile.mkdtemp(prefix="vexl_own_xvfb_")
                    self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
                    named = os.path.join(folder, "display")
                    # A test program that has opened its window and runs on.
                    program = 'echo "$DISPLAY" >"%s.new"; mv "%s.new" "%s"; exec sleep 600' % (named, named, named)
                    slow = SlowXvfb(folder) if cut == "while its server starts" else None
                    launcher = subprocess.Popen([RUN_ON_OWN_XVFB, "sh", "-c", program], start_new_session=True,
                                                env=slow and slow.env, preexec_fn=default_signals)
                    self.addCleanup(lambda launcher=launcher: launcher.poll() is None and
                                    os.killpg(launcher.pid, signal.SIGKILL))
                    if slow:
                        server = slow.wait_started()
                    else:
                        wait_for(lambda: os.path.exists(named), "the program to start")
                        with open(named) as f:
                            window = XClient(f.read().strip().lstrip(":"))
                        self.addCleanup(window.socket.close)
                        servers = [pid for pid in session_processes(launcher.pid) if comm(pid) == "Xvfb"]
                        self.assertEqual(len(servers), 1)
                        server = servers[0]
                    self.addCleanup(lambda server=server: running(server) and os.kill(server, signal.SIGKILL))
                    os.killpg(launcher.pid, sig)
                    if slow:
                        slow.let_go()
                    # It ends with the program, not after a test it started anyway.
                    launcher.wait(DEADLINE)
                    wait_for(lambda: not running(server), "the program's X server to end")


if __name__ == "__main__":
    unittest.main(verbosity=2)
