#!/usr/bin/env python3
"""Opening a large file from the command line until its window is painted,
against reading the same file into a huge-page buffer with one read loop,
measured in the same run on a warm page cache. Also the editor's peak memory.

Usage: bench/measure_open_large_file.py EXECUTABLE [BYTES] [ROUNDS]
(the editor built as Release; BYTES defaults to 1 GiB)."""

import mmap
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time

CHUNK = 1 << 20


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
    """One read loop into a fresh huge-page buffer."""
    start = time.perf_counter()
    buffer = mmap.mmap(-1, size, flags=mmap.MAP_PRIVATE | mmap.MAP_ANONYMOUS)
    if hasattr(mmap, "MADV_HUGEPAGE"):
        buffer.madvise(mmap.MADV_HUGEPAGE)
    view = memoryview(buffer)
    fd = os.open(path, os.O_RDONLY)
    done = 0
    while done < size:
        got = os.readv(fd, [view[done:done + CHUNK]])
        if got <= 0:
            break
        done += got
    os.close(fd)
    elapsed = time.perf_counter() - start
    view.release()
    buffer.close()
    return elapsed


def open_in_editor(executable, path, environment):
    start = time.perf_counter()
    result = subprocess.run([executable, path], env=environment, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, timeout=300)
    elapsed = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit("the editor failed: " + result.stderr.decode(errors="replace"))
    return elapsed


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    executable = os.path.abspath(sys.argv[1])
    size = int(sys.argv[2]) if len(sys.argv) > 2 else 1 << 30
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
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
        path = os.path.join(folder, "large.bin")
        write_file(path, size)
        read_loop(path, size)  # warms the page cache
        editor, baseline = [], []
        for index in range(rounds):
            # Alternate the order so that neither always runs in the other's wake.
            if index % 2 == 0:
                editor.append(open_in_editor(executable, path, environment))
                baseline.append(read_loop(path, size))
            else:
                baseline.append(read_loop(path, size))
                editor.append(open_in_editor(executable, path, environment))
        peak_kib = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    e, b = statistics.median(editor), statistics.median(baseline)
    extra_mib = peak_kib / 1024 - size / (1 << 20)
    print(f"file: {size} bytes, rounds: {rounds}")
    print(f"command line to painted window and exit: {e:.3f} s (median; all {[round(x, 3) for x in editor]})")
    print(f"read loop into a huge-page buffer:        {b:.3f} s (median; all {[round(x, 3) for x in baseline]})")
    print(f"ratio: {e / b:.2f} (goal at most 2.00)")
    print(f"editor peak memory: {peak_kib / 1024:.0f} MiB = file + {extra_mib:.0f} MiB (goal at most file + 64 MiB)")


if __name__ == "__main__":
    main()
