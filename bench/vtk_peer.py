"""What the VTK peer scripts share (bench/views_peer.py, bench/voi_peer.py): reading the skull
series and timing a filter. Run with /usr/bin/python3 (Debian python3-vtk9)."""
import os
import statistics
import tempfile
import time

import vtkmodules.all as vtk


def read_series(folder):
    """The series' image files only (the folder also holds a DICOMDIR and a licence)."""
    links = tempfile.mkdtemp()
    for name in os.listdir(folder):
        if name.startswith("I") and name[1:].isdigit():
            os.symlink(os.path.join(folder, name), os.path.join(links, name))
    reader = vtk.vtkDICOMImageReader()
    reader.SetDirectoryName(links)
    reader.Update()
    return reader.GetOutput()


def milliseconds(filter, threads, runs=15):
    """Median wall and process CPU milliseconds (CPU counts every thread)."""
    filter.SetNumberOfThreads(threads)
    filter.Update()  # first run outside the timing
    wall, cpu = [], []
    for _ in range(runs):
        filter.Modified()
        start, start_cpu = time.perf_counter(), time.process_time()
        filter.Update()
        wall.append((time.perf_counter() - start) * 1000)
        cpu.append((time.process_time() - start_cpu) * 1000)
    return statistics.median(wall), statistics.median(cpu)
