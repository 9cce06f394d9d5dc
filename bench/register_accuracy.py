#!/usr/bin/env python3
"""Accuracy of placing the phantom's intra-oral scans in its CBCT.

Usage: register_accuracy.py VELTRANE_ENGINE WORK_DIR [--refine-starts N] [--seeds A,B,...]

For each phantom of the table below (seed, voxel size, field, missing teeth, metal crown) the
generator writes dicom/, scan-upper.stl, scan-lower.stl and truth.json ("scanPoses": the true
placement of each scan, column-major, scan -> patient mm) into WORK_DIR (kept between runs).
Then:
  - automatic: `veltrane-engine register` places both scans together, as the application does;
  - refine: for each scan, N starts (default 4) moved off its true placement by each of the
    perturbations below (a shift of the given length and a turn of the given angle about the
    scan's centroid, directions drawn from a fixed seed), each refined (`register --start`).
Each answer is compared with the truth: the mean distance between where the answer and the truth
put the scan's vertices (mm), and the angle between their rotations (degrees). Prints Markdown
tables and a summary line per table; each phantom's rows go to stderr as soon as they are known.
--seeds keeps only the phantoms of those seeds (several runs side by side share WORK_DIR).
"""
import json
import math
import os
import random
import struct
import subprocess
import sys
import time

PHANTOMS = [  # seed, voxel mm, field "W,H" mm, missing teeth or None (the seed chooses), metal crown
    (1, 0.4, "120,70", None, None),
    (2, 0.5, "120,70", None, None),
    (3, 0.3, "100,60", None, None),
    (4, 0.4, "120,70", "14,25,45", None),
    (5, 0.5, "120,70", None, 36),
    (6, 0.4, "120,70", None, None),
    (7, 0.5, "120,70", None, 36),
    (8, 0.3, "100,60", "16,26,36,46", None),
    (9, 0.4, "120,70", None, 21),
    (10, 0.5, "120,70", None, None),
    (11, 0.4, "120,70", "11,21", None),
    (12, 0.5, "120,70", None, None),
]
PERTURBATIONS = [(5, 10), (10, 20), (15, 30)]  # mm, degrees
VERTEX_LIMIT = 0.1  # mm
ANGLE_LIMIT = 0.2  # degrees


def stl_vertices(path):
    """The distinct corner positions of a binary STL."""
    with open(path, "rb") as f:
        data = f.read()
    count = struct.unpack_from("<I", data, 80)[0]
    seen = set()
    for t in range(count):
        values = struct.unpack_from("<12f", data, 84 + 50 * t)
        for k in range(3):
            seen.add(values[3 + 3 * k: 6 + 3 * k])
    return [list(p) for p in seen]


def rotation(m):
    return [[m[4 * c + r] for c in range(3)] for r in range(3)]


def apply(m, p):
    return [sum(m[4 * c + r] * p[c] for c in range(3)) + m[12 + r] for r in range(3)]


def vertex_error(found, truth, vertices):
    return sum(math.dist(apply(found, p), apply(truth, p)) for p in vertices) / len(vertices)


def angle_error(found, truth):
    a, b = rotation(found), rotation(truth)
    trace = sum(a[r][c] * b[r][c] for r in range(3) for c in range(3))
    return math.degrees(math.acos(max(-1.0, min(1.0, (trace - 1) / 2))))


def axis_turn(axis, degrees):
    x, y, z = axis
    t = math.radians(degrees)
    c, s, v = math.cos(t), math.sin(t), 1 - math.cos(t)
    return [[c + x * x * v, x * y * v - z * s, x * z * v + y * s],
            [y * x * v + z * s, c + y * y * v, y * z * v - x * s],
            [z * x * v - y * s, z * y * v + x * s, c + z * z * v]]


def unit(v):
    n = math.sqrt(sum(a * a for a in v))
    return [a / n for a in v]


def perturbed(truth, centroid, shift, turn):
    """The truth turned about the placed centroid, then shifted: column-major 16 numbers."""
    r = rotation(truth)
    pivot = apply(truth, centroid)
    rr = [[sum(turn[i][k] * r[k][j] for k in range(3)) for j in range(3)] for i in range(3)]
    t = [truth[12 + i] - pivot[i] for i in range(3)]
    t = [sum(turn[i][k] * t[k] for k in range(3)) + pivot[i] + shift[i] for i in range(3)]
    m = [0.0] * 16
    for r_ in range(3):
        for c in range(3):
            m[4 * c + r_] = rr[r_][c]
        m[12 + r_] = t[r_]
    m[15] = 1.0
    return m


def make_phantom(engine, folder, seed, voxel, fov, missing, metal):
    if os.path.exists(os.path.join(folder, "truth.json")):
        return
    command = [engine, "phantom", folder, "--seed", str(seed), "--voxel", str(voxel), "--fov", fov]
    if missing:
        command += ["--missing", missing]
    if metal:
        command += ["--metal", str(metal)]
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)


