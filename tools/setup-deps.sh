#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the program need, and nothing when they are
# all present. Sourced by ./run and ./test.
# clang-14 with libclang-rt-14-dev is enough for the fuzz targets: its runtime holds libFuzzer.
tw_packages=(
  cmake ninja-build g++ clang-14 libclang-rt-14-dev pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libglfw3-dev libglew-dev libgl-dev libgl1-mesa-dri libopenal-dev libopenal1 libenet-dev libdeflate-dev
  liblodepng-dev libfreetype-dev libinih-dev libsndfile1-dev nlohmann-json3-dev libcurl4-openssl-dev
  xvfb xauth xdotool x11-utils imagemagick fonts-dejavu-core fonts-proggy
)

tw_install_deps() {
  local missing=()
  local p
  for p in "${tw_packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  # A third-party source that cannot be reached must not stop the install from Debian's own lists.
  $sudo apt-get update -qq || echo "apt-get update reported errors; installing from the lists at hand" >&2
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null || return 1
}
