"""The peers of `kelvora-bench train`: the same three trainings in PyTorch (CPU, eager,
float64) and in scikit-learn's MLPClassifier / MLPRegressor, each on one thread.

    /usr/bin/python3 bench/train_peers.py DIR REPEAT

DIR holds cases.txt and the data written by the benchmark (float64 X and Y, int32 labels,
training and validation row indices). For each case and peer, prints
    RESULT <peer> <case> <examples per second> <last validation metric>
where examples per second = training rows x epochs / wall time, the evaluation of the
validation and training parts after every epoch included (as the program's trainer does).
The best of REPEAT runs is kept.
"""
import os
import sys
import time

for variable in ("OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ[variable] = "1"

import numpy as np  # noqa: E402
from threadpoolctl import threadpool_info, threadpool_limits  # noqa: E402
import torch  # noqa: E402
from sklearn.neural_network import MLPClassifier, MLPRegressor  # noqa: E402

torch.set_num_threads(1)
torch.set_num_interop_threads(1)
torch.set_default_dtype(torch.float64)


class Case:
    def __init__(self, line, folder):
        f = line.split()
        self.name, self.task = f[0], f[1]
        self.rows, self.inputs, self.outputs = int(f[2]), int(f[3]), int(f[4])
        self.optimizer, self.lr, self.momentum = f[5], float(f[6]), float(f[7])
        self.batch, self.epochs, self.seed = int(f[8]), int(f[9]), int(float(f[10]))
        self.loss = f[11]
        self.layers = [(int(u), a) for u, a in (p.split(":") for p in f[12].split(","))]
        read = lambda suffix, dtype: np.fromfile(os.path.join(folder, f"{self.name}_{suffix}.bin"), dtype=dtype)
        self.X = read("X", np.float64).reshape(self.rows, self.inputs)
        self.Y = read("Y", np.float64).reshape(self.rows, self.outputs)
        self.labels = read("labels", np.int32).astype(np.int64)
        self.train = read("train", np.int32).astype(np.int64)
        self.validation = read("validation", np.int32).astype(np.int64)
        self.examples = len(self.train) * max(self.epochs, 1)


def torch_run(case):
    torch.manual_seed(case.seed)
    modules, previous = [], case.inputs
    for units, activation in case.layers:
        modules.append(torch.nn.Linear(previous, units))
        previous = units
        if activation == "relu":
            modules.append(torch.nn.ReLU())
        elif activation == "tanh":
            modules.append(torch.nn.Tanh())
        elif activation == "sigmoid":
            modules.append(torch.nn.Sigmoid())
        # softmax: folded into the cross-entropy on the scores; linear: nothing
    model = torch.nn.Sequential(*modules).double()
    if case.optimizer == "sgd":
        optimizer = torch.optim.SGD(model.parameters(), lr=case.lr, momentum=case.momentum)
    else:
        optimizer = torch.optim.Adam(model.parameters(), lr=case.lr, betas=(0.9, 0.999), eps=1e-8)
    classification = case.task == "classification"
    loss_fn = torch.nn.CrossEntropyLoss() if classification else torch.nn.MSELoss()
    X = torch.from_numpy(case.X)
    target = torch.from_numpy(case.labels) if classification else torch.from_numpy(case.Y)
    train = torch.from_numpy(case.train)
    parts = [torch.from_numpy(case.validation), train]
    generator = torch.Generator().manual_seed(case.seed)
    metric = 0.0
    start = time.perf_counter()
    for _ in range(max(case.epochs, 1)):
        order = train[torch.randperm(len(train), generator=generator)]
        for first in range(0, len(order), case.batch):
            rows = order[first:first + case.batch]
            optimizer.zero_grad(set_to_none=True)
            loss = loss_fn(model(X[rows]), target[rows])
            loss.backward()
            optimizer.step()
        with torch.no_grad():
            for k, rows in enumerate(parts):
                if len(rows) == 0:
                    continue
                output = model(X[rows])
                loss = loss_fn(output, target[rows]).item()
                if classification:
                    value = (output.argmax(dim=1) == target[rows]).double().mean().item()
                else:
                    value = ((output - target[rows]) ** 2).mean().item()
                if k == 0:
                    metric = value
    return case.examples / (time.perf_counter() - start), metric


def sklearn_run(case):
    hidden = tuple(units for units, _ in case.layers[:-1])
    activation = case.layers[0][1] if case.layers[0][1] in ("relu", "tanh") else "relu"
    common = dict(hidden_layer_sizes=hidden, activation=activation, solver=case.optimizer,
                  learning_rate_init=case.lr, batch_size=case.batch, alpha=0.0, shuffle=True,
                  random_state=case.seed)
    if case.optimizer == "sgd":
        common.update(momentum=case.momentum, nesterovs_momentum=False, learning_rate="constant")
    else:
        common.update(beta_1=0.9, beta_2=0.999, epsilon=1e-8)
    classification = case.task == "classification"
    Xtrain = case.X[case.train]
    ytrain = case.labels[case.train] if classification else case.Y[case.train]
    classes = np.arange(case.outputs)
    model = MLPClassifier(**common) if classification else MLPRegressor(**common)
    metric = 0.0
    start = time.perf_counter()
    for _ in range(max(case.epochs, 1)):
        if classification:
            model.partial_fit(Xtrain, ytrain, classes=classes)
        else:
            model.partial_fit(Xtrain, ytrain)
        for k, rows in enumerate((case.validation, case.train)):
            if len(rows) == 0:
                continue
            if classification:
                p = model.predict_proba(case.X[rows])
                truth = case.labels[rows]
                loss = -np.log(np.maximum(p[np.arange(len(rows)), truth], 1e-12)).mean()
                value = (p.argmax(axis=1) == truth).mean()
            else:
                p = model.predict(case.X[rows])
                value = loss = ((p - case.Y[rows]) ** 2).mean()
            if k == 0:
                metric = value
    return case.examples / (time.perf_counter() - start), metric


def main():
    folder, repeat = sys.argv[1], int(sys.argv[2])
    with open(os.path.join(folder, "cases.txt")) as manifest:
        cases = [Case(line, folder) for line in manifest if line.strip()]
    with threadpool_limits(limits=1):
        blas = [
            f"{p['internal_api']} {p.get('architecture') or '?'} {p['num_threads']} thread(s)"
            for p in threadpool_info()
        ]
        print("peers: torch", torch.__version__, "threads", torch.get_num_threads(), "; BLAS:", ", ".join(blas))
        for peer, run in (("torch", torch_run), ("sklearn", sklearn_run)):
            for case in cases:
                results = [run(case) for _ in range(repeat)]
                rate, metric = max(results)
                print(f"{peer} {case.name}: {rate:.0f} examples/s, last validation metric {metric:.4f}")
                print(f"RESULT {peer} {case.name} {rate} {metric}", flush=True)


if __name__ == "__main__":
    main()
