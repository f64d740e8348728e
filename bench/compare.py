#!/usr/bin/env python3
"""Times quorlin against GNU sharutils' uuencode/uudecode and two plain copies
of the UU text (cat, and dd through read and write), in the UU form and in the
base64 one (-m, against a copy of its own text), on one random file on a RAM
disk, and prints tables: medians and ratios, instructions per input byte
(callgrind), peak memory, and these figures against their targets.

    python3 bench/compare.py [--runs N (9)] [--size-mib M (256)]
"""
import argparse
import datetime
import filecmp
import os
import platform
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TOOL = os.path.join(ROOT, "build", "default", "bin", "quorlin")


def ensure_tools():
    missing = [p for p, cmd in (("sharutils", "uuencode"), ("valgrind", "valgrind"), ("time", "/usr/bin/time"))
               if shutil.which(cmd) is None]
    if missing:
        if os.geteuid() != 0:
            sys.exit("missing %s: install them with apt-get" % " ".join(missing))
        subprocess.run(["apt-get", "update", "-qq"], check=True)
        subprocess.run(["apt-get", "install", "-y", "-qq"] + missing, check=True)
    subprocess.run(["cmake", "--preset", "default"], cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", "--preset", "default", "--target", "quorlin"], cwd=ROOT, check=True,
                   stdout=subprocess.DEVNULL)


def random_file(path, size):
    with open(path, "wb") as f:
        left = size
        while left:
            piece = min(left, 16 << 20)
            f.write(os.urandom(piece))
            left -= piece


def run(argv, stdout_path=None, outputs=()):
    """Runs a command into a new output file; returns its wall-clock seconds.
    Every output is removed first, so that no run pays for freeing the pages
    of an earlier one."""
    for path in [stdout_path] + list(outputs):
        if path and os.path.exists(path):
            os.remove(path)
    out = open(stdout_path, "wb") if stdout_path else subprocess.DEVNULL
    start = time.perf_counter()
    status = subprocess.call(argv, stdout=out)
    elapsed = time.perf_counter() - start
    if stdout_path:
        out.close()
    if status != 0:
        sys.exit("failed: %s" % " ".join(argv))
    return elapsed


def peak_kib(argv):
    """Peak resident memory of a command, in KiB, as GNU time reports it."""
    report = subprocess.run(["/usr/bin/time", "-f", "%M"] + argv, stderr=subprocess.PIPE, check=True).stderr
    return int(report.decode().strip().splitlines()[-1])