def register(engine, folder, scans):
    """scans: (file, jaw, start or None); the answers in order and the wall time."""
    command = [engine, "register", os.path.join(folder, "dicom")]
    for file, jaw, start in scans:
        command += ["--scan", os.path.join(folder, file), "--jaw", jaw]
        if start:
            command += ["--start", ",".join(repr(v) for v in start)]
    began = time.monotonic()
    run = subprocess.run(command, capture_output=True, text=True)
    elapsed = time.monotonic() - began
    if run.returncode != 0:
        return None, elapsed, run.stderr.strip()
    return [json.loads(line) for line in run.stdout.splitlines()], elapsed, ""


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    engine, work = sys.argv[1], sys.argv[2]
    starts = int(sys.argv[sys.argv.index("--refine-starts") + 1]) if "--refine-starts" in sys.argv else 4
    seeds = ({int(s) for s in sys.argv[sys.argv.index("--seeds") + 1].split(",")} if "--seeds" in sys.argv
             else {phantom[0] for phantom in PHANTOMS})
    automatic_rows, refine_rows = [], []
    automatic_good = automatic_total = refine_good = refine_total = 0
    for seed, voxel, fov, missing, metal in PHANTOMS:
        if seed not in seeds:
            continue
        folder = os.path.join(work, f"s{seed:02d}-v{voxel:.2f}")
        make_phantom(engine, folder, seed, voxel, fov, missing, metal)
        truth = json.load(open(os.path.join(folder, "truth.json")))
        name = f"s{seed:02d}-v{voxel:.2f}"
        rng = random.Random(21 + seed)  # the perturbations of each phantom, the same whatever else runs
        missing_text = ",".join(str(t) for t in truth["missing"]) or "—"
        jaws = [("upper", "scan-upper.stl"), ("lower", "scan-lower.stl")]
        vertices = {jaw: stl_vertices(os.path.join(folder, file)) for jaw, file in jaws}
        answers, elapsed, failure = register(engine, folder, [(file, jaw, None) for jaw, file in jaws])
        for k, (jaw, _) in enumerate(jaws):
            automatic_total += 1
            if answers is None:
                automatic_rows.append(f"| {name} | {missing_text} | {metal or '—'} | {jaw} | failed: {failure} | | | | |")
                continue
            found, true_pose = answers[k]["matrix"], truth["scanPoses"][jaw]
            error, angle = vertex_error(found, true_pose, vertices[jaw]), angle_error(found, true_pose)
            good = error <= VERTEX_LIMIT and angle <= ANGLE_LIMIT
            automatic_good += good
            automatic_rows.append(
                f"| {name} | {missing_text} | {metal or '—'} | {jaw} | {error:.3f} | {angle:.3f} | "
                f"{answers[k]['delta']:.3f} | {answers[k]['fitness']:.3f} | {elapsed:.1f} |")
        for jaw, file in jaws:
            true_pose = truth["scanPoses"][jaw]
            centroid = [sum(p[i] for p in vertices[jaw]) / len(vertices[jaw]) for i in range(3)]
            for shift_mm, degrees in PERTURBATIONS:
                requests = []
                for _ in range(starts):
                    shift = [shift_mm * a for a in unit([rng.gauss(0, 1) for _ in range(3)])]
                    turn = axis_turn(unit([rng.gauss(0, 1) for _ in range(3)]), degrees)
                    requests.append((file, jaw, perturbed(true_pose, centroid, shift, turn)))
                answers, _, failure = register(engine, folder, requests)
                errors = [vertex_error(a["matrix"], true_pose, vertices[jaw]) for a in answers] if answers else []
                angles = [angle_error(a["matrix"], true_pose) for a in answers] if answers else []
                back = sum(1 for e, a in zip(errors, angles) if e <= VERTEX_LIMIT and a <= ANGLE_LIMIT)
                near = sum(1 for e in errors if e <= 1.0)
                refine_good += back
                refine_total += starts
                refine_rows.append(
                    f"| {name} | {jaw} | {shift_mm} mm, {degrees}° | {back}/{starts} | {near}/{starts} | "
                    f"{min(errors, default=float('nan')):.3f} | {max(errors, default=float('nan')):.2f} |")
        print("\n".join(automatic_rows[-2:] + refine_rows[-2 * len(PERTURBATIONS):]), file=sys.stderr, flush=True)
    print("Automatic placement (both scans in one `register` call; the time is the call's wall time, "
          "loading the CT included)\n")
    print("| phantom | missing | metal | scan | vertex error mm | angle ° | delta | fitness | s |")
    print("|---|---|---|---|---|---|---|---|---|")
    print("\n".join(automatic_rows))
    print(f"\nWithin {VERTEX_LIMIT} mm and {ANGLE_LIMIT}°: {automatic_good} of {automatic_total} scans.\n")
    print(f"Refine from perturbed starts ({starts} per row)\n")
    print("| phantom | scan | start off by | within limits | within 1 mm | best mm | worst mm |")
    print("|---|---|---|---|---|---|---|")
    print("\n".join(refine_rows))
    print(f"\nWithin {VERTEX_LIMIT} mm and {ANGLE_LIMIT}°: {refine_good} of {refine_total} refined starts.")


if __name__ == "__main__":
    main()
