#!/usr/bin/env python3
"""Accuracy table of the mandibular canals traced by `veltrane-engine nerves` on generated phantoms.

Usage: nerve_accuracy.py VELTRANE_ENGINE WORK_DIR [CASE...]
A CASE is SEED:VOXEL[:missing=FDI,FDI][:metal=FDI] (default: the ten cases below). Each phantom is
made with `veltrane-engine phantom WORK_DIR/sN --seed N --voxel V --fov 130,90` (kept between runs:
delete WORK_DIR to make them again) and traced twice: by the CT search (`nerves DICOM`) and from its
label map (`nerves DICOM --labels labels.raw`). Each traced side is compared with the phantom's canal
of that side (truth.json "canals"), over the stretch of it inside the scanned field (the points whose
voxel is labelled canal):
  - side: the traced canal lies nearer the true canal of its own side than the other one's;
  - mean/max: distance from the traced centreline (sampled every 0.25 mm) to the true centreline,
    over the true canal's length (samples whose nearest true point is one of its ends lie beyond it
    and do not count);
  - coverage: the share of the true canal's length (sampled every 0.25 mm) that the traced
    centreline passes within the canal's radius of;
  - ms: the whole command's wall time (reading the DICOM files included).
Prints a Markdown table, then the cases that miss a figure (side wrong, mean above 0.5 mm, max above
1.5 mm, coverage under 90 %).
"""
import json
import math
import os
import subprocess
import sys
import time

CASES = [
    "1:0.5", "2:0.4", "3:0.6", "4:0.5", "5:0.4", "6:0.6", "7:0.5:metal=36", "8:0.4:missing=46,47",
    "9:0.6:missing=35,36,37", "10:0.3",
]


def dot(a, b):
    return sum(x * y for x, y in zip(a, b))


def sub(a, b):
    return [x - y for x, y in zip(a, b)]


def nearest_on(p, line):
    """Distance from p to the polyline, and whether the nearest point is one of its ends."""
    best, at_end = float("inf"), False
    for i in range(len(line) - 1):
        ab, ap = sub(line[i + 1], line[i]), sub(p, line[i])
        length2 = dot(ab, ab)
        t = 0.0 if length2 == 0 else max(0.0, min(1.0, dot(ab, ap) / length2))
        d = math.dist(p, [x + t * y for x, y in zip(line[i], ab)])
        if d < best:
            best, at_end = d, (i == 0 and t == 0) or (i == len(line) - 2 and t == 1)
    return best, at_end


def samples(line, step=0.25):
    out = [line[0]]
    for a, b in zip(line, line[1:]):
        n = max(1, math.ceil(math.dist(a, b) / step))
        out += [[x + (y - x) * k / n for x, y in zip(a, b)] for k in range(1, n + 1)]
    return out


class Labels:
    def __init__(self, engine, directory):
        run = subprocess.run([engine, "volume", directory + "/dicom"], capture_output=True, text=True, check=True)
        grid = json.loads(run.stdout)
        self.dims, self.spacing, self.origin, self.axes = grid["dims"], grid["spacing"], grid["origin"], grid["axes"]
        with open(directory + "/labels.raw", "rb") as f:
            self.values = f.read()

    def at(self, x):
        offset = sub(x, self.origin)
        i = [round(dot(offset, self.axes[k]) / self.spacing[k]) for k in range(3)]
        if any(i[k] < 0 or i[k] >= self.dims[k] for k in range(3)):
            return 0
        return self.values[i[0] + self.dims[0] * (i[1] + self.dims[1] * i[2])]


def in_field(truth_line, labels):
    """The longest run of the true canal's points whose voxel is labelled canal."""
    best, run = [], []
    for p in truth_line:
        if labels.at(p) == 5:
            run.append(p)
            if len(run) > len(best):
                best = list(run)
        else:
            run = []
    return best


def compare(traced, truth, radius):
    near = [d for d, at_end in (nearest_on(p, truth) for p in samples(traced)) if not at_end]
    mean = sum(near) / len(near) if near else float("nan")
    largest = max(near) if near else float("nan")
    truth_samples = samples(truth)
    covered = sum(1 for p in truth_samples if nearest_on(p, traced)[0] <= radius)
    return mean, largest, covered / len(truth_samples)


def make_phantom(engine, work, case):
    seed, voxel, *rest = case.split(":")
    directory = os.path.join(work, "s" + seed)
    if not os.path.exists(directory + "/truth.json"):
        command = [engine, "phantom", directory, "--seed", seed, "--voxel", voxel, "--fov", "130,90"]
        for option in rest:
            name, value = option.split("=")
            command += ["--" + name, value]
        subprocess.run(command, check=True, capture_output=True)
    return directory, seed, voxel, ",".join(rest)


def trace(engine, directory, with_labels):
    command = [engine, "nerves", directory + "/dicom"] + (["--labels", directory + "/labels.raw"] if with_labels else [])
    start = time.perf_counter()
    run = subprocess.run(command, capture_output=True, text=True)
    elapsed = (time.perf_counter() - start) * 1000
    if run.returncode != 0:
        return None, run.stderr.strip().splitlines()[-1], elapsed
    return json.loads(run.stdout), None, elapsed


def main():
    engine, work = sys.argv[1], sys.argv[2]
    cases = sys.argv[3:] or CASES
    os.makedirs(work, exist_ok=True)
    print("| seed | voxel | options | route | side | on its side | mean mm | max mm | coverage | ms |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    misses = []
    for case in cases:
        directory, seed, voxel, options = make_phantom(engine, work, case)
        truth = json.load(open(directory + "/truth.json"))
        labels = Labels(engine, directory)
        radius = truth["canals"]["radius"]
        true_lines = {side: in_field(truth["canals"][side], labels) for side in ("right", "left")}
        for route, with_labels in (("CT", False), ("labels", True)):
            answer, failure, ms = trace(engine, directory, with_labels)
            for side in ("right", "left"):
                other = "left" if side == "right" else "right"
                row = f"| {seed} | {voxel} | {options or '-'} | {route} | {side} |"
                traced = answer[side] if answer else []
                if len(traced) < 2:
                    print(f"{row} none{' (' + failure + ')' if failure else ''} | | | | | {ms:.0f} |")
                    misses.append(f"seed {seed} {route} {side}: no canal")
                    continue
                if answer["ai"] != (1 if with_labels else 0):
                    row = row.replace(f"| {route} |", f"| {route}→{'labels' if answer['ai'] else 'CT'} |")
                mean, largest, coverage = compare(traced, true_lines[side], radius)
                other_mean = compare(traced, true_lines[other], radius)[0] if len(true_lines[other]) > 1 else math.inf
                right_side = not (other_mean < mean)
                print(f"{row} {'yes' if right_side else 'NO'} | {mean:.2f} | {largest:.2f} | {coverage * 100:.0f} % | {ms:.0f} |")
                if not right_side or not mean <= 0.5 or not largest <= 1.5 or coverage < 0.9:
                    misses.append(f"seed {seed} {route} {side}: side {'ok' if right_side else 'wrong'}, "
                                  f"mean {mean:.2f}, max {largest:.2f}, coverage {coverage * 100:.0f} %")
        sys.stdout.flush()
    print()
    print("Cases missing a figure:" if misses else "Every case meets every figure.")
    for miss in misses:
        print("- " + miss)


if __name__ == "__main__":
    main()
