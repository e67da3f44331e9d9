#!/usr/bin/env bash
# Installs the Debian packages Quillora builds and runs with, when any is missing.
# Sourced by ./run and ./test; safe to run again (it installs nothing when all are present).
set -euo pipefail

QUILLORA_PACKAGES=(
  build-essential cmake ninja-build pkg-config git python3 openssl clang libclang-rt-dev lld
  libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri mesa-vulkan-drivers
  libgtest-dev libgmock-dev libbenchmark-dev
  libjpeg62-turbo-dev libpng-dev libtiff-dev libgif-dev libimagequant-dev libexiv2-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  libcurl4-openssl-dev libplist-dev libopencv-objdetect-dev libopencv-imgproc-dev opencv-data
  libsqlite3-dev zlib1g-dev libimage-exiftool-perl qt6-base-dev qt6-multimedia-dev qt6-sensors-dev qt6-positioning-dev qt6-image-formats-plugins fonts-dejavu-core xvfb xauth
)

quillora_missing_packages() {
  local missing=() p
  for p in "${QUILLORA_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  echo "${missing[@]:-}"
}

quillora_install_deps() {
  local missing
  missing=$(quillora_missing_packages)
  [ -z "$missing" ] && return 0
  echo "Installing missing packages: $missing"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then sudo="sudo"; else
      echo "error: these packages are missing and this user cannot install them: $missing" >&2
      echo "Install them as root (apt-get install $missing) and run again." >&2
      return 1
    fi
  fi
  export DEBIAN_FRONTEND=noninteractive
  if ! $sudo apt-get update -qq || ! $sudo apt-get install -y -qq --no-install-recommends $missing; then
    echo "error: apt-get could not install: $missing" >&2
    return 1
  fi
}
