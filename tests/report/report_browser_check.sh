#!/usr/bin/env bash
# Opens the report pages of the report fixture in headless Chromium and checks,
# from each page's own state after it ran: every chart drew (the page's ready
# marker counts the charts whose picture holds more than background), no script
# or console error occurred, the stock named with markup shows as text, a
# day without hits says so with the stage counts, the history page shows its
# verdict in the words of its kind, its table per year labelled only where an
# interval leaves out 0, and the short book's figures beside the index
# short's, a hit's chart its candles, volume and simulated short, without
# the library's logo, and a history of 2,500 days draws the book's equity
# over all of them, never below 0, its margin call and ruin marked.
# Usage: report_browser_check.sh FIXTURE_PROGRAM [SCREENSHOT.png]
set -euo pipefail
fixture=$1
screenshot=${2:-}
checker=report_browser_check
# shellcheck source=tests/report/headless_page.sh
source "$(dirname "$0")/headless_page.sh"
hits=$("$fixture" "$work/report.html")
expected_charts=$((3 * hits))  # weekly, daily and monthly per hit
"$fixture" "$work/empty.html" --no-hits >/dev/null
history_hits=$("$fixture" "$work/history.html" --history)
# The same history with its oldest year's signals risen 20 days on (the
# fixture's hits are too recent for a 20-day return), an interval that leaves
# out 0 and so labelled: that year is marked.
perl -pe 's/("years":\[\{[^\[]*\[(?:\{[^{}]*\},)*\{"horizon":20,[^{}]*?"meanExcessBase":)null,"baseLow":null,"baseHigh":null/${1}1.5,"baseLow":0.5,"baseHigh":2.5/;
  s/"warmUpDays":\d+,"label":"none"/"warmUpDays":0,"label":"rose"/' \
  "$work/history.html" >"$work/history-failed.html"

dump report.html dom.html
dump empty.html empty-dom.html
# The same page as a backtest of 2,500 trading days dates it: every slot has
# a date, the index and the equity curve run over all of them.
perl -MTime::Local -pe '
  BEGIN {
    my ($t, @d) = (timegm(0, 0, 0, 4, 0, 2016));
    for (; @d < 2500; $t += 86400) {
      my @g = gmtime($t);
      push @d, sprintf("\"%04d-%02d-%02d\"", $g[5] + 1900, $g[4] + 1, $g[3]) if $g[6] >= 1 && $g[6] <= 5;
    }
    $dates = join(",", @d);
    $index = join(",", map { 1000 + $_ % 97 } 1 .. 2500);
    # The book: a margin call on slot 2390, ruined on slot 2401 and flat at 0
    # after it; the index short beside it.
    $equity = join(",", map {
      my $e = $_ > 2400 ? 0 : 1e7 * (1 + 0.5 * sin($_ / 100));
      "[$_,$e," . (1e7 * (1 - 0.1 * sin($_ / 150))) . ",3," . ($_ == 2390 ? 1 : 0) . "]"
    } 1 .. 2500);
    $ruined = $d[2400];
    $call = $d[2389];
  }
  s/"dates":\[[^\]]*\]/"dates":[$dates]/;
  s/"index":\[[^\]]*\]/"index":[$index]/;
  s/"marginCalls":\[[^\]]*\],"ruined":"[^"]*","equity":\[(?:\[[^\]]*\],?)*\]/"marginCalls":[$call],"ruined":$ruined,"equity":[$equity]/;
  s/"verdict":\{[^{}]*\}/"verdict":{"kind":"edge","signals":312,"warmUpSignals":14,"mean":-1.2,"low":-2.1,"high":-0.35}/;
  s/"pointInTime":false/"pointInTime":true/;' "$work/history.html" >"$work/history-long.html"
dump history.html history-dom.html
# The hit chart of the first signal whose short was bought back, as its link
# (#hit-N) shows it.
traded_hit=$(perl -ne 'while (/\{"number":(\d+),(?:(?!\{"number":).)*?"trade":\{[^{}]*"exitSlot":\d/g) { print "$1\n"; exit }' \
  "$work/history.html")
