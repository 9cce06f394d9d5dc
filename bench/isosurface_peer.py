#!/usr/bin/python3
"""The peer of bench/isosurface_bench.cpp: VTK's flying edges (vtkFlyingEdges3D) and marching
cubes (vtkMarchingCubes) at 600 HU on the same voxels, which the engine's command-line tool
writes (`veltrane-engine volume SERIES --raw OUT`). Both peers compute normals, as the engine
does, and no scalars. Prints the median wall and CPU (all threads) milliseconds and triangles per second for 1 and
2 threads (flying edges; marching cubes runs on one thread only). Debian python3-vtk9,
installed by scripts/bench.sh.

    /usr/bin/python3 bench/isosurface_peer.py build/<dir>/bin/veltrane-engine [SERIES_FOLDER]
"""
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

import numpy
import vtkmodules.all as vtk
from vtkmodules.util import numpy_support

TOOL = sys.argv[1]
SERIES = sys.argv[2] if len(sys.argv) > 2 else os.path.join(
    os.environ.get("VELTRANE_TESTDATA", os.path.join(os.path.dirname(__file__), "../../shared/testdata")),
    "dicom/ct-skull-phantom-1mm")
LEVEL = 600
RUNS = 7


def engine_voxels():
    """The engine's own volume of the series: int16 voxels, x fastest, with its spacing."""
    raw = os.path.join(tempfile.mkdtemp(), "voxels.raw")
    described = json.loads(subprocess.run([TOOL, "volume", SERIES, "--raw", raw], check=True,
                                          capture_output=True, text=True).stdout)
    nx, ny, nz = described["dims"]
    voxels = numpy.fromfile(raw, dtype="<i2")
    image = vtk.vtkImageData()
    image.SetDimensions(nx, ny, nz)
    image.SetSpacing(*described["spacing"])
    image.GetPointData().SetScalars(numpy_support.numpy_to_vtk(voxels, deep=True, array_type=vtk.VTK_SHORT))
    return image


def timed(make_filter, image):
    times, cpu_times, triangles = [], [], 0
    for _ in range(RUNS):
        extract = make_filter()
        extract.SetInputData(image)
        extract.SetValue(0, LEVEL)
        extract.ComputeNormalsOn()
        extract.ComputeScalarsOff()
        start, cpu_start = time.perf_counter(), time.process_time()
        extract.Update()
        times.append(time.perf_counter() - start)
        cpu_times.append(time.process_time() - cpu_start)
        triangles = extract.GetOutput().GetNumberOfPolys()
    seconds = statistics.median(times)
    return seconds * 1000, statistics.median(cpu_times) * 1000, triangles, triangles / seconds


def main():
    image = engine_voxels()
    for name, make, thread_counts in (("flying edges", vtk.vtkFlyingEdges3D, (1, 2)),
                                      ("marching cubes", vtk.vtkMarchingCubes, (1,))):
        for threads in thread_counts:
            vtk.vtkSMPTools.Initialize(threads)
            ms, cpu_ms, triangles, rate = timed(make, image)
            print(f"{name}, {threads} thread(s): {ms:.1f} ms wall, {cpu_ms:.1f} ms CPU, {triangles} triangles, "
                  f"{rate / 1e6:.2f} M triangles/s, {rate / threads / 1e6:.2f} M triangles/s per thread")


main()
