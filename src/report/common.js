// What the report pages share: the element and number helpers, the link
// to a hit's chart, the name of the index, the marks of data warnings, the
// sections, the definition list, the order of table cells, the sortable hit
// table, the chart options and the marker that tells a reader (or a test)
// that the page is complete. Each page's script takes them from window.DOVar7Report; every
// text is placed with textContent.
window.DOVar7Report = (function () {
  "use strict";
  const root = document.documentElement;
  const FONT =
    'system-ui, -apple-system, "Hiragino Sans", "Yu Gothic UI", Meiryo, "Noto Sans CJK JP", sans-serif';

  function el(tag, className, text) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined && text !== null) node.textContent = String(text);
    return node;
  }

  function fmt(value, digits) {
    if (value === null || value === undefined) return "";
    return Number(value).toLocaleString("ja-JP", {
      minimumFractionDigits: digits === undefined ? 0 : digits,
      maximumFractionDigits: digits === undefined ? 2 : digits,
    });
  }

  // A stock price in whole yen: the finest step of the exchange's tick grid
  // is 1 yen, so a price on it needs no decimals; a split-adjusted price off
  // the grid is rounded to the nearest yen for display. "" for none.
  function yen(value) {
    if (value === null || value === undefined || !Number.isFinite(Number(value))) return "";
    return fmt(Math.round(Number(value)), 0);
  }

  // A number with a true minus sign; "" for none.
  function signed(value, digits) {
    if (value === null || value === undefined || !Number.isFinite(Number(value))) return "";
    const text = fmt(value, digits === undefined ? 2 : digits);
    if (/^-0([.,]0*)?$/.test(text)) return text.slice(1);
    return text.replace(/^-/, "\u2212");
  }

  // A per-cent figure with its sign: "−1.23%"; "" for none.
  function pct(value) {
    const text = signed(value);
    return text === "" ? "" : text + "%";
  }

  function universeText(universe) {
    let text = universe.caption || "区分 " + universe.category;
    if (universe.userList) text += "（Myfund" + universe.userList + ".txt）";
    return text + "（区分 " + universe.category + "）";
  }

  // A link with `text` to the chart of hit `number` (#hit-N).
  function hitLink(text, number) {
    const a = el("a", "", text);
    a.setAttribute("href", "#hit-" + Number(number));
    return a;
  }

  // What the index 1001 is, from the document's reference {code, name, kind}:
  // "1001 TOPIX", or for the importer's stand-in its name and what it
  // averages; brief, the shortest name a heading can carry. A store that
  // names it nothing leaves its code.
  function referenceText(reference, brief) {
    const equalWeight = reference.kind === "equalWeight";
    if (brief) return equalWeight ? "等ウェイト平均" : reference.name || reference.code;
    const named = reference.name ? reference.code + " " + reference.name : reference.code;
    return equalWeight ? named + "（全銘柄の等ウェイト平均）" : named;
  }

  // What the index row of a header says: the index, and that it is simulated
  // where the store's whole market is.
  function indexHeaderText(data) {
    return referenceText(data.reference) + (data.simulated ? "（シミュレーションの相場）" : "");
  }

  // The note of a page made from a demo store: its market is simulated, with
  // rallies planted for the screen to find. Null for a real market.
  function simulatedNote(data) {
    if (!data.simulated) return null;
    const note = el("p", "caution", "このページの相場はシミュレーションです（dovar7-mkstore のデモストア）。" +
      "スクリーニングが見つけるように上昇を仕込んであるため、ここの成績は実際の相場での有効性を示しません。");
    note.id = "simulated";
    note.setAttribute("role", "note");
    return note;
  }

  // One line of a data warning: its day and what looks wrong.
  function warningLine(warning) {
    return warning.date + " " + warning.text;
  }

  // The mark of a hit with data warnings of its stock dated within `reach`
  // trading days of its day (`warnings`, the hit's own), their texts as the
  // tooltip; null without a warning.
  function warningBadge(warnings, reach) {
    if (!warnings || warnings.length === 0) return null;
    const badge = el("span", "data-warning", "⚠ データ注意 " + warnings.length);
    // One line, so that the page's markup keeps a row on a line of its own.
    badge.title = "前後" + reach + "営業日以内のデータの疑い: " +
      warnings.map(warningLine).join(" ／ ");
    badge.setAttribute("data-warnings", String(warnings.length));
    return badge;
  }

  // The texts of a hit's data warnings as a list under its chart; null
  // without a warning.
  function warningList(warnings, reach) {
    if (!warnings || warnings.length === 0) return null;
    const box = el("div", "data-warnings");
    box.setAttribute("role", "note");
    box.appendChild(el("p", "", "この銘柄のデータの疑い（前後" + reach +
      "営業日以内、取り込み時に検出。値はそのまま使っています）:"));
    const list = el("ul");
    for (const warning of warnings) list.appendChild(el("li", "", warningLine(warning)));
    box.appendChild(list);
    return box;
  }

  // A section #id of the page's main part (#report), headed `title` when given.
  function addSection(id, title) {
    const node = el("section");
    node.id = id;
    if (title) node.appendChild(el("h2", "", title));
    document.getElementById("report").appendChild(node);
    return node;
  }

  // A dl of [term, value] pairs, each pair a div.item; `className` names the
  // list when given.
  function definitionList(items, className) {
    const dl = el("dl", className);
    for (const [term, value] of items) {
      const item = el("div", "item");
      item.appendChild(el("dt", "", term));
      item.appendChild(el("dd", "", value));
      dl.appendChild(item);
    }
    return dl;
  }

  // Empty values last, numbers by value, texts in Japanese order.
  function compare(a, b) {
    if (a === b) return 0;
    if (a === null || a === undefined) return 1;
    if (b === null || b === undefined) return -1;
    if (typeof a === "number" && typeof b === "number") return a - b;
    return String(a).localeCompare(String(b), "ja");
  }

  // The table of `hits` (#hit-table, a row per hit with data-code), sorted by
  // the column whose heading was clicked last, again for the reverse order;
  // ties keep the order found. A column has a title, value(hit) to sort by
  // and cell(td, hit) to fill its cell; num right-aligns it and tooltip
  // explains its heading. Returns the table in its scrolling wrapper.
  function sortableTable(columns, hits) {
    const table = el("table", "hits");
    table.id = "hit-table";
    const head = table.createTHead().insertRow();
    const body = table.createTBody();
    let order = { column: 0, direction: 1 };

    function fill() {
      const rows = hits.slice().sort((x, y) => {
        const c = compare(columns[order.column].value(x), columns[order.column].value(y));
        return c !== 0 ? c * order.direction : x.number - y.number;
      });
      body.replaceChildren();
      for (const hit of rows) {
        const row = body.insertRow();
        row.setAttribute("data-code", hit.code);
        for (const column of columns) {
          const td = row.insertCell();
          if (column.num) td.className = "num";
          column.cell(td, hit);
        }
      }
      Array.from(head.cells).forEach((th, i) =>
        i === order.column
          ? th.setAttribute("aria-sort", order.direction > 0 ? "ascending" : "descending")
          : th.removeAttribute("aria-sort"));
    }

    columns.forEach((column, i) => {
      const th = el("th", "sortable", column.title);
      if (column.tooltip) th.title = column.tooltip;
      th.addEventListener("click", () => {
        order = { column: i, direction: order.column === i ? -order.direction : 1 };
        fill();
      });
      head.appendChild(th);
    });
    fill();
    const wrap = el("div", "table-wrap");
    wrap.appendChild(table);
    return wrap;
  }

  // The options every chart starts from; `rightOffset` bars of room right of
  // the newest one.
  function chartOptions(container, rightOffset) {
    return {
      width: container.clientWidth,
      height: container.clientHeight,
      autoSize: true,
      // The library's attribution is the footer's line of text, not a logo over the data.
      layout: { fontFamily: FONT, textColor: "#37474f", background: { color: "#ffffff" }, attributionLogo: false },
      grid: { vertLines: { color: "#f0f2f5" }, horzLines: { color: "#f0f2f5" } },
      rightPriceScale: { borderColor: "#d9dde5" },
      timeScale: { borderColor: "#d9dde5", rightOffset: rightOffset },
      localization: { locale: "ja-JP" },
    };
  }

  // True when the chart's own picture holds more than its background: it drew.
  function drew(chart) {
    const canvas = chart.takeScreenshot();
    if (canvas.width === 0 || canvas.height === 0) return false;
    const pixels = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    let inked = 0;
    for (let i = 0; i < pixels.length; i += 4) {
      if (pixels[i] < 200 || pixels[i + 1] < 200 || pixels[i + 2] < 200) ++inked;
    }
    return inked > 200;
  }

  // Sets data-charts-drawn and data-report-ready once the charts had frames
  // to draw in, so that a reader (or a test) knows the page is complete.
  function markReady(charts) {
    root.setAttribute("data-charts-expected", String(charts.length));
    let frames = 0;
    function check() {
      const drawn = charts.filter(drew).length;
      if (drawn < charts.length && ++frames < 60) {
        requestAnimationFrame(check);
        return;
      }
      root.setAttribute("data-charts-drawn", String(drawn));
      root.setAttribute("data-report-ready", "true");
    }
    requestAnimationFrame(() => requestAnimationFrame(check));
  }

  // What a short seller asks of a hit, as columns of a sortable table: its
  // borrowability, 33-sector and 20-day average turnover in yen. `facts`
  // takes a row to the object that carries borrow, sector33, sector and
  // turnover20.
  const BORROW_NOTES = {
    "貸借": "貸借銘柄：制度信用で空売りできる",
    "信用": "信用銘柄：制度信用の売りはできず、一般信用でのみ空売りできる",
    "不可": "信用取引の対象外",
    "不明": "マーケットアーカイブに銘柄情報がない",
  };
  // A large amount of yen as a trader reads it: "81.7億", "5,320万"; below
  // 10,000 yen the yen themselves.
  function yenAmount(x) {
    if (x === null || x === undefined) return "";
    if (x >= 1e8) return fmt(x / 1e8, 1) + "億";
    if (x >= 1e4) return fmt(Math.round(x / 1e4), 0) + "万";
    return fmt(x, 0);
  }

  function factColumns(facts) {
    return [
      {
        title: "貸借",
        tooltip: "空売りできるか（貸借 / 信用 / 不可 / 不明）",
        value: (row) => facts(row).borrow,
        cell: (td, row) => {
          td.textContent = facts(row).borrow;
          td.title = BORROW_NOTES[facts(row).borrow] || "";
          td.setAttribute("data-borrow", facts(row).borrow);
        },
      },
      {
        title: "業種",
        tooltip: "東証33業種",
        value: (row) => facts(row).sector33,
        cell: (td, row) => {
          td.textContent = facts(row).sector || "不明";
          td.title = facts(row).sector33;
        },
      },
      {
        title: "売買代金(20日平均)",
        tooltip: "検索日までの20営業日の 終値 × 出来高 の平均（円、売買のない日を除く）",
        value: (row) => facts(row).turnover20,
        // In 億 or 万 yen, so that the table keeps its width; sorted by the yen.
        cell: (td, row) => (td.textContent = yenAmount(facts(row).turnover20)),
        num: true,
      },
    ];
  }

  return Object.freeze({
    el, fmt, yen, signed, pct, universeText, hitLink, referenceText, indexHeaderText, simulatedNote, warningBadge,
    warningList, addSection, definitionList, compare, sortableTable, chartOptions, markReady,
    factColumns,
  });
})();
