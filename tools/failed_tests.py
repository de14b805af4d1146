#!/usr/bin/env python3
"""Repeats, last, why each failed test of a ctest run failed.

A long run's failures scroll far above its summary, and a log cut to its
last lines keeps only the names. This prints, after everything else, the
lines of each failed test that say what went wrong: assertion failures with
the values they compared, sanitizer reports, time-outs and exit statuses.

Usage: failed_tests.py BUILD_DIR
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
                lines.append(line)
            elif name and line.startswith("Test time ="):
                yield name, lines, line.strip()
                name = None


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
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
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
            print("--- " + name + " (" + took + ")")
            # A test that said nothing telling was cut short: its last words.
            for line in telling(lines) or lines[-10:]:
                print("  " + line[:300])
    for name in sorted(failed - seen):
        print("--- " + name + " (no output recorded)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
