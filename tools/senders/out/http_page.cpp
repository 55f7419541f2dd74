/*
 * Holds the page as three raw string literals that meet only through names, so a change to one
 * usually needs a look at the other two. The markup gives an empty table body, a hidden banner and
 * a search box; the script finds them by id and gives its cells the class names that the headings
 * carry and the style selects on. From then on events drive everything: a sender event fills one
 * row, an order event moves or drops rows, and a one-second timer moves the ages. A literal ends
 * at its first closing parenthesis followed by a double quote, so no text may contain that pair.
 */
#include "tools/senders/out/http_page.h"

// The script and the style come by paths of the same server, which the
// page's Content-Security-Policy allows; nothing comes from elsewhere.
const char HTTP_PAGE[] = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>quellbeam senders</title>
<link rel="stylesheet" href="/senders.css">
<script src="/senders.js" defer></script>
</head>
<body>
<header><h1>Senders</h1><span id="count"></span>
<input id="search" type="search" placeholder="RID, name or place" aria-label="Find senders by RID, name or place"></header>
<div id="banner" role="status" hidden></div>
<table id="table">
<thead><tr><th class="rid">sender</th><th class="state">state</th><th class="age">age</th>
<th class="mv">mV</th><th class="dbm">dBm</th><th class="chart">last 24 h</th></tr></thead>
<tbody id="senders"></tbody>
</table>
<p id="legend"><span class="battery">battery</span> <span class="link">link</span>,
each quarter of an hour from its least to its greatest. The state says its causes and
since when; mV the latest battery and when it will be low, at its trend; dBm the mean
of the latest packets, that a weak link is judged on, over the mean of all. Retired
senders come last, in grey, and count in no trouble.</p>
</body>
</html>
)";

