# Shared by scripts/start and scripts/test: the Debian packages Velmara needs, and the build.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# Parallel compile and test jobs; VELMARA_JOBS lowers it on a machine shared with others.
JOBS="${VELMARA_JOBS:-$(nproc)}"

# What the application needs to build and run.
APP_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libplist-dev libjack-jackd2-dev libxtst-dev libx11-dev libglib2.0-dev fonts-dosis
)
# What the tests need besides: the test frameworks, a JACK server, a display with a window manager, the
# tools the tests drive and the fuzzing compiler.
TEST_PACKAGES=(
  "${APP_PACKAGES[@]}"
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  jackd2 libplist-utils xvfb xauth x11-utils xdotool wmctrl openbox python3 appstream desktop-file-utils
  clang-14 libclang-rt-14-dev
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# install_packages <package...>: installs those that are missing.
install_packages() {
  local missing=()
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
  done
  if [ "${#missing[@]}" -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# configure <folder> [extra cmake arguments...]
configure() {
  local folder="$1"; shift
  cmake -S "$ROOT" -B "$ROOT/$folder" -G Ninja "$@" >/dev/null
}

# build <folder> [targets...]: every target when none is named.
build() {
  local folder="$1"; shift
  local targets=()
  [ "$#" -gt 0 ] && targets=(--target "$@")
  cmake --build "$ROOT/$folder" -j "$JOBS" "${targets[@]}"
}
