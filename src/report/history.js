// The history report page: hits per day, the returns after the hits against
// the index, and the list of hits, each linked to its chart. All data comes
// from the JSON document in #report-data; every text from the store is placed
// with textContent, so no name can become markup.
(function () {
  "use strict";
  const LWC = window.LightweightCharts;
  const data = JSON.parse(document.getElementById("report-data").textContent);
  const root = document.documentElement;
  const main = document.getElementById("report");
  const { el, fmt, universeText, sortableTable, chartOptions, markReady } = window.DOVar7Report;
  const COLORS = {
    hits: "#c62828",
    hitsFill: "rgba(198, 40, 40, 0.55)",
    indexFill: "rgba(84, 110, 122, 0.45)",
    close: "#37474f",
    index: "#90a4ae",
    mark: "#ef6c00",
    ahead: "rgba(239, 108, 0, 0.12)",
  };

  function pct(value) {
    return value === null || value === undefined ? "" : fmt(value, 2) + "%";
  }

  function addSection(id, title) {
    const node = el("section");
    node.id = id;
    if (title) node.appendChild(el("h2", "", title));
    main.appendChild(node);
    return node;
  }

  function dateOf(slot) {
    return data.dates[slot - 1] || "";
  }

  function renderHeader() {
    const header = document.getElementById("header");
    const range = data.from + " 〜 " + data.to;
    document.title = "DOVar7 ヒストリー " + range;
    header.appendChild(el("h1", "", "DOVar7 ヒストリー — " + range));
    const dl = el("dl");
    const withHits = data.days.filter((d) => d[1] > 0).length;
    for (const [term, value] of [
      ["期間", range],
      ["対象", universeText(data.universe)],
      ["日数", fmt(data.days.length)],
      ["銘柄数", fmt(data.screened)],
      ["合格数", fmt(data.hitCount) + "（" + fmt(withHits) + " 日）"],
    ]) {
      const item = el("div", "item");
      item.appendChild(el("dt", "", term));
      item.appendChild(el("dd", "", value));
      dl.appendChild(item);
    }
    header.appendChild(dl);
  }

  function renderDays(charts) {
    const section = addSection("per-day", "日ごとの合格数");
    const box = el("div", "bar-chart");
    box.setAttribute("data-chart", "days");
    section.appendChild(box);
    const chart = LWC.createChart(box, chartOptions(box, 2));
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

  // Counts of the returns in 2-point bins from -30 to +30 %, each bin named by
  // its middle; the outer bins collect the rest. Every bin is present, empty
  // ones too, because the chart spaces its points evenly.
  function distribution(values) {
    const LIMIT = 30;
    const WIDTH = 2;
    const counts = new Map();
    for (let bin = -LIMIT + WIDTH / 2; bin <= LIMIT + WIDTH / 2; bin += WIDTH) counts.set(bin, 0);
    for (const v of values) {
      const clipped = Math.max(-LIMIT, Math.min(LIMIT, v));
      const bin = Math.floor(clipped / WIDTH) * WIDTH + WIDTH / 2;
      counts.set(bin, counts.get(bin) + 1);
    }
    return Array.from(counts.entries()).map(([bin, count]) => ({ time: bin, value: count }));
  }

  function mean(values) {
    return values.length ? values.reduce((a, b) => a + b, 0) / values.length : null;
  }

  function renderReturns(charts) {
    const section = addSection("returns", "合格後のリターン（指数 1001 との比較）");
    const table = el("table", "stages");
    const head = table.createTHead().insertRow();
    for (const title of ["日数後", "件数", "平均", "中央値", "下落した割合", "指数の平均", "指数との差の平均"]) {
      head.appendChild(el("th", "", title));
    }
    const body = table.createTBody();
    data.summary.forEach((s, h) => {
      const both = data.hits.filter((x) => x.ret[h] !== null && x.indexRet[h] !== null);
      const row = body.insertRow();
      row.setAttribute("data-horizon", String(s.horizon));
      const cells = [s.horizon + " 日", fmt(s.count), pct(s.mean), pct(s.median), pct(s.fellPercent),
        pct(mean(both.map((x) => x.indexRet[h]))), pct(s.meanExcess)];
      cells.forEach((text, i) => row.appendChild(el("td", i === 0 ? "" : "num", text)));
    });
    section.appendChild(table);
    if (data.hits.length === 0) return;
    section.appendChild(el("p", "facts",
      "分布: 赤 = 合格銘柄のリターン、灰 = 同じ日の指数のリターン（2% 刻み、±30% 超は端に集計）"));
    const grid = el("div", "distribution-grid");
    section.appendChild(grid);
    data.horizons.forEach((horizon, h) => {
      const cell = el("div", "distribution");
      cell.appendChild(el("h3", "", horizon + " 日後"));
      const box = el("div", "distribution-chart");
      box.setAttribute("data-chart", "returns-" + horizon);
      cell.appendChild(box);
      grid.appendChild(cell);
      const hits = data.hits.map((x) => x.ret[h]).filter((v) => v !== null);
      const index = data.hits.map((x) => x.indexRet[h]).filter((v) => v !== null);
      if (hits.length === 0 && index.length === 0) {
        // Every hit lies too close to the newest day: nothing to show yet.
        box.replaceWith(el("p", "facts", "この日数後の終値がある合格はまだありません。"));
        return;
      }
      const chart = LWC.createOptionsChart(box, chartOptions(box, 2));
      const common = { priceLineVisible: false, lastValueVisible: false, baseLineVisible: false,
        priceFormat: { type: "price", precision: 0, minMove: 1 } };
      chart.addSeries(LWC.HistogramSeries, Object.assign({ color: COLORS.indexFill }, common))
        .setData(distribution(index));
      chart.addSeries(LWC.HistogramSeries, Object.assign({ color: COLORS.hitsFill }, common))
        .setData(distribution(hits));
      chart.timeScale().fitContent();
      charts.push(chart);
    });
  }

  function renderHitList() {
    const section = addSection("hits", "合格銘柄の一覧（見出しをクリックで並べ替え、銘柄名でチャート）");
    if (data.hits.length === 0) {
      section.appendChild(el("p", "no-hits", "この期間に合格した銘柄はありません。"));
      return;
    }
    // A cell that shows text(hit); a return is marked as fallen or risen.
    const text = (text, sign) => (td, x) => {
      td.textContent = text(x);
      if (sign && sign(x) !== null) td.classList.add(sign(x) < 0 ? "fell" : "rose");
    };
    const columns = [
      { title: "#", value: (x) => x.number, cell: text((x) => x.number), num: true },
      { title: "日付", value: (x) => dateOf(x.daySlot), cell: text((x) => dateOf(x.daySlot)) },
      { title: "コード", value: (x) => x.code, cell: text((x) => x.code) },
      {
        title: "銘柄名",
        value: (x) => x.name,
        cell: (td, x) => {
          const a = el("a", "", x.name);
          a.setAttribute("href", "#hit-" + Number(x.number));
          td.appendChild(a);
        },
      },
      { title: "市場", value: (x) => x.market, cell: text((x) => x.market) },
      { title: "終値", value: (x) => x.close, cell: text((x) => fmt(x.close)), num: true },
      { title: "信号度", value: (x) => x.signalDegree, cell: text((x) => fmt(x.signalDegree, 2)), num: true },
      { title: "S(w-1)", value: (x) => x.s, cell: text((x) => fmt(x.s, 2)), num: true },
    ];
    data.horizons.forEach((horizon, h) => columns.push(
      { title: horizon + "日後", value: (x) => x.ret[h], cell: text((x) => pct(x.ret[h]), (x) => x.ret[h]), num: true }));
    data.horizons.forEach((horizon, h) => columns.push(
      { title: "指数 " + horizon + "日", value: (x) => x.indexRet[h], cell: text((x) => pct(x.indexRet[h])), num: true }));
    columns.push({ title: "20日最大上昇", value: (x) => x.maxRise, cell: text((x) => pct(x.maxRise)), num: true });
    section.appendChild(sortableTable(columns, data.hits));
  }

  // One chart block that shows the hit a link names (#hit-N): its daily closes
  // around the hit day, the index scaled to its close that day, the hit day
  // marked and the 20 days after it shaded.
  function renderHitChart(charts) {
    if (data.hits.length === 0) return;
    const section = addSection("hit-chart", "チャート");
    const title = el("h3");
    const facts = el("p", "facts");
    const box = el("div", "chart-daily");
    box.style.height = "320px";
    box.setAttribute("data-chart", "hit");
    section.appendChild(title);
    section.appendChild(facts);
    section.appendChild(box);
    const chart = LWC.createChart(box, chartOptions(box, 2));
    const ahead = chart.addSeries(LWC.HistogramSeries, {
      priceScaleId: "ahead", color: COLORS.ahead, priceLineVisible: false, lastValueVisible: false,
    });
    ahead.priceScale().applyOptions({ visible: false, scaleMargins: { top: 0, bottom: 0 } });
    const index = chart.addSeries(LWC.LineSeries, {
      color: COLORS.index, lineWidth: 2, title: "指数（換算）", priceLineVisible: false,
    });
    const close = chart.addSeries(LWC.LineSeries, {
      color: COLORS.close, lineWidth: 2, title: "終値", priceLineVisible: false,
    });
    const markers = LWC.createSeriesMarkers(close, []);
    charts.push(chart);

    function show(hit) {
      title.textContent = hit.number + ". " + dateOf(hit.daySlot) + " " + hit.code + " " + hit.name +
        "（" + hit.market + "）";
      facts.textContent = "終値 " + fmt(hit.close) + "・信号度 " + fmt(hit.signalDegree, 2) +
        "・" + data.horizons.map((h, i) => h + "日後 " + (pct(hit.ret[i]) || "-")).join("・");
      const points = [];
      const scaled = [];
      const shade = [];
      const base = hit.closes[hit.daySlot - hit.from];
      const indexBase = data.index[hit.daySlot - 1];
      hit.closes.forEach((value, i) => {
        const slot = hit.from + i;
        const time = dateOf(slot);
        if (!time) return;
        points.push(value === null ? { time: time } : { time: time, value: value });
        const ix = data.index[slot - 1];
        scaled.push(ix === null || !indexBase || base === null
          ? { time: time } : { time: time, value: (ix / indexBase) * base });
        if (slot > hit.daySlot) shade.push({ time: time, value: 1 });
      });
      close.setData(points);
      index.setData(scaled);
      ahead.setData(shade);
      markers.setMarkers([{ time: dateOf(hit.daySlot), position: "aboveBar", color: COLORS.mark,
        shape: "arrowDown", text: "合格日" }]);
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
  renderDays(charts);
  renderReturns(charts);
  renderHitList();
  renderHitChart(charts);
  markReady(charts);
})();
