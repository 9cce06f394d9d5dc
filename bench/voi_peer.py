#!/usr/bin/python3
"""The peer of bench/voi_bench.cpp: vtkImageReslice turning the same series by the same turn,
Rz(15°) Rx(20°), onto the same turned grid (axes turned, every old voxel held, centre kept) with
linear interpolation and -1024 outside (Debian python3-vtk9, installed by scripts/bench.sh).
Prints the grid and the median wall and CPU milliseconds for 1 and 2 threads.

    /usr/bin/python3 bench/voi_peer.py [SERIES_FOLDER]

VTK's output stays 16-bit as the engine's; the engine also recomputes the grey range.
"""
import math
import os
import sys

import vtkmodules.all as vtk

from vtk_peer import milliseconds, read_series

SERIES = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
    os.environ.get("VELTRANE_TESTDATA", os.path.join(os.path.dirname(__file__), "../../shared/testdata")),
    "dicom/ct-skull-phantom-1mm")
A, B = math.radians(20), math.radians(15)
TURN = [[math.cos(B), -math.sin(B) * math.cos(A), math.sin(B) * math.sin(A)],
        [math.sin(B), math.cos(B) * math.cos(A), -math.cos(B) * math.sin(A)],
        [0.0, math.sin(A), math.cos(A)]]


def turned_grid(image):
    """The engine's turned grid in the image's frame (grid axes along x, y, z): axes, spacing,
    dims and origin."""
    spacing, dims, origin = image.GetSpacing(), image.GetDimensions(), image.GetOrigin()
    # Old axis a turns into TURNᵀ a: for the unit axes, the rows of TURN.
    axes = [TURN[a] for a in range(3)]
    new_spacing, new_dims = [], []
    for u in range(3):
        alignment = [abs(axes[u][j]) for j in range(3)]
        closest = max(j for j in range(3) if alignment[j] == max(alignment))
        new_spacing.append(spacing[closest])
        extent = sum(spacing[j] * (dims[j] - 1) * alignment[j] for j in range(3))
        new_dims.append(math.ceil(extent / new_spacing[u] - 1e-6) + 1)
    centre = [origin[c] + spacing[c] * (dims[c] - 1) / 2 for c in range(3)]
    new_origin = [centre[c] - sum(axes[u][c] * new_spacing[u] * (new_dims[u] - 1) / 2 for u in range(3))
                  for c in range(3)]
    return axes, new_spacing, new_dims, new_origin


def reslice(image):
    axes, spacing, dims, origin = turned_grid(image)
    filter = vtk.vtkImageReslice()
    filter.SetInputData(image)
    filter.SetResliceAxesDirectionCosines(*axes[0], *axes[1], *axes[2])
    filter.SetResliceAxesOrigin(*origin)
    filter.SetOutputOrigin(0, 0, 0)
    filter.SetOutputSpacing(*spacing)
    filter.SetOutputExtent(0, dims[0] - 1, 0, dims[1] - 1, 0, dims[2] - 1)
    filter.SetInterpolationModeToLinear()
    filter.SetBackgroundLevel(-1024)
    return filter, dims


def main():
    image = read_series(SERIES)
    filter, dims = reslice(image)
    vtk.vtkThreadedImageAlgorithm.SetGlobalDefaultEnableSMP(False)
    print(f"vtkImageReslice, {image.GetDimensions()} turned onto {dims}")
    for threads in (1, 2):
        wall, cpu = milliseconds(filter, threads, runs=7)
        print(f"free turn {threads} thread(s)  wall {wall:8.2f} ms   cpu {cpu:8.2f} ms")


main()
