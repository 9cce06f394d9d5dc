#!/usr/bin/python3
"""The peer of bench/views_bench.cpp: vtkImageReslice on the same series, planes and sample
counts (Debian python3-vtk9, installed by scripts/bench.sh). Prints wall and CPU milliseconds
per image, the medians of repeated runs, for 1 and 2 threads.

    /usr/bin/python3 bench/views_peer.py [SERIES_FOLDER]

The panoramic case has no curved reslice in VTK: its peer is an upright plane along the oblique
slice's u with the same pixel count and slab samples (601 x 200 pixels, 5 samples 0.2 mm apart). VTK's output stays 16-bit,
without the window to bytes that the engine's views include.
"""
import math
import os
import sys

import vtkmodules.all as vtk

from vtk_peer import milliseconds, read_series

SERIES = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
    os.environ.get("VELTRANE_TESTDATA", os.path.join(os.path.dirname(__file__), "../../shared/testdata")),
    "dicom/ct-skull-phantom-1mm")
CENTRE = (115.3, 115.3, 69.5)
TURN, TILT = math.radians(30), math.radians(20)
U = (math.cos(TURN), math.sin(TURN), 0.0)
V = (-math.sin(TURN) * math.sin(TILT), math.cos(TURN) * math.sin(TILT), -math.cos(TILT))


def reslice(volume, u, v, size, pixel, slab_samples, slab_step, mode):
    w = (u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0])
    corner = [CENTRE[a] - size[0] * pixel / 2 * u[a] - size[1] * pixel / 2 * v[a] for a in range(3)]
    filter = vtk.vtkImageReslice()
    filter.SetInputData(volume)
    filter.SetResliceAxesDirectionCosines(*u, *v, *w)
    filter.SetResliceAxesOrigin(*corner)
    filter.SetOutputOrigin(0, 0, 0)
    filter.SetOutputSpacing(pixel, pixel, slab_step or 1)
    filter.SetOutputExtent(0, size[0] - 1, 0, size[1] - 1, 0, 0)
    filter.SetInterpolationModeToLinear()
    filter.SetBackgroundLevel(-1024)
    if slab_samples > 1:
        filter.SetSlabNumberOfSlices(slab_samples)
        filter.SetSlabSliceSpacingFraction(1.0)
        {"mean": filter.SetSlabModeToMean, "max": filter.SetSlabModeToMax}[mode]()
    return filter


def main():
    volume = read_series(SERIES)
    cases = {
        # The engine's sample counts: 10 mm average 45 samples, 20 mm maximum 46, 1 mm average 5.
        "slice_thin": reslice(volume, U, V, (512, 512), 0.45, 1, 0, "mean"),
        "slice_average_10mm": reslice(volume, U, V, (512, 512), 0.45, 45, 10 / 45, "mean"),
        "slice_maximum_20mm": reslice(volume, U, V, (512, 512), 0.45, 46, 20 / 46, "max"),
        "panoramic_1mm (flat peer)": reslice(volume, U, (0, 0, -1), (601, 200), 0.2, 5, 0.2, "mean"),
    }
    vtk.vtkThreadedImageAlgorithm.SetGlobalDefaultEnableSMP(False)
    for name, filter in cases.items():
        for threads in (1, 2):
            wall, cpu = milliseconds(filter, threads)
            print(f"{name:28s} {threads} thread(s)  wall {wall:8.2f} ms   cpu {cpu:8.2f} ms")


main()
