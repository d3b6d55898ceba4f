#!/usr/bin/python3
"""pandas' side of `kelvora-bench import`: reads one generated file and describes it.

Usage: bench_import.py csv|jsonl FILE
Prints "<seconds> <peak resident bytes>" on its last line; only reading and describing are
timed (not the start of Python nor the import of pandas).
"""
import resource
import sys
import time
import warnings

import pandas as pd


def main() -> int:
    warnings.simplefilter("ignore")  # pandas' deprecation notices are not results
    kind, path = sys.argv[1], sys.argv[2]
    start = time.perf_counter()
    if kind == "csv":
        # The file's own conventions, given to pandas rather than guessed.
        frame = pd.read_csv(path, sep=";", decimal=",")
    else:
        frame = pd.read_json(path, lines=True)
    frame.describe(include="all")
    seconds = time.perf_counter() - start
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
    print(f"{seconds:.6f} {peak} {len(frame)} {len(frame.columns)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
