#!/usr/bin/env python3
"""Ratios of benchmark pairs from one run of a bench program.

usage: ratios.py RESULT.json NUMERATOR DENOMINATOR [NUMERATOR DENOMINATOR ...]

RESULT.json is what --benchmark_out=RESULT.json --benchmark_out_format=json
wrote for a run with --benchmark_repetitions=N. Repetition i of the
numerator is divided by repetition i of the denominator, both as CPU time
(a benchmark that measures process CPU time reports all of its threads'
time there, a software GL's workers included); the smallest and the median
of the N ratios are printed for each pair. A numerator written A-B is the
time of A less that of B, repetition by repetition.
"""
import json
import statistics
import sys


def main(argv):
    if len(argv) < 4 or len(argv) % 2:
        sys.stderr.write(__doc__)
        return 2
    with open(argv[1], encoding="utf-8") as f:
        runs = [b for b in json.load(f)["benchmarks"] if b.get("run_type") == "iteration"]
    times = {}
    for b in runs:
        times.setdefault(b["run_name"], []).append((b.get("repetition_index", 0), b["cpu_time"]))
    for num, den in zip(argv[2::2], argv[3::2]):
        minuend, _, subtrahend = num.partition("-")
        a, b = dict(times[minuend]), dict(times[den])
        if subtrahend:
            less = dict(times[subtrahend])
            a = {i: t - less[i] for i, t in a.items() if i in less}
        ratios = [a[i] / b[i] for i in sorted(a) if i in b]
        if not ratios:
            sys.stderr.write("no common repetitions of %s and %s\n" % (num, den))
            return 1
        print("%s / %s: min %.3f median %.3f (%d repetitions)" %
              (num, den, min(ratios), statistics.median(ratios), len(ratios)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