if [ -n "$traded_hit" ]; then
  cp "$work/history.html" "$work/history-hit.html"
  dump "history-hit.html#hit-$traded_hit" history-hit-dom.html
fi
dump history-failed.html history-failed-dom.html
dump history-long.html history-long-dom.html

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
# The watch list: a row per entry of the data, both rules shown; the day
# without hits (no date: nothing reaches the weekly stage) says it is empty.
watch_entries=$(grep -o '"rule":"' "$work/report.html" | wc -l)
watch_rows=$(grep -o '<table class="hits watch" id="watch-table">.*' "$work/dom.html" |
  sed 's#</table>.*##' | grep -o '<tr data-code=' | wc -l)
if [ "$watch_entries" -lt 2 ] || [ "$watch_rows" -ne "$watch_entries" ]; then
  echo "FAILED: the watch list shows $watch_rows rows of $watch_entries entries (the fixture has 2)" >&2
  fail=1
fi
check "the watch list names the daily rule" '<td title="終値が前週の終値 v を下回らなかった" data-rule="daily">日足</td>'
check "the watch list names the degree test" '<td title="信号度(w-1) が 85 以上 90 未満" data-rule="weekly-degree">信号度</td>'
if grep -q 'シグナル度' "$work/dom.html" "$work/empty-dom.html"; then
  echo "FAILED: a page says シグナル度 where the table says 信号度" >&2
  fail=1
fi
check "the header counts the instruments without the index" \
  '<dt>スクリーニング銘柄数</dt><dd>5（指数 1001 を除く）</dd>'
check "the indicators' directions are explained" '<dt>%R30</dt><dd>終値が直近30週の高値からどれだけ下にあるか'
check "the empty page has a watch list" '<section id="watch"><h2>ウォッチリスト</h2>' empty-dom.html
check "the empty page says the watch list is empty" 'この日のウォッチ対象はありません' empty-dom.html
# Each hit's daily chart has last week's close v inside its pane, each
# monthly chart the rule's three months, all closed above their open.
if [ "$(grep -o 'data-v-line-shown="true"' "$work/dom.html" | wc -l)" -ne "$hits" ]; then
  echo "FAILED: not every daily chart shows the line of last week's close inside its pane" >&2
  fail=1
fi
# Each daily chart: candles and the volume below them, both with the search
# day's column, and the line of v labelled in whole yen.
if [ "$(grep -o 'data-chart="daily"[^>]*data-series="Candlestick+Histogram|Histogram+Histogram"' "$work/dom.html" | wc -l)" -ne "$hits" ]; then
  echo "FAILED: not every daily chart draws candles and a volume pane" >&2
  fail=1
fi
if [ "$(grep -oE 'data-labels="前週終値 v [0-9,]+"' "$work/dom.html" | wc -l)" -ne "$hits" ]; then
  echo "FAILED: not every daily chart labels the line of v in whole yen" >&2
  fail=1
fi
# Whole labels: every price the scales were given in whole yen, the monthly
# scale never below 0, and no attribution logo over a chart: the library's
# attribution is the footer's text.
if grep -o 'data-price-labels="[^"]*"' "$work/dom.html" | grep -q '\.'; then
  echo "FAILED: a price scale shows decimals:" >&2
  grep -o 'data-price-labels="[^"]*"' "$work/dom.html" | grep '\.' | head -n 3 >&2
  fail=1
fi
lowest=$(grep -o 'data-chart="monthly"[^>]*' "$work/dom.html" | grep -o 'data-lowest-price="[^"]*"' | sed 's/.*="//; s/"$//')
if [ "$(wc -w <<<"$lowest")" -ne "$hits" ] || ! awk '$1 < 0 || $1 != $1 + 0 { exit 1 }' <<<"$lowest"; then
  echo "FAILED: a monthly scale reaches below 0 (its lowest prices: $(tr '\n' ' ' <<<"$lowest"))" >&2
  fail=1
