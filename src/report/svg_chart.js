// The inline SVG charts of the history page: scales, ticks, the frame of a
// chart with its plot area, the axes, and the bins of a distribution. Each
// chart is a figure.svg-chart whose plot area is rect.plot-area; a page's
// script takes the kit from window.DOVar7SvgChart and says on each figure
// what it drew. Every text is placed with textContent.
window.DOVar7SvgChart = (function () {
  "use strict";
  const { el } = window.DOVar7Report;
  const SVG = "http://www.w3.org/2000/svg";

  function svgEl(tag, attrs, text) {
    const node = document.createElementNS(SVG, tag);
    for (const [name, value] of Object.entries(attrs || {})) {
      if (value !== null && value !== undefined) node.setAttribute(name, String(value));
    }
    if (text !== undefined && text !== null) node.textContent = String(text);
    return node;
  }

  const round = (v) => Math.round(v * 100) / 100;

  // Maps [d0, d1] onto [r0, r1].
  function linear(d0, d1, r0, r1) {
    const span = d1 - d0 || 1;
    return (v) => round(r0 + ((v - d0) / span) * (r1 - r0));
  }

  // 1, 2, 2.5 or 5 times a power of ten, at least `raw`.
  function niceStep(raw) {
    if (!(raw > 0)) return 1;
    const power = Math.pow(10, Math.floor(Math.log10(raw)));
    for (const m of [1, 2, 2.5, 5, 10]) if (m * power >= raw * 0.999) return m * power;
    return 10 * power;
  }

  function decimalsOf(step) {
    let digits = 0;
    while (digits < 4 && Math.abs(Math.round(step * Math.pow(10, digits)) - step * Math.pow(10, digits)) > 1e-9) {
      ++digits;
    }
    return digits;
  }

  // About `count` round values that cover [lo, hi].
  function ticks(lo, hi, count) {
    const step = niceStep((hi - lo) / count);
    const first = Math.floor(lo / step + 1e-9) * step;
    const last = Math.ceil(hi / step - 1e-9) * step;
    const values = [];
    for (let i = 0; first + i * step <= last + step * 1e-9; ++i) values.push(first + i * step);
    return { values, step, lo: first, hi: last };
  }

  // A figure of one SVG chart of width × height user units, with the plot
  // area inside `margin` marked as rect.plot-area; returns its parts.
  function chartFrame(name, width, height, margin, label) {
    const figure = el("figure", "svg-chart");
    figure.setAttribute("data-chart", name);
    figure.setAttribute("data-drawn", "false");
    const svg = svgEl("svg", {
      viewBox: "0 0 " + width + " " + height, width: width, height: height, role: "img",
      "aria-label": label, preserveAspectRatio: "xMidYMid meet",
    });
    const plot = { x: margin.left, y: margin.top, w: width - margin.left - margin.right,
      h: height - margin.top - margin.bottom };
    svg.appendChild(svgEl("rect", { class: "plot-area", x: plot.x, y: plot.y, width: plot.w, height: plot.h,
      "data-x": plot.x, "data-width": plot.w }));
    figure.appendChild(svg);
    return { figure, svg, plot };
  }

  function horizontalAxis(svg, plot, values, xs, label) {
    const y = plot.y + plot.h;
    svg.appendChild(svgEl("line", { class: "axis", x1: plot.x, x2: plot.x + plot.w, y1: y, y2: y }));
    for (const v of values) {
      svg.appendChild(svgEl("line", { class: "tick", x1: xs(v.at), x2: xs(v.at), y1: y, y2: y + 4 }));
      if (v.text !== undefined) {
        svg.appendChild(svgEl("text", { class: "tick-label", x: xs(v.at), y: y + 15, "text-anchor": "middle" },
          v.text));
      }
    }
    if (label) {
      svg.appendChild(svgEl("text", { class: "axis-label", x: plot.x + plot.w, y: y + 28, "text-anchor": "end" },
        label));
    }
  }

  function verticalAxis(svg, plot, values, ys, format) {
    for (const v of values) {
      svg.appendChild(svgEl("line", { class: "grid", x1: plot.x, x2: plot.x + plot.w, y1: ys(v), y2: ys(v) }));
      svg.appendChild(svgEl("text", { class: "tick-label", x: plot.x - 4, y: ys(v) + 4, "text-anchor": "end" },
        format(v)));
    }
  }

  // True when the box of `node` lies inside the box `area` (both in the
  // SVG's own units), allowing for rounding.
  function inside(node, area) {
    const b = node.getBBox();
    const e = 0.01;
    return b.x >= area.x - e && b.y >= area.y - e && b.x + b.width <= area.x + area.width + e &&
      b.y + b.height <= area.y + area.height + e;
  }

  function quantile(sorted, q) {
    const at = (sorted.length - 1) * q;
    const lo = Math.floor(at);
    return sorted[lo] + (sorted[Math.min(lo + 1, sorted.length - 1)] - sorted[lo]) * (at - lo);
  }

  // The bins of a distribution of `values`: edges at multiples of a round
  // step that cover the values, 0 and each of `marks`. Values more than three
  // interquartile ranges beyond the quartiles, which would squeeze the rest
  // into a handful of bins, fall outside the range; they are counted in the
  // outer bins (countInto says how many).
  function binsOf(values, marks) {
    const sorted = values.slice().sort((a, b) => a - b);
    const q1 = quantile(sorted, 0.25);
    const q3 = quantile(sorted, 0.75);
    let lo = sorted[0];
    let hi = sorted[sorted.length - 1];
    if (q3 > q1) {
      lo = Math.max(lo, q1 - 3 * (q3 - q1));
      hi = Math.min(hi, q3 + 3 * (q3 - q1));
    }
    for (const m of [0, ...marks]) {
      if (m === null || m === undefined) continue;
      lo = Math.min(lo, m);
      hi = Math.max(hi, m);
    }
    if (hi - lo < 1e-9) {
      lo -= 1;
      hi += 1;
    }
    const wanted = Math.min(24, Math.max(8, Math.ceil(2 * Math.sqrt(values.length))));
    const step = niceStep((hi - lo) / wanted || 1);
    let start = Math.floor(lo / step + 1e-9) * step;
    let count = Math.max(1, Math.ceil((hi - start) / step - 1e-9));
    if (start + count * step <= hi) ++count;  // the largest value on an edge
    // 0 on an outer edge would hide in the frame: one empty bin beyond it.
    if (Math.abs(start) < step * 1e-9) {
      start -= step;
      ++count;
    }
    if (Math.abs(start + count * step) < step * 1e-9) ++count;
    return { start, step, count, end: start + count * step };
  }

  function countInto(bins, values) {
    const counts = new Array(bins.count).fill(0);
    let below = 0;
    let above = 0;
    for (const v of values) {
      if (v < bins.start) ++below;
      if (v >= bins.end) ++above;
      const i = Math.min(bins.count - 1, Math.max(0, Math.floor((v - bins.start) / bins.step + 1e-9)));
      ++counts[i];
    }
    return { counts, below, above };
  }

  return Object.freeze({
    svgEl, round, linear, decimalsOf, ticks, chartFrame, horizontalAxis, verticalAxis, inside, binsOf, countInto,
  });
})();
