#!/usr/bin/env python3
"""The exact p value of a two-column table as a fraction, in integers only.

The share of all tables with the observed row and column totals, each
weighted by prod C(r_i, a_i) / C(N, n1), whose chi-square statistic is at
least the observed one less 1e-9 of it. With S = sum a_i^2 / r_i,
n1 n2 X^2 = N^2 S - N n1^2, so the rule is compared exactly in fractions.
Prints the fraction, its value, and the two doubles next to it (the
largest at most and the least at least it) as hexadecimal literals, for a
test that holds certain bounds to it.

  exact_fraction.py rows A1,B1 A2,B2 ...   any small table, by a dynamic
                                           program over the rows
  exact_fraction.py equal R C0 C1 ... CR   C_a rows of total R with a in
                                           the first column, by the
                                           multisets of such rows
"""
import math
import sys
from fractions import Fraction


def counts(S, Sobs, N, n1):
    lhs = N * N * S - N * n1 * n1
    rhs = N * N * Sobs - N * n1 * n1
    return 10**9 * lhs >= (10**9 - 1) * rhs


def rows_fraction(table):
    N = sum(a + b for a, b in table)
    n1 = sum(a for a, _ in table)
    Sobs = sum(Fraction(a * a, a + b) for a, b in table)
    # (count so far, S so far) -> weight
    states = {(0, Fraction(0)): 1}
    for a0, b0 in table:
        r = a0 + b0
        nxt = {}
        for (s, S), w in states.items():
            for a in range(r + 1):
                if s + a > n1:
                    break
                key = (s + a, S + Fraction(a * a, r))
                nxt[key] = nxt.get(key, 0) + w * math.comb(r, a)
        states = nxt
    num = sum(w for (s, S), w in states.items() if s == n1 and counts(S, Sobs, N, n1))
    return Fraction(num, math.comb(N, n1))


def equal_fraction(R, c):
    rows = sum(c)
    N, n1 = R * rows, sum(a * ca for a, ca in enumerate(c))
    Sobs = Fraction(sum(a * a * ca for a, ca in enumerate(c)), R)
    fact = [math.factorial(k) for k in range(rows + 1)]
    binom = [math.comb(R, a) for a in range(R + 1)]
    num = 0

    def walk(a, left_rows, left_n1, sq, weight_den, prodbin, chosen):
        # a: the count placed next, from R down to 1; the rest go to a = 0
        nonlocal num
        if a == 0:
            if left_n1 != 0:
                return
            if counts(Fraction(sq, R), Sobs, N, n1):
                ways = fact[rows] // (weight_den * fact[left_rows])
                num += ways * prodbin
            return
        most = min(left_rows, left_n1 // a)
        for k in range(most + 1):
            if a == 1 and k != left_n1:
                continue
            walk(a - 1, left_rows - k, left_n1 - a * k, sq + a * a * k,
                 weight_den * fact[k], prodbin * binom[a] ** k, chosen)

    walk(R, rows, n1, 0, 1, 1, None)
    return Fraction(num, math.comb(N, n1))


def main():
    if len(sys.argv) >= 2 and sys.argv[1] == "equal":
        R = int(sys.argv[2])
        c = [int(x) for x in sys.argv[3:]]
        assert len(c) == R + 1
        P = equal_fraction(R, c)
    else:
        table = [tuple(int(x) for x in arg.split(",")) for arg in sys.argv[2:]]
        P = rows_fraction(table)
    d = float(P)  # correctly rounded
    if Fraction(d) == P:
        lo = hi = d
    elif Fraction(d) < P:
        lo, hi = d, math.nextafter(d, 2.0)
    else:
        lo, hi = math.nextafter(d, -1.0), d
    digits = str(P.numerator * 10**25 // P.denominator)
    print(f"fraction {P.numerator}/{P.denominator}" if P.denominator < 10**30
          else f"fraction of {len(str(P.denominator))}-digit terms")
    print(f"value 0.{digits.zfill(25)}...")
    print(f"doubles {lo.hex()} {hi.hex()}")


if __name__ == "__main__":
    main()
