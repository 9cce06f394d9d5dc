#!/usr/bin/python3
"""The free turn checked against a reference resampling: scipy's ndimage.affine_transform
(order 1) on a small synthetic jaw CBCT made by the native tool (Debian python3-scipy, installed
by scripts/bench.sh). The engine's turned voxels must lie within one grey level of the reference
wherever the turned grid samples the old box, and be -1024 beyond half a voxel outside it.

    /usr/bin/python3 bench/voi_reference.py [NATIVE_TOOL]

NATIVE_TOOL defaults to build/bin/veltrane-engine. Prints the largest difference and how many
voxels were compared; exits 1 when a voxel is off by more than one grey level.
"""
import json
import math
import os
import subprocess
import sys
import tempfile

import numpy as np
from scipy import ndimage

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
TOOL = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build/bin/veltrane-engine")


def rotation(x_degrees, y_degrees, z_degrees):
    """Rz Ry Rx, row by row."""
    def about(axis, degrees):
        c, s = math.cos(math.radians(degrees)), math.sin(math.radians(degrees))
        m = np.eye(3)
        i, j = [(1, 2), (2, 0), (0, 1)][axis]
        m[i, i], m[i, j], m[j, i], m[j, j] = c, -s, s, c
        return m
    return about(2, z_degrees) @ about(1, y_degrees) @ about(0, x_degrees)


def volume(dicom, raw, *edits):
    """The tool's description of the (edited) volume and its voxels as a z, y, x array."""
    out = subprocess.run([TOOL, "volume", dicom, *edits, "--raw", raw], check=True, capture_output=True, text=True)
    description = json.loads(out.stdout)
    nx, ny, nz = description["dims"]
    return description, np.fromfile(raw, dtype="<i2").reshape(nz, ny, nx)


def source_index(old, new):
    """The affine map from new (z, y, x) indices to old ones: matrix and offset."""
    old_axes, new_axes = np.array(old["axes"]), np.array(new["axes"])
    old_spacing, new_spacing = np.array(old["spacing"]), np.array(new["spacing"])
    # Old index m = ((new origin - old origin) . a_m + sum_u idx_u s'_u (a'_u . a_m)) / s_m.
    matrix = (old_axes @ new_axes.T) * new_spacing[None, :] / old_spacing[:, None]
    offset = old_axes @ (np.array(new["origin"]) - np.array(old["origin"])) / old_spacing
    reverse = slice(None, None, -1)  # x, y, z to z, y, x
    return matrix[reverse, reverse], offset[reverse]


def main():
    work = tempfile.mkdtemp(prefix="veltrane-voi-reference-")
    subprocess.run([TOOL, "phantom", work, "--seed", "5", "--voxel", "0.8", "--fov", "80,50"], check=True,
                   capture_output=True)
    dicom = os.path.join(work, "dicom")
    turn = rotation(23, -11, 37)
    old, before = volume(dicom, os.path.join(work, "before.raw"))
    new, after = volume(dicom, os.path.join(work, "after.raw"), "--orient", ",".join(repr(v) for v in turn.flatten()))
    matrix, offset = source_index(old, new)
    reference = ndimage.affine_transform(before.astype(np.float64), matrix, offset, output_shape=after.shape,
                                         order=1, mode="nearest", prefilter=False)
    # Where each new voxel samples the old grid, to tell the inside from the outside.
    grid = np.indices(after.shape).reshape(3, -1).astype(np.float64)
    sampled = (matrix @ grid + offset[:, None]).reshape(3, *after.shape)
    limits = np.array(before.shape, dtype=np.float64)[:, None, None, None]
    eps = 1e-6
    inside = np.all((sampled >= -0.5 + eps) & (sampled <= limits - 0.5 - eps), axis=0)
    outside = np.any((sampled < -0.5 - eps) | (sampled > limits - 0.5 + eps), axis=0)
    difference = np.abs(after[inside].astype(np.float64) - reference[inside])
    largest = float(difference.max())
    wrong_outside = int(np.count_nonzero(after[outside] != -1024))
    print(f"turn Rz(37) Ry(-11) Rx(23) of a {old['dims']} phantom onto {new['dims']} voxels")
    print(f"inside: {int(inside.sum())} voxels compared, largest difference {largest:.4f} grey levels, "
          f"mean {float(difference.mean()):.4f}, over 0.5: {int(np.count_nonzero(difference > 0.5 + 1e-9))}")
    print(f"outside: {int(outside.sum())} voxels, {wrong_outside} not -1024")
    sys.exit(0 if largest <= 1 and wrong_outside == 0 else 1)


main()
