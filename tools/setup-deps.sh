#!/usr/bin/env bash
# Installs the Debian packages the scripts need, and nothing when they are all present. Sourced by
# ./run and ./test.
#   tw_install_deps run    what building and running the game needs
#   tw_install_deps test   that, and what the test suite, the benchmarks and the fuzzers need
# clang-14 with libclang-rt-14-dev is enough for the fuzz targets: its runtime holds libFuzzer.
tw_run_packages=(
  cmake ninja-build g++ pkg-config
  libglfw3-dev libglew-dev libgl-dev libgl1-mesa-dri libopenal-dev libopenal1 libenet-dev libdeflate-dev
  liblodepng-dev libfreetype-dev libsndfile1-dev nlohmann-json3-dev libcurl4-openssl-dev
  fonts-dejavu-core fonts-proggy
)
tw_test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev clang-14 libclang-rt-14-dev libinih-dev
  xvfb xauth xdotool x11-utils imagemagick
  dpkg-dev file desktop-file-utils appstream   # the Debian package and the desktop files checked
)

tw_install_deps() {
  local wanted=("${tw_run_packages[@]}")
  [ "${1:-test}" = test ] && wanted+=("${tw_test_packages[@]}")
  local missing=()
  local p
  for p in "${wanted[@]}"; do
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

# Parallel build jobs: TW_JOBS when set, otherwise one per processor.
tw_jobs() { echo "${TW_JOBS:-$(nproc)}"; }
