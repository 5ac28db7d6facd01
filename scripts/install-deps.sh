#!/usr/bin/env bash
# Installs the Debian packages the build, tests and benchmarks need; does nothing when all are present.
set -euo pipefail

packages=(g++ cmake make pkg-config libgmp-dev nettle-dev libgtest-dev libbenchmark-dev
          locales clang clang-format libclang-rt-14-dev valgrind)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "installing: ${missing[*]}"
"${sudo[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
