#!/usr/bin/env python3
"""A small cohort for the workflow: 8 samples x 96 trinucleotide contexts.

Each sample draws its mutants (300 to 500 of them) from a mixture of two
made-up signatures, A and B, with a share of B of its own: samples 1-3
mostly A, 4-6 mostly B, 7-8 half and half, so that some pairs differ and
some do not. Everything comes from one seeded generator and plain
arithmetic (random.Random's random() is the same stream on every Python
3), so the file is the same wherever it is made.

  make_cohort.py            writes the table to standard output
  make_cohort.py --check F  exits 1 unless F holds exactly that table
"""
import random
import sys

SEED = 33
BASES = "ACGT"
CLASSES = ["C>A", "C>G", "C>T", "T>A", "T>C", "T>G"]
SHARES_B = [0.05, 0.10, 0.15, 0.85, 0.90, 0.95, 0.50, 0.55]


def contexts():
    return [f"{l}[{c}]{r}" for c in CLASSES for l in BASES for r in BASES]


def signature(rng):
    w = [rng.random() ** 4 + 0.002 for _ in range(96)]
    s = sum(w)
    return [x / s for x in w]


def draw(rng, probs, n):
    """n mutants, each placed by one uniform number on the cumulative shares."""
    cum, acc = [], 0.0
    for p in probs:
        acc += p
        cum.append(acc)
    counts = [0] * len(probs)
    for _ in range(n):
        u = rng.random() * acc
        k = 0
        while k < len(cum) - 1 and cum[k] <= u:
            k += 1
        counts[k] += 1
    return counts


def table():
    rng = random.Random(SEED)
    a, b = signature(rng), signature(rng)
    columns = []
    for share in SHARES_B:
        n = 300 + int(rng.random() * 201)
        mix = [(1 - share) * x + share * y for x, y in zip(a, b)]
        columns.append(draw(rng, mix, n))
    lines = ["MutationType," + ",".join(f"S{j + 1}" for j in range(8))]
    for i, ctx in enumerate(contexts()):
        lines.append(ctx + "," + ",".join(str(c[i]) for c in columns))
    return "\n".join(lines) + "\n"


def main():
    text = table()
    if len(sys.argv) == 3 and sys.argv[1] == "--check":
        with open(sys.argv[2], encoding="utf-8", newline="") as f:
            if f.read() != text:
                print(f"{sys.argv[2]}: not the table make_cohort.py makes",
                      file=sys.stderr)
                return 1
        return 0
    if len(sys.argv) != 1:
        print(__doc__.strip().splitlines()[-2].strip(), file=sys.stderr)
        return 64
    sys.stdout.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
