#!/usr/bin/env python3
"""Repeats, last, why each failed test of a ctest run failed.

A long run's failures scroll far above its summary, and a log cut to its
last lines keeps only the names. This prints, after everything else, for
each failed test how ctest saw it end and how long it ran, then the lines of
its output that say what went wrong: assertion failures with the values
they compared, sanitizer reports, the engine's fatal messages. How it ended
(Failed: a non-zero exit status; Timeout; SEGFAULT and the like: killed by
a signal; Not Run) is taken from the list of failed tests that ends ctest's
own output, when that output is given; its log keeps no status.

Usage: failed_tests.py BUILD_DIR [CTEST_OUTPUT]
"""
import os
import re
import sys

# A gtest failure: the lines that say what was compared, and, of a long
# message (a program's whole output streamed into it), its last lines too,
# where a program says why it ended.
FAILURE = re.compile(r": Failure$")
FAILURE_HEAD, FAILURE_TAIL = 4, 6
MESSAGE_END = re.compile(r"^\[ +(FAILED|OK|RUN) +\]|: Failure$")
# Other lines worth repeating, and how many lines after each belong to it.
TELLING = [
    (re.compile(r"Sanitizer"), 0),
    (re.compile(r"^(Direct|Indirect) leak of "), 5),
    (re.compile(r"runtime error:"), 2),
    (re.compile(r"^SUMMARY: "), 0),
    (re.compile(r"Signal \d+ .*caught|signal caught|^Error: |X Error of failed request|XIO: "), 0),
]
MAX_LINES = 60


def outputs(log_path):
    """Yields (test name, output lines) from ctest's LastTest.log."""
    name, lines, inside = None, [], False
    with open(log_path, errors="replace") as log:
        for line in log:
            line = line.rstrip("\n")
            started = re.match(r"^\d+/\d+ Testing: (.*)$", line)
            if started:
                name, lines, inside = started.group(1), [], False
            elif line == "Output:":
                inside = True
            elif line == "<end of output>":
                inside = False
            elif inside:
                # The rule ctest draws under "Output:" is not the test's.
                if lines or not re.match(r"^-+$", line):
                    lines.append(line)
            elif name and line.startswith("Test time ="):
                yield name, lines, line.strip()
                name = None


def endings(output_path):
    """{test name: how it ended} from the list of failed tests in ctest's
    output ("  12 - name (Timeout)")."""
    found, inside = {}, False
    with open(output_path, errors="replace") as output:
        for line in output:
            line = line.rstrip("\n")
            if line.startswith("The following tests FAILED:"):
                inside, found = True, {}
                continue
            listed = re.match(r"^\s+\d+ - (.+) \(([^()]+)\)$", line) if inside else None
            if listed:
                found[listed.group(1)] = listed.group(2)
            elif inside:
                inside = False
    return found


def telling(lines):
    out, keep, at = [], 0, 0
    while at < len(lines):
        line = lines[at]
        if FAILURE.search(line):
            end = at + 1
            while end < len(lines) and not MESSAGE_END.search(lines[end]):
                end += 1
            message = lines[at:end]
            if len(message) > 1 + FAILURE_HEAD + FAILURE_TAIL:
                message = message[:1 + FAILURE_HEAD] + ["..."] + message[-FAILURE_TAIL:]
            out.extend(message)
            at = end
            continue
        if keep > 0:
            out.append(line)
            keep -= 1
        else:
            for pattern, after in TELLING:
                if pattern.search(line):
                    out.append(line)
                    keep = after
                    break
        at += 1
    return out[:MAX_LINES]


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    ended = endings(sys.argv[2]) if len(sys.argv) == 3 and os.path.exists(sys.argv[2]) else {}

    def how(name):
        return ended[name] + "; " if name in ended else ""

    temporary = os.path.join(sys.argv[1], "Testing", "Temporary")
    failed_path = os.path.join(temporary, "LastTestsFailed.log")
    if not os.path.exists(failed_path):
        return 0
    with open(failed_path) as failed_log:
        failed = {line.strip().split(":", 1)[1] for line in failed_log if ":" in line}
    if not failed:
        return 0
    print("\n=== Why the failed tests failed ===")
    seen = set()
    for name, lines, took in outputs(os.path.join(temporary, "LastTest.log")):
        if name in failed and name not in seen:
            seen.add(name)
            print("--- " + name + " (" + how(name) + took + ")")
            # A test that said nothing telling was cut short: its last words.
            for line in telling(lines) or lines[-10:]:
                print("  " + line[:300])
    for name in sorted(failed - seen):
        print("--- " + name + " (" + how(name) + "no output recorded)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
