#!/usr/bin/env bash
# Checks that no include crosses the layering of docs/architecture.md: each
# folder includes only the folders below it (and its own), only
# cli/command_line.cpp brings CLI11 and only window/ brings Qt. Prints every
# include that crosses.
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

while IFS= read -r hit; do
  echo "$hit: only src/cli/command_line.cpp includes CLI11"
  status=1
done < <(grep -rnE '^#include [<"]CLI/' src tools | grep -v '^src/cli/command_line\.cpp:' || true)

while IFS= read -r hit; do
  echo "$hit: only src/window includes Qt"
  status=1
done < <(grep -rnE '^#include [<"]Q' src tools | grep -v '^src/window/' || true)

exit $status
