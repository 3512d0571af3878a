#!/usr/bin/env python3
"""Checks the Windows program's report against the POSIX build's for the same seed.

usage: compare_reports.py POSIX_OUTPUT WINDOWS_OUTPUT

The Windows output must start with the prompt's Shift_JIS bytes, end every line in CR LF with no
bare LF, and have the POSIX report's line structure. The matrix lines use no math library and must
be identical; the eigenvalues and eigenvectors come through another libm's cos and atan2 and must
agree within 1e-12, as must the inner products (of the order of 1e-16, so only their magnitude is
compared). The time lines must parse, and the total must be the sum of the trials to the printed
precision.
"""
import re
import sys

PROMPT = "乱数の種 (正の整数) = ".encode("shift_jis")
LABELS = {
    b"A:": "matrix",
    "固有値:".encode("shift_jis"): "eigenvalues",
    "固有ベクトル:".encode("shift_jis"): "eigenvectors",
    "固有ベクトル間の内積:".encode("shift_jis"): "inner products",
}
NUMBER = rb"-?(?:\d+\.\d+(?:e[+-]\d{3})?|nan|inf)"
TIME = re.compile(rb"(total )?calculation time:(\d+\.\d{6}) msec")
TOLERANCE = 1e-12


def fail(message):
    sys.exit(f"compare_reports: {message}")


def lines_of(report, windows):
    if not report.startswith(PROMPT):
        fail("the output does not start with the prompt's Shift_JIS bytes")
    body = report[len(PROMPT):]
    if windows:
        if re.search(rb"(?<!\r)\n", body):
            fail("the Windows output has a bare LF")
        if not body.endswith(b"\r\n"):
            fail("the Windows output does not end in CR LF")
        body = body.replace(b"\r\n", b"\n")
    elif b"\r" in body:
        fail("the POSIX output has a CR")
    return body.split(b"\n")[:-1]


def shape(line):
    """The line with every number replaced by '#': labels and separators stay."""
    return re.sub(NUMBER, b"#", line)


def numbers(line):
    return [float(x) for x in re.findall(NUMBER, line)]


def main():
    posix_path, windows_path = sys.argv[1:3]
    posix = lines_of(open(posix_path, "rb").read(), windows=False)
    windows = lines_of(open(windows_path, "rb").read(), windows=True)
    if [shape(x) for x in posix] != [shape(x) for x in windows]:
        fail("the line structure differs from the POSIX build's")

    section = None
    trial_times, total = [], None
    for number, (p, w) in enumerate(zip(posix, windows), start=1):
        if p in LABELS:
            section = LABELS[p]
            continue
        time = TIME.fullmatch(w)
        if time:
            if time.group(1):
                total = float(time.group(2))
            else:
                trial_times.append(float(time.group(2)))
            section = None
            continue
        if section == "matrix":
            if p != w:
                fail(f"line {number}: matrix row differs: {p!r} vs {w!r}")
        elif section is not None:
            for a, b in zip(numbers(p), numbers(w)):
                if not abs(a - b) <= TOLERANCE:
                    fail(f"line {number}: {section} differ by more than {TOLERANCE}: {a} vs {b}")
        else:
            fail(f"line {number}: unexpected line {w!r}")

    if len(trial_times) != 10 or total is None:
        fail("expected ten trial times and a total")
    if abs(sum(trial_times) - total) > 11 * 0.5e-6 + 1e-9:
        fail(f"the total {total} is not the sum of the trials {sum(trial_times)}")
    print(f"compare_reports: {windows_path} matches {posix_path}")


if __name__ == "__main__":
    main()