// Rows are keyed by RID and made at first mention by either event; appending a row already in the
// table moves it, which is how an order is applied. Ages count on the browser's clock from age_s,
// so the two machines' clocks need not agree: 90 gives 90s, then 2m half a minute later. Names go
// in as textContent, never as markup. In a chart 900 s is exactly one of 96 units, so a column
// starting 900 s before now is drawn at x 95 and ends at the edge. With a day of 2900 to 3000, a
// column of 2900 to 2950 gets y 5.5 and height 5.5.
const char HTTP_SCRIPT[] = R"(
'use strict';
(function () {
  const token = new URLSearchParams(location.search).get('token');
  const query = token ? '?token=' + encodeURIComponent(token) : '';
  const rows = new Map();
  const SVG = 'http://www.w3.org/2000/svg';
  const DAY = 86400, WIDTH = 96, HEIGHT = 24;
  let body, banner, count, search, lost = false, hideBack = 0;

  function age(seconds) {
    if (seconds < 120) return seconds + 's';
    if (seconds < 7200) return Math.floor(seconds / 60) + 'm';
    if (seconds < 172800) return Math.floor(seconds / 3600) + 'h';
    return Math.floor(seconds / 86400) + 'd';
  }

  // Each column a bar from its least to its greatest: the battery over the
  // upper half, the link over the lower, each scaled to its own day.
  function bars(svg, columns, from, least, greatest, top, cls) {
    let low = Infinity, high = -Infinity;
    for (const c of columns) { low = Math.min(low, c[least]); high = Math.max(high, c[greatest]); }
    const span = Math.max(high - low, 1), half = HEIGHT / 2 - 1;
    for (const c of columns) {
      const rect = document.createElementNS(SVG, 'rect');
      const y = top + half - (c[greatest] - low) / span * half;
      const h = Math.max((c[greatest] - c[least]) / span * half, 1);
      rect.setAttribute('x', ((c[0] - from) / DAY * WIDTH).toFixed(1));
      rect.setAttribute('y', y.toFixed(1));
      rect.setAttribute('width', '1');
      rect.setAttribute('height', h.toFixed(1));
      rect.setAttribute('class', cls);
      svg.appendChild(rect);
    }
  }

  function chart(columns, now) {
    const svg = document.createElementNS(SVG, 'svg');
    svg.setAttribute('viewBox', '0 0 ' + WIDTH + ' ' + HEIGHT);
    svg.setAttribute('preserveAspectRatio', 'none');
    const from = now - DAY;
    bars(svg, columns, from, 1, 2, 0, 'battery');
    bars(svg, columns, from, 3, 4, HEIGHT / 2, 'link');
    return svg;
  }

  function row(rid) {
    let r = rows.get(rid);
    if (r) return r;
    const tr = document.createElement('tr');
    tr.dataset.rid = rid;
    const cells = {};
    for (const name of ['rid', 'state', 'age', 'mv', 'dbm', 'chart']) {
      const td = document.createElement('td');
      td.className = name;
      tr.appendChild(td);
      cells[name] = td;
    }
    r = {tr: tr, cells: cells, heard: 0, found: rid.toLowerCase()};
    rows.set(rid, r);
    body.appendChild(tr);
    filter(r);
    counted();
    return r;
  }

  // As the live view's top line: silent by state, low and weak whatever the
  // state, the retired in none of them.
  function counted() {
    const n = {silent: 0, low: 0, weak: 0, retired: 0};
    for (const r of rows.values()) {
      if (r.retired) { n.retired++; continue; }
      n.silent += r.state === 'silent';
      n.low += r.low === true;
      n.weak += r.weak === true;
    }
    count.textContent = rows.size + (rows.size === 1 ? ' sender' : ' senders') + ': ' +
      n.silent + ' silent, ' + n.low + ' low, ' + n.weak + ' weak' +
      (n.retired ? ', ' + n.retired + ' retired' : '');
  }

  // A row shows where the search is found in its RID, name or place.
  function filter(r) {
    const wanted = search.value.trim().toLowerCase();
    r.tr.hidden = wanted !== '' && !r.found.includes(wanted);
  }

  function showAge(r) {
    r.cells.age.textContent = age(Math.max(0, Math.floor((Date.now() - r.heard) / 1000)));
  }

  // A value, and under it what tells more of it, if anything.
  function show(cell, value, cls, more) {
    const main = document.createElement('span'), under = document.createElement('small');
    main.className = 'value';
    main.textContent = value === null ? '' : value;
    under.className = cls;
    under.textContent = more;
    cell.replaceChildren(main);
    if (more) cell.appendChild(under);
  }

  // The words are the program's, as every form of it says them.
  function sender(event) {
    const data = JSON.parse(event.data), s = data.sender, words = data.words;
    const r = row(s.RID);
    r.heard = Date.now() - s.age_s * 1000;
    r.tr.dataset.state = s.state;
    r.state = s.state;
    r.low = s.low;
    r.weak = s.weak;
    r.retired = data.retired;
    r.tr.classList.toggle('retired', data.retired);
    show(r.cells.rid, s.RID, 'name', s.name || '');
    if (s.place) r.cells.rid.appendChild(Object.assign(document.createElement('small'),
      {className: 'place', textContent: s.place}));
    r.found = [s.RID, s.name || '', s.place || ''].join('\n').toLowerCase();
    filter(r);
    counted();
    show(r.cells.state, words.verdict, 'since', words.since === '-' ? '' : 'since ' + words.since);
    show(r.cells.mv, s.pwr_last, 'forecast', words.forecast === '-' ? '' : words.forecast);
    // With their one decimal, which JSON's numbers do not keep.
    show(r.cells.dbm, s.dbm_recent === null ? null : s.dbm_recent.toFixed(1), 'mean',
      s.dbm_mean === null ? '' : 'mean ' + s.dbm_mean.toFixed(1));
    const last = data.history.length ? data.history[data.history.length - 1][0] : 0;
    const now = Math.max(Math.floor(r.heard / 1000), last + 900);
    r.cells.chart.replaceChildren(chart(data.history, now));
    showAge(r);
  }

  // The order names every sender kept: one it no longer names was let go.
  function order(event) {
    const named = JSON.parse(event.data), kept = new Set(named);
    for (const [rid, r] of rows)
      if (!kept.has(rid)) {
        r.tr.remove();
        rows.delete(rid);
      }
    for (const rid of named) body.appendChild(row(rid).tr);
    counted();
  }

  function say(text, cls) {
    banner.textContent = text;
    banner.className = cls;
    banner.hidden = false;
  }

  function start() {
    body = document.getElementById('senders');
    banner = document.getElementById('banner');
    count = document.getElementById('count');
    search = document.getElementById('search');
    search.addEventListener('input', function () { rows.forEach(filter); });
    const stream = new EventSource('/events' + query);
    stream.addEventListener('sender', sender);
    stream.addEventListener('order', order);
    stream.onopen = function () {
      if (!lost) return;
      lost = false;
      say('Connected again: the senders are live.', 'back');
      clearTimeout(hideBack);
      hideBack = setTimeout(function () { banner.hidden = true; }, 5000);
    };
    stream.onerror = function () {
      lost = true;
      clearTimeout(hideBack);
      say('The connection to quellbeam-senders is lost: what you see is not live. ' +
          'Trying again...', 'lost');
    };
    setInterval(function () { rows.forEach(showAge); }, 1000);
  }

  document.addEventListener('DOMContentLoaded', start);
})();
)";

