#!/usr/bin/env python3
"""The polynomial start of the isolated root in src/eigh/eigh_kernel.cpp.

x(tau), tau in [0, 2], is the root of x^3 - 3x = tau in [sqrt 3, 2], i.e. 2 cos(acos(tau/2)/3).
It is smooth there (dx/dtau = 1/(3x^2 - 3) lies in [1/9, 1/6]), so a cubic does well: this fits
the minimax cubic in absolute error by the Remez exchange, at 50 digits, rounds its coefficients
to double and prints them as hex floats with the error of the rounded polynomial, and the error
left after one Newton or one Halley step (in exact arithmetic) from that start.

Run: /usr/bin/python3 tools/fit_isolated_root.py
"""
import mpmath as mp

mp.mp.dps = 50
LO, HI, DEGREE = mp.mpf(0), mp.mpf(2), 3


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

    def after(step):
        worst = mp.mpf(0)
        for t in grid:
            x = mp.polyval([mp.mpf(c) for c in coeffs[::-1]], t)
            f, f1, f2 = x**3 - 3 * x - t, 3 * x**2 - 3, 6 * x
            x = x - f / f1 if step == "newton" else x - 2 * f * f1 / (2 * f1**2 - f * f2)
            worst = max(worst, abs(x - root(t)))
        return worst

    names = ["kRoot0", "kRoot1", "kRoot2", "kRoot3"]
    for name, c in zip(names, coeffs):
        print(f"{name} = {c.hex()}  # {c!r}")
    print(f"max |p(tau) - x(tau)| on [0, 2], coefficients as doubles: {mp.nstr(start, 3)}")
    print(f"after one Newton step: {mp.nstr(after('newton'), 3)}")
    print(f"after one Halley step: {mp.nstr(after('halley'), 3)}")


if __name__ == "__main__":
    main()
