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
man1="$root/usr/share/man/man1"
for page in dovar7-cli dovar7-import dovar7-mkstore; do
  gzip -t "$man1/$page.1.gz"
done
# The help's Japanese reaches the manual page as it is, not as "??????".
shown=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$man1/dovar7-cli.1.gz")
[[ $shown == *'"実行"'* ]] || { echo "dovar7-cli.1.gz does not show 実行:"; echo "$shown"; exit 1; }
# dovar7-import's synopsis names every option, and all of it stands above
# the description.
synopsis=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$man1/dovar7-import.1.gz" |
  sed -n '/^SYNOPSIS/,/^DESCRIPTION/p')
for option in --daily --out --listing --encoding --end-date --replace --lenient --quiet; do
  [[ $synopsis == *"$option"* ]] || { echo "dovar7-import's synopsis lacks $option:"; echo "$synopsis"; exit 1; }
done
for doc in README.md copyright changelog.gz; do
  test -s "$root/usr/share/doc/dovar7/$doc"
done
if [ "$window" = ON ]; then
  test -x "$bin/dovar7"
  grep -q '^Exec=dovar7 --desktop$' "$root/usr/share/applications/dovar7.desktop"
  grep -q '^Name\[ja\]=' "$root/usr/share/applications/dovar7.desktop"
  test -s "$root/usr/share/icons/hicolor/scalable/apps/dovar7.svg"
  zgrep -q 'desktop entry' "$man1/dovar7.1.gz"
fi
echo "installed and screened in $root"