// The script hides the banner and filtered rows by the hidden attribute, which a display rule on
// either would override. Fixed layout takes the column widths from the heading row, and the chart,
// given none, gets what is left: on a narrow screen the others add up to 17.6rem, about 282px at
// 16px a rem. The retired selectors carry a class and the state attribute, so they outrank the
// state colours that the same row also matches. The rule above the retired needs them last in the
// table, as it looks at neighbouring rows. The media block has selectors no stronger than those
// before it, so it must stay at the end.
const char HTTP_STYLE[] = R"(
* { box-sizing: border-box; }
body { margin: 0; padding: 0.5rem; font: 15px/1.4 system-ui, sans-serif; color: #1b1b1b;
  background: #fafafa; }
header { display: flex; flex-wrap: wrap; align-items: baseline; gap: 0 1rem; }
h1 { font-size: 1.2rem; margin: 0.2rem 0 0.5rem; }
#count { color: #555; }
#banner { padding: 0.5rem 0.75rem; margin-bottom: 0.5rem; border-radius: 4px; font-weight: 600; }
#banner.lost { background: #b3261e; color: #fff; }
#banner.back { background: #1e6b34; color: #fff; }
table { width: 100%; border-collapse: collapse; table-layout: fixed; }
th, td { padding: 0.3rem 0.25rem; text-align: left; white-space: nowrap; overflow: hidden;
  text-overflow: ellipsis; }
th { font-size: 0.8rem; color: #555; border-bottom: 1px solid #ccc; }
td { border-bottom: 1px solid #eee; font-variant-numeric: tabular-nums; }
/* In rem: the widths are the headings', whose type is smaller. */
.rid { width: 6.5rem; font-family: ui-monospace, monospace; }
.state { width: 9rem; }
.age, .mv, .dbm { width: 4.2rem; text-align: right; }
/* A cell's value over what tells more of it, each broken between words. */
td.state, td.mv, td.dbm { white-space: normal; vertical-align: top; }
td small { display: block; font-size: 0.75rem; color: #555; }
td.chart svg { display: block; width: 100%; height: 28px; background: #f0f0f0; }
rect.battery, span.battery { fill: #1565c0; color: #1565c0; }
rect.link, span.link { fill: #6a1b9a; color: #6a1b9a; }
tr[data-state="silent"] td.state .value { color: #b3261e; font-weight: 600; }
tr[data-state="low"] td.state .value { color: #8a5300; font-weight: 600; }
tr[data-state="weak"] td.state .value { color: #8e247e; font-weight: 600; }
tr[data-state="silent"] td { background: #fdeceb; }
tr[data-state="low"] td { background: #fff4cc; }
tr[data-state="weak"] td { background: #f6e4f3; }
/* Retired: out of service, apart from the others below a rule, in grey. */
tr.retired[data-state] td, tr.retired[data-state] td.state .value { background: #f2f2f2;
  color: #8a8a8a; font-weight: normal; }
tr:not(.retired) + tr.retired td { border-top: 2px solid #bbb; }
#search { margin-left: auto; font: inherit; padding: 0.15rem 0.4rem; width: 14rem; max-width: 45%; }
/* The RID over its name and place, broken between words. */
td.rid { white-space: normal; overflow-wrap: anywhere; vertical-align: top; }
#legend { font-size: 0.8rem; color: #555; }
@media (max-width: 480px) {
  body { font-size: 13px; padding: 0.25rem; }
  th, td { padding: 0.3rem 0.15rem; }
  .rid { width: 4.4rem; }
  .state { width: 4.8rem; }
  .age { width: 2.4rem; }
  .mv { width: 3rem; }
  .dbm { width: 3rem; }
}
)";
