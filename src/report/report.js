// The report page of one screening day: header, stage counts, the sortable
// hit table, the watch list and a chart block per hit. All data comes from the JSON document
// in #report-data; every text from the store is placed with textContent, so
// no name can become markup.
(function () {
  "use strict";
  const LWC = window.LightweightCharts;
  const data = JSON.parse(document.getElementById("report-data").textContent);
  const root = document.documentElement;
  const main = document.getElementById("report");
  const {
    el, fmt, yen, universeText, hitLink, indexHeaderText, simulatedNote, warningBadge, warningList, definitionList,
    sortableTable, chartOptions, markReady, factColumns,
  } = window.DOVar7Report;
  // The rule chain's thresholds, as the run applied them.
  const RULE_MONTHS = fmt(data.thresholds.ruleMonths);
  const PEAK_S = fmt(data.thresholds.peakS);
  const DEGREE = fmt(data.thresholds.signalDegree);
  const WATCH_DEGREE = fmt(data.thresholds.watchDegree);

  function addSection(id) {
    const node = document.createElement("section");
    node.id = id;
    main.appendChild(node);
    return node;
  }

  const STAGE_LABELS = {
    // A code as the store writes it, without digit grouping.
    "below-1301": "コード" + String(data.thresholds.leastCode) + "未満（対象外）",
    "monthly-history": "月足の履歴が" + fmt(data.thresholds.monthsOfHistory) + "本未満",
    "monthly": "月足：前" + RULE_MONTHS + "か月が陽線でない",
    "weekly-history": "週足の履歴が" + fmt(data.thresholds.weeksOfHistory) + "本未満",
    "weekly-peak": "週足：乖離Sが" + PEAK_S + "以上でピークを付けていない",
    "weekly-degree": "週足：信号度が" + DEGREE + "未満",
    "daily": "日足：終値が前週の終値を下回らない",
    "filtered": "絞り込み（貸借・業種・売買代金）で除外",
    "hit": "合格（売り候補）",
  };
  const INDICATOR_LABELS = {
    SmoothedHighLowDeviation13: "高安乖離13",
    SmoothedTurnoverDeviation: "売買代金乖離",
    SmoothedVwmaSpread: "VWMA乖離",
    Rci9: "RCI9",
    Rsi14: "RSI14",
    PsychoLine12: "サイコロ12",
    CandleVolumeBalance6: "陰陽出来高6",
    PercentR30: "%R30",
    CloseDeviation26: "乖離率26",
  };
  // What each indicator's value says as it is computed here, read at week
  // w-1: its direction, so that no value is read the wrong way round.
  const INDICATOR_NOTES = {
    SmoothedHighLowDeviation13: "13週出来高加重平均から高値（終値が平均より上）または安値（下）までの乖離率 % の平滑値。大きいほど平均より上",
    SmoothedTurnoverDeviation: "4週平均の売買代金の13週平均からの乖離率 % の平滑値。大きいほど最近の売買代金が多い",
    SmoothedVwmaSpread: "4週出来高加重平均の13週出来高加重平均からの乖離率 % の平滑値。大きいほど短期の平均が上",
    Rci9: "直近9週の終値と時間の順位相関 ×100（−100〜100）。100 は9週続けて上昇",
    Rsi14: "14週の RSI（0〜100）。大きいほど上げ幅が優勢",
    PsychoLine12: "直近12週のうち上昇した週の割合 %。大きいほど上昇続き",
    CandleVolumeBalance6: "直近6週の陽線の出来高から陰線の出来高を引いた、全出来高に対する %。大きいほど陽線に出来高",
    PercentR30: "終値が直近30週の高値からどれだけ下にあるか、その値幅に対する %（0〜100）。" +
      "小さいほど高値圏（0 = 高値、100 = 安値）: 高値を 0、安値を −100 とする一般的な %R とは符号が逆で、" +
      "帯の点数もこれだけ向きが逆（値が小さいほど点数 0）",
    CloseDeviation26: "終値の26週移動平均からの乖離率 %。大きいほど平均より上",
  };
  const COLORS = {
    up: "#26a69a",
    down: "#ef5350",
    average: "#1565c0",
    s: "#6a1b9a",
    degree: "#2e7d32",
    volumeUp: "rgba(38, 166, 154, 0.5)",
    volumeDown: "rgba(239, 83, 80, 0.5)",
    mark: "#ef6c00",
    markBand: "rgba(239, 108, 0, 0.22)",
    deciding: "#1565c0",
    decidingBand: "rgba(21, 101, 192, 0.2)",
    ruleBand: "rgba(38, 166, 154, 0.22)",
    weeklyClose: "#ad1457",
    threshold: "#c62828",
  };
  const WEEKS_A_YEAR = 52;
  // The rules a watch entry missed, by the stage it stopped at.
  const WATCH_RULES = {
    "daily": ["日足", "終値が前週の終値 v を下回らなかった"],
    "weekly-degree": ["信号度", "信号度(w-1) が " + WATCH_DEGREE + " 以上 " + DEGREE + " 未満"],
  };

  // Band scores run from 0 (the top band: very high) to 100 (very low).
  function bandClass(score) {
    if (score === null || score === undefined) return "";
    if (score <= 0) return "band0";
    if (score <= 25) return "band1";
    if (score <= 50) return "band2";
    if (score <= 75) return "band3";
    return "band4";
  }

  function renderHeader() {
    const header = document.getElementById("header");
    const date = data.searchDate || "日付なし";
    document.title = "DOVar7 売り候補 " + date;
    header.appendChild(el("h1", "", "DOVar7 売り候補 — " + date));
    header.appendChild(definitionList([
      ["検索日", date],
      ["対象", universeText(data.universe)],
      ["スクリーニング銘柄数", fmt(data.instruments) + "（指数 1001 を除く）"],
      ["合格銘柄数", fmt(data.hitCount)],
      ["スロット（日・週・月）", [data.daySlot, data.weekSlot, data.monthSlot].join(" / ")],
      ["指数", indexHeaderText(data)],
    ]));
    const simulated = simulatedNote(data);
    if (simulated) header.appendChild(simulated);
  }

  function renderStages() {
    const section = addSection("stages");
    if (data.hits.length === 0) {
      section.appendChild(
        el("p", "no-hits", "この日に合格した銘柄はありません（売り候補 0 件）。"));
    }
    section.appendChild(el("h2", "", "段階ごとの銘柄数"));
    const table = el("table", "stages");
    const head = table.createTHead().insertRow();
    head.appendChild(el("th", "", "止まった段階"));
    head.appendChild(el("th", "", "銘柄数"));
    const body = table.createTBody();
    for (const stage of data.stages) {
      const row = body.insertRow();
      row.setAttribute("data-stage", stage.name);
      row.appendChild(el("td", "", (STAGE_LABELS[stage.name] || "") + " [" + stage.name + "]"));
      row.appendChild(el("td", "num", fmt(stage.count)));
    }
    section.appendChild(table);
  }

  // Columns of the hit table: header, value for sorting, cell filler.
  function hitColumns() {
    const columns = [
      { title: "#", value: (h) => h.number, cell: (td, h) => (td.textContent = h.number), num: true },
      { title: "コード", value: (h) => h.code, cell: (td, h) => (td.textContent = h.code) },
      {
        title: "銘柄名",
        value: (h) => h.name,
        cell: (td, h) => {
          td.appendChild(hitLink(h.name, h.number));
          const badge = warningBadge(h.warnings, data.warningReachDays);
          if (badge) td.appendChild(badge);
          td.className = "name";
        },
      },
      { title: "市場", value: (h) => h.market, cell: (td, h) => (td.textContent = h.market) },
      { title: "終値", value: (h) => h.close, cell: (td, h) => (td.textContent = yen(h.close)), num: true },
      { title: "出来高", value: (h) => h.volume, cell: (td, h) => (td.textContent = fmt(h.volume, 0)), num: true },
      ...factColumns((h) => h),
      {
        title: "信号度",
        value: (h) => h.signalDegree,
        cell: (td, h) => (td.textContent = fmt(h.signalDegree, 2)),
        num: true,
      },
    ];
    ["S(w-3)", "S(w-2)", "S(w-1)"].forEach((title, i) =>
      columns.push({
        title: title,
        value: (h) => h.s[i],
        cell: (td, h) => (td.textContent = fmt(h.s[i], 2)),
        num: true,
      }));
    data.indicators.forEach((name, i) =>
      columns.push({
        title: INDICATOR_LABELS[name] || name,
        tooltip: name + "（値と帯の点数）: " + (INDICATOR_NOTES[name] || ""),
        value: (h) => (h.values ? h.values[i] : null),
        cell: (td, h) => {
          if (!h.values) return;
          td.appendChild(document.createTextNode(fmt(h.values[i], 2)));
          td.appendChild(el("span", "score", "点 " + fmt(h.scores[i], 1)));
          td.classList.add(bandClass(h.scores[i]));
        },
        num: true,
      }));
    return columns;
  }

  function renderHitTable() {
    const section = addSection("hits");
    if (data.hits.length === 0) return;
    section.appendChild(el("h2", "", "合格銘柄（見出しをクリックで並べ替え）"));
    const legend = el("div", "legend", "帯の点数（0 = 最も高い帯、100 = 最も低い帯）:");
    [["band0", "0"], ["band1", "25 以下"], ["band2", "50 以下"], ["band3", "75 以下"], ["band4", "75 超"]]
      .forEach(([cls, text]) => legend.appendChild(el("span", cls, text)));
    section.appendChild(legend);
    section.appendChild(sortableTable(hitColumns(), data.hits));
    section.appendChild(indicatorNotes());
  }

  // How to read each indicator column: what its value measures and which way
  // it points.
  function indicatorNotes() {
    const box = el("details", "indicator-notes");
    box.id = "indicator-notes";
    box.open = true;
    box.appendChild(el("summary", "", "指標の読み方（値は週 w-1 のもの）"));
    box.appendChild(definitionList(data.indicators.map((name) =>
      [INDICATOR_LABELS[name] || name, INDICATOR_NOTES[name] || ""]), "notes"));
    return box;
  }

  // Columns of the watch table, as those of the hit table.
  function watchColumns() {
    const columns = [
      { title: "#", value: (w) => w.number, cell: (td, w) => (td.textContent = w.number), num: true },
      { title: "コード", value: (w) => w.code, cell: (td, w) => (td.textContent = w.code) },
      {
        title: "銘柄名",
        value: (w) => w.name,
        cell: (td, w) => {
          td.textContent = w.name;
          td.className = "name";
        },
      },
      {
        title: "外れた規則",
        value: (w) => (WATCH_RULES[w.rule] || [w.rule])[0],
        cell: (td, w) => {
          const [label, why] = WATCH_RULES[w.rule] || [w.rule, ""];
          td.textContent = label;
          td.title = why;
          td.setAttribute("data-rule", w.rule);
        },
      },
      ...factColumns((w) => w),
      {
        title: "信号度(w-1)",
        value: (w) => w.signalDegree,
        cell: (td, w) => (td.textContent = fmt(w.signalDegree, 2)),
        num: true,
      },
      {
        title: "S(w-1)",
        value: (w) => (w.s.length === 3 ? w.s[2] : null),
        cell: (td, w) => (td.textContent = w.s.length === 3 ? fmt(w.s[2], 2) : ""),
        num: true,
      },
      {
        title: "v（前週終値）",
        value: (w) => w.weeklyClose,
        cell: (td, w) => (td.textContent = yen(w.weeklyClose)),
        num: true,
      },
      {
        title: "終値（検索日）",
        value: (w) => w.dailyClose,
        cell: (td, w) => (td.textContent = yen(w.dailyClose)),
        num: true,
      },
    ];
    return columns;
  }

  // The instruments that narrowly missed: they passed the weekly stage but
  // not the daily rule, or stopped at the degree test with the watch degree
  // or more.
  function renderWatch() {
    const section = addSection("watch");
    const watch = data.watch;
    section.appendChild(el("h2", "", watch.length ? "ウォッチリスト（見出しをクリックで並べ替え）" : "ウォッチリスト"));
    section.appendChild(el("p", "watch-note",
      "週足の段階を通過して日足の規則（終値 < v）で外れた銘柄と、ピークの条件を満たし信号度(w-1) が " +
      WATCH_DEGREE + " 以上 " + DEGREE + " 未満の銘柄。" +
      "信号度まで進まなかった銘柄の v と終値は空欄。"));
    if (watch.length === 0) {
      section.appendChild(el("p", "watch-empty", "この日のウォッチ対象はありません。"));
      return;
    }
    const wrap = sortableTable(watchColumns(), watch);
    const table = wrap.querySelector("table");
    table.id = "watch-table";
    table.classList.add("watch");
    section.appendChild(wrap);
  }

  // Room right of the newest bar, so that the search mark stands clear of the
  // scale. Every label whole: a price label that a pane's edge would cut is
  // left out, and the date labels at the oldest bar are moved inside the chart.
  function baseOptions(container) {
    const options = chartOptions(container, 3);
    options.rightPriceScale = Object.assign({}, options.rightPriceScale, { entireTextOnly: true });
    options.timeScale = Object.assign({}, options.timeScale, { fixLeftEdge: true });
    return options;
  }

  // The price format of a series in yen (yen()); every label it gives the
  // scale is kept in data-price-labels of `container` ("label|..."), so that
  // a reader can see what the scale was given to show.
  function yenFormat(container) {
    const given = new Set();
    return {
      type: "custom",
      minMove: 1,
      formatter: (price) => {
        const label = yen(price);
        if (!given.has(label)) {
          given.add(label);
          container.setAttribute("data-price-labels", Array.from(given).join("|"));
        }
        return label;
      },
    };
  }

  // A volume as the scale shows it: whole shares, 万 (10,000) or 億 (100 million).
  function sharesText(value) {
    const v = Number(value);
    if (v >= 1e8) return (v / 1e8).toLocaleString("ja-JP", { maximumFractionDigits: 2 }) + "億";
    if (v >= 1e4) return (v / 1e4).toLocaleString("ja-JP", { maximumFractionDigits: 1 }) + "万";
    return Math.round(v).toLocaleString("ja-JP");
  }

  const CANDLE_COLORS = {
    upColor: COLORS.up,
    downColor: COLORS.down,
    borderVisible: false,
    wickUpColor: COLORS.up,
    wickDownColor: COLORS.down,
  };

  // Calls measure(height of the first pane) once the chart has laid out and
  // `ready()` holds, or after 60 frames.
  function afterLayout(chart, ready, measure) {
    let frames = 0;
    function check() {
      const height = chart.panes()[0].getHeight();
      if ((height === 0 || !ready()) && ++frames < 60) {
        requestAnimationFrame(check);
        return;
      }
      measure(height);
    }
    requestAnimationFrame(check);
  }

  // Columns at the given [time, color] marks in the given pane, on a hidden
  // scale of their own: the search week or day (and the weeks or months that
  // decided), marked across the whole height of the pane.
  function markColumns(chart, marks, pane) {
    const column = chart.addSeries(
      LWC.HistogramSeries,
      {
        priceScaleId: "mark" + pane,
        color: COLORS.markBand,
        lastValueVisible: false,
        priceLineVisible: false,
      },
      pane);
    column.priceScale().applyOptions({ visible: false, scaleMargins: { top: 0, bottom: 0 } });
    column.setData(marks
      .slice()
      .sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0))
      .map(([time, color]) => ({ time: time, value: 1, color: color })));
  }

  // A labelled horizontal line at `price` on `series`; its scale label is the
  // series' own formatting of the price, as the page's tables give it.
  function labelLine(series, price, color, title, style) {
    return series.createPriceLine({
      price: price,
      color: color,
      lineStyle: style === undefined ? LWC.LineStyle.Dashed : style,
      lineWidth: 1,
      axisLabelVisible: true,
      title: title,
    });
  }

  // Writes the labels the chart's scales show into data-labels of its
  // container ("title value|..."), so that a reader can compare them with
  // the tables.
  function recordLabels(container, seriesList) {
    const labels = [];
    for (const series of seriesList) {
      for (const line of series.priceLines()) {
        const o = line.options();
        labels.push(o.title + " " + series.priceFormatter().format(o.price));
      }
    }
    container.setAttribute("data-labels", labels.join("|"));
  }

  // The weekly series show no value of their own on the scales: their last
  // value would be the search week's, while the rules (and the tables) read
  // week w-1. The w-1 values are drawn as labelled lines instead.
  function weeklySeriesOptions(options) {
    return Object.assign({ priceLineVisible: false, lastValueVisible: false }, options);
  }

  function hasTime(rows, time) {
    return Boolean(time) && rows.some((r) => r[0] === time);
  }

  function weeklyChart(container, hit) {
    const chart = LWC.createChart(container, baseOptions(container));
    const weeks = hit.weeks;
    const prices = yenFormat(container);
    const candles = chart.addSeries(LWC.CandlestickSeries, weeklySeriesOptions(Object.assign({
      priceFormat: prices,
    }, CANDLE_COLORS)), 0);
    candles.setData(weeks.map((w) =>
      w[1] === null ? { time: w[0] } : { time: w[0], open: w[1], high: w[2], low: w[3], close: w[4] }));
    const average = chart.addSeries(LWC.LineSeries, weeklySeriesOptions({
      color: COLORS.average, lineWidth: 2, title: "VWA13", priceFormat: prices,
    }), 0);
    average.setData(weeks.map((w) => (w[5] === null ? { time: w[0] } : { time: w[0], value: w[5] })));

    const s = chart.addSeries(LWC.LineSeries, weeklySeriesOptions({
      color: COLORS.s, lineWidth: 2, title: "S",
    }), 1);
    s.setData(weeks.map((w) => (w[6] === null ? { time: w[0] } : { time: w[0], value: w[6] })));
    labelLine(s, data.thresholds.peakS, COLORS.threshold, PEAK_S);

    const degree = chart.addSeries(LWC.LineSeries, weeklySeriesOptions({
      color: COLORS.degree, lineWidth: 2, title: "信号度",
    }), 2);
    degree.setData(weeks.map((w) => (w[7] === null ? { time: w[0] } : { time: w[0], value: w[7] })));
    labelLine(degree, data.thresholds.signalDegree, COLORS.threshold, DEGREE);

    // Week w-1, whose values the rules read and the tables show.
    if (hit.weeklyClose !== null) labelLine(candles, hit.weeklyClose, COLORS.deciding, "v w-1", LWC.LineStyle.Dotted);
    if (hit.s.length === 3) labelLine(s, hit.s[2], COLORS.deciding, "S w-1", LWC.LineStyle.Dotted);
    if (hit.signalDegree !== null) {
      labelLine(degree, hit.signalDegree, COLORS.deciding, "信号度 w-1", LWC.LineStyle.Dotted);
    }

    const marks = [];
    if (hasTime(weeks, hit.searchWeek)) marks.push([hit.searchWeek, COLORS.markBand]);
    if (hasTime(weeks, hit.decidingWeek)) marks.push([hit.decidingWeek, COLORS.decidingBand]);
    if (marks.length) {
      for (let pane = 0; pane < 3; ++pane) markColumns(chart, marks, pane);
    }
    const candleMarkers = [];
    if (hasTime(weeks, hit.decidingWeek)) {
      candleMarkers.push({ time: hit.decidingWeek, position: "belowBar", color: COLORS.deciding, shape: "arrowUp", text: "w-1" });
    }
    if (hasTime(weeks, hit.searchWeek)) {
      candleMarkers.push({ time: hit.searchWeek, position: "aboveBar", color: COLORS.mark, shape: "arrowDown", text: "検索週" });
    }
    if (candleMarkers.length) LWC.createSeriesMarkers(candles, candleMarkers);
    const sMarkers = [];
    if (hit.peakWeek) {
      sMarkers.push({ time: hit.peakWeek, position: "aboveBar", color: COLORS.s, shape: "circle", text: "ピーク" });
    }
    if (sMarkers.length) LWC.createSeriesMarkers(s, sMarkers);
    recordLabels(container, [candles, s, degree]);
    const panes = chart.panes();
    panes[0].setStretchFactor(0.55);
    panes[1].setStretchFactor(0.225);
    panes[2].setStretchFactor(0.225);
    chart.timeScale().fitContent();
    return chart;
  }

  // The daily candles of the last days up to the search day with their
  // volumes below, the line of last week's close v that the daily rule
  // compares the day's close with, and the search day marked.
  function dailyChart(container, hit) {
    const chart = LWC.createChart(container, baseOptions(container));
    const v = hit.weeklyClose;
    const days = hit.days;
    const candles = chart.addSeries(LWC.CandlestickSeries, Object.assign({
      title: "終値",
      priceLineVisible: false,
      priceFormat: yenFormat(container),
      // The scale takes in last week's close, so that its line is always seen.
      autoscaleInfoProvider: (original) => {
        const info = original();
        if (v === null || info === null || !info.priceRange) return info;
        info.priceRange.minValue = Math.min(info.priceRange.minValue, v);
        info.priceRange.maxValue = Math.max(info.priceRange.maxValue, v);
        return info;
      },
    }, CANDLE_COLORS), 0);
    candles.setData(days.map((d) => ({ time: d[0], open: d[1], high: d[2], low: d[3], close: d[4] })));
    const volume = chart.addSeries(LWC.HistogramSeries, {
      priceLineVisible: false,
      lastValueVisible: false,
      priceFormat: { type: "custom", minMove: 1, formatter: sharesText },
    }, 1);
    volume.setData(days.map((d) => ({
      time: d[0], value: d[5], color: d[4] >= d[1] ? COLORS.volumeUp : COLORS.volumeDown,
    })));
    volume.priceScale().applyOptions({ scaleMargins: { top: 0.15, bottom: 0 } });
    if (v !== null) {
      labelLine(candles, v, COLORS.weeklyClose, "前週終値 v");
      recordLabels(container, [candles]);
      markLineShown(container, chart, candles, v);
    }
    if (hasTime(days, hit.searchDay)) {
      for (let pane = 0; pane < 2; ++pane) markColumns(chart, [[hit.searchDay, COLORS.markBand]], pane);
      LWC.createSeriesMarkers(candles, [
        { time: hit.searchDay, position: "aboveBar", color: COLORS.mark, shape: "arrowDown", text: "検索日" },
      ]);
    }
    container.setAttribute("data-series", chart.panes().map((pane) =>
      pane.getSeries().map((series) => series.seriesType()).join("+")).join("|"));
    const panes = chart.panes();
    panes[0].setStretchFactor(0.75);
    panes[1].setStretchFactor(0.25);
    chart.timeScale().fitContent();
    return chart;
  }

  // Sets data-v-line-shown once the chart has laid out: "true" when the line
  // at `price` lies inside the pane, so that it can be seen.
  function markLineShown(container, chart, series, price) {
    let frames = 0;
    function check() {
      const y = series.priceToCoordinate(price);
      const height = chart.panes()[0].getHeight();
      if ((y === null || height === 0) && ++frames < 60) {
        requestAnimationFrame(check);
        return;
      }
      container.setAttribute("data-v-line-shown", String(y !== null && y >= 0 && y <= height));
    }
    requestAnimationFrame(check);
  }

  // The monthly candles up to the search month, the three months of the
  // monthly rule (each closed above its open) marked.
  function monthlyChart(container, hit) {
    const chart = LWC.createChart(container, baseOptions(container));
    const months = hit.months;
    const bars = months.filter((m) => m[1] !== null);
    const low = Math.min(...bars.map((m) => m[3]));
    const high = Math.max(...bars.map((m) => m[2]));
    // A tenth of the bars' range beside them (a fiftieth of the high for a
    // flat range), never below 0; the marks above the bars get room of their own.
    const pad = Math.max((high - low) / 10, high / 50);
    const candles = chart.addSeries(LWC.CandlestickSeries, Object.assign({
      priceLineVisible: false,
      lastValueVisible: false,
      priceFormat: yenFormat(container),
      autoscaleInfoProvider: (original) => bars.length === 0 ? original() : {
        priceRange: { minValue: Math.max(0, low - pad), maxValue: high + pad },
        margins: { above: 36, below: 0 },
      },
    }, CANDLE_COLORS));
    candles.priceScale().applyOptions({ scaleMargins: { top: 0.05, bottom: 0 } });
    candles.setData(months.map((m) =>
      m[1] === null ? { time: m[0] } : { time: m[0], open: m[1], high: m[2], low: m[3], close: m[4] }));
    const marks = hit.ruleMonths.filter((t) => hasTime(months, t)).map((t) => [t, COLORS.ruleBand]);
    if (hasTime(months, hit.searchMonth)) marks.push([hit.searchMonth, COLORS.markBand]);
    if (marks.length) markColumns(chart, marks, 0);
    // Every mark above its bar: below them the scale ends at the margin.
    const markers = hit.ruleMonths.filter((t) => hasTime(months, t)).map((t) => ({
      time: t, position: "aboveBar", color: COLORS.up, shape: "arrowUp", text: "規則",
    }));
    if (hasTime(months, hit.searchMonth)) {
      markers.push({ time: hit.searchMonth, position: "aboveBar", color: COLORS.mark, shape: "arrowDown", text: "検索月" });
    }
    if (markers.length) LWC.createSeriesMarkers(candles, markers);
    // The lowest price the scale shows, at the pane's bottom edge.
    afterLayout(chart, () => candles.coordinateToPrice(0) !== null, (height) => {
      container.setAttribute("data-lowest-price", String(candles.coordinateToPrice(height)));
    });
    chart.timeScale().fitContent();
    return chart;
  }

  // The three months of the monthly rule as text: each month's open and
  // close, and whether it closed above its open.
  function ruleMonthsLine(hit) {
    const line = el("p", "rule-months", "月足の規則（検索月の前" + RULE_MONTHS + "か月がすべて陽線）: ");
    for (const date of hit.ruleMonths) {
      const bar = hit.months.find((m) => m[0] === date);
      const up = Boolean(bar) && bar[1] !== null && bar[1] < bar[4];
      const item = el("span", up ? "month up" : "month",
        date.slice(0, 7) + " " + (bar && bar[1] !== null
          ? "始 " + yen(bar[1]) + " → 終 " + yen(bar[4]) + (up ? " 陽線" : " 陽線でない")
          : "足なし"));
      item.setAttribute("data-month", date);
      item.setAttribute("data-up", String(up));
      line.appendChild(item);
    }
    return line;
  }

  function legendLine(items) {
    const line = el("div", "pane-labels");
    for (const [color, label, text] of items) {
      const item = el("span");
      const swatch = el("span", "swatch");
      swatch.style.background = color;
      item.appendChild(swatch);
      item.appendChild(el("b", "", label));
      item.appendChild(document.createTextNode(" " + text));
      line.appendChild(item);
    }
    return line;
  }

  function renderCharts() {
    const charts = [];
    const section = addSection("charts");
    if (data.hits.length > 0) section.appendChild(el("h2", "", "チャート"));
    for (const hit of data.hits) {
      const block = el("article", "hit-chart");
      block.id = "hit-" + Number(hit.number);
      block.setAttribute("data-code", hit.code);
      const heading = el("h3", "", hit.number + ". " + hit.code + " " + hit.name + "（" + hit.market + "）");
      const badge = warningBadge(hit.warnings, data.warningReachDays);
      if (badge) heading.appendChild(badge);
      block.appendChild(heading);
      block.appendChild(el("p", "facts",
        "終値 " + yen(hit.close) + "・信号度(w-1) " + fmt(hit.signalDegree, 2) +
        "・S(w-3..w-1) " + hit.s.map((v) => fmt(v, 2)).join(" / ") +
        "・検索週 " + hit.searchWeek + "・検索日 " + hit.searchDay));
      block.appendChild(legendLine([
        [COLORS.up, "週足", "（分割調整済み、" + fmt(data.chart.weeks / WEEKS_A_YEAR) + "年）"],
        [COLORS.average, "VWA13", "13週出来高加重平均"],
        [COLORS.s, "S", "乖離の平滑値（" + PEAK_S + "線、ピーク）"],
        [COLORS.degree, "信号度", "（" + DEGREE + "線）"],
        [COLORS.markBand, "検索週", ""],
        [COLORS.decidingBand, "w-1", (hit.decidingWeek || "") + "（判定した週: 右軸の「w-1」は表と同じ値）"],
      ]));
      const weekly = el("div", "chart-weekly");
      weekly.setAttribute("data-chart", "weekly");
      block.appendChild(weekly);
      block.appendChild(legendLine([
        [COLORS.up, "日足", "（分割調整済み、直近" + fmt(data.chart.days) + "営業日、検索日に印）"],
        [COLORS.volumeUp, "出来高", "（下段、陽線・陰線の色）"],
        [COLORS.weeklyClose, "前週終値 v", yen(hit.weeklyClose) + "（終値がこれを下回ると合格）"],
      ]));
      const daily = el("div", "chart-daily");
      daily.setAttribute("data-chart", "daily");
      block.appendChild(daily);
      block.appendChild(legendLine([
        [COLORS.up, "月足", "（分割調整済み、直近" + fmt(data.chart.months) + "か月）"],
        [COLORS.ruleBand, "規則の" + RULE_MONTHS + "か月", hit.ruleMonths.map((d) => d.slice(0, 7)).join("・")],
        [COLORS.markBand, "検索月", (hit.searchMonth || "").slice(0, 7)],
      ]));
      const monthly = el("div", "chart-monthly");
      monthly.setAttribute("data-chart", "monthly");
      block.appendChild(monthly);
      block.appendChild(ruleMonthsLine(hit));
      const warnings = warningList(hit.warnings, data.warningReachDays);
      if (warnings) block.appendChild(warnings);
      section.appendChild(block);
      charts.push(weeklyChart(weekly, hit));
      charts.push(dailyChart(daily, hit));
      charts.push(monthlyChart(monthly, hit));
    }
    return charts;
  }

  renderHeader();
  renderHitTable();
  let charts = [];
  if (data.hits.length > 0) {
    renderWatch();
    charts = renderCharts();
    renderStages();
  } else {
    // A day without hits says so first; the watch list follows.
    renderStages();
    renderWatch();
  }
  markReady(charts);
})();
