#!/usr/bin/env bash
# Opens the report pages of the report fixture in headless Chromium and checks,
# from each page's own state after it ran: every chart drew (the page's ready
# marker counts the charts whose picture holds more than background), no script
# or console error occurred, the stock named with markup shows as text, and a
# day without hits says so with the stage counts.
# Usage: report_browser_check.sh FIXTURE_PROGRAM [SCREENSHOT.png]
set -euo pipefail
fixture=$1
screenshot=${2:-}
browser=$(command -v chromium || command -v chromium-browser || true)
if [ -z "$browser" ]; then
  echo "report_browser_check: no chromium (scripts/install-deps installs it)" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
hits=$("$fixture" "$work/report.html")
expected_charts=$((2 * hits))
"$fixture" "$work/empty.html" --no-hits >/dev/null
history_hits=$("$fixture" "$work/history.html" --history)

# As root Chromium runs only without its sandbox; a profile of our own keeps
# the run apart from any other. Virtual time lets the page finish its frames.
flags=(--headless --no-sandbox --disable-gpu --no-first-run --no-default-browser-check
  --disable-extensions --disable-dev-shm-usage --user-data-dir="$work/profile"
  --window-size=1400,2400 --virtual-time-budget=20000 --enable-logging=stderr --v=0)
dump() {  # dump PAGE OUT: the page's document after it ran
  if ! timeout 120 "$browser" "${flags[@]}" --dump-dom "file://$work/$1" \
    >"$work/$2" 2>>"$work/browser.log"; then
    echo "report_browser_check: chromium failed on $1" >&2
    tail -n 30 "$work/browser.log" >&2
    exit 1
  fi
}
dump report.html dom.html
dump empty.html empty-dom.html
dump history.html history-dom.html

fail=0
check() {  # check DESCRIPTION PATTERN [FILE]: the dumped page holds PATTERN (fixed text)
  if ! grep -qF -- "$2" "$work/${3:-dom.html}"; then
    echo "FAILED: $1 (no '$2' in ${3:-dom.html})" >&2
    fail=1
  fi
}
root=$(grep -o '<html[^>]*>' "$work/dom.html" | head -n 1)
echo "page root: $root"
check "the page finished" 'data-report-ready="true"'
check "the page counted its charts" "data-charts-expected=\"$expected_charts\""
check "every chart drew" "data-charts-drawn=\"$expected_charts\""
check "no script or console error" 'data-console-errors="0"'
# The name </script><b>&"' is a text node in the hit table and the chart heading.
check "the markup name shows as text" '&lt;/script&gt;&lt;b&gt;&amp;"'"'"
if [ "$(grep -o '<script' "$work/dom.html" | wc -l)" -ne 4 ]; then
  echo "FAILED: the page holds other script elements than its own four" >&2
  fail=1
fi
if grep -E 'CONSOLE|Uncaught' "$work/browser.log" >&2; then
  echo "FAILED: the browser logged console messages" >&2
  fail=1
fi
check "the empty page finished" 'data-report-ready="true"' empty-dom.html
check "the empty page has no charts" 'data-charts-drawn="0"' empty-dom.html
check "the empty page ran without errors" 'data-console-errors="0"' empty-dom.html
check "the empty page says there are no hits" '合格した銘柄はありません' empty-dom.html
check "the empty page counts the stages" \
  '<tr data-stage="monthly-history"><td>月足の履歴が4本未満 [monthly-history]</td><td class="num">5</td>' \
  empty-dom.html
# The history page.
check "the history page finished" 'data-report-ready="true"' history-dom.html
# Its charts: hits per day, a distribution per horizon that has returns (the
# fixture's hits lie near the newest day: only the 1-day one), the hit chart.
history_root=$(grep -o '<html[^>]*>' "$work/history-dom.html" | head -n 1)
history_expected=$(sed -n 's/.*data-charts-expected="\([0-9]*\)".*/\1/p' <<<"$history_root")
check "the history page drew all its charts" \
  "data-charts-expected=\"$history_expected\" data-charts-drawn=\"$history_expected\"" history-dom.html
if [ "${history_expected:-0}" -lt 3 ]; then
  echo "FAILED: the history page made ${history_expected:-no} charts, not at least 3" >&2
  fail=1
fi
check "the history page ran without errors" 'data-console-errors="0"' history-dom.html
check "the history page lists the markup name as text" '>&lt;/script&gt;&lt;</a>' history-dom.html
if [ "$(grep -o '<tr data-code=' "$work/history-dom.html" | wc -l)" -ne "$history_hits" ]; then
  echo "FAILED: the history page does not list its $history_hits hits" >&2
  fail=1
fi
if [ "$hits" -lt 1 ]; then
  echo "FAILED: the fixture gave no hits" >&2
  fail=1
fi

if [ -n "$screenshot" ]; then
  for page in report history; do
    timeout 120 "$browser" "${flags[@]}" --hide-scrollbars --screenshot="${screenshot%.png}-$page.png" \
      "file://$work/$page.html" 2>>"$work/browser.log" >/dev/null
  done
fi
if [ "$fail" -ne 0 ]; then
  echo "--- browser log ---" >&2
  tail -n 30 "$work/browser.log" >&2
  exit 1
fi
echo "report page: $hits hits, $expected_charts charts drawn; history page: $history_hits hits; no errors"
