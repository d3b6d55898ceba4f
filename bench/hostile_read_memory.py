#!/usr/bin/env python3
"""Peak memory and time of `kelvora-cli read` on hostile inputs of growing size.

Each kind of input (deep JSON, a wide header, long values, many rows...) is generated at
several sizes up to 50 MiB in a temporary folder and read with /usr/bin/time -v; the script
prints the peak resident size, the time and the exit status, and fails when a read dies of a
signal, peaks over 2 GiB, or grows faster than linearly (peak per input byte at the largest
size more than twice that at the middle size, once past a 64 MiB floor).

    bench/hostile_read_memory.py build/bin/kelvora-cli
"""
import os
import re
import subprocess
import sys
import tempfile

MiB = 1 << 20
SIZES = [5 * MiB, 20 * MiB, 50 * MiB - 64]
FLOOR_KB = 64 * 1024


def nested_objects(n):
    k = max(1, (n - 4) // 6)
    return b"[" + b'{"a":' * k + b"1" + b"}" * k + b"]"


def nested_objects_unclosed(n):
    return b"[" + b'{"a":' * ((n - 1) // 5)


def nested_lists_jsonl(n):
    k = max(1, (n - 8) // 2)
    return b'{"a":' + b"[" * k + b"]" * k + b"}\n"


def deep_jsonl_lines(n):
    line = b'{"a":' * 2000 + b"1" + b"}" * 2000 + b"\n"
    return line * max(1, n // len(line))


def wide_header(n):
    return b"," * (n - 3) + b"\n1\n"


def long_value(n):
    return b"a\n" + b"x" * (n - 5) + b"\n"


def long_json_string(n):
    return b'[{"a":"' + b"y" * (n - 11) + b'"}]'


def huge_number(n):
    return b'[{"a":' + b"1" * (n - 8) + b"}]"


def many_rows(n):
    return b"a\n" + b"1\n" * ((n - 2) // 2)


def many_keys(n):
    out, k = [b"{"], 0
    size = 1
    while size < n - 16:
        piece = b'"k%d":1,' % k
        out.append(piece)
        size += len(piece)
        k += 1
    out.append(b'"z":1}\n')
    return b"".join(out)


def long_key(n):
    return b'[{"' + b"k" * (n - 10) + b'":1}]'


def long_vector(n):
    return b'[{"a":[' + b"1," * ((n - 12) // 2) + b"1]}]"


def many_records_jsonl(n):
    line = b'{"a":1,"b":"x"}\n'
    return line * (n // len(line))


def invalid_utf8(n):
    return b"a,b\n" + b"\xff\xfe\xc3," * (n // 4)


def nul_bytes(n):
    return b"a\n" + b"\0" * (n - 2)


KINDS = [
    ("objets imbriqués.json", nested_objects),
    ("objets jamais fermés.json", nested_objects_unclosed),
    ("listes imbriquées.jsonl", nested_lists_jsonl),
    ("lignes profondes.jsonl", deep_jsonl_lines),
    ("en-tête de virgules.csv", wide_header),
    ("valeur longue.csv", long_value),
    ("chaîne longue.json", long_json_string),
    ("nombre immense.json", huge_number),
    ("lignes nombreuses.csv", many_rows),
    ("clés nombreuses.jsonl", many_keys),
    ("clé immense.json", long_key),
    ("liste de nombres immense.json", long_vector),
    ("enregistrements nombreux.jsonl", many_records_jsonl),
    ("utf8 invalide.csv", invalid_utf8),
    ("octets nuls.csv", nul_bytes),
]


def measure(cli, path):
    r = subprocess.run(["/usr/bin/time", "-v", cli, "read", path], capture_output=True, timeout=120)
    err = r.stderr.decode("utf-8", "replace")
    peak = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", err).group(1))
    wall = re.search(r"Elapsed \(wall clock\) time.*: (\S+)", err).group(1)
    status = re.search(r"Exit status: (\d+)", err)
    signal = re.search(r"Command terminated by signal (\d+)", err)
    out = r.stdout.decode("utf-8", "replace")
    message = re.search(r'"error":"(.{0,70})', out)
    return peak, wall, (f"signal {signal.group(1)}" if signal else f"exit {status.group(1)}"), \
        (message.group(1) if message else "lu"), len(out)


def main():
    cli = sys.argv[1] if len(sys.argv) > 1 else "build/bin/kelvora-cli"
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        print(f"{'entrée':28} {'taille':>8} {'pic':>10} {'durée':>8}  fin  (sortie)")
        for name, make in KINDS:
            peaks = []
            for size in SIZES:
                path = os.path.join(folder, name)
                with open(path, "wb") as f:
                    f.write(make(size))
                real = os.path.getsize(path)
                peak, wall, end, message, out_len = measure(cli, path)
                peaks.append((real, peak))
                print(f"{name:28} {real / MiB:7.1f}M {peak / 1024:8.0f}MB {wall:>8}  {end}  {message} ({out_len} o)")
                if end.startswith("signal"):
                    failures.append(f"{name} {real}: {end}")
                if peak > 2 * 1024 * 1024:
                    failures.append(f"{name} {real}: {peak} KB")
                os.remove(path)
            (mid_size, mid_peak), (big_size, big_peak) = peaks[1], peaks[2]
            if big_peak > FLOOR_KB and big_peak / big_size > 2 * max(mid_peak, FLOOR_KB) / mid_size:
                failures.append(f"{name}: grows faster than its input ({mid_peak} KB, then {big_peak} KB)")
    for f in failures:
        print("ÉCHEC", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
