# Shared by the browser checks of the report pages: source it after setting
# `checker` (the script's name, for messages). Finds Chromium, makes the work
# folder $work (removed on exit), and defines `flags`, `dump PAGE OUT` and
# `check DESCRIPTION PATTERN [FILE]`, which sets `fail` to 1 when it fails.
# `budgets` (before sourcing or before dump) are the virtual times a page is
# given, the longer ones only when a shorter one did not let it finish.

browser=$(command -v chromium || command -v chromium-browser || true)
if [ -z "$browser" ]; then
  echo "$checker: no chromium (scripts/install-deps installs it)" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# As root Chromium runs only without its sandbox; a profile of our own keeps
# the run apart from any other. Virtual time lets the page finish its frames.
flags=(--headless --no-sandbox --disable-gpu --no-first-run --no-default-browser-check
  --disable-extensions --disable-dev-shm-usage --user-data-dir="$work/profile"
  --window-size=1400,2400 --enable-logging=stderr --v=0)
budgets=${budgets:-20000 60000}
dump() {  # dump PAGE OUT: the page's document after it ran
  # A machine busy with other tests can leave a page short of the virtual
  # time it needs; a page that has not finished is given a second, longer run
  # (one that never finishes still fails its checks).
  local budget
  for budget in $budgets; do
    if ! timeout 120 "$browser" "${flags[@]}" --virtual-time-budget=$budget \
      --dump-dom "file://$work/$1" >"$work/$2" 2>>"$work/browser.log"; then
      echo "$checker: chromium failed on $1" >&2
      tail -n 30 "$work/browser.log" >&2
      exit 1
    fi
    grep -q 'data-report-ready="true"' "$work/$2" && return
  done
}

fail=0
check() {  # check DESCRIPTION PATTERN [FILE]: the dumped page holds PATTERN (fixed text)
  if ! grep -qF -- "$2" "$work/${3:-dom.html}"; then
    echo "FAILED: $1 (no '$2' in ${3:-dom.html})" >&2
    fail=1
  fi
}