fi
if grep -o 'data-chart="monthly"[^>]*' "$work/dom.html" | grep -qE 'data-price-labels="([^"]*\|)?-'; then
  echo "FAILED: a monthly scale labels a price below 0" >&2
  fail=1
fi
for page in dom.html empty-dom.html history-dom.html; do
  if grep -qE '<a [^>]*id="tv-attr-logo"' "$work/$page"; then
    echo "FAILED: $page has the library's logo over a chart" >&2
    fail=1
  fi
  check "the footer carries the library's attribution" \
    '<p id="chart-attribution">チャート: TradingView Lightweight Charts™,' "$page"
done
if [ "$(grep -o 'data-chart="monthly"' "$work/dom.html" | wc -l)" -ne "$hits" ] ||
  [ "$(grep -o 'data-up="true"' "$work/dom.html" | wc -l)" -ne $((3 * hits)) ]; then
  echo "FAILED: not every hit has its monthly chart with three rising rule months" >&2
  fail=1
fi
# The weekly chart's scale labels read week w-1, as the hit table does: the
# labels of "S w-1" and "信号度 w-1" are the row's S(w-1) and 信号度 cells.
hit_table=$(grep -o '<table class="hits" id="hit-table">.*' "$work/dom.html" | sed 's#</table>.*##')
labelled=0
while read -r code; do
  row=$(grep -o "<tr data-code=\"$code\">.*" <<<"$hit_table" | sed 's#</tr>.*##')
  cell() { awk -v RS='<td' -v n="$1" 'NR == n' <<<"$row" | sed 's/^[^>]*>//; s/<.*//'; }
  degree=$(cell 11)
  s1=$(cell 14)
  labels=$(grep -o "<article class=\"hit-chart\" id=\"hit-[0-9]*\" data-code=\"$code\">.*" "$work/dom.html" |
    grep -o 'data-labels="[^"]*"' | head -n 1)
  if [ -z "$s1" ] || [[ "$labels" != *"|S w-1 $s1|"* || "$labels" != *"|信号度 w-1 $degree\"" ]]; then
    echo "FAILED: the weekly chart of $code is labelled $labels, its row says 信号度 $degree, S(w-1) $s1" >&2
    fail=1
  fi
  labelled=$((labelled + 1))
done < <(grep -o '<tr data-code="[0-9]*"' <<<"$hit_table" | sed 's/.*="//; s/"$//')
if [ "$labelled" -ne "$hits" ]; then
  echo "FAILED: the hit table has $labelled rows for $hits hits" >&2
  fail=1
fi
# The index named: the fixture's archive names 1001 as the importer names its
# stand-in. The hit near a data warning (1301, two warnings on the search day)
# is marked in its table row and its chart heading, the texts as the badge's
# tooltip and listed under its charts; the other hits carry no mark.
check "the page says what the index is" '<dt>指数</dt><dd>1001 合成指数（全銘柄の等ウェイト平均）</dd>'
badge='<span class="data-warning" title="前後20営業日以内のデータの疑い: 2025-05-23 分割 1:2 の前後で終値がほぼ動かない（2000 → 2001） ／ 2025-05-23 終値が ×2 に跳ね、3 日で戻った（1000 → 2000）" data-warnings="2">⚠ データ注意 2</span>'
if [ "$(grep -oF "$badge" "$work/dom.html" | wc -l)" -ne 2 ] ||
  [ "$(grep -o 'class="data-warning"' "$work/dom.html" | wc -l)" -ne 2 ]; then
  echo "FAILED: the hit near a data warning is not marked once in its row and once on its chart" >&2
  fail=1
fi
if ! grep -o '<tr data-code="1301">.*' "$work/dom.html" | sed 's#</tr>.*##' | grep -qF 'class="data-warning"' ||
  ! grep -o '<article class="hit-chart" id="hit-[0-9]*" data-code="1301">.*' "$work/dom.html" |
  sed 's#</article>.*##' | grep -qF '<li>2025-05-23 分割 1:2 の前後で終値がほぼ動かない（2000 → 2001）</li>'; then
  echo "FAILED: 1301's row has no mark, or its chart does not list its warnings" >&2
  fail=1
