#!/usr/bin/env bash
# Installs the peers the benchmarks in bench/ are measured against (Debian packages), once.
# Building and testing Veltrane do not need them.
set -euo pipefail
source "$(dirname "$0")/debian-packages.sh"

peers=(
  dcm2niix   # DICOM series to NIfTI: the peer of loading a series into a volume
  python3-vtk9   # vtkImageReslice: the peer of the slice and panoramic views (bench/views_peer.py);
                 # vtkFlyingEdges3D and vtkMarchingCubes: the peers of the isosurface (bench/isosurface_peer.py)
  python3-scipy  # ndimage.affine_transform: the reference resampling of the free turn (bench/voi_reference.py)
)

install_missing "${peers[@]}"
