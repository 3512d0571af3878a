#!/usr/bin/env python3
"""The polynomial start of the isolated root in src/eigh/eigh_kernel.cpp.

x(tau), tau in [0, 2], is the root of x^3 - 3x = tau in [sqrt 3, 2], i.e. 2 cos(acos(tau/2)/3).
It is analytic there (dx/dtau = 1/(3x^2 - 3) lies in [1/9, 1/6]; the branch point is at tau = -2),
so the minimax error falls fast with the degree: 6.5e-5 at 3, 2.8e-9 at 8. This fits the minimax
polynomial of degree 8 in absolute error by the Remez exchange, at 50 digits, rounds its
coefficients to double and prints them as hex floats with the error of the rounded polynomial.

Run: /usr/bin/python3 tools/fit_isolated_root.py
"""
import mpmath as mp

mp.mp.dps = 50
LO, HI, DEGREE = mp.mpf(0), mp.mpf(2), 8


def root(tau):
    return 2 * mp.cos(mp.acos(tau / 2) / 3)


def error(coeffs, tau):
    return mp.polyval(coeffs[::-1], tau) - root(tau)


def extrema(coeffs, grid):
    """The points of largest |error| between sign changes over a fine grid, refined."""
    values = [error(coeffs, t) for t in grid]
    points, start = [], 0
    for i in range(1, len(grid) + 1):
        if i == len(grid) or mp.sign(values[i]) != mp.sign(values[start]):
            k = max(range(start, i), key=lambda j: abs(values[j]))
            points.append(grid[k])
            start = i
    return points


def remez():
    n = DEGREE + 2
    ref = [(LO + HI) / 2 - (HI - LO) / 2 * mp.cos(mp.pi * k / (n - 1)) for k in range(n)]
    grid = mp.linspace(LO, HI, 4001)
    for _ in range(30):
        # p(t_k) + (-1)^k E = root(t_k)
        m = mp.matrix([[t**j for j in range(DEGREE + 1)] + [(-1) ** k] for k, t in enumerate(ref)])
        sol = mp.lu_solve(m, mp.matrix([root(t) for t in ref]))
        coeffs = [sol[j] for j in range(DEGREE + 1)]
        points = extrema(coeffs, grid)
        if len(points) < n:
            break
        # keep n alternating points including the largest
        while len(points) > n:
            drop = 0 if abs(error(coeffs, points[0])) < abs(error(coeffs, points[-1])) else -1
            points.pop(drop)
        if max(abs(a - b) for a, b in zip(points, ref)) < mp.mpf(10) ** -30:
            break
        ref = points
    return coeffs


def main():
    coeffs = [float(c) for c in remez()]
    grid = mp.linspace(LO, HI, 20001)
    start = max(abs(error([mp.mpf(c) for c in coeffs], t)) for t in grid)

    names = [f"kRoot{k}" for k in range(DEGREE + 1)]
    for name, c in zip(names, coeffs):
        print(f"{name} = {c.hex()}  # {c!r}")
    print(f"max |p(tau) - x(tau)| on [0, 2], coefficients as doubles: {mp.nstr(start, 3)}")


if __name__ == "__main__":
    main()