fi
# The short seller's facts: the three columns, 1301 as the fixture's archive
# names it, a hit it does not know as unknown, on both pages.
for page in dom.html history-dom.html; do
  check "$page has the short seller's columns" \
    '<th class="sortable" title="空売りできるか（貸借 / 信用 / 不可 / 不明）">貸借</th><th class="sortable" title="東証33業種">業種</th><th class="sortable" title="検索日までの20営業日の 終値 × 出来高 の平均（円、売買のない日を除く）">売買代金(20日平均)</th>' \
    "$page"
  check "$page gives 1301 its borrowability and sector" \
    'data-borrow="貸借">貸借</td><td title="3650">電気機器</td><td class="num">' "$page"
  check "$page says what the archive does not know" 'data-borrow="不明">不明</td><td title="">不明</td>' "$page"
done
# The history page.
check "the history page finished" 'data-report-ready="true"' history-dom.html
# Its library charts: hits per day and the hit chart.
history_root=$(grep -o '<html[^>]*>' "$work/history-dom.html" | head -n 1)
history_expected=$(sed -n 's/.*data-charts-expected="\([0-9]*\)".*/\1/p' <<<"$history_root")
check "the history page drew all its charts" \
  "data-charts-expected=\"$history_expected\" data-charts-drawn=\"$history_expected\"" history-dom.html
if [ "${history_expected:-0}" -lt 2 ]; then
  echo "FAILED: the history page made ${history_expected:-no} charts, not at least 2" >&2
  fail=1
fi
check "the history page ran without errors" 'data-console-errors="0"' history-dom.html
# The library's logo is a link it lays over the chart (the page embeds the
# library, so its name alone is no sign of the element).
if grep -qE '<a [^>]*id="tv-attr-logo"' "$work/history-dom.html" "$work/history-hit-dom.html"; then
  echo "FAILED: the history page shows the charting library's logo over a chart" >&2
  fail=1
fi
# The hit chart: a candle and a volume bar for each day the hit's bars have
# prices, the trade's entry, stop and exit marked, and the price axis in
# whole yen.
if [ -z "$traded_hit" ]; then
  echo "FAILED: the history fixture has no signal whose short was bought back" >&2
  fail=1
else
  hit_bars=$(perl -ne '/\{"number":'"$traded_hit"',.*?"bars":\[(.*?)\],"trade"/ and print scalar(() = $1 =~ /\[/g)' \
    "$work/history.html")
  chart=$(grep -o '<div class="chart-daily"[^>]*data-chart="hit"[^>]*>' "$work/history-hit-dom.html" || true)
  for want in "data-candles=\"$hit_bars\"" "data-volumes=\"$hit_bars\"" 'data-entry="1"' 'data-stop="1"' \
    'data-exit="1"'; do
    if ! grep -qF -- "$want" <<<"$chart"; then
      echo "FAILED: the chart of hit $traded_hit lacks $want: $chart" >&2
      fail=1
    fi
  done
  if [ "${hit_bars:-0}" -lt 20 ] || ! grep -qE 'data-price-text="[0-9,]+"' <<<"$chart"; then
    echo "FAILED: the chart of hit $traded_hit has ${hit_bars:-no} bars or prices not in whole yen: $chart" >&2
    fail=1
  fi
  check "the chart of a traded hit says its short" '<p class="facts trade-line">空売り: ' history-hit-dom.html
  check "the page of a traded hit ran without errors" 'data-console-errors="0"' history-hit-dom.html
fi
# The trade table's prices are yen of their days: whole on the tick grid.
trade_table=$(grep -o '<table class="hits trades" id="trade-table">.*' "$work/history-dom.html" | sed 's#</table>.*##')
if grep -qE '[0-9]\.[0-9]+ 円' <<<"$trade_table" || ! grep -qF ' 円</td>' <<<"$trade_table"; then
  echo "FAILED: the trade table shows no yen or yen with decimals" >&2
  fail=1
