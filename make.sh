#!/usr/bin/env bash
# make, on a machine that may not have it yet: installs the missing Debian packages (make, the
# compilers and the libraries), then runs make with the given targets, e.g. ./make.sh demo.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
exec make "$@"
