#!/usr/bin/env python3
"""The automatic arch over many generated phantoms at the generator's defaults, both jaws.

Usage: arch_sweep.py VELTRANE_ENGINE [--seeds FIRST-LAST] [--phantoms DIR]
Each seed's phantom is made by `veltrane-engine phantom DIR --seed N` (0.3 mm voxels, the
140 x 100 mm field of view, missing teeth chosen by the seed); only its DICOM series and
truth.json are kept. With --phantoms they are kept in DIR/sNN and used again by later runs;
without it each is made in a temporary folder and deleted after its rows.
For each jaw the arch is asked of the CT alone (`veltrane-engine arch`, threshold 1500), as the
application's "Automatic" asks it. Columns:
  - source: the search that answered (traced: the jaw traced in a CT slice; dense: the dense
    bright points binned by angle), or the failure;
  - confidence: the engine's; below 0.5 the application installs the curve and says it is
    uncertain ("flagged");
  - length ratio: the curve's length as the panoramic view draws it (centripetal Catmull-Rom
    through its points) over the length of the dentition (truth.json "arches"), both seen along
    the true bite plane's normal;
  - bone offset mean/max: distance from the curve to the middle of the jaw bone (truth.json
    "boneArches") in the curve's own plane, over the stretch where the bone arch runs beside it;
  - worst miss: the largest distance from a point of the dentition's arch to the curve, both
    seen along the bite plane's normal; the curve covers the dentition when it is at most 12 mm;
  - verdict: "covers", "flagged" (does not cover, confidence below 0.5) or "MISSES" (neither).
Prints a Markdown table and a count per jaw.
"""
import argparse
import importlib.util
import json
import math
import pathlib
import shutil
import subprocess
import tempfile

REPO = pathlib.Path(__file__).resolve().parent.parent
_spec = importlib.util.spec_from_file_location("arch_accuracy", REPO / "engine/arch/tests/arch_accuracy.py")
accuracy = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(accuracy)

COVER_MM = 12
UNCERTAIN_BELOW = 0.5
JAWS = ("mandible", "maxilla")


def polyline_length(points):
    return sum(math.dist(points[i], points[i + 1]) for i in range(len(points) - 1))


def make_phantom(engine, directory, seed):
    """The phantom of a seed at the generator's defaults, with only the files the sweep reads."""
    if (directory / "truth.json").exists():
        return
    if directory.exists():
        shutil.rmtree(directory)
    subprocess.run([engine, "phantom", str(directory), "--seed", str(seed)], check=True, capture_output=True)
    for extra in directory.iterdir():
        if extra.name not in ("dicom", "truth.json"):
            extra.unlink()


def measure(arch, truth, jaw):
    normal = truth["bitePlane"]["normal"]
    found = [accuracy.on_plane(p, normal) for p in accuracy.catmull_rom(arch["points"])]
    dentition = [accuracy.on_plane(p, normal) for p in truth["arches"][jaw]]
    misses = [accuracy.polyline_distance(q, found) for q in dentition]
    bone = accuracy.bone_truth_offsets(arch, truth["boneArches"][jaw]) or [float("nan")]
    covers = max(misses) <= COVER_MM
    flagged = arch["confidence"] < UNCERTAIN_BELOW
    return {
        "ratio": polyline_length(found) / polyline_length(dentition),
        "bone_mean": sum(bone) / len(bone),
        "bone_max": max(bone),
        "worst": max(misses),
        "verdict": "covers" if covers else "flagged" if flagged else "MISSES",
    }


def rows_of_seed(engine, directory, seed):
    truth = json.loads((directory / "truth.json").read_text())
    for jaw in JAWS:
        run = subprocess.run([engine, "arch", str(directory / "dicom"), "--jaw", jaw], capture_output=True, text=True)
        head = f"| {seed} | {truth['missing']} | {jaw} |"
        if run.returncode != 0:
            yield jaw, "failed", "no arch", head + f" failed: {run.stderr.strip()} | | | | | | no arch |"
            continue
        arch = json.loads(run.stdout)
        m = measure(arch, truth, jaw)
        yield jaw, arch["source"], m["verdict"], (
            head + f" {arch['source']} | {arch['confidence']:.3f} | {m['ratio']:.2f} | {m['bone_mean']:.2f} |"
            f" {m['bone_max']:.2f} | {m['worst']:.1f} | {m['verdict']} |")


def seed_range(text):
    first, _, last = text.partition("-")
    return range(int(first), int(last or first) + 1)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("engine")
    parser.add_argument("--seeds", type=seed_range, default=range(1, 51))
    parser.add_argument("--phantoms", type=pathlib.Path)
    args = parser.parse_args()
    counts = {jaw: {"source": {}, "verdict": {}} for jaw in JAWS}
    print("| seed | missing | jaw | source | confidence | length ratio | bone offset mean mm |"
          " bone offset max mm | worst miss mm | verdict |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    for seed in args.seeds:
        keep = args.phantoms is not None
        root = args.phantoms if keep else pathlib.Path(tempfile.mkdtemp(prefix="arch-sweep-"))
        directory = root / f"s{seed:02d}"
        try:
            make_phantom(args.engine, directory, seed)
            for jaw, source, verdict, row in rows_of_seed(args.engine, directory, seed):
                for kind, value in (("source", source), ("verdict", verdict)):
                    counts[jaw][kind][value] = counts[jaw][kind].get(value, 0) + 1
                print(row, flush=True)
        finally:
            if not keep:
                shutil.rmtree(root, ignore_errors=True)
    print()
    for jaw in JAWS:
        for kind in ("source", "verdict"):
            print(f"- {jaw}, {kind}: " + ", ".join(f"{value} {n}" for value, n in sorted(counts[jaw][kind].items())))


if __name__ == "__main__":
    main()