fi
check "the history page says what the index is" '<dt>指数</dt><dd>1001 合成指数（全銘柄の等ウェイト平均）</dd>' \
  history-dom.html
check "the history page says the index is no TOPIX" 'TOPIX ではなく' history-dom.html
check "the history page marks a hit near a data warning" '⚠ データ注意 2</span>' history-dom.html
check "the history page lists the markup name as text" '>&lt;/script&gt;&lt;</a>' history-dom.html
# Only the rows of the hit table count: the trade table has rows with a code too.
hit_rows=$(grep -o '<table class="hits" id="hit-table">.*' "$work/history-dom.html" |
  sed 's#</table>.*##' | grep -o '<tr data-code=' | wc -l)
if [ "$hit_rows" -ne "$history_hits" ]; then
  echo "FAILED: the history page lists $hit_rows of its $history_hits hits" >&2
  fail=1
fi
# Its SVG charts: a distribution per horizon that has returns (the fixture's
# hits lie near the newest day: only the 1-day one), the event study and the
# equity curve. The page checks its bars against the plot area itself
# (data-bars-outside); the geometry is checked here again from the markup:
# every bar and the zero line inside the plot area, in the SVG's own units.
distributions=$(grep -o '<figure class="svg-chart distribution"[^>]*>' "$work/history-dom.html" || true)
if [ -z "$distributions" ]; then
  echo "FAILED: the history page drew no distribution" >&2
  fail=1
elif grep -v 'data-drawn="true"' <<<"$distributions" | grep -q . ||
  grep -v 'data-bars-outside="0"' <<<"$distributions" | grep -q .; then
  echo "FAILED: a distribution did not draw, or has bars outside its plot:" >&2
  grep -v 'data-drawn="true".*data-bars-outside="0"' <<<"$distributions" >&2
  fail=1
fi
if ! perl -0777 -ne '
  sub attrs { my %a = $_[0] =~ /([\w-]+)="([^"]*)"/g; return \%a; }
  my ($figures, $bad) = (0, 0);
  while (/<figure class="svg-chart distribution"(.*?)<\/figure>/sg) {
    my $f = $1;
    ++$figures;
    my ($area) = $f =~ /<rect (class="plot-area"[^>]*)>/;
    if (!defined $area) { print STDERR "a distribution without a plot area\n"; ++$bad; next; }
    my $p = attrs($area);
    my ($x0, $x1, $y0, $y1) = ($p->{x}, $p->{x} + $p->{width}, $p->{y}, $p->{y} + $p->{height});
    my $bars = 0;
    while ($f =~ /<rect (class="bar"[^>]*)>/g) {
      my $b = attrs($1);
      ++$bars;
      if ($b->{x} < $x0 - 0.01 || $b->{x} + $b->{width} > $x1 + 0.01 ||
          $b->{y} < $y0 - 0.01 || $b->{y} + $b->{height} > $y1 + 0.01 || $b->{height} <= 0) {
        print STDERR "a bar at x $b->{x} width $b->{width} y $b->{y} height $b->{height} leaves the plot $x0..$x1, $y0..$y1\n";
        ++$bad;
      }
    }
    if ($bars == 0) { print STDERR "a distribution without bars\n"; ++$bad; }
    my ($zero) = $f =~ /<line (class="zero-line"[^>]*)>/;
    my $z = defined $zero ? attrs($zero) : undef;
    if (!$z || $z->{x1} < $x0 || $z->{x1} > $x1 || $z->{y1} != $y0 || $z->{y2} != $y1) {
      print STDERR "a distribution without a zero line across its plot\n";
      ++$bad;
    }
  }
  exit($figures > 0 && $bad == 0 ? 0 : 1);
' "$work/history-dom.html"; then
  echo "FAILED: the distributions of the history page are not drawn inside their plots" >&2
  fail=1
fi
check "the history page drew the event study" '<figure class="svg-chart" data-chart="events" data-drawn="true"' \
  history-dom.html
