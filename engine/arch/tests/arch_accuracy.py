#!/usr/bin/env python3
"""Accuracy table of the automatic arches on generated phantoms.

Usage: arch_accuracy.py VELTRANE_ENGINE PHANTOM_DIR...
Each PHANTOM_DIR comes from `veltrane-engine phantom DIR --seed N --voxel V` and holds dicom/,
labels.raw and truth.json. For each jaw and source (CT alone, label map) the found curve is laid
out as the panoramic view does (centripetal Catmull-Rom through its points) and compared with the
phantom's arch, which runs along the middle of the dentition at bite level:
  - height: the found curve's plane point above the true bite plane (mm, negative = below);
  - mean/max: distance of the true arch's points to the found curve, both projected on the true
    bite plane (so the height difference does not count);
  - bone mean/max: across the found curve, in its own plane, the distance from the curve to the
    middle of the true jaw there (label map: the jaw's bone with its teeth and roots), over the
    curve between its second and eighth points. The traced sources follow the middle of the jaw
    bone in a plane through the bone's centroid, so this is the measure of their own aim;
  - bone truth Δh: the found curve's plane point above the section of the phantom's bone arch
    (truth.json "boneArches": the middle of the jaw's body or alveolar ridge, made from the
    phantom's own cross-section model at the height of the jaw's centroid);
  - bone truth mean/max: in the found curve's plane, between its second and eighth points, the
    distance from the curve to the bone arch projected on that plane, over the stretch where the
    bone arch runs beside it (a curve point whose nearest bone-arch point is one of its ends lies
    beyond the dentition, where the arch is not defined, and does not count);
  - right→left: the found curve starts at the patient's right end of the true arch.
A label-map row whose answer fell back to the CT sources reads "labels→CT".
Prints a Markdown table.
"""
import json
import math
import subprocess
import sys


def dot(a, b):
    return sum(x * y for x, y in zip(a, b))


def sub(a, b):
    return [x - y for x, y in zip(a, b)]


def on_plane(p, n):
    d = dot(p, n)
    return [a - d * b for a, b in zip(p, n)]


def segment_distance(p, a, b):
    ab, ap = sub(b, a), sub(p, a)
    length2 = dot(ab, ab)
    t = 0 if length2 == 0 else max(0.0, min(1.0, dot(ab, ap) / length2))
    return math.dist(p, [x + t * y for x, y in zip(a, ab)])


def polyline_distance(p, line):
    return min(segment_distance(p, line[i], line[i + 1]) for i in range(len(line) - 1))


def beside_distance(p, line):
    """Distance from p to the polyline, or None when its nearest point is an end of the line."""
    best, at_end = float("inf"), False
    for i in range(len(line) - 1):
        ab, ap = sub(line[i + 1], line[i]), sub(p, line[i])
        t = max(0.0, min(1.0, dot(ab, ap) / dot(ab, ab)))
        d = math.dist(p, [x + t * y for x, y in zip(line[i], ab)])
        if d < best:
            best, at_end = d, (i == 0 and t == 0) or (i == len(line) - 2 and t == 1)
    return None if at_end else best


def catmull_rom(points, steps=24):
    """Centripetal Catmull-Rom through the points, ends repeated."""
    P = [points[0]] + points + [points[-1]]
    out = []
    for i in range(1, len(P) - 2):
        p0, p1, p2, p3 = P[i - 1], P[i], P[i + 1], P[i + 2]
        d01 = max(math.sqrt(math.dist(p0, p1)), 1e-6)
        d12 = max(math.sqrt(math.dist(p1, p2)), 1e-6)
        d23 = max(math.sqrt(math.dist(p2, p3)), 1e-6)
        m1 = [((b - a) / d01 - (c - a) / (d01 + d12) + (c - b) / d12) * d12 for a, b, c in zip(p0, p1, p2)]
        m2 = [((c - b) / d12 - (d - b) / (d12 + d23) + (d - c) / d23) * d12 for b, c, d in zip(p1, p2, p3)]
        for k in range(steps):
            t = k / steps
            h00, h10 = 2 * t**3 - 3 * t**2 + 1, t**3 - 2 * t**2 + t
            h01, h11 = -2 * t**3 + 3 * t**2, t**3 - t**2
            out.append([h00 * b + h10 * u + h01 * c + h11 * v for b, u, c, v in zip(p1, m1, p2, m2)])
    out.append(P[-2])
    return out


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def unit(a):
    length = math.sqrt(dot(a, a))
    return [x / length for x in a]


JAW_LABELS = {
    "mandible": lambda v: v in (2, 4) or 31 <= v <= 48,
    "maxilla": lambda v: v in (1, 3, 6) or 11 <= v <= 28,
}


