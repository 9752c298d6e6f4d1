#!/usr/bin/env bash
# Installs the build into a temporary root (DESTDIR) and screens a small demo
# store with the installed programs; the manual pages and the desktop entry
# must be there too. Usage: install_check.sh BUILD_DIR WINDOW(ON|OFF)
set -euo pipefail
build=$1
window=$2
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null
bin="$root/usr/bin"
"$bin/dovar7-mkstore" --instruments 40 --quiet "$root/demo"
# From another folder, through --workdir and the relative store path.
(cd "$root" && "$bin/dovar7-cli" --workdir demo --quiet)
test -s "$root/demo/DOVar7.TXT"
for page in dovar7-cli dovar7-import dovar7-mkstore; do
  test -s "$root/usr/share/man/man1/$page.1"
done
test -s "$root/usr/share/doc/dovar7/README.md"
if [ "$window" = ON ]; then
  test -x "$bin/dovar7"
  grep -q '^Exec=dovar7' "$root/usr/share/applications/dovar7.desktop"
  test -s "$root/usr/share/icons/hicolor/scalable/apps/dovar7.svg"
  grep -q 'workdir' "$root/usr/share/man/man1/dovar7.1"
fi
echo "installed and screened in $root"