check "the event study has its mean line" '<path class="event-mean" d="M' history-dom.html
if [ "$(grep -o '<figure class="svg-chart" data-chart="events".*' "$work/history-dom.html" |
  sed 's#</figure>.*##' | grep -o '<line class="zero-line"' | wc -l)" -ne 2 ]; then
  echo "FAILED: the event study does not mark 0 on both axes" >&2
  fail=1
fi
# The book's equity curve, where the history has days of the book; else the
# page says there are none.
if grep -qF '"equity":[]' "$work/history.html"; then
  check "the history page says the book has no days" '資産の推移はまだありません' history-dom.html
else
  check "the history page drew the equity curve" '<figure class="svg-chart" data-chart="equity" data-drawn="true"' \
    history-dom.html
  check "the equity curve has its line" '<path class="equity-line" d="M' history-dom.html
fi
check "the history page shows the book's figures beside the index short's" \
  '<tr data-side="index"><th>指数の空売り</th>' history-dom.html
check "the history page states the maximum drawdown" '最大ドローダウン' history-dom.html
check "the history page counts the skipped signals by reason" '<tr data-reason="too-dear">' history-dom.html
# The verdict at the top, in the words of its kind.
verdict_kind=$(grep -o '"verdict":{"kind":"[a-z-]*"' "$work/history.html" | sed 's/.*:"//; s/"$//')
check "the history page gives its verdict" "<section id=\"verdict\" data-verdict=\"$verdict_kind\">" history-dom.html
case $verdict_kind in
  too-few) check "the verdict says too few" '<strong>判断するには少なすぎます</strong>' history-dom.html ;;
  none) check "the verdict says no edge" '<strong>優位性は示されていません</strong>' history-dom.html ;;
esac
if ! grep -qF '"dividendsGiven":true' "$work/history.html"; then
  check "the page says no dividends were charged" 'ファイルの指定がありません' history-dom.html
fi
# A trade table row for every trade of the data's list of trades (only
# trades have a reason; the hits carry theirs too).
trades=$(perl -ne '/"trades":\[(.*?)\],"tradeSummary"/ and print scalar(() = $1 =~ /"reason":"/g)' "$work/history.html")
trade_rows=$(grep -o '<table class="hits trades" id="trade-table">.*' "$work/history-dom.html" |
  sed 's#</table>.*##' | grep -o '<tr data-code=' | wc -l)
if [ "$trade_rows" -ne "$trades" ]; then
  echo "FAILED: the trade table lists $trade_rows of $trades trades" >&2
  fail=1
fi
check "the trade table shows the markup name as text" '<td>&lt;/script&gt;&lt;</td>' history-dom.html
# The table per year: a row per year of the data (the fixture's days span
# two), each with its year, counts, an excess per horizon, the shorts and the
# verdict; a year whose signals rose 20 days on is marked in colour and words.
# (The book's figures per year name their years too: each year once.)
years=$(grep -o '"year":[0-9]*' "$work/history.html" | sed 's/.*://' | sort -un | tr '\n' ' ')
year_table=$(grep -o '<table class="stages track-record years" id="year-table">.*' "$work/history-dom.html" |
  sed 's#</table>.*##' || true)
year_rows=$({ grep -o '<tr data-year="[0-9]*"' <<<"$year_table" || true; } | sed 's/.*="//; s/"$//' | tr '\n' ' ')
if [ "$(wc -w <<<"$years")" -lt 2 ] || [ "$year_rows" != "$years" ]; then
  echo "FAILED: the year table has rows for years '$year_rows', the data '$years'" >&2
  fail=1
fi
year_cells=$({ grep -o '<tr data-year=.*' <<<"$year_table" || true; } | sed 's#</tr>.*##' | { grep -o '<td' || true; } | wc -l)
if [ "$year_cells" -ne 12 ]; then
  echo "FAILED: the first year row has $year_cells cells, not 12" >&2
  fail=1
fi
if grep -qF 'data-failed="true"' <<<"$year_table"; then
  echo "FAILED: a year is marked as failed without a 20-day return" >&2
  fail=1
