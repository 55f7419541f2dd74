/*
 * Holds the report's style sheet and script as text. The script maps the pointer into the chart's
 * own coordinates, finds the rect.plot under it and reads the series that follow, up to the next
 * rect. Values come straight from the path data, so paths must be drawn in the unit's numbers,
 * with absolute M, L, H, V and Z alone: in bars, "M3 5H6" gives cells 3, 4 and 5 the value 5. With
 * a span of 86400 and bars of 3600 there are 24 cells; the middle of the plot is cell 12, at start
 * + 43200.
 */
#include "tools/senders/report/assets.h"

// A raw string, which ends at the first closing bracket followed by a double quote, so the style
// sheet must never hold that pair. The class names are a contract with the markup and the script:
// series, plot and chart are looked up by the script, which also makes the tip. The colours of ad1
// to ad4 stand twice, for the line and for its key, and must change together. The line above
// retired rows is drawn only where one follows a row not retired, so they must be sorted last. On
// narrow screens the table head is hidden, and each cell needs its data-name instead.
const char REPORT_STYLE[] = R"(
body { font: 15px/1.45 system-ui, "Segoe UI", "DejaVu Sans", sans-serif; color: #1b1f23;
  background: #fff; margin: 0 auto; padding: 12px; max-width: 1240px; }
h1 { font-size: 1.5em; margin: .2em 0; }
h2 { font-size: 1.25em; margin: 1.4em 0 .2em; }
p { margin: .3em 0; }
a { color: inherit; }
.scroll { overflow-x: auto; }
table { border-collapse: collapse; font-size: 13px; margin: .5em 0; }
th, td { padding: 2px 6px; border-bottom: 1px solid #e1e4e8; text-align: left;
  white-space: nowrap; }
th { background: #f3f5f7; }
td.n { text-align: right; font-variant-numeric: tabular-nums; }
table.senders { font-size: 12px; }
table.senders th { white-space: normal; vertical-align: bottom; }
table.senders td { padding: 2px 4px; }
table.senders td:not(.n) { white-space: normal; }
tr.silent td { background: #fde8e8; }
tr.low td { background: #fff4cc; }
tr.weak td { background: #f6e4f3; }
/* Retired: out of service, last, in grey, below a rule. */
tr.retired td { background: #f2f2f2; color: #8a8a8a; }
tr:not(.retired) + tr.retired td { border-top: 2px solid #bbb; }
section.retired h2, h2.apart { color: #8a8a8a; }
.state { font-weight: 600; padding: 0 .4em; border-radius: 3px; }
.state.ok { background: #d6f0dc; color: #14532d; }
.state.silent { background: #f8c9c9; color: #7d1010; }
.state.low { background: #ffe58a; color: #5c4400; }
.state.weak { background: #f0c6ea; color: #5e1656; }
.state.retired { background: #e4e4e4; color: #555; }
.charts { display: grid; gap: 4px 28px;
  grid-template-columns: repeat(auto-fill, minmax(min(100%, 480px), 1fr)); }
figure { margin: .4em 0; break-inside: avoid; }
figcaption { font-size: 13px; color: #444; }
svg.chart { display: block; width: 100%; height: auto; }
figure.rows { grid-column: 1 / -1; max-width: 760px; }
svg text { font-size: 13px; fill: #333; }
svg text.unit { font-style: italic; }
svg text.rule { fill: #a0521a; }
.axis path { stroke: #e3e6ea; fill: none; }
rect.plot { fill: none; stroke: #9aa4ae; }
.series path { fill: none; stroke-width: 1.6; stroke-linejoin: round; stroke-linecap: round;
  vector-effect: non-scaling-stroke; }
.series path.pwr { stroke: #1f5fa8; }
.series path.dbm { stroke: #23803c; }
.series path.low { stroke: #d2691e; stroke-dasharray: 6 4; stroke-width: 2; }
.series path.ad1 { stroke: #7b3fa0; }
.series path.ad2 { stroke: #c0392b; }
.series path.ad3 { stroke: #b8860b; }
.series path.ad4 { stroke: #17808a; }
.series path.packets { fill: #5a7fa8; stroke: none; }
.series path.band { fill: #b7dfc1; stroke: #b7dfc1; stroke-width: 1; }
rect.state.ok { fill: #eaf3ee; }
rect.state.silent { fill: #f6c6c6; }
rect.state.low { fill: #fbe6a0; }
rect.state.weak { fill: #f0cde9; }
rect.foot.ok { fill: #8fb89a; }
rect.foot.silent { fill: #b03030; }
rect.foot.low { fill: #c99a06; }
rect.foot.weak { fill: #a8449a; }
p.old { font-weight: 600; color: #7d1010; }
.series path.errors { fill: #c0392b; stroke: none; }
.key { display: inline-block; width: 1.2em; height: .3em; vertical-align: middle; }
.key.ad1 { background: #7b3fa0; } .key.ad2 { background: #c0392b; }
.key.ad3 { background: #b8860b; } .key.ad4 { background: #17808a; }
.tip { position: absolute; background: #222; color: #fff; font-size: 12px; padding: 3px 6px;
  border-radius: 3px; pointer-events: none; white-space: nowrap; }
@media (max-width: 600px) {
  body { font-size: 14px; padding: 8px; }
  svg.chart text { font-size: 24px; }
  /* A sender a card, each value under its name. */
  table.senders, table.senders tbody { display: block; }
  table.senders thead { display: none; }
  table.senders tr { display: grid; grid-template-columns: repeat(auto-fill, minmax(8.5em, 1fr));
    border: 1px solid #e1e4e8; margin-bottom: 6px; }
  table.senders td { display: block; text-align: left; border: 0; overflow-wrap: anywhere; }
  table.senders td::before { content: attr(data-name); display: block; font-size: 11px;
    color: #555; }
  /* The totals' seven columns share the width, their names broken. */
  table.totals { width: 100%; table-layout: fixed; font-size: 12px; }
  table.totals th, table.totals td { white-space: normal; overflow-wrap: anywhere;
    padding: 2px 3px; }
}
@media print {
  body { max-width: none; padding: 0; font-size: 10pt; }
  table { font-size: 7pt; }
  table.senders { font-size: 6.5pt; width: 100%; }
  table.senders td { white-space: normal; overflow-wrap: anywhere; padding: 1px 2px; }
  table.senders td.n, table.senders td:first-child { white-space: nowrap; }
  table.senders th { padding: 1px 2px; }
  .scroll { overflow: visible; }
  .tip { display: none; }
  /* A sender's section, its facts and four charts, on one page. */
  section.sender .charts { grid-template-columns: 1fr 1fr; }
  section.sender { break-before: page; }
  a { color: inherit; text-decoration: none; }
  * { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
}
)";

// Each series' values by column or bar, read from its path once; shown for
// the bar under the pointer, or the column with values nearest to it and
// the time of that column, in the capture's local time.
const char REPORT_SCRIPT[] = R"(
(function () {
  var tip = document.createElement('div');
  tip.className = 'tip';
  tip.hidden = true;
  document.body.appendChild(tip);
  function two(n) { return (n < 10 ? '0' : '') + n; }
  /* The local time of seconds since 1970 UTC, in the offset of its time. */
  function local(seconds, offsets) {
    var pairs = offsets.split(' ').map(Number), offset = pairs[1];
    for (var i = 2; i < pairs.length; i += 2) if (pairs[i] <= seconds) offset = pairs[i + 1];
    var d = new Date((seconds + offset) * 1000);
    return d.getUTCFullYear() + '-' + two(d.getUTCMonth() + 1) + '-' + two(d.getUTCDate()) +
      ' ' + two(d.getUTCHours()) + ':' + two(d.getUTCMinutes()) + ':' + two(d.getUTCSeconds());
  }
  function valuesOf(group) {
    var values = {}, x = 0, y = 0, bars = group.hasAttribute('data-bar');
    var path = group.querySelector('path');
    (path.getAttribute('d').match(/[MLHVZ][^MLHVZ]*/g) || []).forEach(function (c) {
      var n = c.slice(1).trim().split(/[ ,]+/).map(Number), k;
      if (c[0] === 'H' && bars) for (k = x; k < n[0]; k++) values[k] = [y, y];
      if (c[0] === 'M' || c[0] === 'L') { x = n[0]; y = n[1]; }
      if (c[0] === 'H') x = n[0];
      if (c[0] === 'V') y = n[0];
      if (!bars && c[0] !== 'Z') {
        var v = values[x] || [y, y];
        values[x] = [Math.min(v[0], y), Math.max(v[1], y)];
      }
    });
    return values;
  }
  /* The column with values nearest to cell; a bar is where it is. */
  function nearest(values, cell) {
    var best = null;
    Object.keys(values).forEach(function (key) {
      if (best === null || Math.abs(key - cell) < Math.abs(best - cell)) best = +key;
    });
    return best;
  }
  function show(svg, event) {
    var point = svg.createSVGPoint();
    point.x = event.clientX;
    point.y = event.clientY;
    var at = point.matrixTransform(svg.getScreenCTM().inverse()), text = null, d = svg.dataset;
    svg.querySelectorAll('rect.plot').forEach(function (plot) {
      var x = +plot.getAttribute('x'), y = +plot.getAttribute('y');
      var w = +plot.getAttribute('width'), h = +plot.getAttribute('height');
      if (at.x < x || at.x > x + w || at.y < y || at.y > y + h) return;
      var part = (at.x - x) / w, when = +d.start + part * +d.span, shown = [];
      var group = plot.nextElementSibling;
      for (; group && group.tagName !== 'rect'; group = group.nextElementSibling) {
        if (!group.classList || !group.classList.contains('series')) continue;
        var name = group.querySelector('path').getAttribute('class');
        if (name === 'low') continue; /* a line of its own, not a value */
        var bars = group.hasAttribute('data-bar');
        var cells = bars ? +d.span / +group.dataset.bar : +group.dataset.columns;
        group.values = group.values || valuesOf(group);
        var cell = Math.min(cells - 1, Math.floor(part * cells));
        if (!bars) cell = nearest(group.values, cell);
        var v = group.values[cell];
        if (!v) continue;
        when = +d.start + (cell + (bars ? 0 : 0.5)) * +d.span / cells;
        shown.push((/^ad/.test(name) ? name.toUpperCase() + ' ' : '') +
          (v[0] === v[1] ? v[0] : v[0] + ' to ' + v[1]) + ' ' + d.unit);
      }
      text = (plot.dataset.label ? plot.dataset.label + ', ' : '') +
        local(Math.floor(when), d.offsets) + (shown.length ? ', ' + shown.join(', ') : '');
    });
    tip.hidden = !text;
    if (!text) return;
    tip.textContent = text;
    tip.style.left = event.pageX + 12 + 'px';
    tip.style.top = event.pageY + 12 + 'px';
  }
  document.querySelectorAll('svg.chart').forEach(function (svg) {
    svg.addEventListener('mousemove', function (event) { show(svg, event); });
    svg.addEventListener('mouseleave', function () { tip.hidden = true; });
  });
})();
)";
