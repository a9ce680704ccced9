#!/usr/bin/env python3
"""Opening a large file from the command line until its window is painted,
against a baseline that shares none of the editor's choices: one thread
reading the file in 1 MiB read calls into a plain malloc'd buffer. Both run
in the same state, one just before or after the other, the order alternating,
on a warm page cache, in both memory states:

  cold  nothing large was freed in the last seconds: a 6 s pause before each
        run, so fresh pages must come from the host (on a virtual machine
        whose free memory goes back to it);
  warm  each run follows the previous one at once, reusing what it freed.

The editor's time ends when its window is painted (it prints "painted" at
that moment when QUORVANE_EXIT_AFTER_OPENING is set); the time to the end of
its process, which adds quitting and freeing the file's memory (about 0.1 s
for 1 GiB), is reported beside it. Reports the medians, their ratio (editor
time over baseline time) against the goals, the editor's peak memory, and the
editor's fixed cost: command line to painted window for a 1-byte file
(process start, Qt, window), which the in-process baseline does not pay.

Usage: bench/measure_open_large_file.py EXECUTABLE [SIZES] [ROUNDS]
(the editor built as Release; SIZES is a comma-separated list of byte counts,
by default 64 MiB, 256 MiB and 1 GiB; ROUNDS defaults to 4)."""

import ctypes
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time

CHUNK = 1 << 20
PAUSE = 6.0
MIB = 1 << 20
GIB = 1 << 30

libc = ctypes.CDLL(None, use_errno=True)
libc.malloc.restype = ctypes.c_void_p
libc.malloc.argtypes = [ctypes.c_size_t]
libc.free.argtypes = [ctypes.c_void_p]
libc.read.restype = ctypes.c_ssize_t
libc.read.argtypes = [ctypes.c_int, ctypes.c_void_p, ctypes.c_size_t]


def write_file(path, size):
    pool = os.urandom(64 * CHUNK)
    with open(path, "wb") as out:
        left = size
        offset = 0
        while left > 0:
            piece = min(left, CHUNK)
            out.write(pool[offset:offset + piece])
            offset = (offset + CHUNK) % len(pool)
            left -= piece


def read_loop(path, size):
    """The baseline: malloc, then 1 MiB read calls on this one thread."""
    start = time.perf_counter()
    buffer = libc.malloc(size)
    if not buffer:
        sys.exit("malloc failed")
    fd = os.open(path, os.O_RDONLY)
    done = 0
    while done < size:
        got = libc.read(fd, buffer + done, min(CHUNK, size - done))
        if got <= 0:
            break
        done += got
    os.close(fd)
    elapsed = time.perf_counter() - start
    libc.free(buffer)
    if done != size:
        sys.exit("the baseline read came short")
    return elapsed