fi
first_year=${years%% *}
check "the history page ran without errors with a failed year" 'data-console-errors="0"' history-failed-dom.html
check "a year whose signals rose is marked" \
  "<tr data-year=\"$first_year\" data-failed=\"true\" data-label=\"rose\" class=\"failed\">" history-failed-dom.html
check "a year whose signals rose says so" '<td class="verdict">逆行（上昇）</td>' history-failed-dom.html
check "its excess shows with its interval" '<td class="num rose clear" title="95% 区間が 0 を含みません・0 件">1.50 [0.50, 2.50]</td>' \
  history-failed-dom.html
check "the history of 2,500 days finished" 'data-report-ready="true"' history-long-dom.html
check "the history of 2,500 days drew its library charts" \
  "data-charts-expected=\"$history_expected\" data-charts-drawn=\"$history_expected\"" history-long-dom.html
check "the history of 2,500 days ran without errors" 'data-console-errors="0"' history-long-dom.html
check "the history of 2,500 days drew its equity curve over every day, never below 0, the call marked" \
  '<figure class="svg-chart" data-chart="equity" data-drawn="true" data-points="2500" data-lowest="0" data-margin-calls="1">' \
  history-long-dom.html
check "the ruin is marked on the curve" '<line class="ruin"' history-long-dom.html
check "the ruin is said with its date" 'に資産が 0 になり、口座は破綻しました' history-long-dom.html
check "the verdict of a clear edge" \
  '<strong>優位性あり</strong>: 信号 312 件の 20 日後の同日基準との差は平均 −1.20 ポイント [95% 区間 −2.10, −0.35]' \
  history-long-dom.html
check "the verdict counts the warm-up signals left out" '信号 14 件は判定から除いています' history-long-dom.html
# No point of the book's line lies below the plot's bottom edge (equity 0 at
# the lowest tick).
if ! perl -0777 -ne '
  my ($f) = /<figure class="svg-chart" data-chart="equity"(.*?)<\/figure>/s or exit 1;
  my ($y, $h) = $f =~ /<rect class="plot-area"[^>]*?y="([\d.]+)"[^>]*?height="([\d.]+)"/ or exit 1;
  my ($d) = $f =~ /<path class="equity-line" d="([^"]*)"/ or exit 1;
  my @ys = $d =~ /,([-\d.e]+)/g;
  my @below = grep { $_ > $y + $h + 0.01 } @ys;
  exit(@ys == 2500 && !@below ? 0 : 1);
' "$work/history-long-dom.html"; then
  echo "FAILED: the book's equity line leaves the plot below its bottom" >&2
  fail=1
fi
check "the history page says it is a history" '<h1>DOVar7 ヒストリー — ' history-dom.html
check "the backtest's page says it is a backtest" '<h1>DOVar7 バックテスト — ' history-long-dom.html
# Its last date label, at point 2,086 of 2,500 (a label every 417 points).
check "the equity curve dates days past slot 300" \
  '>2024-01-01</text>' history-long-dom.html
# Too few signals to judge by: the page says so at its top.
if grep -qF '"tooFew":true' "$work/history.html"; then
  check "the history page warns of too few signals" '<p class="caution" id="too-few"' history-dom.html
fi
if [ "$hits" -lt 1 ]; then
  echo "FAILED: the fixture gave no hits" >&2
  fail=1
fi

if [ -n "$screenshot" ]; then
  for page in report history; do
    timeout 120 "$browser" "${flags[@]}" --virtual-time-budget=20000 --hide-scrollbars --screenshot="${screenshot%.png}-$page.png" \
      "file://$work/$page.html" 2>>"$work/browser.log" >/dev/null
  done
fi
if [ "$fail" -ne 0 ]; then
  echo "--- browser log ---" >&2
  tail -n 30 "$work/browser.log" >&2
  exit 1
fi
echo "report page: $hits hits, $expected_charts charts drawn; history page: $history_hits hits; no errors"
