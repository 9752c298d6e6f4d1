#!/usr/bin/env bash
# Builds the Debian package from a build folder and checks it with lintian:
# no error and no warning. Exits 77 (skipped) when lintian is not installed.
# Usage: package_check.sh BUILD_DIR
set -euo pipefail
build=$1
if ! command -v lintian >/dev/null; then
  echo "lintian is not installed: the package was not checked (scripts/install-deps installs it)"
  exit 77
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out/cpack.log" 2>&1 ||
  { cat "$out/cpack.log"; exit 1; }
deb=$(ls "$out"/*.deb)
# lintian warns on standard error when it runs as root, which CI does.
lintian --fail-on error,warning "$deb" 2> >(grep -v 'root privileges' >&2)
echo "lintian: no error and no warning in $(basename "$deb")"
