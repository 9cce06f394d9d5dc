#!/usr/bin/python3
"""The peer of the regions' grey-value statistics: reads a CT series with pydicom, takes the sample
points of each region's scan lines (each line's ends and sample count, sampled evenly from end to end,
one sample at its start when it has one) and interpolates the grey values there with NumPy (trilinear
inside the grid, the voxel itself on the last row, column or slice, -1024 outside), then prints each
region's mean, maximum, minimum, population standard deviation and sample count as JSON.

    /usr/bin/python3 bench/roi_numpy.py REGIONS.json

REGIONS.json: {"series": folder, "regions": [{"name", "lines": [x0, y0, z0, x1, y1, z1, ...], "counts": [...]}]}.
The regions' statistics test (app/measure/tests/roi-skull.test.ts) writes it and compares the answers.
"""
import json
import os
import sys

import numpy as np
import pydicom


def read_series(folder):
    """The volume (slice, row, column) in HU, its origin, unit axes (x along a row, y down the columns,
    z between slices) and spacings, from the image files of the folder."""
    slices = []
    for name in sorted(os.listdir(folder)):
        try:
            data = pydicom.dcmread(os.path.join(folder, name), force=True)
        except Exception:
            continue
        if "PixelData" in data:
            slices.append(data)
    orientation = np.array(slices[0].ImageOrientationPatient, dtype=float)
    x_axis, y_axis = orientation[:3], orientation[3:]
    z_axis = np.cross(x_axis, y_axis)
    slices.sort(key=lambda s: float(np.dot(np.array(s.ImagePositionPatient, dtype=float), z_axis)))
    origin = np.array(slices[0].ImagePositionPatient, dtype=float)
    heights = [float(np.dot(np.array(s.ImagePositionPatient, dtype=float), z_axis)) for s in slices]
    row_spacing, column_spacing = (float(v) for v in slices[0].PixelSpacing)
    spacing = np.array([column_spacing, row_spacing, (heights[-1] - heights[0]) / (len(slices) - 1)])
    volume = np.stack([s.pixel_array.astype(np.float64) * float(s.get("RescaleSlope", 1)) + float(s.get("RescaleIntercept", 0))
                       for s in slices])
    return volume, origin, np.stack([x_axis, y_axis, z_axis]), spacing


def sample_points(lines, counts):
    ends = np.array(lines, dtype=float).reshape(-1, 2, 3)
    points = []
    for (start, end), n in zip(ends, counts):
        t = np.arange(n) / (n - 1) if n > 1 else np.zeros(1)
        points.append(start + t[:, None] * (end - start))
    return np.concatenate(points)


def trilinear(volume, index):
    """Grey values at continuous voxel indexes (x, y, z)."""
    nz, ny, nx = volume.shape
    out = np.full(len(index), -1024.0)
    valid = ~np.isnan(index).any(axis=1) & (index >= 0).all(axis=1)
    floor = np.floor(np.where(valid[:, None], index, 0)).astype(np.int64)
    i, j, k = floor[:, 0], floor[:, 1], floor[:, 2]
    inner = valid & (i + 1 < nx) & (j + 1 < ny) & (k + 1 < nz)
    edge = valid & ~inner & (i < nx) & (j < ny) & (k < nz)
    out[edge] = volume[k[edge], j[edge], i[edge]]
    f = index[inner] - floor[inner]
    i, j, k = i[inner], j[inner], k[inner]
    c = lambda dz, dy, dx: volume[k + dz, j + dy, i + dx]
    fx, fy, fz = f[:, 0], f[:, 1], f[:, 2]
    x00 = c(0, 0, 0) + (c(0, 0, 1) - c(0, 0, 0)) * fx
    x10 = c(0, 1, 0) + (c(0, 1, 1) - c(0, 1, 0)) * fx
    x01 = c(1, 0, 0) + (c(1, 0, 1) - c(1, 0, 0)) * fx
    x11 = c(1, 1, 0) + (c(1, 1, 1) - c(1, 1, 0)) * fx
    y0 = x00 + (x10 - x00) * fy
    y1 = x01 + (x11 - x01) * fy
    out[inner] = y0 + (y1 - y0) * fz
    return out


def main():
    with open(sys.argv[1]) as file:
        request = json.load(file)
    volume, origin, axes, spacing = read_series(request["series"])
    answers = {}
    for region in request["regions"]:
        points = sample_points(region["lines"], region["counts"])
        values = trilinear(volume, ((points - origin) @ axes.T) / spacing)
        answers[region["name"]] = {"mean": values.mean(), "max": values.max(), "min": values.min(),
                                   "std": values.std(), "count": int(values.size)}
    json.dump(answers, sys.stdout)


if __name__ == "__main__":
    main()
