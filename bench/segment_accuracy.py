#!/usr/bin/python3
"""Accuracy table of the segmentation on generated phantoms.

Usage: bench/segment_accuracy.py VELTRANE_ENGINE PHANTOM_DIR... [--threads N] [--detail]
Each PHANTOM_DIR comes from `veltrane-engine phantom DIR --seed N --voxel V` and holds dicom/,
labels.raw (classes), teeth.raw (each tooth's voxels hold its FDI number) and truth.json. Each
phantom is segmented twice, from the CT alone (classical) and with labels.raw installed as the AI
label map, with `--labels-out`; the NIfTI label volume that comes back (1 upper jaw bone from
"Maxilla", 2 mandible from "Mandible", teeth by FDI number) is compared voxel by voxel with the
truth:
  - mandible: Dice of label 2 against the phantom's mandible with its canal (classes 2 and 5);
  - maxilla: Dice of label 1 against the phantom's upper jaw bone 0 to 30 mm above the bite plane:
    the plane the engine cut the maxilla at when it reports one (the label map's bite plane, the
    label route), else the phantom's own;
  - teeth: the lowest and the mean Dice over the phantom's teeth (a tooth not found counts 0);
  - numbered: whether the set of FDI numbers found equals the phantom's present teeth (missing
    teeth absent); otherwise the numbers found wrongly and those not found.
Prints a Markdown table; --detail adds one line per tooth below it.
"""
import json
import subprocess
import sys

import numpy as np

HEADER = 352  # NIfTI-1 single file: header and extension flag before the voxels


def dice(a, b):
    total = int(a.sum()) + int(b.sum())
    return 1.0 if total == 0 else 2.0 * int(np.logical_and(a, b).sum()) / total


def heights(plane, dims, spacing, origin):
    point, normal = np.array(plane["point"]), np.array(plane["normal"])
    axes = [np.arange(n) * s + o for n, s, o in zip(dims, spacing, origin)]
    z, y, x = np.meshgrid(axes[2], axes[1], axes[0], indexing="ij")
    return (x - point[0]) * normal[0] + (y - point[1]) * normal[1] + (z - point[2]) * normal[2]


def read_grid(nii):
    header = np.frombuffer(nii[:HEADER], dtype=np.uint8)
    dims = np.frombuffer(header[40:56].tobytes(), dtype="<i2")[1:4]
    voxels = np.frombuffer(nii[HEADER:], dtype=np.uint8).reshape(dims[2], dims[1], dims[0])
    srow = np.frombuffer(header[280:328].tobytes(), dtype="<f4").reshape(3, 4)
    spacing = [abs(srow[0][0]), abs(srow[1][1]), abs(srow[2][2])]
    origin = [-srow[0][3], -srow[1][3], srow[2][3]]  # RAS back to the patient frame
    return voxels, dims, spacing, origin


def run(engine, directory, labels, threads):
    out = f"{directory}/segmented-{'ai' if labels else 'ct'}.nii"
    command = [engine] + (["--threads", str(threads)] if threads else []) + ["segment", f"{directory}/dicom",
                                                                              "--labels-out", out]
    if labels:
        command += ["--labels", f"{directory}/labels.raw"]
    done = subprocess.run(command, capture_output=True, text=True)
    if done.returncode != 0:
        return None, done.stderr.strip()
    with open(out, "rb") as f:
        return f.read(), json.loads(done.stdout)


def measure(directory, nii, truth, answer):
    found, dims, spacing, origin = read_grid(nii)
    shape = found.shape
    classes = np.fromfile(f"{directory}/labels.raw", dtype=np.uint8).reshape(shape)
    teeth = np.fromfile(f"{directory}/teeth.raw", dtype=np.uint8).reshape(shape)
    h = heights(answer.get("bitePlane", truth["bitePlane"]), dims, spacing, origin)
    row = {
        "mandible": dice(found == 2, np.isin(classes, [2, 5])),
        "maxilla": dice(found == 1, (classes == 1) & (h >= 0) & (h <= 30)),
    }
    present = sorted(t["fdi"] for t in truth["teeth"])
    numbers = sorted(int(v) for v in np.unique(found) if v > 10)
    row["teeth"] = {fdi: dice(found == fdi, teeth == fdi) for fdi in present}
    row["wrong"] = [n for n in numbers if n not in present]
    row["lost"] = [n for n in present if n not in numbers]
    return row


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    threads = int(sys.argv[sys.argv.index("--threads") + 1]) if "--threads" in sys.argv else 0
    if threads:
        args.remove(str(threads))
    detail = "--detail" in sys.argv
    engine, directories = args[0], args[1:]
    print("| phantom | missing | metal | route | AI flag | mandible Dice | maxilla Dice | lowest tooth Dice"
          " | mean tooth Dice | teeth found / present | numbered |")
    print("|---|---|---|---|---|---|---|---|---|---|---|")
    details = []
    for directory in directories:
        with open(f"{directory}/truth.json") as f:
            truth = json.load(f)
        name = directory.rstrip("/").split("/")[-1]
        metal = truth.get("metal", "")
        for labels in (False, True):
            route = "labels" if labels else "CT"
            nii, answer = run(engine, directory, labels, threads)
            if nii is None:
                print(f"| {name} | {truth['missing']} | {metal} | {route} | failed: {answer} |||||||")
                continue
            row = measure(directory, nii, truth, answer)
            scores = list(row["teeth"].values())
            found = len(scores) - len(row["lost"])
            numbered = "yes" if not row["wrong"] and not row["lost"] else \
                f"wrong {row['wrong']}, not found {row['lost']}"
            print(f"| {name} | {truth['missing']} | {metal} | {route} | {answer['ai']} | {row['mandible']:.3f} | "
                  f"{row['maxilla']:.3f} | {min(scores):.3f} | {sum(scores) / len(scores):.3f} | "
                  f"{found} / {len(scores)} | {numbered} |")
            details.append(f"{name} {route}: " + ", ".join(f"{k} {v:.2f}" for k, v in row["teeth"].items()))
    if detail:
        print()
        for line in details:
            print("    " + line)


if __name__ == "__main__":
    main()