class LabelMap:
    def __init__(self, engine, directory):
        run = subprocess.run([engine, "volume", directory + "/dicom"], capture_output=True, text=True, check=True)
        grid = json.loads(run.stdout)
        self.dims, self.spacing, self.origin = grid["dims"], grid["spacing"], grid["origin"]
        self.axes = grid["axes"]
        self.values = open(directory + "/labels.raw", "rb").read()

    def at(self, x):
        offset = sub(x, self.origin)
        i = [round(dot(offset, self.axes[k]) / self.spacing[k]) for k in range(3)]
        if any(i[k] < 0 or i[k] >= self.dims[k] for k in range(3)):
            return 0
        return self.values[i[0] + self.dims[0] * (i[1] + self.dims[1] * i[2])]


def bone_middle_offsets(arch, labels, in_jaw, step=0.25, reach=20):
    """Distances from the curve to the middle of the true jaw run across it, in the arch's plane."""
    normal = arch["planeNormal"]
    curve = catmull_rom(arch["points"][1:-1], 8)
    offsets = []
    for i in range(1, len(curve) - 1):
        across = unit(cross(normal, unit(sub(curve[i + 1], curve[i - 1]))))
        inside = {k for k in range(-int(reach / step), int(reach / step) + 1)
                  if in_jaw(labels.at([c + k * step * a for c, a in zip(curve[i], across)]))}
        if not inside:
            continue
        low = high = min(inside, key=abs)
        while low - 1 in inside:
            low -= 1
        while high + 1 in inside:
            high += 1
        offsets.append(abs(low + high) / 2 * step)
    return offsets


def bone_truth_offsets(arch, bone_arch):
    """Distances from the curve to the true bone arch, both projected on the curve's plane."""
    normal, origin = arch["planeNormal"], arch["planePoint"]
    truth = [on_plane(sub(p, origin), normal) for p in bone_arch]
    offsets = (beside_distance(on_plane(sub(p, origin), normal), truth)
               for p in catmull_rom(arch["points"][1:-1], 8))
    return [d for d in offsets if d is not None]


def rows(engine, directory):
    truth = json.load(open(directory + "/truth.json"))
    labels = LabelMap(engine, directory)
    normal, origin = truth["bitePlane"]["normal"], truth["bitePlane"]["point"]
    name = directory.rstrip("/").split("/")[-1]
    for jaw in ("mandible", "maxilla"):
        for source, extra in (("CT", []), ("labels", ["--labels", directory + "/labels.raw"])):
            run = subprocess.run([engine, "arch", directory + "/dicom", "--jaw", jaw] + extra,
                                 capture_output=True, text=True)
            head = f"| {name} | {truth['missing']} | {jaw} | {source} |"
            if run.returncode != 0:
                yield head + f" failed: {run.stderr.strip()} | | | | | | | | | |"
                continue
            arch = json.loads(run.stdout)
            if source == "labels" and not arch["ai"]:
                head = head.replace("| labels |", "| labels→CT |")
            found = [on_plane(p, normal) for p in catmull_rom(arch["points"])]
            true_arch = truth["arches"][jaw]
            errors = [polyline_distance(on_plane(q, normal), found) for q in true_arch]
            height = dot(normal, sub(arch["planePoint"], origin))
            bone = bone_middle_offsets(arch, labels, JAW_LABELS[jaw]) or [float("nan")]
            right_to_left = math.dist(arch["points"][0], true_arch[0]) < math.dist(arch["points"][0], true_arch[-1])
            bone_arch = truth["boneArches"][jaw]
            bone_height = height - dot(normal, sub(bone_arch[0], origin))
            bone_truth = bone_truth_offsets(arch, bone_arch) or [float("nan")]
            yield (head + f" {arch['confidence']:.3f} | {height:.1f} | {sum(errors) / len(errors):.2f} |"
                   f" {max(errors):.2f} | {sum(bone) / len(bone):.2f} | {max(bone):.2f} |"
                   f" {bone_height:.1f} | {sum(bone_truth) / len(bone_truth):.2f} | {max(bone_truth):.2f} |"
                   f" {'yes' if right_to_left else 'NO'} |")


def main():
    engine, directories = sys.argv[1], sys.argv[2:]
    print("| phantom | missing | jaw | source | confidence | height mm | mean mm | max mm | bone mean mm |"
          " bone max mm | bone truth Δh mm | bone truth mean mm | bone truth max mm | right→left |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|")
    for directory in directories:
        for row in rows(engine, directory):
            print(row, flush=True)


if __name__ == "__main__":
    main()
