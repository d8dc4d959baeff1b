#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when some are missing.
# Run as root to install; otherwise it only names what is missing.
set -eu
packages=(g++ cmake make libgtest-dev libgmock-dev libtiff-tools imagemagick python3 time
          groff-base man-db gnuplot-nox fonts-dejavu-core bsdextrautils libfast-float-dev
          python3-dev pybind11-dev python3-numpy python3-pytest python3-matplotlib python3-scipy
          python3-venv python3-pip python3-setuptools python3-wheel python3-build
          openmpi-bin libopenmpi-dev libfftw3-dev libpng-dev python3-pil)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages: ${missing[*]} (run as root, or install them with apt-get)" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
