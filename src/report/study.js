// The page of a rule study: the verdict of the classic thresholds with the
// probability that the best variant was chosen by luck beside it, the table
// of the variants (sortable by every column, each linked to its own page),
// the heat map of a figure over two varied thresholds, and the walk forward:
// its chained out-of-sample equity beside the in-sample best's, its steps and
// the figures of both.
// All data comes from the JSON document in #report-data; every text is placed
// with textContent. The page draws with the SVG kit of svg_chart.js; each
// chart is a figure.svg-chart that says whether it drew (data-drawn), and the
// root counts them in data-charts-expected and data-charts-drawn before it
// sets data-report-ready. The table honours a hash #sort=KEY (or #sort=-KEY,
// descending), KEY a column's data-key.
(function () {
  "use strict";
  const data = JSON.parse(document.getElementById("report-data").textContent);
  const root = document.documentElement;
  const {
    el, fmt, signed, pct, universeText, indexHeaderText, simulatedNote, definitionList, addSection, compare,
  } = window.DOVar7Report;
  const { svgEl, linear, ticks, chartFrame, horizontalAxis, verticalAxis } = window.DOVar7SvgChart;

  const variants = data.variants;
  // The variant the page speaks for: the classic thresholds where the grid
  // holds them, else the first.
  const headline = data.classic !== null ? data.classic : 0;
  const VERDICT_WORDS = {
    edge: "優位性あり",
    none: "優位性は示されていません",
    against: "スクリーニングに反する結果",
    "too-few": "判断するには少なすぎます",
  };
  const CRITERIA = { sharpe: "シャープ", sortino: "ソルティノ", cagr: "年率（CAGR）" };
  // The figures the heat map can colour by; `better` is the sign of the
  // better direction for a seller (null: neither).
  const HEAT_FIGURES = {
    sharpe: { title: "シャープ", value: (v) => v.sharpe, text: (x) => signed(x), better: 1 },
    cagr: { title: "年率（CAGR）", value: (v) => v.cagr, text: (x) => pct(x), better: 1 },
    excess: { title: "20 日後の超過", value: (v) => (v.excess20 ? v.excess20.mean : null),
      text: (x) => signed(x), better: -1 },
    signals: { title: "信号数", value: (v) => v.signals, text: (x) => fmt(x), better: null },
  };

  function variantLink(i) {
    const v = variants[i];
    const a = el("a", "", v.label || "（既定の閾値）");
    a.setAttribute("href", "variants/" + encodeURIComponent(v.folder) + "/report.html");
    return a;
  }

  function excessText(x) {
    if (!x) return "";
    return signed(x.mean) + " [" + signed(x.low) + ", " + signed(x.high) + "]";
  }

  // ---- Header, verdict and the guard against luck ---------------------------

  function renderHeader() {
    const header = document.getElementById("header");
    const range = data.from + " 〜 " + data.to;
    document.title = "DOVar7 ルールの検証 " + range;
    header.appendChild(el("h1", "", "DOVar7 ルールの検証 — " + range));
    header.appendChild(definitionList([
      ["期間", range],
      ...(data.pointInTime ? [["方式", "各日をその日までのデータのストアで"]] : []),
      ["対象", universeText(data.universe)],
      ["変えた閾値", data.varied.map((name, k) => name + " = " + data.values[k].map((x) => fmt(x)).join(", "))
        .join("／")],
      ["変種の数", fmt(variants.length)],
      ["指数", indexHeaderText(data)],
    ]));
    const simulated = simulatedNote(data);
    if (simulated) header.appendChild(simulated);
  }

  function overfitBox() {
    const box = el("div", "overfit");
    box.id = "overfit";
    const o = data.overfit;
    if (!o) {
      box.setAttribute("data-level", "none");
      box.appendChild(el("p", "overfit-words", "過剰最適化の確率は推定できません（変種が 1 つか、日数が足りません）。"));
      return box;
    }
    const level = o.probability >= 0.5 ? "high" : o.probability <= 0.1 ? "low" : "middle";
    box.setAttribute("data-level", level);
    box.setAttribute("data-probability", String(o.probability));
    const words = {
      high: ["最良の変種は運で選ばれた可能性が高い", "the best variant is likely chosen by luck"],
      middle: ["最良の変種が運で選ばれた可能性を否定できない", "luck cannot be ruled out in choosing the best variant"],
      low: ["最良の変種が運だけで選ばれた可能性は低い", "the best variant is unlikely to be chosen by luck alone"],
    }[level];
    const head = el("p", "overfit-words");
    head.appendChild(el("strong", "overfit-probability", "過剰最適化の確率 " + fmt(o.probability * 100, 0) + " %"));
    head.appendChild(document.createTextNode(": " + words[0]));
    box.appendChild(head);
    box.appendChild(el("p", "english", "probability of backtest overfitting " + fmt(o.probability * 100, 0) +
      " %: " + words[1]));
    box.appendChild(el("p", "facts", "日々のリターンを " + fmt(o.blocks) + " ブロックに分け、半分で選び残りで確かめる " +
      fmt(o.trials) + " 通りの組み合わせのうち、選んだ変種が確かめる期間で中央値以下だった割合。" +
      "選んだ変種が確かめる期間に損をした割合 " + fmt(o.chosenLost * 100, 0) + " %。"));
    return box;
  }

  function renderVerdict() {
    const section = addSection("verdict", "判定");
    const v = variants[headline];
    section.setAttribute("data-verdict", v.verdict.kind);
    const row = el("div", "verdict-row");
    const left = el("div", "verdict-box");
    if (data.classic === null) {
      const note = el("p", "caution brief no-classic", "この格子には従来の閾値（signal-line 90・s-line 10・" +
        "rising-months 3・weekly-history 50）の変種がないため、最初の変種 " + v.label + " の判定を示します。");
      note.setAttribute("role", "note");
      left.appendChild(note);
    }
    const p = el("p", "verdict-text " + v.verdict.kind);
    p.appendChild(el("strong", "", VERDICT_WORDS[v.verdict.kind] || v.verdict.kind));
    const excess = v.excess20 ? "、20 日後の同日基準との差 " + excessText(v.excess20) + " ポイント" : "";
    p.appendChild(document.createTextNode(": " + (data.classic !== null ? "従来の閾値" : v.label) + "の信号 " +
      fmt(v.verdict.signals) + " 件" + excess + "。"));
    left.appendChild(p);
    left.appendChild(el("p", "english", v.verdict.sentence));
    row.appendChild(left);
    row.appendChild(overfitBox());
    section.appendChild(row);
    if (variants.length > 1) {
      const flatter = el("p", "caution brief flatter", "表で最も良い変種の成績は、" + fmt(variants.length) +
        " 個の中から選んだ分だけ実際より良く見えます（選択バイアス）。正直な見積もりはウォークフォワードの成績です。");
      flatter.setAttribute("role", "note");
      section.appendChild(flatter);
    }
  }

  // ---- The table of the variants --------------------------------------------

  function renderTable() {
    const section = addSection("variants", "変種の一覧");
    section.appendChild(el("p", "facts", "見出しをクリックすると並べ替えます（もう一度で逆順）。各変種の名前から、その変種のバックテストのページへ。" +
      (data.classic !== null ? "太字の行が従来の閾値です。" : "")));
    const columns = [
      { key: "label", title: "変種", value: (v, i) => i, cell: (td, v, i) => td.appendChild(variantLink(i)) },
      ...data.varied.map((name, k) => ({ key: name, title: name, num: true, value: (v) => v.values[k],
        cell: (td, v) => { td.textContent = fmt(v.values[k]); } })),
      { key: "signals", title: "信号", num: true, value: (v) => v.signals, cell: (td, v) => { td.textContent = fmt(v.signals); } },
      { key: "verdict", title: "判定", value: (v) => v.verdict.kind,
        cell: (td, v) => { td.textContent = VERDICT_WORDS[v.verdict.kind] || v.verdict.kind; td.className = "verdict " + v.verdict.kind; } },
      { key: "excess", title: "20 日後の超過 [95% 区間]", num: true, value: (v) => (v.excess20 ? v.excess20.mean : null),
        cell: (td, v) => { td.textContent = excessText(v.excess20); } },
      { key: "total", title: "総リターン", num: true, value: (v) => v.totalReturn, cell: (td, v) => { td.textContent = pct(v.totalReturn); } },
      { key: "cagr", title: "年率（CAGR）", num: true, value: (v) => v.cagr, cell: (td, v) => { td.textContent = pct(v.cagr); } },
      { key: "sharpe", title: "シャープ", num: true, value: (v) => v.sharpe, cell: (td, v) => { td.textContent = signed(v.sharpe); } },
      { key: "sortino", title: "ソルティノ", num: true, value: (v) => v.sortino, cell: (td, v) => { td.textContent = signed(v.sortino); } },
      { key: "drawdown", title: "最大ドローダウン", num: true, value: (v) => v.maxDrawdown,
        cell: (td, v) => { td.textContent = v.maxDrawdown === null ? "" : pct(-v.maxDrawdown); } },
      { key: "exposure", title: "エクスポージャー", num: true, value: (v) => v.exposure, cell: (td, v) => { td.textContent = pct(v.exposure); } },
      { key: "positions", title: "建玉", num: true, value: (v) => v.positionsOpened,
        cell: (td, v) => {
          td.textContent = fmt(v.positionsOpened);
          if (v.ruined) td.appendChild(el("span", "ruined-mark", "破綻 " + v.ruined));
        } },
    ];
    const table = el("table", "hits variants");
    table.id = "variant-table";
    const head = table.createTHead().insertRow();
    const body = table.createTBody();
    let order = { column: 0, direction: 1 };

    function fill() {
      const column = columns[order.column];
      const rows = variants.map((v, i) => i).sort((x, y) => {
        const c = compare(column.value(variants[x], x), column.value(variants[y], y));
        return c !== 0 ? c * order.direction : x - y;
      });
      body.replaceChildren();
      for (const i of rows) {
        const row = body.insertRow();
        row.setAttribute("data-variant", String(i));
        if (i === data.classic) {
          row.className = "classic";
          row.setAttribute("data-classic", "true");
        }
        for (const c of columns) {
          const td = row.insertCell();
          if (c.num) td.className = "num";
          td.setAttribute("data-key", c.key);
          c.cell(td, variants[i], i);
        }
      }
      Array.from(head.cells).forEach((th, k) =>
        k === order.column
          ? th.setAttribute("aria-sort", order.direction > 0 ? "ascending" : "descending")
          : th.removeAttribute("aria-sort"));
      table.setAttribute("data-sorted", column.key + (order.direction > 0 ? "" : ":descending"));
    }

    columns.forEach((column, k) => {
      const th = el("th", "sortable", column.title);
      th.setAttribute("data-key", column.key);
      th.addEventListener("click", () => {
        order = { column: k, direction: order.column === k ? -order.direction : 1 };
        fill();
      });
      head.appendChild(th);
    });

    function fromHash() {
      const match = /^#sort=(-?)([\w-]+)$/.exec(window.location.hash);
      const k = match ? columns.findIndex((c) => c.key === match[2]) : -1;
      if (k >= 0) order = { column: k, direction: match[1] ? -1 : 1 };
      fill();
    }
    window.addEventListener("hashchange", fromHash);
    fromHash();
    const wrap = el("div", "table-wrap");
    wrap.appendChild(table);
    section.appendChild(wrap);
  }

  // ---- The heat map ------------------------------------------------------------

  function select(label, options, current, onChange) {
    const box = el("label", "heat-select");
    box.appendChild(el("span", "", label));
    const s = el("select");
    for (const [value, text] of options) {
      const o = el("option", "", text);
      o.value = String(value);
      if (String(value) === String(current)) o.selected = true;
      s.appendChild(o);
    }
    s.addEventListener("change", () => onChange(s.value));
    box.appendChild(s);
    return box;
  }

  // The colour of a cell whose figure lies at `t` (0-1) of the map's range,
  // from worse (0) to better (1) for a seller; a figure with no better side
  // goes from light to dark blue.
  function heatColour(t, better) {
    const mix = (a, b) => a.map((x, k) => Math.round(x + (b[k] - x) * t));
    const [r, g, b] = better === null ? mix([232, 240, 250], [21, 101, 192]) : mix([253, 226, 222], [46, 125, 50]);
    return { fill: "rgb(" + r + "," + g + "," + b + ")", dark: t > 0.6 };
  }

  function renderHeatMap() {
    if (data.varied.length < 2) return;
    const section = addSection("heatmap", "ヒートマップ");
    const state = { row: 0, column: 1, figure: "sharpe", fixed: data.values.map((values) => values[0]) };
    const controls = el("div", "heat-controls");
    const grid = el("div", "heat-grid");
    section.appendChild(controls);
    section.appendChild(grid);
    const names = data.varied.map((name, k) => [k, name]);

    function drawControls() {
      controls.replaceChildren();
      if (data.varied.length > 2) {
        controls.appendChild(select("行", names, state.row, (k) => {
          state.row = Number(k);
          if (state.column === state.row) state.column = state.row === 0 ? 1 : 0;
          draw();
        }));
        controls.appendChild(select("列", names.filter(([k]) => k !== state.row), state.column, (k) => {
          state.column = Number(k);
          draw();
        }));
        data.varied.forEach((name, k) => {
          if (k === state.row || k === state.column) return;
          controls.appendChild(select(name, data.values[k].map((x) => [x, fmt(x)]), state.fixed[k], (x) => {
            state.fixed[k] = Number(x);
            draw();
          }));
        });
      }
      controls.appendChild(select("色と値", Object.entries(HEAT_FIGURES).map(([key, f]) => [key, f.title]),
        state.figure, (key) => {
          state.figure = key;
          draw();
        }));
    }

    function variantAt(rowValue, columnValue) {
      return variants.findIndex((v) => v.values.every((x, k) =>
        k === state.row ? x === rowValue : k === state.column ? x === columnValue : x === state.fixed[k]));
    }

    function draw() {
      drawControls();
      const figure = HEAT_FIGURES[state.figure];
      const rows = data.values[state.row];
      const cols = data.values[state.column];
      const shown = [];
      for (const r of rows) for (const c of cols) {
        const i = variantAt(r, c);
        const x = i >= 0 ? figure.value(variants[i]) : null;
        if (x !== null && x !== undefined) shown.push(x);
      }
      const lo = Math.min(...shown);
      const hi = Math.max(...shown);
      const table = el("table", "heat-map");
      table.id = "heat-map";
      table.setAttribute("data-figure", state.figure);
      table.setAttribute("data-rows", String(rows.length));
      table.setAttribute("data-columns", String(cols.length));
      const head = table.createTHead().insertRow();
      head.appendChild(el("th", "corner", data.varied[state.row] + " ＼ " + data.varied[state.column]));
      for (const c of cols) head.appendChild(el("th", "", fmt(c)));
      const body = table.createTBody();
      for (const r of rows) {
        const row = body.insertRow();
        row.appendChild(el("th", "", fmt(r)));
        for (const c of cols) {
          const i = variantAt(r, c);
          const td = row.insertCell();
          td.className = "heat-cell";
          const x = i >= 0 ? figure.value(variants[i]) : null;
          if (x === null || x === undefined) {
            td.classList.add("empty");
            td.textContent = "—";
          } else {
            const t = hi > lo ? (figure.better === -1 ? hi - x : x - lo) / (hi - lo) : 0.5;
            const colour = heatColour(t, figure.better);
            td.style.background = colour.fill;
            if (colour.dark) td.classList.add("dark");
            td.textContent = figure.text(x);
            td.setAttribute("data-value", String(x));
          }
          if (i >= 0) {
            td.title = variants[i].label;
            if (i === data.classic) td.classList.add("classic");
          }
        }
      }
      grid.replaceChildren(table);
    }
    draw();
    const better = el("p", "facts", "緑が濃いほど売りに有利（超過はマイナスが有利）、信号数は多いほど濃い青。枠の太いセルが従来の閾値です。");
    section.appendChild(better);
  }

  // ---- The walk forward --------------------------------------------------------

  function legendItem(cls, text) {
    const item = el("span", "legend-item");
    item.appendChild(el("span", "key " + cls));
    item.appendChild(document.createTextNode(text));
    return item;
  }

  function walkChart(walk) {
    const legend = el("p", "legend chart-legend");
    legend.appendChild(legendItem("walk-line", "ウォークフォワード（各ステップで選んだ変種の検証期間）"));
    legend.appendChild(legendItem("best-line", "全期間の最良の変種 " + variants[walk.best].label + "（後知恵）"));
    const frame = chartFrame("walk", 960, 300, { left: 84, right: 16, top: 12, bottom: 44 }, "ウォークフォワードの資産の推移");
    const { figure, svg, plot } = frame;
    const n = walk.dates.length;
    const values = walk.equity.concat(walk.bestEquity);
    const y = ticks(Math.min(...values), Math.max(...values), 5);
    const xs = linear(0, Math.max(1, n - 1), plot.x, plot.x + plot.w);
    const ys = linear(y.lo, y.hi, plot.y + plot.h, plot.y);
    verticalAxis(svg, plot, y.values, ys, (v) => fmt(v));
    // Where a step's out-of-sample years begin.
    for (const step of walk.steps.slice(1)) {
      const i = walk.dates.findIndex((d) => Number(d.slice(0, 4)) >= step.outFirst);
      if (i > 0) svg.appendChild(svgEl("line", { class: "step-line", x1: xs(i), x2: xs(i), y1: plot.y, y2: plot.y + plot.h }));
    }
    const line = (cls, series) => svgEl("path", { class: cls,
      d: series.map((v, i) => (i ? "L" : "M") + xs(i) + "," + ys(v)).join("") });
    let lines = 0;
    for (const [cls, series] of [["best-line", walk.bestEquity], ["walk-line", walk.equity]]) {
      if (series.length === 0) continue;
      svg.appendChild(line(cls, series));
      ++lines;
    }
    const every = Math.max(1, Math.ceil(n / 6));
    const xTicks = [];
    walk.dates.forEach((d, i) => { if (i % every === 0) xTicks.push({ at: i, text: d }); });
    horizontalAxis(svg, plot, xTicks, xs, "");
    figure.setAttribute("data-points", String(n));
    figure.setAttribute("data-lines", String(lines));
    figure.setAttribute("data-drawn", String(n > 0 && lines === 2));
    return [legend, figure];
  }

  function walkFiguresTable(walk) {
    const table = el("table", "stages walk-figures");
    table.id = "walk-figures";
    const head = table.createTHead().insertRow();
    for (const title of ["", "日数", "総リターン", "年率（CAGR）", "ボラティリティ（年率）", "シャープ", "ソルティノ", "最大ドローダウン"]) {
      head.appendChild(el("th", "", title));
    }
    const body = table.createTBody();
    for (const [label, side, f] of [["ウォークフォワード（正直な成績）", "walk", walk.figures],
      ["最良の変種 " + variants[walk.best].label + "（後知恵）", "best", walk.bestFigures]]) {
      const row = body.insertRow();
      row.setAttribute("data-side", side);
      row.appendChild(el("th", "", label));
      for (const text of [fmt(f.days), pct(f.totalReturn), pct(f.cagr), pct(f.volatility), signed(f.sharpe),
        signed(f.sortino), f.maxDrawdown === null ? "" : pct(-f.maxDrawdown)]) {
        row.appendChild(el("td", "num", text));
      }
    }
    return table;
  }

  function walkStepsTable(walk) {
    const table = el("table", "stages walk-steps");
    table.id = "walk-steps";
    const head = table.createTHead().insertRow();
    for (const title of ["選ぶ期間（年）", "確かめる期間（年）", "選んだ変種", "選ぶ期間の" + (CRITERIA[walk.criterion] || walk.criterion),
      "総リターン", "年率（CAGR）", "シャープ", "最大ドローダウン"]) {
      head.appendChild(el("th", "", title));
    }
    const body = table.createTBody();
    const years = (a, b) => (a === b ? String(a) : a + "〜" + b);
    for (const s of walk.steps) {
      const row = body.insertRow();
      row.setAttribute("data-chosen", String(s.chosen));
      row.appendChild(el("td", "", years(s.inFirst, s.inLast)));
      row.appendChild(el("td", "", years(s.outFirst, s.outLast)));
      const chosen = row.insertCell();
      chosen.appendChild(variantLink(s.chosen));
      for (const text of [signed(s.inFigure), pct(s.out.totalReturn), pct(s.out.cagr), signed(s.out.sharpe),
        s.out.maxDrawdown === null ? "" : pct(-s.out.maxDrawdown)]) {
        row.appendChild(el("td", "num", text));
      }
    }
    const wrap = el("div", "table-wrap");
    wrap.appendChild(table);
    return wrap;
  }

  function renderWalk() {
    const section = addSection("walk", "ウォークフォワード");
    const walk = data.walk;
    if (!walk) {
      section.appendChild(el("p", "facts", "ウォークフォワードは行っていません（--walk-forward IN:OUT で年数を指定します）。"));
      return;
    }
    section.appendChild(definitionList([
      ["選ぶ期間", fmt(walk.inYears) + " 年"],
      ["確かめる期間", fmt(walk.outYears) + " 年"],
      ["選ぶ基準", CRITERIA[walk.criterion] || walk.criterion],
    ], "settings"));
    section.appendChild(el("p", "facts", "各ステップで、選ぶ期間の" + (CRITERIA[walk.criterion] || walk.criterion) +
      "が最も良い変種を選び、続く確かめる期間のその変種の口座の日々を繋ぎます。最良の変種の線は、全期間を知ったうえで選んだ変種の同じ日々です。"));
    section.appendChild(walkFiguresTable(walk));
    if (walk.dates.length > 0) {
      for (const node of walkChart(walk)) section.appendChild(node);
    } else {
      section.appendChild(el("p", "facts", "確かめる期間の日がありません。"));
    }
    section.appendChild(el("h3", "", "ステップ"));
    section.appendChild(walkStepsTable(walk));
  }

  // Tells a reader (or a test) that the page is complete and how many of its
  // charts drew.
  function markReady() {
    const figures = Array.from(document.querySelectorAll("figure.svg-chart"));
    root.setAttribute("data-charts-expected", String(figures.length));
    root.setAttribute("data-charts-drawn",
      String(figures.filter((f) => f.getAttribute("data-drawn") === "true").length));
    root.setAttribute("data-report-ready", "true");
  }

  renderHeader();
  renderVerdict();
  renderTable();
  renderHeatMap();
  renderWalk();
  requestAnimationFrame(markReady);
})();
