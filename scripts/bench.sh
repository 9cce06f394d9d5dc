#!/usr/bin/env bash
# Installs the peers the benchmarks in bench/ are measured against (Debian packages), once.
# Building and testing Veltrane do not need them.
set -euo pipefail

peers=(
  dcm2niix   # DICOM series to NIfTI: the peer of loading a series into a volume
  python3-vtk9   # vtkImageReslice: the peer of the slice and panoramic views (bench/views_peer.py);
                 # vtkFlyingEdges3D and vtkMarchingCubes: the peers of the isosurface (bench/isosurface_peer.py)
)

missing=()
for package in "${peers[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing benchmark peers: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
