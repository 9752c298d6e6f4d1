#!/usr/bin/env bash
# Checks the includes against the rules of docs/architecture.md and prints
# every include that breaks one:
# - each part includes only the parts above it (and its own); the tools take
#   from cli/ only its option parsing (command_line.h);
# - tests/, bench/ and fuzz/ include a part only through its headers (a .h
#   in src/PART or tools/PART, by its path from there) and their own helpers
#   through testing/; only the window's tests and benchmark include window/;
# - only src/window brings Qt (and the window's tests and benchmark), only
#   src/cli/command_line brings CLI11, only src/store brings SQLite (and the
#   store's tests).
set -euo pipefail
root=${1:-$(dirname "$0")/..}
cd "$root"

# folder: the project folders its files may include ("..." includes).
rules=(
  "src/util:util"
  "src/store:util store"
  "src/indicators:util store indicators"
  "src/signal:util store indicators signal"
  "src/run:util store indicators signal run"
  "src/history:util store indicators signal run history"
  "src/report:util store indicators signal run history report"
  "src/cli:util store indicators signal run history report cli"
  "src/window:util store indicators signal run history report cli window"
  "tools/storegen:util store storegen"
  "tools/import:util store cli storegen import"
  "tools/demo:util store indicators signal run cli storegen demo"
)

status=0
for rule in "${rules[@]}"; do
  folder=${rule%%:*}
  # One grep and one awk a folder: a file's includes of a part not allowed.
  grep -rnoE '^#include "[A-Za-z_]+/' "$folder" |
    awk -v folder="$folder" -v allowed=" ${rule#*:} " '
      {
        file = $0; sub(/:.*/, "", file)
        part = $0; sub(/.*#include "/, "", part); sub(/\/.*/, "", part)
        if (index(allowed, " " part " ") == 0) {
          print file " includes " part "/, which " folder "/ may not"; bad = 1
        }
      }
      END { exit bad }' || status=1
done

# Prints each hit of `grep -rnE pattern folders...` with `why`, and fails.
report() {
  local why=$1 hit
  shift
  while IFS= read -r hit; do
    echo "$hit: $why"
    status=1
  done
}

report "the tools take only command_line.h of cli/" \
  < <(grep -rnE '^#include "cli/' tools | grep -v '"cli/command_line\.h"' || true)

# The window's tests and its benchmark drive the window: they alone may
# include it and Qt outside src/window.
window_users='^(src/window/|tests/window/|bench/window_run\.cpp(:|$))'

while IFS= read -r hit; do
  file=${hit%%:*}
  included=${hit#*#include \"}
  included=${included%\"*}
  part=${included%%/*}
  if [ "$part" = testing ]; then
    [ -f "tests/$included" ] && continue
    report "no helper of tests/testing" <<<"$hit"
  elif [[ $included != *.h ]] || { [ ! -f "src/$included" ] && [ ! -f "tools/$included" ]; }; then
    report "not a header of a part" <<<"$hit"
  elif [ "$part" = window ] && ! [[ $file =~ $window_users ]]; then
    report "only the window's tests and benchmark include window/" <<<"$hit"
  fi
done < <(grep -rnE '^#include "[A-Za-z_]+/' tests bench fuzz)

report "only src/cli/command_line includes CLI11" \
  < <(grep -rnE '^#include [<"]CLI/' src tools tests bench fuzz |
    grep -vE '^src/cli/command_line\.(h|cpp):' || true)

report "only src/window (and the window's tests and benchmark) includes Qt" \
  < <(grep -rnE '^#include [<"]Q' src tools tests bench fuzz | grep -vE "$window_users" || true)

# The store's tests write archives of other programs and versions.
report "only src/store (and its tests) uses SQLite" \
  < <(grep -rnE '^#include [<"]sqlite' src tools tests bench fuzz |
    grep -vE '^(src|tests)/store/' || true)

exit $status
