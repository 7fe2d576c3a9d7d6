#!/usr/bin/env bash
# Installs everything the build and the tests need on a fresh Debian 12 machine:
# Debian packages (only those missing, so a second run costs nothing) and the npm tree.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev libbrotli-dev libssl-dev
  nlohmann-json3-dev libcpp-httplib-dev libzip-dev
  libgtest-dev libgmock-dev googletest
  nodejs npm
  chromium
  python3-gi gir1.2-webkit2-4.1
  xvfb xauth xdotool x11-utils imagemagick xdg-utils dbus-x11 dbus-daemon
  at-spi2-core libatspi2.0-dev
  desktop-file-utils dpkg-dev
  iproute2 util-linux
  unzip
  zbar-tools
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

# The machine image ships its own Node.js; only fall back to Debian's when none is there.
if command -v node >/dev/null 2>&1; then
  filtered=()
  for p in "${missing[@]}"; do
    [[ "$p" == nodejs || "$p" == npm ]] || filtered+=("$p")
  done
  missing=("${filtered[@]}")
fi

if ((${#missing[@]})); then
  echo "Installing Debian packages: ${missing[*]}"
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}"
fi

# Carbon's packages carry a telemetry post-install step. The project's .npmrc already runs no
# install step of any dependency; the switch stays as a second guard.
export IBM_TELEMETRY_DISABLED=true
if [[ ! -d node_modules ]] || [[ package-lock.json -nt node_modules/.package-lock.json ]]; then
  npm ci
fi
