// The history report page: hits per day, the track record of the signals (the
// returns after them against the same-day baseline and the index, the same
// per calendar year, the event study, the simulated short) and the list of
// hits, each linked to its chart.
// All data comes from the JSON document in #report-data; every text from the
// store is placed with textContent, so no name can become markup.
//
// The hits per day and the hit chart are charts of the library (counted by
// markReady); the distributions, the event study and the equity curve are
// drawn here as inline SVG with the kit of svg_chart.js. Each SVG chart is a
// figure.svg-chart that says what it drew: data-drawn, and for a
// distribution data-bars and data-bars-outside (bars whose box leaves the
// plot area, 0 when right).
(function () {
  "use strict";
  const LWC = window.LightweightCharts;
  const data = JSON.parse(document.getElementById("report-data").textContent);
  const {
    el, fmt, universeText, hitLink, referenceText, indexHeaderText, simulatedNote, warningBadge, warningList,
    definitionList, sortableTable, chartOptions, markReady, signed, pct, addSection, factColumns,
  } = window.DOVar7Report;
  const {
    svgEl, round, linear, decimalsOf, ticks, chartFrame, horizontalAxis, verticalAxis, inside, binsOf, countInto,
  } = window.DOVar7SvgChart;
  const COLORS = {
    hits: "#c62828",
    close: "#37474f",
    index: "#90a4ae",
    mark: "#ef6c00",
    ahead: "rgba(239, 108, 0, 0.12)",
    up: "#26a69a",
    down: "#ef5350",
    volume: "rgba(239, 83, 80, 0.45)",
    volumeUp: "rgba(38, 166, 154, 0.45)",
    v: "#6a1b9a",
    stop: "#c62828",
    entry: "#1565c0",
    exit: "#2e7d32",
  };
  // What the index 1001 is, in full and as short as a heading needs.
  const INDEX = referenceText(data.reference);
  const INDEX_BRIEF = referenceText(data.reference, true);
  const REASONS = { hold: "期間満了", stop: "損切り", "stop-gap": "損切り（窓）", open: "保有中" };
  // How a position of the book ended, and why a signal became none.
  const BOOK_EXITS = { trade: "取引どおり", "margin-call": "追証で決済", ruin: "破綻で決済", open: "保有中" };
  const SKIPS = {
    "not-entered": "売れなかった（翌日に始値なし）",
    "too-dear": "1 単元に届かない",
    "book-full": "建玉数の上限",
    margin: "保証金不足",
    "book-stopped": "破綻の後",
  };

  // Prices as the axis shows them: whole yen.
  const WHOLE_YEN = { type: "price", precision: 0, minMove: 1 };

  // The options of a chart of the library on this page: the common ones
  // without the library's logo, which would cover the bars (the page's
  // footer names the library instead), and with only the price labels that
  // fit whole into their pane.
  function libraryChartOptions(container, rightOffset) {
    const options = chartOptions(container, rightOffset);
    options.layout = { ...options.layout, attributionLogo: false };
    options.rightPriceScale = { ...options.rightPriceScale, entireTextOnly: true };
    return options;
  }

  // A price in yen as the exchange quotes it: whole yen without decimals,
  // a fraction only where the price has one.
  function yenPrice(value) {
    return value === null || value === undefined ? "" : fmt(value) + " 円";
  }

  // What the trade list's prices are.
  const YEN_OF_THE_DAY = "その日の株価（円、分割調整前）";

  // The signals are the first hits of their episodes.
  const isSignal = (x) => x.first;
  const GROUPS = {
    signals: { title: "信号", hits: data.hits.filter(isSignal) },
    all: { title: "全合格", hits: data.hits },
  };

  // "fell" or "rose" for the sign of a value; "" for 0 or none.
  function signClass(value) {
    if (value === null || value === undefined || value === 0) return "";
    return value < 0 ? "fell" : "rose";
  }

  // "−1.23 [−2.10, −0.35]": a mean with its interval.
  function withInterval(mean, low, high) {
    if (mean === null) return "";
    if (low === null || high === null) return signed(mean);
    return signed(mean) + " [" + signed(low) + ", " + signed(high) + "]";
  }

  function dateOf(slot) {
    return data.dates[slot - 1] || "";
  }

  // The warning a sample of too few signals needs, wherever figures are shown:
  // in full at the top and above the returns, brief in the other sections.
  function tooFewNote(id, brief) {
    const count = fmt(data.signalCount);
    const fewest = fmt(data.fewestSignals);
    const note = el("p", brief ? "caution brief" : "caution", brief
      ? "信号が " + count + " 件（" + fewest + " 件未満）しかないため、参考になりません。"
      : "信号は " + count + " 件しかありません（" + fewest + " 件未満）。標本が少なすぎるため、" +
        "この期間の成績からスクリーニングの有効性は判断できません。");
    if (id) note.id = id;
    note.setAttribute("role", "note");
    return note;
  }

  // Two or more buttons of which one is pressed; onChange(key) on a press.
  function toggle(label, options, current, onChange) {
    const group = el("div", "toggle");
    group.setAttribute("role", "group");
    group.setAttribute("aria-label", label);
    group.appendChild(el("span", "toggle-label", label));
    const buttons = options.map(([key, text]) => {
      const button = el("button", "", text);
      button.type = "button";
      button.setAttribute("data-key", key);
      button.setAttribute("aria-pressed", String(key === current));
      button.addEventListener("click", () => {
        for (const b of buttons) b.setAttribute("aria-pressed", String(b === button));
        onChange(key);
      });
      group.appendChild(button);
      return button;
    });
    return group;
  }

  // ---- Header and hits per day --------------------------------------------

  // The thresholds the days were screened with, beside the classic ones
  // where they differ.
  function rulesText(r) {
    const text = "信号度 " + fmt(r.signalLine) + " 以上、S " + fmt(r.sLine) + " 以上、上昇月数 " +
      fmt(r.risingMonths) + "、週足 " + fmt(r.weeklyHistory) + " 本";
    return r.classic ? text + "（標準）" : text + "（標準: 90、10、3、50）";
  }

  function renderHeader() {
    const header = document.getElementById("header");
    const range = data.from + " 〜 " + data.to;
    // A backtest screened each day on the store of that day.
    const kind = data.pointInTime ? "バックテスト" : "ヒストリー";
    document.title = "DOVar7 " + kind + " " + range;
    header.appendChild(el("h1", "", "DOVar7 " + kind + " — " + range));
    const withHits = data.days.filter((d) => d[1] > 0).length;
    header.appendChild(definitionList([
      ["期間", range],
      ...(data.pointInTime ? [["方式", "各日をその日までのデータのストアで"]] : []),
      ["対象", universeText(data.universe)],
      ["日数", fmt(data.days.length)],
      ["銘柄数", fmt(data.screened)],
      ["合格数", fmt(data.hitCount) + "（" + fmt(withHits) + " 日）"],
      ["信号数", fmt(data.signalCount)],
      ["エピソードの間隔", fmt(data.episodeGap) + " 営業日"],
      ["閾値", rulesText(data.rules)],
      ...(data.warmUpDays > 0 ? [["ウォームアップ", fmt(data.warmUpDays) + " 日（週足の条件をまだ判定できない日）"]] : []),
      ["指数", indexHeaderText(data)],
    ]));
    const simulated = simulatedNote(data);
    if (simulated) header.appendChild(simulated);
    if (data.tooFew) header.appendChild(tooFewNote("too-few"));
  }

  // The verdict on the screen in plain words, from the 95% interval of the
  // signals' 20-day excess over the same-day baseline; warm-up days left out.
  function renderVerdict() {
    const v = data.verdict;
    const section = addSection("verdict", "判定");
    section.setAttribute("data-verdict", v.kind);
    const far = data.horizons[data.horizons.length - 1];
    const interval = v.mean === null ? "" : "平均 " + signed(v.mean) + " ポイント [95% 区間 " + signed(v.low) +
      ", " + signed(v.high) + "]";
    const count = "信号 " + fmt(v.signals) + " 件";
    const words = {
      edge: ["優位性あり",
        count + "の " + far + " 日後の同日基準との差は" + interval + "。区間が 0 より下にあり、信号の銘柄は同じ日の市場より下落しました。"],
      none: ["優位性は示されていません",
        count + "の " + far + " 日後の同日基準との差は" + interval + "。区間が 0 を含むため、市場との差は偶然の範囲です。"],
      against: ["スクリーニングに反する結果",
        count + "の " + far + " 日後の同日基準との差は" + interval + "。区間が 0 より上にあり、信号の銘柄は売り信号の後に市場より上昇しました。"],
      "too-few": ["判断するには少なすぎます",
        far + " 日後の同日基準との差がある信号は " + fmt(v.signals) + " 件で、" + fmt(data.fewestSignals) +
        " 件未満です" + (interval ? "（" + interval + "）" : "") + "。"],
    }[v.kind];
    const p = el("p", "verdict-text " + v.kind);
    p.appendChild(el("strong", "", words[0]));
    p.appendChild(document.createTextNode(": " + words[1]));
    section.appendChild(p);
    if (v.warmUpSignals > 0) {
      section.appendChild(el("p", "facts warm-up-note", "ウォームアップ期間（週足の条件をまだ判定できない日）の信号 " +
        fmt(v.warmUpSignals) + " 件は判定から除いています。"));
    }
  }

  function renderDays(charts) {
    const section = addSection("per-day", "日ごとの合格数");
    const box = el("div", "bar-chart");
    box.setAttribute("data-chart", "days");
    section.appendChild(box);
    const chart = LWC.createChart(box, libraryChartOptions(box, 2));
    const bars = chart.addSeries(LWC.HistogramSeries, {
      color: COLORS.hits,
      priceFormat: { type: "price", precision: 0, minMove: 1 },
      priceLineVisible: false,
      lastValueVisible: false,
      baseLineVisible: false,
    });
    bars.setData(data.days.filter((d) => dateOf(d[0])).map((d) => ({ time: dateOf(d[0]), value: d[1] })));
    chart.timeScale().fitContent();
    charts.push(chart);
  }

  // ---- Returns: the table and the distributions ----------------------------


  // The distribution of the returns of `hits` at horizon index h: bars of the
  // hits, an outline of the index over the same days, a line at 0, the mean
  // and the same-day baseline's mean marked. Returns the figure, or a note
  // when no hit has a return yet.
  function distributionChart(hits, h, summary, groupTitle) {
    const horizon = data.horizons[h];
    const values = hits.map((x) => x.ret[h]).filter((v) => v !== null);
    if (values.length === 0) return el("p", "facts", "この日数後の終値がある" + groupTitle + "はまだありません。");
    const index = hits.map((x) => x.indexRet[h]).filter((v) => v !== null);
    const meanBase = summary.meanBase;
    const meanHits = summary.mean;
    const bins = binsOf(values, [meanBase]);
    const hist = countInto(bins, values);
    const indexHist = countInto(bins, index);
    const top = Math.max(1, ...hist.counts, ...(index.length ? indexHist.counts : [0]));
    // Counts on whole numbers (1, 2 or 5 times a power of ten), with room
    // above the highest bar.
    let yStep = 1;
    while (top / yStep > 5) yStep = [2, 5, 10].map((m) => m * Math.pow(10, Math.floor(Math.log10(yStep))))
      .find((v) => v > yStep);
    const yMax = Math.ceil((top + 0.5) / yStep) * yStep;

    const frame = chartFrame("returns-" + horizon, 360, 236, { left: 34, right: 12, top: 10, bottom: 40 },
      horizon + " 日後のリターンの分布");
    const { figure, svg, plot } = frame;
    figure.classList.add("distribution");
    const xs = linear(bins.start, bins.end, plot.x, plot.x + plot.w);
    const ys = linear(0, yMax, plot.y + plot.h, plot.y);
    const yValues = [];
    for (let v = 0; v <= yMax + 1e-9; v += yStep) yValues.push(v);
    verticalAxis(svg, plot, yValues, ys, (v) => fmt(v));

    const digits = decimalsOf(bins.step);
    const edge = (i) => bins.start + i * bins.step;
    const edgeText = (i) => signed(edge(i), digits);
    const bars = svgEl("g", { class: "bars" });
    const width = xs(edge(1)) - xs(edge(0));
    const gap = Math.min(1, width * 0.15);
    hist.counts.forEach((count, i) => {
      if (count === 0) return;
      const x0 = xs(edge(i));
      const x1 = xs(edge(i + 1));
      const bar = svgEl("rect", { class: "bar", x: round(x0 + gap / 2), y: ys(count),
        width: round(Math.max(0.5, x1 - x0 - gap)), height: round(ys(0) - ys(count)), "data-count": count });
      const range = i === 0 && hist.below
        ? edgeText(i + 1) + "% 未満"
        : i === bins.count - 1 && hist.above ? edgeText(i) + "% 以上" : edgeText(i) + "〜" + edgeText(i + 1) + "%";
      bar.appendChild(svgEl("title", {}, range + ": " + fmt(count) + " 件"));
      bars.appendChild(bar);
    });
    svg.appendChild(bars);

    if (index.length) {
      // A step outline along the tops of the index's bins.
      let d = "M" + xs(edge(0)) + "," + ys(0);
      indexHist.counts.forEach((count, i) => {
        d += "V" + ys(count) + "H" + xs(edge(i + 1));
      });
      d += "V" + ys(0);
      svg.appendChild(svgEl("path", { class: "index-outline", d: d }));
    }

    // Ticks at every bin edge, labelled at every k-th edge counted from 0.
    const every = Math.max(1, Math.ceil((bins.count + 1) / 7));
    const zeroEdge = Math.round(-bins.start / bins.step);
    const xTicks = [];
    for (let i = 0; i <= bins.count; ++i) {
      xTicks.push({ at: edge(i), text: (i - zeroEdge) % every === 0 ? edgeText(i) : undefined });
    }
    horizontalAxis(svg, plot, xTicks, xs, "リターン（%）");

    const vertical = (cls, at, title) => {
      const line = svgEl("line", { class: cls, x1: xs(at), x2: xs(at), y1: plot.y, y2: plot.y + plot.h });
      line.appendChild(svgEl("title", {}, title));
      svg.appendChild(line);
      return line;
    };
    vertical("hits-mean", meanHits, "平均 " + pct(meanHits));
    if (meanBase !== null) vertical("base-mean", meanBase, "同日基準の平均 " + pct(meanBase));
    vertical("zero-line", 0, "0%");  // last, so that no other line hides it

    const caption = el("figcaption");
    caption.appendChild(el("b", "", horizon + " 日後"));
    caption.appendChild(document.createTextNode(
      "（" + fmt(values.length) + " 件・平均 " + pct(meanHits) +
      (meanBase !== null ? "・同日基準の平均 " + pct(meanBase) : "") + "）"));
    figure.insertBefore(caption, figure.firstChild);
    if (hist.below || hist.above) {
      figure.appendChild(el("p", "out-of-range",
        "範囲外の " + fmt(hist.below + hist.above) + " 件は端の棒に含めています。"));
    }
    figure.setAttribute("data-bin-width", String(bins.step));
    figure.setAttribute("data-zero-x", String(xs(0)));
    return figure;
  }

  // Says on the figure whether it drew and whether every bar and the index's
  // outline lie inside the plot area; needs the figure in the document.
  function checkDistribution(figure) {
    if (!figure.classList || !figure.classList.contains("svg-chart")) return;
    const area = figure.querySelector(".plot-area").getBBox();
    const bars = Array.from(figure.querySelectorAll("rect.bar"));
    const outline = Array.from(figure.querySelectorAll(".index-outline"));
    const outside = bars.concat(outline).filter((node) => !inside(node, area)).length;
    const zero = figure.querySelector(".zero-line");
    figure.setAttribute("data-bars", String(bars.length));
    figure.setAttribute("data-bars-outside", String(outside));
    figure.setAttribute("data-drawn", String(bars.length > 0 && zero !== null && inside(zero, area)));
  }

  function legendItem(cls, text) {
    const item = el("span", "legend-item");
    item.appendChild(el("i", "key " + cls));
    item.appendChild(document.createTextNode(text));
    return item;
  }

  // A cell of a track-record table: `text`, coloured by the sign of `value`,
  // bold when the interval [low, high] leaves out 0.
  function figureCell(text, value, low, high, num) {
    const td = el("td", num ? "num" : "", text);
    if (signClass(value)) td.classList.add(signClass(value));
    // An interval that leaves out 0: the difference is unlikely to be chance.
    if (low !== null && high !== null && (high < 0 || low > 0)) {
      td.classList.add("clear");
      td.title = "95% 区間が 0 を含みません";
    }
    return td;
  }

  function summaryTable(rows, groupTitle) {
    const table = el("table", "stages track-record");
    const head = table.createTHead().insertRow();
    const titles = [
      ["日数後"], ["件数"], ["平均"], ["中央値"], ["下落した割合"],
      ["同日基準の平均", "同じ日の対象全銘柄のリターンの平均（" + groupTitle + "の日について）"],
      ["同日基準との差 [95% 区間]", "リターン − 同日基準（%ポイント）の平均と区間"],
      ["件数（基準）"],
      ["指数（" + INDEX_BRIEF + "）との差 [95% 区間]",
        "リターン − 指数 " + INDEX + " のリターン（%ポイント）の平均と区間"],
      ["件数（指数）"],
    ];
    for (const [title, tooltip] of titles) {
      const th = el("th", "", title);
      if (tooltip) th.title = tooltip;
      head.appendChild(th);
    }
    const body = table.createTBody();
    rows.forEach((s) => {
      const row = body.insertRow();
      row.setAttribute("data-horizon", String(s.horizon));
      const cells = [
        [s.horizon + " 日"], [fmt(s.count)], [pct(s.mean), s.mean], [pct(s.median), s.median],
        [pct(s.fellPercent)], [pct(s.meanBase)],
        [withInterval(s.meanExcessBase, s.baseLow, s.baseHigh), s.meanExcessBase, s.baseLow, s.baseHigh],
        [fmt(s.baseCount)],
        [withInterval(s.meanExcess, s.indexLow, s.indexHigh), s.meanExcess, s.indexLow, s.indexHigh],
        [fmt(s.excessCount)],
      ];
      cells.forEach(([text, value, low, high], i) => row.appendChild(figureCell(text, value, low, high, i > 0)));
    });
    return table;
  }

  function renderReturns() {
    const section = addSection("returns", "合格後のリターン（同日基準・指数 " + INDEX + " との比較）");
    const body = el("div");
    let group = "signals";
    section.appendChild(toggle("対象", [
      ["signals", "信号（" + fmt(GROUPS.signals.hits.length) + " 件）"],
      ["all", "全合格（" + fmt(GROUPS.all.hits.length) + " 件）"],
    ], group, (key) => { group = key; fill(); }));
    if (data.tooFew) section.appendChild(tooFewNote());
    section.appendChild(el("p", "facts",
      "信号 = エピソードの最初の合格（同じ銘柄の合格が " + fmt(data.episodeGap) + " 営業日未満の間隔で続く間は一つのエピソード）。" +
      "同日基準 = 合格と同じ日の対象全銘柄の平均リターン。差は %ポイント。" +
      (data.reference.kind === "equalWeight"
        ? "指数 " + data.reference.code + " は TOPIX ではなく、ストアの全銘柄の終値から作った等ウェイト平均です。"
        : "")));
    section.appendChild(el("p", "facts",
      "95% 区間は日単位のブートストラップによります: 合格のあった日を丸ごと復元抽出して平均を求めることを " +
      fmt(data.bootstrap.resamples) + " 回繰り返し、その平均の 2.5〜97.5 パーセンタイルを区間としています" +
      "（同じ日の合格どうしの値の連動を考慮するため）。太字は区間が 0 を含まないもの。"));
    section.appendChild(body);

    function fill() {
      const g = GROUPS[group];
      const rows = data.summary[group];
      body.replaceChildren();
      body.setAttribute("data-group", group);
      body.appendChild(summaryTable(rows, g.title));
      if (g.hits.length === 0) return;
      const legend = el("p", "legend chart-legend");
      legend.appendChild(legendItem("bar", g.title + "のリターン"));
      legend.appendChild(legendItem("index-outline", "同じ日の指数 " + INDEX + " のリターン"));
      legend.appendChild(legendItem("zero-line", "0%"));
      legend.appendChild(legendItem("hits-mean", "平均"));
      legend.appendChild(legendItem("base-mean", "同日基準の平均"));
      body.appendChild(legend);
      const grid = el("div", "distribution-grid");
      body.appendChild(grid);
      data.horizons.forEach((horizon, h) => {
        const summary = rows.find((s) => s.horizon === horizon);
        const figure = distributionChart(g.hits, h, summary, g.title);
        grid.appendChild(figure);
        checkDistribution(figure);
      });
    }
    fill();
  }

  // ---- Per year -------------------------------------------------------------

  // One row per calendar year of the history: a screen that works in one
  // regime may fail in another. A year whose signals rose against the
  // same-day baseline 20 days on is marked in colour and in words.
  function renderYears() {
    if (data.years.length === 0) return;
    const section = addSection("years", "年別（信号の日の暦年ごと）");
    const last = data.horizons.length - 1;
    const far = data.horizons[last];
    section.appendChild(el("p", "facts",
      "差は信号のリターン − 同日基準（%ポイント）の平均と 95% 区間（日単位のブートストラップ）。" +
      far + " 日後の差の区間が 0 より下の年を「下落」、0 より上の年（信号の後に基準より上昇した年）を「逆行」としています。" +
      "区間が 0 を含む年は判定しません。ウォームアップの日（週足の条件をまだ判定できない日）がある年は区間を太字にしません。" +
      "空売りは信号日がその年の取引（完了分）。"));
    if (data.tooFew) section.appendChild(tooFewNote(null, true));
    const table = el("table", "stages track-record years");
    table.id = "year-table";
    const head = table.createTHead();
    const top = head.insertRow();
    const sub = head.insertRow();
    const th = (row, text, span, tooltip) => {
      const cell = el("th", "", text);
      if (span && span.rows) cell.rowSpan = span.rows;
      if (span && span.cols) cell.colSpan = span.cols;
      if (tooltip) cell.title = tooltip;
      row.appendChild(cell);
    };
    for (const title of ["年", "日数", "合格", "信号"]) th(top, title, { rows: 2 });
    th(top, "同日基準との差 [95% 区間]", { cols: data.horizons.length },
      "信号のリターン − 同日基準（%ポイント）の平均と区間");
    th(top, "空売り", { cols: 3 });
    th(top, far + " 日後の判定", { rows: 2 }, far + " 日後の差の区間が 0 を含まない年だけを判定");
    for (const horizon of data.horizons) th(sub, horizon + " 日後");
    for (const title of ["取引", "平均", "勝率"]) th(sub, title);

    const body = table.createTBody();
    for (const y of data.years) {
      const row = body.insertRow();
      row.setAttribute("data-year", String(y.year));
      // A year with warm-up days: its signals are few and its intervals no evidence.
      const warm = y.warmUpDays > 0;
      if (warm) row.setAttribute("data-warm-up", String(y.warmUpDays));
      const yearCell = el("td", "", String(y.year));
      if (warm) yearCell.appendChild(el("span", "warm-up", "ウォームアップ " + fmt(y.warmUpDays) + " 日"));
      row.appendChild(yearCell);
      for (const n of [y.days, y.hits, y.signals]) row.appendChild(el("td", "num", fmt(n)));
      for (const horizon of data.horizons) {
        const s = y.horizons.find((x) => x.horizon === horizon);
        const td = figureCell(withInterval(s.meanExcessBase, s.baseLow, s.baseHigh), s.meanExcessBase,
          warm ? null : s.baseLow, warm ? null : s.baseHigh, true);
        td.title = (td.title ? td.title + "・" : "") + fmt(s.baseCount) + " 件";
        row.appendChild(td);
      }
      row.appendChild(el("td", "num", fmt(y.trades) + (y.openTrades ? "（保有中 " + fmt(y.openTrades) + "）" : "")));
      // No rise/fall colours: a short gains when the price falls.
      row.appendChild(el("td", "num", pct(y.tradeMean)));
      row.appendChild(el("td", "num", pct(y.winRate)));
      // Labelled only where the interval leaves out 0 (LabelYear).
      const failed = y.label === "rose";
      row.setAttribute("data-failed", String(failed));
      row.setAttribute("data-label", y.label);
      if (failed) row.classList.add("failed");
      const verdict = el("td", "verdict", failed ? "逆行（上昇）" : y.label === "fell" ? "下落" : "—");
      row.appendChild(verdict);
    }
    const wrap = el("div", "table-wrap");
    wrap.appendChild(table);
    section.appendChild(wrap);
  }

  // ---- The event study ------------------------------------------------------

  // Runs of consecutive offsets where every one of `series` has a value.
  function runs(length, ...series) {
    const out = [];
    let current = [];
    for (let i = 0; i < length; ++i) {
      if (series.every((s) => s[i] !== null)) {
        current.push(i);
      } else if (current.length) {
        out.push(current);
        current = [];
      }
    }
    if (current.length) out.push(current);
    return out;
  }

  function renderEvents() {
    const ev = data.events;
    const section = addSection("events", "イベントスタディ（信号日の前後 " +
      fmt(-ev.from) + " 営業日）");
    section.appendChild(el("p", "facts",
      "信号日の終値からの累積リターンから同日基準の累積リターンを引いた値の平均（%ポイント、信号日で 0）。" +
      "帯は 95% 区間（日単位のブートストラップ）。"));
    if (data.tooFew) section.appendChild(tooFewNote(null, true));
    const n = ev.mean.length;
    const offsets = ev.mean.map((_, i) => ev.from + i);
    const { low, high } = ev;
    const known = [...ev.mean, ...low, ...high].filter((v) => v !== null);
    if (known.length === 0) {
      section.appendChild(el("p", "facts", "前後の終値がある信号はまだありません。"));
      return;
    }
    const frame = chartFrame("events", 760, 310, { left: 48, right: 16, top: 22, bottom: 44 },
      "信号日前後の同日基準との差の平均");
    const { figure, svg, plot } = frame;
    const y = ticks(Math.min(0, ...known), Math.max(0, ...known), 6);
    const xs = linear(ev.from, ev.to, plot.x, plot.x + plot.w);
    const ys = linear(y.lo, y.hi, plot.y + plot.h, plot.y);
    const yDigits = decimalsOf(y.step);
    verticalAxis(svg, plot, y.values, ys, (v) => signed(v, yDigits));

    for (const run of runs(n, low, high)) {
      const top = run.map((i) => xs(offsets[i]) + "," + ys(high[i]));
      const bottom = run.slice().reverse().map((i) => xs(offsets[i]) + "," + ys(low[i]));
      svg.appendChild(svgEl("polygon", { class: "band", points: top.concat(bottom).join(" ") }));
    }
    svg.appendChild(svgEl("line", { class: "zero-line", x1: plot.x, x2: plot.x + plot.w, y1: ys(0), y2: ys(0) }));
    svg.appendChild(svgEl("line", { class: "zero-line", x1: xs(0), x2: xs(0), y1: plot.y, y2: plot.y + plot.h }));
    let points = 0;
    for (const run of runs(n, ev.mean)) {
      const d = run.map((i, k) => (k ? "L" : "M") + xs(offsets[i]) + "," + ys(ev.mean[i])).join("");
      svg.appendChild(svgEl("path", { class: "event-mean", d: d }));
      for (const i of run) {
        const dot = svgEl("circle", { class: "event-point", cx: xs(offsets[i]), cy: ys(ev.mean[i]), r: 2.5 });
        dot.appendChild(svgEl("title", {}, signed(offsets[i], 0) + " 日: " + signed(ev.mean[i]) +
          (low[i] !== null ? " [" + signed(low[i]) + ", " + signed(high[i]) + "]" : "") +
          "・" + fmt(ev.count[i]) + " 件"));
        svg.appendChild(dot);
        ++points;
      }
    }
    const xTicks = [];
    for (let t = ev.from; t <= ev.to; ++t) xTicks.push({ at: t, text: t % 5 === 0 ? signed(t, 0) : undefined });
    horizontalAxis(svg, plot, xTicks, xs, "信号日からの営業日数");
    svg.appendChild(svgEl("text", { class: "axis-label", x: plot.x - 4, y: plot.y - 8, "text-anchor": "end" },
      "%pt"));
    figure.setAttribute("data-points", String(points));
    figure.setAttribute("data-drawn", String(points > 0));
    section.appendChild(figure);
  }

  // ---- The simulated short --------------------------------------------------

  function renderShort() {
    const settings = data.short;
    const summary = data.tradeSummary;
    const section = addSection("short", "信号での空売りのシミュレーション");
    section.appendChild(definitionList([
      ["保有期間", fmt(settings.hold) + " 営業日"],
      ["損切り", fmt(settings.stop) + "% の上昇"],
      ["売買コスト", fmt(settings.costBps) + " bp"],
      ["貸株料", "年 " + fmt(settings.borrowRate, 2) + "%"],
    ], "settings"));
    section.appendChild(el("p", "facts",
      "信号ごとに 1 回空売りし、保有期間の満了か損切りで買い戻します。リターンはコストと貸株料を引いた後の値です。"));
    if (data.tooFew) section.appendChild(tooFewNote(null, true));

    const table = el("table", "stages trade-summary");
    const head = table.createTHead().insertRow();
    const row = table.createTBody().insertRow();
    // trades counts the completed trades; the open ones are apart from them.
    for (const [title, text] of [
      ["完了した取引", fmt(summary.trades)],
      ["保有中（集計外）", fmt(summary.open)],
      ["勝率", pct(summary.winRate)],
      ["平均", pct(summary.mean)],
      ["中央値", pct(summary.median)],
      ["プロフィットファクター", signed(summary.profitFactor)],
      ["最悪", pct(summary.worst)],
      ["平均保有日数", fmt(summary.meanDays, 1)],
    ]) {
      head.appendChild(el("th", "", title));
      row.appendChild(el("td", "num", text));
    }
    section.appendChild(table);
    if (summary.trades === 0) section.appendChild(el("p", "facts", "完了した取引はまだありません。"));
    renderTrades(section);
  }

  // ---- The short book ----------------------------------------------------------

  function yen(value) {
    return value === null || value === undefined ? "" : signed(Math.round(value), 0) + " 円";
  }

  // The figures of the book and of the index short beside it, a row each.
  function figuresTable(rows, id) {
    const table = el("table", "stages book-figures");
    if (id) table.id = id;
    const head = table.createTHead().insertRow();
    const titles = ["", "開始", "終了", "総リターン", "年率（CAGR）", "ボラティリティ（年率）", "シャープ", "ソルティノ",
      "最大ドローダウン", "エクスポージャー", "平均建玉数", "回転率（年）"];
    for (const title of titles) head.appendChild(el("th", "", title));
    const body = table.createTBody();
    for (const [label, side, f] of rows) {
      const row = body.insertRow();
      row.setAttribute("data-side", side);
      row.appendChild(el("th", "", label));
      const drawdown = f.maxDrawdown === null ? "" : pct(-f.maxDrawdown);
      for (const [key, text] of [
        ["start", yen(f.startEquity)], ["end", yen(f.endEquity)], ["total", pct(f.totalReturn)],
        ["cagr", pct(f.cagr)], ["volatility", pct(f.volatility)], ["sharpe", signed(f.sharpe)],
        ["sortino", signed(f.sortino)], ["drawdown", drawdown], ["exposure", pct(f.exposure)],
        ["positions", signed(f.meanPositions)], ["turnover", signed(f.turnover)],
      ]) {
        const td = el("td", "num", text);
        td.setAttribute("data-figure", key);
        // The dates of the deepest fall on a line of their own, so that the
        // table fits the page.
        if (key === "drawdown" && f.maxDrawdown !== null && f.drawdownPeak) {
          td.appendChild(el("span", "dates", f.drawdownPeak + " 〜 " + f.drawdownTrough));
        }
        row.appendChild(td);
      }
    }
    return table;
  }

  function renderBook() {
    const book = data.book;
    const s = book.settings;
    const section = addSection("book", "空売りの口座（建玉・保証金・費用を含む運用）");
    section.appendChild(definitionList([
      ["資金", yen(s.capital)],
      ["1 件の大きさ", s.sizeYen !== null ? yen(s.sizeYen) : "前日終値の資産の " + fmt(s.sizeFraction * 100, 2) + "%"],
      ["単元", fmt(s.lot) + " 株（単元未満は切り捨て）"],
      ["建玉数の上限", fmt(s.maxPositions)],
      ["手数料", fmt(data.short.costBps) + " bp（1 注文 " + yen(s.commissionMin) + " 以上）"],
      ["保証金", fmt(s.marginRate * 100, 0) + "%（" + yen(s.marginMinimum) + " 以上）・維持率 " +
        fmt(s.maintenanceRate * 100, 0) + "% 未満で追証"],
      ["貸株料", "年 " + fmt(data.short.borrowRate, 2) + "%"],
    ], "settings"));
    section.appendChild(el("p", "facts",
      "信号の空売りを一つの口座で運用します: 翌日の始値で単元株数だけ売り、前日終値の資産から大きさを決め、" +
      "損切り値は呼値の刻みに合わせます。保証金が維持率を下回った日の翌日の始値ですべての建玉を買い戻し（追証）、" +
      "資産が 0 になった口座はそこで止まります。指数の行は同じエクスポージャーで指数 " + INDEX + " を空売りした場合です。"));
    const missing = !book.dividendsGiven && !book.lendingFeesGiven ? "配当も逆日歩も"
      : !book.dividendsGiven ? "配当は" : !book.lendingFeesGiven ? "逆日歩は" : "";
    if (missing) {
      const note = el("p", "caution brief no-charges", missing + "計上していません: ファイルの指定がありません" +
        "（--dividends、--lending-fees）。");
      note.setAttribute("role", "note");
      section.appendChild(note);
    }
    if (data.tooFew) section.appendChild(tooFewNote(null, true));
    if (book.ruined) {
      const note = el("p", "caution ruined", book.ruined + " に資産が 0 になり、口座は破綻しました。以後の信号は取引していません。");
      note.setAttribute("role", "note");
      section.appendChild(note);
    }
    if (book.marginCalls.length > 0) {
      section.appendChild(el("p", "caution brief margin-calls", "追証 " + fmt(book.marginCalls.length) + " 回（" +
        book.marginCalls.join("、") + " の終値で、翌日の始値ですべて買い戻し）。"));
    }
    section.appendChild(figuresTable([["口座", "book", book.figures], ["指数の空売り", "index", book.indexFigures]],
      "book-figures"));
    section.appendChild(el("p", "facts", "建玉 " + fmt(book.figures.positions) + " 件・見送り " +
      fmt(Object.values(book.figures.skipped).reduce((a, b) => a + b, 0)) + " 件"));
    renderBookEquity(section, book);
    renderBookYears(section, book);
    renderSkipped(section, book);
    renderPositions(section, book);
  }

  // The equity of the book in yen, one point per trading day, with the index
  // short's beside it; the deepest fall shaded, margin calls and ruin marked.
  function renderBookEquity(section, book) {
    section.appendChild(el("h3", "", "資産の推移（円）"));
    const points = book.equity;
    if (points.length === 0) {
      section.appendChild(el("p", "facts", "資産の推移はまだありません。"));
      return;
    }
    const f = book.figures;
    if (f.drawdownPeak) {
      section.appendChild(el("p", "facts drawdown-note", "最大ドローダウン " + pct(-f.maxDrawdown) + "（" +
        f.drawdownPeak + " の高値から " + f.drawdownTrough + " まで）"));
    }
    const legend = el("p", "legend chart-legend");
    legend.appendChild(legendItem("equity-line", "口座"));
    legend.appendChild(legendItem("index-equity-line", "指数の空売り"));
    legend.appendChild(legendItem("margin-call", "追証"));
    section.appendChild(legend);
    const frame = chartFrame("equity", 760, 260, { left: 76, right: 16, top: 12, bottom: 44 }, "資産の推移");
    const { figure, svg, plot } = frame;
    const values = points.flatMap((p) => [p[1], p[2]]);
    const y = ticks(Math.min(...values), Math.max(...values), 5);
    const xs = linear(0, Math.max(1, points.length - 1), plot.x, plot.x + plot.w);
    const ys = linear(y.lo, y.hi, plot.y + plot.h, plot.y);
    verticalAxis(svg, plot, y.values, ys, (v) => fmt(v));
    const at = (date) => points.findIndex((p) => dateOf(p[0]) === date);
    if (f.drawdownPeak) {
      const from = at(f.drawdownPeak);
      const to = at(f.drawdownTrough);
      if (from >= 0 && to >= 0) {
        svg.appendChild(svgEl("rect", { class: "drawdown", x: xs(from), y: plot.y,
          width: round(Math.max(1, xs(to) - xs(from))), height: plot.h }));
      }
    }
    const mark = (cls, i, title) => {
      const line = svgEl("line", { class: cls, x1: xs(i), x2: xs(i), y1: plot.y, y2: plot.y + plot.h });
      line.appendChild(svgEl("title", {}, title));
      svg.appendChild(line);
    };
    points.forEach((p, i) => { if (p[4]) mark("margin-call", i, "追証 " + dateOf(p[0])); });
    if (book.ruined) mark("ruin", Math.max(0, at(book.ruined)), "破綻 " + book.ruined);
    const line = (cls, k) => svgEl("path", { class: cls,
      d: points.map((p, i) => (i ? "L" : "M") + xs(i) + "," + ys(p[k])).join("") });
    svg.appendChild(line("index-equity-line", 2));
    svg.appendChild(line("equity-line", 1));
    const every = Math.max(1, Math.ceil(points.length / 6));
    const xTicks = [];
    points.forEach((p, i) => { if (i % every === 0) xTicks.push({ at: i, text: dateOf(p[0]) }); });
    horizontalAxis(svg, plot, xTicks, xs, "");
    figure.setAttribute("data-points", String(points.length));
    figure.setAttribute("data-lowest", String(Math.min(...points.map((p) => p[1]))));
    figure.setAttribute("data-margin-calls", String(points.filter((p) => p[4]).length));
    figure.setAttribute("data-drawn", String(points.length > 0));
    section.appendChild(figure);
  }

  function renderBookYears(section, book) {
    if (book.years.length === 0) return;
    section.appendChild(el("h3", "", "年別の成績"));
    const rows = [];
    for (const y of book.years) {
      rows.push([String(y.year) + " 口座", "book", y.book]);
      rows.push([String(y.year) + " 指数", "index", y.index]);
    }
    const wrap = el("div", "table-wrap");
    wrap.appendChild(figuresTable(rows, "book-years"));
    section.appendChild(wrap);
  }

  function renderSkipped(section, book) {
    section.appendChild(el("h3", "", "見送った信号"));
    const counts = book.figures.skipped;
    const table = el("table", "stages skipped");
    table.id = "skipped-table";
    const head = table.createTHead().insertRow();
    head.appendChild(el("th", "", "理由"));
    head.appendChild(el("th", "", "件数"));
    const body = table.createTBody();
    for (const [key, text] of Object.entries(SKIPS)) {
      const row = body.insertRow();
      row.setAttribute("data-reason", key);
      row.appendChild(el("td", "", text));
      row.appendChild(el("td", "num", fmt(counts[key] || 0)));
    }
    section.appendChild(table);
  }

  function renderPositions(section, book) {
    section.appendChild(el("h3", "", "建玉の一覧（見出しをクリックで並べ替え）"));
    if (book.positions.length === 0) {
      section.appendChild(el("p", "facts", "建玉はありません。"));
      return;
    }
    const text = (text) => (td, p) => {
      td.textContent = text(p);
    };
    const columns = [
      { title: "#", value: (p) => p.number, cell: (td, p) => td.appendChild(hitLink(p.number, p.number)), num: true },
      { title: "コード", value: (p) => p.code, cell: text((p) => p.code) },
      { title: "銘柄名", value: (p) => p.name, cell: text((p) => p.name) },
      { title: "信号日", value: (p) => p.signalDate, cell: text((p) => p.signalDate) },
      { title: "売り日", value: (p) => p.entryDate, cell: text((p) => p.entryDate) },
      { title: "株数", value: (p) => p.shares, cell: text((p) => fmt(p.shares)), num: true },
      { title: "売値（円）", value: (p) => p.entryPrice, cell: text((p) => fmt(p.entryPrice)), num: true },
      { title: "買戻し日", value: (p) => p.exitDate || null, cell: text((p) => p.exitDate || "保有中") },
      { title: "買戻し値（円）", value: (p) => p.exitPrice, cell: text((p) => fmt(p.exitPrice)), num: true },
      { title: "決済", value: (p) => BOOK_EXITS[p.exit], cell: text((p) => BOOK_EXITS[p.exit]) },
      { title: "費用", value: (p) => p.costs, cell: text((p) => yen(p.costs)), num: true,
        tooltip: "手数料・貸株料・逆日歩・配当の合計" },
      { title: "損益", value: (p) => p.pnl, cell: text((p) => yen(p.pnl)), num: true, tooltip: "費用を引いた後" },
    ];
    const wrap = sortableTable(columns, book.positions);
    const table = wrap.querySelector("table");
    table.id = "position-table";
    table.classList.add("positions");
    section.appendChild(wrap);
  }

  function renderTrades(section) {
    section.appendChild(el("h3", "", "取引の一覧（見出しをクリックで並べ替え）"));
    if (data.trades.length === 0) {
      section.appendChild(el("p", "facts", "取引はありません。"));
      return;
    }
    // No rise/fall colours here: a short gains when the price falls.
    const text = (text) => (td, t) => {
      td.textContent = text(t);
    };
    const isOpen = (t) => t.reason === "open" || t.exitDate === "";
    const columns = [
      {
        title: "#",
        value: (t) => t.number,
        cell: (td, t) => {
          // The row is the cell's parent: an open trade is marked on it.
          if (td.parentNode) td.parentNode.setAttribute("data-open", String(isOpen(t)));
          td.appendChild(hitLink(t.number, t.number));
        },
        num: true,
      },
      { title: "コード", value: (t) => t.code, cell: text((t) => t.code) },
      { title: "銘柄名", value: (t) => t.name, cell: text((t) => t.name) },
      { title: "信号日", value: (t) => t.signalDate, cell: text((t) => t.signalDate) },
      { title: "売り日", value: (t) => t.entryDate, cell: text((t) => t.entryDate) },
      { title: "売値", value: (t) => t.entryYen, cell: text((t) => yenPrice(t.entryYen)), num: true,
        tooltip: YEN_OF_THE_DAY },
      { title: "損切り値", value: (t) => t.stopYen, cell: text((t) => yenPrice(t.stopYen)), num: true,
        tooltip: "売値の " + fmt(data.short.stop) + "% 上を呼値の刻みに切り上げた値（売り日の円）" },
      { title: "買戻し日", value: (t) => t.exitDate || null, cell: text((t) => (isOpen(t) ? "保有中" : t.exitDate)) },
      { title: "買戻し値", value: (t) => t.exitYen, cell: text((t) => (isOpen(t) ? "—" : yenPrice(t.exitYen))),
        num: true, tooltip: YEN_OF_THE_DAY },
      { title: "理由", value: (t) => REASONS[t.reason], cell: text((t) => REASONS[t.reason]) },
      { title: "日数", value: (t) => t.days, cell: text((t) => (isOpen(t) ? "—" : fmt(t.days))), num: true },
      { title: "リターン", value: (t) => t.ret, cell: text((t) => (isOpen(t) ? "保有中" : pct(t.ret))),
        num: true, tooltip: "空売りのリターン（コスト後）: 株価が下がると正" },
    ];
    const wrap = sortableTable(columns, data.trades);
    const table = wrap.querySelector("table");
    table.id = "trade-table";
    table.classList.add("trades");
    section.appendChild(wrap);
  }

  // ---- The hits ---------------------------------------------------------------

  function renderHitList() {
    const section = addSection("hits", "合格銘柄の一覧（見出しをクリックで並べ替え、銘柄名でチャート）");
    if (data.hits.length === 0) {
      section.appendChild(el("p", "no-hits", "この期間に合格した銘柄はありません。"));
      return;
    }
    section.appendChild(toggle("表示", [["all", "すべて"], ["signals", "信号のみ"]], "all", (key) => {
      section.classList.toggle("signals-only", key === "signals");
    }));
    // A cell that shows text(hit); a return is marked as fallen or risen.
    const text = (text, sign) => (td, x) => {
      td.textContent = text(x);
      if (sign && signClass(sign(x))) td.classList.add(signClass(sign(x)));
    };
    const columns = [
      {
        title: "#",
        value: (x) => x.number,
        cell: (td, x) => {
          // The row is the cell's parent: whether it is a signal is marked on
          // it, for the filter.
          if (td.parentNode) td.parentNode.setAttribute("data-signal", String(isSignal(x)));
          td.textContent = x.number;
        },
        num: true,
      },
      { title: "日付", value: (x) => dateOf(x.daySlot), cell: text((x) => dateOf(x.daySlot)) },
      { title: "コード", value: (x) => x.code, cell: text((x) => x.code) },
      {
        title: "銘柄名",
        value: (x) => x.name,
        cell: (td, x) => {
          td.appendChild(hitLink(x.name, x.number));
          const badge = warningBadge(x.warnings, data.warningReachDays);
          if (badge) td.appendChild(badge);
        },
      },
      { title: "市場", value: (x) => x.market, cell: text((x) => x.market) },
      ...factColumns((x) => x),
    ];
    columns.push(
      {
        title: "エピソード",
        value: (x) => x.episode,
        cell: text((x) => fmt(x.episode) + (isSignal(x) ? "（信号）" : "")),
        num: true,
        tooltip: "同じ銘柄の合格が続く間は一つのエピソード。その最初の合格が信号",
      },
      { title: "終値", value: (x) => x.close, cell: text((x) => fmt(x.close)), num: true },
      { title: "信号度", value: (x) => x.signalDegree, cell: text((x) => fmt(x.signalDegree, 2)), num: true },
      { title: "S(w-1)", value: (x) => x.s, cell: text((x) => fmt(x.s, 2)), num: true });
    data.horizons.forEach((horizon, h) => columns.push(
      { title: horizon + "日後", value: (x) => x.ret[h], cell: text((x) => pct(x.ret[h]), (x) => x.ret[h]), num: true }));
    data.horizons.forEach((horizon, h) => columns.push(
      {
        title: "指数 " + horizon + "日",
        value: (x) => x.indexRet[h],
        cell: text((x) => pct(x.indexRet[h])),
        num: true,
        tooltip: "指数 " + INDEX + " の同じ日数のリターン",
      }));
    data.horizons.forEach((horizon, h) => columns.push({
      title: "基準 " + horizon + "日",
      value: (x) => x.base[h],
      cell: text((x) => pct(x.base[h])),
      num: true,
      tooltip: "同日基準: 同じ日の対象全銘柄の平均リターン",
    }));
    columns.push({
      title: fmt(data.maxRiseDays) + "日最大上昇", value: (x) => x.maxRise, cell: text((x) => pct(x.maxRise)), num: true,
    });
    section.appendChild(sortableTable(columns, data.hits));
  }

  // One chart block that shows the hit a link names (#hit-N): its daily
  // candles around the hit day with the volume in a pane below, the index
  // scaled to its close that day, last week's close v, the hit day marked,
  // the 20 days after it shaded, and a signal's simulated short: the entry,
  // the stop level while it is held, and the exit. Prices on the axis are
  // whole yen. The chart's container says what it drew, for a reader or a
  // test: data-candles and data-volumes (the days with bars), data-entry,
  // data-stop and data-exit (the trade's marks, 0 or 1), data-v, and
  // data-price-text (the axis's text of the hit day's close).
  function renderHitChart(charts) {
    if (data.hits.length === 0) return;
    const section = addSection("hit-chart", "チャート");
    const title = el("h3");
    const facts = el("p", "facts");
    const tradeLine = el("p", "facts trade-line");
    const box = el("div", "chart-daily");
    box.style.height = "420px";
    box.setAttribute("data-chart", "hit");
    // The hit's data warnings, under its chart.
    const warnings = el("div");
    section.appendChild(title);
    section.appendChild(facts);
    section.appendChild(tradeLine);
    section.appendChild(box);
    section.appendChild(warnings);
    const chart = LWC.createChart(box, libraryChartOptions(box, 2));
    const ahead = chart.addSeries(LWC.HistogramSeries, {
      priceScaleId: "ahead", color: COLORS.ahead, priceLineVisible: false, lastValueVisible: false,
    });
    ahead.priceScale().applyOptions({ visible: false, scaleMargins: { top: 0, bottom: 0 } });
    const wholeYen = { priceFormat: WHOLE_YEN, priceLineVisible: false, lastValueVisible: false };
    const index = chart.addSeries(LWC.LineSeries, {
      ...wholeYen, color: COLORS.index, lineWidth: 2, title: INDEX_BRIEF + "（換算）",
    });
    const candles = chart.addSeries(LWC.CandlestickSeries, {
      ...wholeYen,
      upColor: COLORS.up, downColor: COLORS.down, borderVisible: false,
      wickUpColor: COLORS.up, wickDownColor: COLORS.down,
    });
    const stop = chart.addSeries(LWC.LineSeries, {
      ...wholeYen, color: COLORS.stop, lineWidth: 2, lineStyle: LWC.LineStyle.Dashed, title: "損切り",
      crosshairMarkerVisible: false,
    });
    const volume = chart.addSeries(LWC.HistogramSeries, {
      priceFormat: { type: "volume" }, color: COLORS.volume, priceLineVisible: false, lastValueVisible: false,
    }, 1);
    chart.panes()[1].setStretchFactor(0.25);
    const markers = LWC.createSeriesMarkers(candles, []);
    let vLine = null;
    charts.push(chart);

    function show(hit) {
      title.textContent = hit.number + ". " + dateOf(hit.daySlot) + " " + hit.code + " " + hit.name +
        "（" + hit.market + "）" + (hit.first ? "・信号" : "");
      const badge = warningBadge(hit.warnings, data.warningReachDays);
      if (badge) title.appendChild(badge);
      const list = warningList(hit.warnings, data.warningReachDays);
      warnings.replaceChildren(...(list ? [list] : []));
      facts.textContent = "終値 " + fmt(hit.close) + "・前週終値 v " + fmt(hit.v, 0) +
        "・信号度 " + fmt(hit.signalDegree, 2) +
        "・" + data.horizons.map((h, i) => h + "日後 " + (pct(hit.ret[i]) || "-")).join("・");
      const t = hit.trade;
      tradeLine.textContent = t
        ? "空売り: " + dateOf(t.entrySlot) + " 売り " + yenPrice(t.entryYen) + "・損切り " + yenPrice(t.stopYen) +
          "・" + (t.exitSlot === null ? "保有中"
            : dateOf(t.exitSlot) + " 買戻し " + yenPrice(t.exitYen) + "（" + REASONS[t.reason] + "）")
        : (hit.first ? "空売り: 売れなかった（翌日に始値なし）" : "空売りは信号（エピソードの最初の合格）だけ");
      const bars = [];
      const volumes = [];
      const scaled = [];
      const shade = [];
      const stopLine = [];
      const dayBar = hit.bars[hit.daySlot - hit.from];
      const base = dayBar ? dayBar[3] : null;
      const indexBase = data.index[hit.daySlot - 1];
      hit.bars.forEach((bar, i) => {
        const slot = hit.from + i;
        const time = dateOf(slot);
        if (!time) return;
        bars.push(bar === null ? { time: time }
          : { time: time, open: bar[0], high: bar[1], low: bar[2], close: bar[3] });
        volumes.push(bar === null ? { time: time }
          : { time: time, value: bar[4], color: bar[3] >= bar[0] ? COLORS.volumeUp : COLORS.volume });
        const ix = data.index[slot - 1];
        scaled.push(ix === null || !indexBase || base === null
          ? { time: time } : { time: time, value: (ix / indexBase) * base });
        if (slot > hit.daySlot) shade.push({ time: time, value: 1 });
        if (t && slot >= t.entrySlot && (t.exitSlot === null || slot <= t.exitSlot)) {
          stopLine.push({ time: time, value: t.stop });
        }
      });
      candles.setData(bars);
      volume.setData(volumes);
      index.setData(scaled);
      ahead.setData(shade);
      stop.setData(stopLine);
      if (vLine) candles.removePriceLine(vLine);
      vLine = candles.createPriceLine({
        price: hit.v, color: COLORS.v, lineStyle: LWC.LineStyle.Dotted, lineWidth: 1, axisLabelVisible: true,
        title: "前週終値 v",
      });
      const marks = [{ time: dateOf(hit.daySlot), position: "aboveBar", color: COLORS.mark,
        shape: "arrowDown", text: "合格日" }];
      const entryTime = t && dateOf(t.entrySlot);
      const exitTime = t && t.exitSlot !== null && dateOf(t.exitSlot);
      if (entryTime) {
        marks.push({ time: entryTime, position: "atPriceMiddle", price: t.entry, color: COLORS.entry,
          shape: "circle", text: "売り" });
      }
      if (exitTime) {
        marks.push({ time: exitTime, position: "atPriceMiddle", price: t.exit, color: COLORS.exit,
          shape: "square", text: "買戻し" });
      }
      // The library wants the marks in time order.
      marks.sort((a, b) => (a.time < b.time ? -1 : a.time > b.time ? 1 : 0));
      markers.setMarkers(marks);
      box.setAttribute("data-candles", String(bars.filter((b) => b.open !== undefined).length));
      box.setAttribute("data-volumes", String(volumes.filter((b) => b.value !== undefined).length));
      box.setAttribute("data-entry", entryTime ? "1" : "0");
      box.setAttribute("data-stop", stopLine.length > 0 ? "1" : "0");
      box.setAttribute("data-exit", exitTime ? "1" : "0");
      box.setAttribute("data-v", String(hit.v));
      box.setAttribute("data-price-text", base === null ? "" : candles.priceFormatter().format(base));
      chart.timeScale().fitContent();
    }

    function fromHash() {
      const match = /^#hit-(\d+)$/.exec(location.hash);
      const n = match ? Number(match[1]) : data.hits.length;
      const hit = data.hits[Math.min(Math.max(n, 1), data.hits.length) - 1];
      show(hit);
      if (match) section.scrollIntoView();
    }
    window.addEventListener("hashchange", fromHash);
    fromHash();
  }

  const charts = [];
  renderHeader();
  renderVerdict();
  renderDays(charts);
  renderReturns();
  renderYears();
  renderEvents();
  renderShort();
  renderBook();
  renderHitList();
  renderHitChart(charts);
  markReady(charts);
})();
