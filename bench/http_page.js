// quellbeam-senders -http measured with the real page in Debian's Chromium:
// - a packet written on standard input to its row changed on the page: the
//   page's own clock of the change (a MutationObserver) less the time of the
//   write, over PACKETS packets, one at a time; median and 99th percentile;
// - the program's CPU (utime + stime of /proc/PID/stat) with STREAMS open
//   event streams, each read, while SENDERS senders send a packet a second
//   each for DURATION seconds.
//
//   node bench/http_page.js QUELLBEAM_SENDERS CHROMIUM
'use strict';

const childProcess = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const puppeteer = require(path.join(__dirname, '../tests/browser/node_modules/puppeteer-core'));
const {echo, freePort} = require(path.join(__dirname, '../tests/browser/lines.js'));

const [program, chromium] = process.argv.slice(2);
const PACKETS = Number(process.env.PACKETS || 200);
const STREAMS = Number(process.env.STREAMS || 100);
const SENDERS = Number(process.env.SENDERS || 50);
const DURATION = Number(process.env.DURATION || 30);

function cpuSeconds(pid) {
  const stat = fs.readFileSync('/proc/' + pid + '/stat', 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return (Number(fields[11]) + Number(fields[12])) / 100; // USER_HZ, 100 on Linux
}

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function main() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quellbeam-http-bench-'));
  const port = await freePort();
  const origin = 'http://127.0.0.1:' + port;
  const child = childProcess.spawn(program, ['-http', '127.0.0.1:' + port],
    {env: Object.assign({}, process.env, {TZ: 'UTC'}), stdio: ['pipe', 'ignore', 'inherit']});
  const args = ['--headless=new', '--disable-gpu', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--proxy-server=127.0.0.1:9', '--user-data-dir=' + path.join(dir, 'profile')];
  if (process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({executablePath: chromium, args: args});
  const streams = [];
  try {
    for (let i = 0; i < 100; i++) {
      try { await new Promise((ok, no) => net.connect(port, '127.0.0.1', ok).on('error', no)); break; }
      catch (e) { await pause(20); }
    }
    const page = await browser.newPage();
    await page.goto(origin + '/');
    child.stdin.write(echo(0x81000001, 1, 2000));
    await page.waitForSelector('tr[data-rid="81000001"]');
    await page.evaluate(() => {
      window.seen = {};
      const cell = document.querySelector('tr[data-rid="81000001"] td.mv');
      new MutationObserver(() => { window.seen[cell.textContent] = Date.now(); })
        .observe(cell, {childList: true, characterData: true, subtree: true});
    });
    const latencies = [];
    for (let i = 1; i <= PACKETS; i++) {
      const mv = String(2000 + i);
      const written = Date.now();
      child.stdin.write(echo(0x81000001, 1 + i, 2000 + i));
      await page.waitForFunction((v) => window.seen[v] !== undefined, {polling: 'raf'}, mv);
      latencies.push((await page.evaluate((v) => window.seen[v], mv)) - written);
    }
    latencies.sort((a, b) => a - b);
    const at = (q) => latencies[Math.min(latencies.length - 1, Math.ceil(q * latencies.length) - 1)];
    console.log('packet to row: ' + PACKETS + ' packets, median ' + at(0.5) + ' ms, 99th ' +
      'percentile ' + at(0.99) + ' ms, slowest ' + latencies[latencies.length - 1] + ' ms');
    await page.close();

    for (let i = 0; i < STREAMS; i++) {
      streams.push(http.get(origin + '/events', (response) => response.on('data', () => {})));
    }
    await pause(1000);
    let tms = 1000;
    const before = cpuSeconds(child.pid), start = Date.now();
    const beat = setInterval(() => {
      let lines = '';
      tms++;
      for (let s = 0; s < SENDERS; s++) lines += echo(0x82000000 + s, tms, 2500 + (tms % 100));
      child.stdin.write(lines);
    }, 1000);
    await pause(DURATION * 1000);
    clearInterval(beat);
    const cpu = cpuSeconds(child.pid) - before, wall = (Date.now() - start) / 1000;
    console.log('CPU with ' + STREAMS + ' streams and ' + SENDERS + ' senders at a packet a ' +
      'second: ' + cpu.toFixed(2) + ' s in ' + wall.toFixed(0) + ' s (' +
      (100 * cpu / wall).toFixed(2) + ' %)');
  } finally {
    for (const s of streams) s.destroy();
    await browser.close();
    child.stdin.end();
    await new Promise((resolve) => child.on('exit', resolve));
    fs.rmSync(dir, {recursive: true, force: true});
  }
}

main().catch((error) => {
  console.log(String(error.stack || error));
  process.exitCode = 1;
});
