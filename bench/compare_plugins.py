#!/usr/bin/env python3
"""Times two builds of the plug-in under one host: the plug-in benchmarks of
one coder_benchmark program, loading each build in turn (QUORLIN_BENCH_PLUGIN),
in paired rounds, the two back to back in each round and in alternating order,
so that what the machine does between rounds falls on both alike. Prints, for
each benchmark, the median and quartiles of the rounds' ratios B/A.

    python3 bench/compare_plugins.py A.so B.so [--program build/bench/bin/coder_benchmark]
        [--rounds N (12)] [--min-time S (2)] [--core C (none)] [--filter REGEX (Plugin)]

Pin to a core (--core) on a shared machine; copy both plug-ins to /dev/shm first
when their folders are on a slow disk. A round's figure moves with where the
process's memory happens to lie, by up to 4 % from one process to the next in
rounds of 0.3 s; rounds of 2 s hold it closer. The benchmarks spread the host's
strings over the places of a cache line (QUORLIN_BENCH_SPREAD=0 does not).
"""
import argparse
import csv
import io
import os
import statistics
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def run(program, plugin, args):
    command = [program, f"--benchmark_filter={args.filter}", f"--benchmark_min_time={args.min_time}",
               "--benchmark_format=csv"]
    if args.core is not None:
        command = ["taskset", "-c", str(args.core)] + command
    env = dict(os.environ, QUORLIN_BENCH_PLUGIN=os.path.abspath(plugin))
    out = subprocess.run(command, env=env, check=True, capture_output=True, text=True).stdout
    rates = {}
    for row in csv.reader(io.StringIO(out[out.index('name,'):])):
        if row and row[0] != "name" and row[5]:
            rates[row[0]] = float(row[5])  # bytes_per_second
    if not rates:
        sys.exit(f"no benchmark ran with {plugin} (is it a plug-in build the host loads?)")
    return rates


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("a")
    parser.add_argument("b")
    parser.add_argument("--program", default=os.path.join(ROOT, "build", "bench", "bin", "coder_benchmark"))
    parser.add_argument("--rounds", type=int, default=12)
    parser.add_argument("--min-time", type=float, default=2.0)
    parser.add_argument("--core", type=int)
    parser.add_argument("--filter", default="Plugin")
    args = parser.parse_args()
    ratios = {}
    for round_number in range(args.rounds):
        first, second = (args.a, args.b) if round_number % 2 == 0 else (args.b, args.a)
        rates = {first: run(args.program, first, args), second: run(args.program, second, args)}
        for name in rates[args.a]:
            ratios.setdefault(name, []).append(rates[args.b][name] / rates[args.a][name])
    for name, values in sorted(ratios.items()):
        quartiles = statistics.quantiles(values, n=4) if len(values) >= 4 else [min(values), 0, max(values)]
        print(f"{name}: B/A {statistics.median(values):.3f} (quartiles {quartiles[0]:.3f} to {quartiles[2]:.3f}, "
              f"{len(values)} rounds)")


if __name__ == "__main__":
    main()
