// The report page of one screening day: header, stage counts, the sortable
// hit table and a chart block per hit. All data comes from the JSON document
// in #report-data; every text from the store is placed with textContent, so
// no name can become markup.
(function () {
  "use strict";
  const LWC = window.LightweightCharts;
  const data = JSON.parse(document.getElementById("report-data").textContent);
  const root = document.documentElement;
  const main = document.getElementById("report");
  const { el, fmt, universeText, sortableTable, chartOptions, markReady } = window.DOVar7Report;

  function addSection(id) {
    const node = document.createElement("section");
    node.id = id;
    main.appendChild(node);
    return node;
  }

  const STAGE_LABELS = {
    "below-1301": "コード1301未満（対象外）",
    "monthly-history": "月足の履歴が4本未満",
    "monthly": "月足：前3か月が陽線でない",
    "weekly-history": "週足の履歴が50本未満",
    "weekly-peak": "週足：乖離Sが10以上でピークを付けていない",
    "weekly-degree": "週足：信号度が90未満",
    "daily": "日足：終値が前週の終値を下回らない",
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
  const COLORS = {
    up: "#26a69a",
    down: "#ef5350",
    average: "#1565c0",
    s: "#6a1b9a",
    degree: "#2e7d32",
    daily: "#37474f",
    mark: "#ef6c00",
    markBand: "rgba(239, 108, 0, 0.22)",
    threshold: "#c62828",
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
    const dl = el("dl");
    const items = [
      ["検索日", date],
      ["対象", universeText(data.universe)],
      ["スクリーニング銘柄数", fmt(data.screened)],
      ["合格銘柄数", fmt(data.hitCount)],
      ["スロット（日・週・月）", [data.daySlot, data.weekSlot, data.monthSlot].join(" / ")],
    ];
    for (const [term, value] of items) {
      const item = el("div", "item");
      item.appendChild(el("dt", "", term));
      item.appendChild(el("dd", "", value));
      dl.appendChild(item);
    }
    header.appendChild(dl);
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
          const a = el("a", "", h.name);
          a.setAttribute("href", "#hit-" + Number(h.number));
          td.appendChild(a);
          td.className = "name";
        },
      },
      { title: "市場", value: (h) => h.market, cell: (td, h) => (td.textContent = h.market) },
      { title: "終値", value: (h) => h.close, cell: (td, h) => (td.textContent = fmt(h.close)), num: true },
      { title: "出来高", value: (h) => h.volume, cell: (td, h) => (td.textContent = fmt(h.volume, 0)), num: true },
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
        tooltip: name + "（値と帯の点数）",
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
  }

  // Room right of the newest bar, so that the search mark stands clear of the scale.
  function baseOptions(container) {
    return chartOptions(container, 3);
  }

  // A column at `time` in the given pane, on a hidden scale of its own: the
  // search week or day, marked across the whole height of the pane.
  function markColumn(chart, time, pane) {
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
    column.setData([{ time: time, value: 1 }]);
  }

  function weeklyChart(container, hit) {
    const chart = LWC.createChart(container, baseOptions(container));
    const weeks = hit.weeks;
    const candles = chart.addSeries(LWC.CandlestickSeries, {
      upColor: COLORS.up,
      downColor: COLORS.down,
      borderVisible: false,
      wickUpColor: COLORS.up,
      wickDownColor: COLORS.down,
      priceLineVisible: false,
    }, 0);
    candles.setData(weeks.map((w) =>
      w[1] === null ? { time: w[0] } : { time: w[0], open: w[1], high: w[2], low: w[3], close: w[4] }));
    const average = chart.addSeries(LWC.LineSeries, {
      color: COLORS.average, lineWidth: 2, title: "VWA13", priceLineVisible: false,
    }, 0);
    average.setData(weeks.map((w) => (w[5] === null ? { time: w[0] } : { time: w[0], value: w[5] })));

    const s = chart.addSeries(LWC.LineSeries, {
      color: COLORS.s, lineWidth: 2, title: "S", priceLineVisible: false,
    }, 1);
    s.setData(weeks.map((w) => (w[6] === null ? { time: w[0] } : { time: w[0], value: w[6] })));
    s.createPriceLine({ price: 10, color: COLORS.threshold, lineStyle: LWC.LineStyle.Dashed, lineWidth: 1, title: "10" });

    const degree = chart.addSeries(LWC.LineSeries, {
      color: COLORS.degree, lineWidth: 2, title: "信号度", priceLineVisible: false,
    }, 2);
    degree.setData(weeks.map((w) => (w[7] === null ? { time: w[0] } : { time: w[0], value: w[7] })));
    degree.createPriceLine({ price: 90, color: COLORS.threshold, lineStyle: LWC.LineStyle.Dashed, lineWidth: 1, title: "90" });

    if (hit.searchWeek) {
      for (let pane = 0; pane < 3; ++pane) markColumn(chart, hit.searchWeek, pane);
      LWC.createSeriesMarkers(candles, [
        { time: hit.searchWeek, position: "aboveBar", color: COLORS.mark, shape: "arrowDown", text: "検索週" },
      ]);
    }
    const sMarkers = [];
    if (hit.peakWeek) {
      sMarkers.push({ time: hit.peakWeek, position: "aboveBar", color: COLORS.s, shape: "circle", text: "ピーク" });
    }
    if (sMarkers.length) LWC.createSeriesMarkers(s, sMarkers);
    const panes = chart.panes();
    panes[0].setStretchFactor(0.55);
    panes[1].setStretchFactor(0.225);
    panes[2].setStretchFactor(0.225);
    chart.timeScale().fitContent();
    return chart;
  }

  function dailyChart(container, hit) {
    const chart = LWC.createChart(container, baseOptions(container));
    const close = chart.addSeries(LWC.LineSeries, {
      color: COLORS.daily, lineWidth: 2, title: "終値", priceLineVisible: false,
    });
    close.setData(hit.days.map((d) => ({ time: d[0], value: d[1] })));
    if (hit.searchDay && hit.days.some((d) => d[0] === hit.searchDay)) {
      markColumn(chart, hit.searchDay, 0);
      LWC.createSeriesMarkers(close, [
        { time: hit.searchDay, position: "aboveBar", color: COLORS.mark, shape: "arrowDown", text: "検索日" },
      ]);
    }
    chart.timeScale().fitContent();
    return chart;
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
      block.appendChild(el("h3", "", hit.number + ". " + hit.code + " " + hit.name + "（" + hit.market + "）"));
      block.appendChild(el("p", "facts",
        "終値 " + fmt(hit.close) + "・信号度(w-1) " + fmt(hit.signalDegree, 2) +
        "・S(w-3..w-1) " + hit.s.map((v) => fmt(v, 2)).join(" / ") +
        "・検索週 " + hit.searchWeek + "・検索日 " + hit.searchDay));
      block.appendChild(legendLine([
        [COLORS.up, "週足", "（分割調整済み、2年）"],
        [COLORS.average, "VWA13", "13週出来高加重平均"],
        [COLORS.s, "S", "乖離の平滑値（10線、ピーク）"],
        [COLORS.degree, "信号度", "（90線）"],
        [COLORS.markBand, "検索週", ""],
      ]));
      const weekly = el("div", "chart-weekly");
      weekly.setAttribute("data-chart", "weekly");
      block.appendChild(weekly);
      block.appendChild(legendLine([[COLORS.daily, "日足終値", "（直近60営業日、検索日に印）"]]));
      const daily = el("div", "chart-daily");
      daily.setAttribute("data-chart", "daily");
      block.appendChild(daily);
      section.appendChild(block);
      charts.push(weeklyChart(weekly, hit));
      charts.push(dailyChart(daily, hit));
    }
    return charts;
  }

  renderHeader();
  renderHitTable();
  const charts = renderCharts();
  renderStages();
  markReady(charts);
})();
