# Shared by scripts/start and scripts/test: the Debian packages Velmara needs, and the build.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libplist-dev libplist-utils libjack-jackd2-dev jackd2 libxtst-dev libx11-dev libglib2.0-dev
  fonts-dosis googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-utils xdotool wmctrl python3
  clang-14 libclang-rt-14-dev
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_packages() {
  local missing=()
  for package in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
  done
  if [ "${#missing[@]}" -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# build <folder> [extra cmake arguments...]
build() {
  local folder="$1"; shift
  cmake -S "$ROOT" -B "$ROOT/$folder" -G Ninja "$@" >/dev/null
  cmake --build "$ROOT/$folder" -j "$(nproc)"
}
