#!/usr/bin/env bash
# Opens the rule study page of the report fixture (3 × 3 variants made by
# hand) in headless Chromium and checks, from the page's own state after it
# ran: it finished without script or console errors; the probability of
# overfitting stands beside the verdict in words; the variant table has a
# row per variant, the classic marked, each linked to its page, and sorts by
# a numeric column both from a click on its heading and from #sort=KEY; the
# heat map has a cell with a value for each of 3 × 3; the walk forward draws
# its curve beside the in-sample best's. A copy with a third threshold varied
# takes the heat map's rows and a fixed value from its lists; a copy without
# the classic variant, the estimate and the walk forward says so for each.
# Usage: study_browser_check.sh FIXTURE_PROGRAM [SCREENSHOT.png]
set -euo pipefail
fixture=$1
screenshot=${2:-}
checker=study_browser_check
budgets="8000 30000"
# shellcheck source=tests/report/headless_page.sh
source "$(dirname "$0")/headless_page.sh"
variants=$("$fixture" "$work/study.html" --study)
# The same page with a script of the test's own after the page's: it clicks
# the CAGR heading twice (descending).
perl -pe 's#</body>#<script>for (let i = 0; i < 2; ++i) document.querySelector("\#variant-table th[data-key=cagr]").click();</script></body>#' \
  "$work/study.html" >"$work/study-clicked.html"
# The same study with a third threshold varied (rising-months 3 or 4, whose
# variants' Sharpe ratios are 10 higher at 4), and a script of the test's own
# that takes it as the heat map's rows and fixes signal-line at 95.
perl -MJSON::PP -0777 -pe '
  s{(id="report-data">)(.*?)(</script>)}{
    my ($open, $text, $close) = ($1, $2, $3);
    my $d = JSON::PP->new->utf8->decode($text);
    push @{$d->{varied}}, "rising-months";
    push @{$d->{values}}, [3, 4];
    my @variants;
    for my $x (@{$d->{variants}}) {
      for my $m (3, 4) {
        my %v = %$x;
        $v{values} = [@{$x->{values}}, $m];
        $v{label} .= " rising-months=$m";
        $v{sharpe} = $x->{sharpe} + 10 * ($m - 3);
        push @variants, \%v;
      }
    }
    $d->{variants} = \@variants;
    $d->{classic} = 8;
    (my $json = JSON::PP->new->utf8->canonical->encode($d)) =~ s/</\\u003c/g;
    $open . $json . $close;
  }se;
  s{</body>}{<script>
    function choose(label, value) {
      const box = Array.from(document.querySelectorAll("#heatmap label")).find((l) => l.textContent.startsWith(label));
      const select = box.querySelector("select");
      select.value = value;
      select.dispatchEvent(new Event("change"));
    }
    choose("行", "2");
    choose("signal-line", "95");
  </script></body>};' "$work/study.html" >"$work/study-three.html"
perl -pe 's/"classic":\d+/"classic":null/; s/"overfit":\{[^{}]*\}/"overfit":null/; s/"walk":\{.*\}\}<\/script>/"walk":null}<\/script>/' \
  "$work/study.html" >"$work/study-bare.html"

dump study.html dom.html
dump 'study.html#sort=sharpe' sorted-dom.html
dump study-clicked.html clicked-dom.html
dump study-bare.html bare-dom.html
dump study-three.html three-dom.html

for page in dom sorted-dom clicked-dom; do
  check "the page finished ($page)" 'data-charts-expected="1" data-charts-drawn="1" data-report-ready="true"' \
    "$page.html"
  check "no script or console error ($page)" 'data-console-errors="0"' "$page.html"
done
if grep -E 'CONSOLE|Uncaught' "$work/browser.log" >&2; then
  echo "FAILED: the browser logged console messages" >&2
  fail=1
fi
# The verdict of the classic variant, the probability in words beside it.
verdict=$({ grep -o '<section id="verdict".*' "$work/dom.html" || true; } | sed 's#</section>.*##')
for text in '<div class="verdict-row"><div class="verdict-box"><p class="verdict-text none">' \
  '<div class="overfit" id="overfit" data-level="high" data-probability="0.62">' \
  '<strong class="overfit-probability">過剰最適化の確率 62 %</strong>: 最良の変種は運で選ばれた可能性が高い' \
  'the best variant is likely chosen by luck' '選択バイアス'; do
  if ! grep -qF -- "$text" <<<"$verdict"; then
    echo "FAILED: the verdict section lacks '$text'" >&2
    fail=1
  fi
done
# The table: a row per variant, the classic one marked and linked.
table_of() { grep -o '<table class="hits variants" id="variant-table".*' "$work/$1" | sed 's#</table>.*##'; }
rows=$({ table_of dom.html | grep -o '<tr data-variant=' || true; } | wc -l)
if [ "$rows" -ne "$variants" ]; then
  echo "FAILED: the variant table has $rows rows for $variants variants" >&2
  fail=1
fi
check "the classic row is marked and linked to its page" \
  '<tr data-variant="4" class="classic" data-classic="true"><td data-key="label"><a href="variants/signal-line-90_s-line-10/report.html">signal-line=90 s-line=10</a>'