def open_in_editor(executable, path, environment):
    """Seconds from the command line to the painted window (the editor's line
    "painted"), and to the end of the process (which adds freeing the file's
    memory on exit)."""
    start = time.perf_counter()
    process = subprocess.Popen([executable, path], env=environment, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
    line = process.stdout.readline()
    painted = time.perf_counter() - start
    _, errors = process.communicate(timeout=300)
    exited = time.perf_counter() - start
    if process.returncode != 0 or line.strip() != b"painted":
        sys.exit("the editor failed: " + errors.decode(errors="replace"))
    return painted, exited


def peak_of_editor(executable, path, environment):
    """The editor's peak resident size in KiB, from a run of its own."""
    runner = ("import resource, subprocess, sys; "
              "subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True); "
              "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)")
    out = subprocess.run([sys.executable, "-c", runner, executable, path], env=environment,
                         capture_output=True, check=True, timeout=300)
    return int(out.stdout.decode().strip())


def goals(size):
    """(cold goal, warm goal) for the ratio editor / baseline."""
    if size >= GIB:
        return 0.5, 0.4
    return 1.0, 1.0


def describe(size):
    return f"{size // GIB} GiB" if size >= GIB and size % GIB == 0 else f"{size // MIB} MiB"


def measure(executable, path, size, environment, rounds, cold):
    editor, exits, baseline = [], [], []
    for index in range(rounds):
        runs = [("editor", lambda: open_in_editor(executable, path, environment)),
                ("baseline", lambda: read_loop(path, size))]
        # The Thue-Morse order (as the C++ benchmarks): a state of the machine
        # that recurs every second or fourth run falls on both sides alike.
        if bin(index).count("1") % 2 == 1:
            runs.reverse()
        for name, run in runs:
            if cold:
                time.sleep(PAUSE)
            if name == "editor":
                painted, exited = run()
                editor.append(painted)
                exits.append(exited)
            else:
                baseline.append(run())
    return editor, exits, baseline


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    executable = os.path.abspath(sys.argv[1])
    sizes = [int(x) for x in sys.argv[2].split(",")] if len(sys.argv) > 2 else [64 * MIB, 256 * MIB, GIB]
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 4
    load_before = os.getloadavg()
    rows = []
    with tempfile.TemporaryDirectory() as folder:
        runtime = os.path.join(folder, "runtime")
        os.mkdir(runtime, 0o700)
        environment = dict(os.environ)
        environment.update({
            "QT_QPA_PLATFORM": "offscreen",
            "XDG_RUNTIME_DIR": runtime,
            "XDG_CONFIG_HOME": os.path.join(folder, "config"),
            "QUORVANE_EXIT_AFTER_OPENING": "1",
        })
        environment.pop("WAYLAND_DISPLAY", None)
        environment.pop("DISPLAY", None)
        tiny = os.path.join(folder, "tiny.bin")
        with open(tiny, "wb") as out:
            out.write(b"\0")
        open_in_editor(executable, tiny, environment)
        tiny_runs = [open_in_editor(executable, tiny, environment) for _ in range(rounds)]
        startup = statistics.median(painted for painted, _ in tiny_runs)
        startup_exit = statistics.median(exited for _, exited in tiny_runs)
        for size in sizes:
            path = os.path.join(folder, "large.bin")
            write_file(path, size)
            read_loop(path, size)  # warms the page cache
            open_in_editor(executable, path, environment)  # and the editor's own files
            peak_kib = peak_of_editor(executable, path, environment)
            for cold in (True, False):
                editor, exits, baseline = measure(executable, path, size, environment, rounds, cold)
                rows.append((size, cold, editor, exits, baseline, peak_kib))
            os.remove(path)
    load_after = os.getloadavg()
    print(f"rounds: {rounds}; load average before {load_before[0]:.1f}, after {load_after[0]:.1f} "
          f"on {os.cpu_count()} CPUs")
    print("baseline: one thread, 1 MiB read calls into a plain malloc'd buffer, same state, alternating")
    print(f"editor's fixed cost (1-byte file, warm, median): {startup:.3f} s to the painted window, "
          f"{startup_exit:.3f} s to the end of the process")
    for size, cold, editor, exits, baseline, peak_kib in rows:
        e, b = statistics.median(editor), statistics.median(baseline)
        goal = goals(size)[0 if cold else 1]
        state = "cold" if cold else "warm"
        verdict = "met" if e / b <= goal else "NOT met"
        print(f"{describe(size):>8} {state}: editor {e:.3f} s, baseline {b:.3f} s, ratio {e / b:.2f} "
              f"(goal at most {goal:.2f}: {verdict}); editor all {[round(x, 3) for x in editor]}, "
              f"baseline all {[round(x, 3) for x in baseline]}; to the end of the process "
              f"{statistics.median(exits):.3f} s, ratio {statistics.median(exits) / b:.2f}")
    for size in sizes:
        peak_kib = next(r[5] for r in rows if r[0] == size)
        extra_mib = peak_kib / 1024 - size / MIB
        verdict = "met" if extra_mib <= 64 else "NOT met"
        print(f"{describe(size):>8} editor peak memory: {peak_kib / 1024:.0f} MiB = file + {extra_mib:.0f} MiB "
              f"(goal at most file + 64 MiB: {verdict})")


if __name__ == "__main__":
    main()
