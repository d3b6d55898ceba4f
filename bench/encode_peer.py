#!/usr/bin/python3
"""scikit-learn's side of `kelvora-bench encode`: the same encoding with a ColumnTransformer.

Usage: encode_peer.py FILE TRAIN_FRACTION REPEAT
FILE is the benchmark's table as CSV (';' between fields, decimal commas, "NA" or nothing for a
missing cell): n1..n12 numbers, c1..c5 categories, avis a free text, m1..m16 the vector's
numbers, classe the target. Reading it is not timed. Timed, on one thread: fitting on the first
TRAIN_FRACTION of the rows in a seeded random order, then transforming every row, with
  median imputer + standard scaler on the numbers, most-frequent imputer + one-hot (at most 20
  categories) on the categories, a 50-word bag of words on the text, the vector passed through.
Prints the BLAS kernel threadpoolctl reports, then "RESULT <best seconds> <rows> <columns out>".
"""
import os
import sys
import time
import warnings

for variable in ("OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ[variable] = "1"

import numpy as np  # noqa: E402
import pandas as pd  # noqa: E402
from sklearn.compose import ColumnTransformer  # noqa: E402
from sklearn.feature_extraction.text import CountVectorizer  # noqa: E402
from sklearn.impute import SimpleImputer  # noqa: E402
from sklearn.pipeline import make_pipeline  # noqa: E402
from sklearn.preprocessing import OneHotEncoder, StandardScaler  # noqa: E402
from threadpoolctl import threadpool_info, threadpool_limits  # noqa: E402


def transformer(frame):
    numbers = [c for c in frame.columns if c.startswith("n")]
    categories = [c for c in frame.columns if c.startswith("c") and c != "classe"]
    vector = [c for c in frame.columns if c.startswith("m")]
    return ColumnTransformer(
        [
            ("numbers", make_pipeline(SimpleImputer(strategy="median"), StandardScaler()), numbers),
            (
                "categories",
                make_pipeline(
                    SimpleImputer(strategy="most_frequent"),
                    OneHotEncoder(handle_unknown="ignore", max_categories=20),
                ),
                categories,
            ),
            ("words", CountVectorizer(max_features=50), "avis"),
            ("vector", "passthrough", vector),
        ],
        n_jobs=1,
    )


def main() -> int:
    warnings.simplefilter("ignore")
    path, fraction, repeat = sys.argv[1], float(sys.argv[2]), int(sys.argv[3])
    frame = pd.read_csv(path, sep=";", decimal=",", dtype={"avis": str})
    order = np.random.default_rng(42).permutation(len(frame))
    train = frame.iloc[np.sort(order[: int(round(len(frame) * fraction))])]
    with threadpool_limits(limits=1):
        kernels = [
            f"{p['internal_api']} {p.get('architecture') or '?'} {p['num_threads']} thread(s)"
            for p in threadpool_info()
        ]
        print("scikit-learn peer: BLAS", ", ".join(kernels) or "none loaded", flush=True)
        best, width = float("inf"), 0
        for _ in range(repeat):
            start = time.perf_counter()
            encoder = transformer(frame).fit(train)
            encoded = encoder.transform(frame)
            best = min(best, time.perf_counter() - start)
            width = encoded.shape[1]
    print(f"RESULT {best:.6f} {len(frame)} {width}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