# A numeric column in order: its cells' numbers (a true minus read as -).
column() {  # column FILE KEY: the numbers of the column KEY, top to bottom
  { table_of "$1" | grep -o "<td class=\"num\" data-key=\"$2\">[^<]*" || true; } | sed 's/.*>//; s/\xe2\x88\x92/-/; s/[%,]//g'
}
ordered() {  # ordered DESCRIPTION FILE KEY SORT-FLAGS
  local values
  values=$(column "$2" "$3")
  if [ "$(wc -l <<<"$values")" -ne "$variants" ] || ! sort -c $4 <<<"$values" 2>/dev/null; then
    echo "FAILED: $1: the column $3 reads" $values >&2
    fail=1
  fi
}
ordered "#sort=sharpe orders the table by Sharpe, rising" sorted-dom.html sharpe "-g"
check "the table says it is sorted by Sharpe" 'data-sorted="sharpe"' sorted-dom.html
ordered "two clicks on CAGR order the table by CAGR, falling" clicked-dom.html cagr "-g -r"
check "the table says it is sorted by CAGR, falling" 'data-sorted="cagr:descending"' clicked-dom.html
# The heat map: 3 × 3 cells, each with its value written; the classic's framed.
check "the heat map has 3 rows and 3 columns" \
  '<table class="heat-map" id="heat-map" data-figure="sharpe" data-rows="3" data-columns="3">'
cells=$({ grep -o '<td class="heat-cell[^"]*" data-value="[^"]*"[^>]* style="background: rgb([^>]*>[^<]\+</td>' \
  "$work/dom.html" || true; } | wc -l)
if [ "$cells" -ne 9 ]; then
  echo "FAILED: the heat map has $cells cells with a value, not 9" >&2
  fail=1
fi
check "the heat map frames the classic cell" '<td class="heat-cell classic" data-value="0.45" title="signal-line=90 s-line=10"'
# The walk forward: both lines drawn over every day, the figures of both.
check "the walk forward drew both lines" \
  '<figure class="svg-chart" data-chart="walk" data-drawn="true" data-points="520" data-lines="2">'
check "the walk forward's own line" '<path class="walk-line" d="M'
check "the in-sample best's line" '<path class="best-line" d="M'
check "the walk forward's figures" '<tr data-side="walk"><th>ウォークフォワード（正直な成績）</th>'
check "the in-sample best's figures" '<tr data-side="best"><th>最良の変種 signal-line=95 s-line=5（後知恵）</th>'
if [ "$({ grep -o '<table class="stages walk-steps" id="walk-steps">.*' "$work/dom.html" || true; } |
  sed 's#</table>.*##' | { grep -o '<tr data-chosen=' || true; } | wc -l)" -ne 2 ]; then
  echo "FAILED: the walk forward's steps table has not its 2 steps" >&2
  fail=1
fi
# Three thresholds varied: rising-months by s-line at signal-line 95.
check "the page of three thresholds ran without errors" 'data-console-errors="0"' three-dom.html
check "its heat map takes the rows and columns chosen" \
  '<table class="heat-map" id="heat-map" data-figure="sharpe" data-rows="2" data-columns="3"><thead><tr><th class="corner">rising-months ＼ s-line</th>' \
  three-dom.html
check "its heat map keeps the fixed threshold chosen" \
  '<td class="heat-cell dark" data-value="11" title="signal-line=95 s-line=5 rising-months=4"' three-dom.html
three_cells=$({ grep -o '<td class="heat-cell[^"]*" data-value=' "$work/three-dom.html" || true; } | wc -l)
if [ "$three_cells" -ne 6 ]; then
  echo "FAILED: the heat map of rising-months by s-line has $three_cells cells with a value, not 6" >&2
  fail=1
fi
# Without the classic variant, the estimate or the walk forward.
check "the bare page finished without charts" 'data-charts-expected="0" data-charts-drawn="0" data-report-ready="true"' \
  bare-dom.html
check "the bare page ran without errors" 'data-console-errors="0"' bare-dom.html
check "the bare page says whose verdict it shows" '最初の変種 signal-line=85 s-line=5 の判定' bare-dom.html
check "the bare page says the estimate is missing" '過剰最適化の確率は推定できません' bare-dom.html
check "the bare page says there is no walk forward" 'ウォークフォワードは行っていません' bare-dom.html

if [ -n "$screenshot" ]; then
  for width in 1400 1920; do
    timeout 120 "$browser" "${flags[@]}" --window-size=$width,2000 --virtual-time-budget=8000 --hide-scrollbars \
      --screenshot="${screenshot%.png}-$width.png" "file://$work/study.html" 2>>"$work/browser.log" >/dev/null
  done
fi
if [ "$fail" -ne 0 ]; then
  echo "--- browser log ---" >&2
  tail -n 30 "$work/browser.log" >&2
  exit 1
fi
echo "study page: $variants variants, sorted by click and by hash, heat map 3 × 3, walk forward drawn; no errors"