def instructions(argv, stdout_path=None):
    log = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"] + argv,
                         stdout=open(stdout_path, "wb") if stdout_path else subprocess.DEVNULL,
                         stderr=subprocess.PIPE, check=True).stderr.decode()
    return int(re.search(r"Collected : (\d+)", log).group(1))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--size-mib", type=int, default=256)
    args = parser.parse_args()
    ensure_tools()

    # A folder of its own, so that runs started side by side do not meet;
    # removed however the run ends, as it holds more than a GiB at its peak.
    work = tempfile.mkdtemp(prefix="quorlin-bench-", dir="/dev/shm")
    try:
        measure(args, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def measure(args, work):
    j = lambda name: os.path.join(work, name)
    size = args.size_mib << 20
    random_file(j("data.bin"), size)
    run([TOOL, "encode", "-q", j("data.bin"), "-o", j("data.uu")])
    run(["uuencode", j("data.bin"), "data.bin"], j("gnu.uu"))
    run([TOOL, "encode", "-q", "-m", j("data.bin"), "-o", j("data.b64")])
    run(["uuencode", "-m", j("data.bin"), "data.bin"], j("gnu.b64"))
    text_size = os.path.getsize(j("data.uu"))

    cases = {
        "quorlin encode": lambda: run([TOOL, "encode", "-q", j("data.bin"), "-o", j("out.uu")], outputs=[j("out.uu")]),
        # The plug-in's own form, unmapped: what the portable form's mapping costs.
        "quorlin encode --eol cr": lambda: run([TOOL, "encode", "-q", "--eol", "cr", j("data.bin"), "-o", j("out.uu")],
                                               outputs=[j("out.uu")]),
        "uuencode": lambda: run(["uuencode", j("data.bin"), "data.bin"], j("out.gnu.uu")),
        "copy of the UU text (cat)": lambda: run(["cat", j("data.uu")], j("copy.uu")),
        # What any program that reads and writes in 64 KiB pieces pays; cat
        # copies inside the kernel instead.
        "copy through read and write (dd, 64 KiB)": lambda: run(
            ["dd", "if=" + j("data.uu"), "of=" + j("copy.dd.uu"), "bs=64K", "status=none"], outputs=[j("copy.dd.uu")]),
        "quorlin decode": lambda: run([TOOL, "decode", "-q", j("data.uu"), "-o", j("out.bin")], outputs=[j("out.bin")]),
        "uudecode": lambda: run(["uudecode", "-o", j("out.gnu.bin"), j("gnu.uu")], outputs=[j("out.gnu.bin")]),
        # The base64 form, against a copy of its own text.
        "quorlin encode -m": lambda: run([TOOL, "encode", "-q", "-m", j("data.bin"), "-o", j("out.b64")],
                                         outputs=[j("out.b64")]),
        "uuencode -m": lambda: run(["uuencode", "-m", j("data.bin"), "data.bin"], j("out.gnu.b64")),
        "copy of the base64 text (cat)": lambda: run(["cat", j("data.b64")], j("copy.b64")),
        "quorlin decode, base64": lambda: run([TOOL, "decode", "-q", j("data.b64"), "-o", j("out.b64.bin")],
                                              outputs=[j("out.b64.bin")]),
        "uudecode, base64": lambda: run(["uudecode", "-o", j("out.gnu.b64.bin"), j("gnu.b64")],
                                        outputs=[j("out.gnu.b64.bin")]),
    }
    times = {name: [] for name in cases}
    # Each round runs the cases in an order of its own, on inputs copied anew
    # in an order of its own. Where a file's pages lie is a lasting part of
    # its speed on this kind of machine (of two texts copied with cat, the one
    # written first took 10 % longer, whichever form it held), and a case that
    # always followed the same one would carry what that one left.
    order = random.Random(1)
    names = list(cases)
    inputs = ["data.bin", "data.uu", "data.b64", "gnu.uu", "gnu.b64"]
    for _ in range(args.runs):
        order.shuffle(inputs)
        for name in inputs:
            shutil.copyfile(j(name), j("new." + name))
            os.replace(j("new." + name), j(name))
        order.shuffle(names)
        for name in names:
            times[name].append(cases[name]())
    if not filecmp.cmp(j("out.bin"), j("data.bin"), shallow=False):
        sys.exit("quorlin decode did not give back the input")
    if not filecmp.cmp(j("out.b64.bin"), j("data.bin"), shallow=False):
        sys.exit("quorlin decode did not give back the input from its base64 text")
    median = {name: statistics.median(values) for name, values in times.items()}

    small = 4 << 20
    with open(j("data.bin"), "rb") as f, open(j("small.bin"), "wb") as g:
        g.write(f.read(small))
    run([TOOL, "encode", "-q", j("small.bin"), "-o", j("small.uu")])
    run(["uuencode", j("small.bin"), "small.bin"], j("small.gnu.uu"))
    run([TOOL, "encode", "-q", "-m", j("small.bin"), "-o", j("small.b64")])
    run(["uuencode", "-m", j("small.bin"), "small.bin"], j("small.gnu.b64"))
    small_text = os.path.getsize(j("small.uu"))
    counts = {
        "quorlin encode": instructions([TOOL, "encode", "-q", j("small.bin"), "-o", j("c.uu")]),
        "uuencode": instructions(["uuencode", j("small.bin"), "small.bin"], j("c.gnu.uu")),
        "quorlin decode": instructions([TOOL, "decode", "-q", j("small.uu"), "-o", j("c.bin")]),
        "uudecode": instructions(["uudecode", "-o", j("c.gnu.bin"), j("small.gnu.uu")]),
        "quorlin encode -m": instructions([TOOL, "encode", "-q", "-m", j("small.bin"), "-o", j("c.b64")]),
        "uuencode -m": instructions(["uuencode", "-m", j("small.bin"), "small.bin"], j("c.gnu.b64")),
        "quorlin decode, base64": instructions([TOOL, "decode", "-q", j("small.b64"), "-o", j("c.b64.bin")]),
        "uudecode, base64": instructions(["uudecode", "-o", j("c.gnu.b64.bin"), j("small.gnu.b64")]),
    }

    peaks = {}
    for mib in (16, 1024):
        random_file(j("peak.bin"), mib << 20)
        peaks[("encode", mib)] = peak_kib([TOOL, "encode", "-q", j("peak.bin"), "-o", j("peak.uu")])
        peaks[("decode", mib)] = peak_kib([TOOL, "decode", "-q", j("peak.uu"), "-o", j("peak.out")])
        for name in ("peak.bin", "peak.uu", "peak.out"):
            os.remove(j(name))

    cpu = "unknown processor"
    if os.path.exists("/proc/cpuinfo"):
        found = re.search(r"model name\s*:\s*(.*)", open("/proc/cpuinfo").read())
        cpu = found.group(1) if found else cpu
    copy = median["copy of the UU text (cat)"]
    print("Measured %s on %s, %d cores, %s; %d MiB of random bytes (%d MiB of UU text) on /dev/shm, "
          "median of %d runs." % (datetime.date.today(), cpu, os.cpu_count(), platform.platform(), args.size_mib,
                                  text_size >> 20, args.runs))
    print()
    print("| run | median | against the copy | against quorlin |")
    print("|---|---|---|---|")
    for name in cases:
        base64 = "-m" in name or "base64" in name
        mine = ("quorlin encode" if "enc" in name else "quorlin decode") + ((" -m" if "enc" in name else ", base64")
                                                                          if base64 else "")
        copy_of_form = median["copy of the base64 text (cat)"] if base64 else copy
        if name == mine or name.startswith("copy"):
            against = ""
        elif name.startswith("quorlin"):
            against = "%.2f x" % (median[name] / median[mine])
        else:
            against = "%.2f x slower" % (median[name] / median[mine])
        print("| %s | %.3f s | %.2f x | %s |" % (name, median[name], median[name] / copy_of_form, against))
    print()
    print("| 4 MiB, whole process (callgrind) | instructions | per input byte | per byte of UU text |")
    print("|---|---|---|---|")
    for name, count in counts.items():
        print("| %s | %s | %.2f | %.2f |" % (name, format(count, ","), count / small, count / small_text))
    print()
    print("| peak memory (resident) | 16 MiB input | 1 GiB input |")
    print("|---|---|---|")
    for what in ("encode", "decode"):
        print("| quorlin %s | %d KiB | %d KiB |" % (what, peaks[(what, 16)], peaks[(what, 1024)]))
    print()
    print_targets(median, copy, counts, small, peaks)


def print_targets(median, copy, counts, small, peaks):
    """The figures against the targets: speed as ratios within this run,
    instructions per input byte, and peak memory flat: growing by less than
    512 KiB (what it moves by from run to run) while the input grows 64-fold."""
    rows = []
    for what, gnu, least in (("decode", "uudecode", 5.0), ("encode", "uuencode", 3.5)):
        mine = median["quorlin " + what]
        rows.append(("%s: times faster than %s" % (what, gnu), median[gnu] / mine, ">=", least))
        rows.append(("%s: against the copy" % what, mine / copy, "<=", 1.10))
    base64_copy = median["copy of the base64 text (cat)"]
    for what, mine, gnu in (("encode -m", "quorlin encode -m", "uuencode -m"),
                            ("decode, base64", "quorlin decode, base64", "uudecode, base64")):
        rows.append(("%s: against the copy of its text" % what, median[mine] / base64_copy, "<=", 1.10))
        rows.append(("%s: instructions against %s's" % (what, gnu), counts[mine] / counts[gnu], "<=", 1 / 8))
    rows.append(("encode: instructions per input byte", counts["quorlin encode"] / small, "<=", 2.0))
    rows.append(("decode: instructions per input byte", counts["quorlin decode"] / small, "<=", 3.0))
    for what in ("encode", "decode"):
        rows.append(("%s: peak memory growth from 16 MiB to 1 GiB, KiB" % what,
                     peaks[(what, 1024)] - peaks[(what, 16)], "<", 512))
    print("| target | figure | wanted | met |")
    print("|---|---|---|---|")
    for name, figure, how, bound in rows:
        met = {">=": figure >= bound, "<=": figure <= bound, "<": figure < bound}[how]
        print("| %s | %.2f | %s %.2f | %s |" % (name, figure, how, bound, "yes" if met else "no"))


if __name__ == "__main__":
    main()
