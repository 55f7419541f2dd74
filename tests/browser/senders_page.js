// The live page of quellbeam-senders -http in Debian's Chromium, driven by
// puppeteer-core: the real program on standard input, the real page, its
// real event stream. Every case waits for a state of the page.
//
//   node senders_page.js QUELLBEAM_SENDERS CHROMIUM
'use strict';

const assert = require('node:assert/strict');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const puppeteer = require('puppeteer-core');
const {echo, freePort} = require('./lines.js');

const [program, chromium] = process.argv.slice(2);
const SILENT = 3; // -silent, in seconds
const TOKEN = 'page-token-of-the-test-' + process.pid; // 16 bytes or more

function listening(port) {
  return new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1');
    socket.on('connect', () => { socket.destroy(); resolve(true); });
    socket.on('error', () => resolve(false));
  });
}

async function startProgram(port, tokenFile, sendersFile) {
  const child = childProcess.spawn(program, ['-silent', String(SILENT), '-http',
    '127.0.0.1:' + port, '-http-token', tokenFile, '-senders-file', sendersFile], {
    env: Object.assign({}, process.env, {TZ: 'UTC'}),
    stdio: ['pipe', 'ignore', 'inherit'],
  });
  for (let i = 0; i < 200 && !(await listening(port)); i++)
    await new Promise((r) => setTimeout(r, 25));
  return child;
}

function stopProgram(child) {
  return new Promise((resolve) => {
    child.on('exit', resolve);
    child.kill('SIGTERM');
  });
}

const results = {passed: 0, failed: 0};
async function check(name, body) {
  try {
    await body();
    results.passed++;
    console.log('ok - ' + name);
  } catch (error) {
    results.failed++;
    console.log('not ok - ' + name + '\n  ' + String(error.stack || error).replace(/\n/g, '\n  '));
  }
}

// The state in words, without the since under it.
function rowState(page, rid) {
  return page.$eval('tr[data-rid="' + rid + '"] td.state .value', (span) => span.textContent)
    .catch(() => '');
}

async function main() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quellbeam-page-'));
  const tokenFile = path.join(dir, 'token');
  fs.writeFileSync(tokenFile, TOKEN + '\n');
  // The owner's names of the senders of the names' case, one retired.
  const sendersFile = path.join(dir, 'senders.toml');
  fs.writeFileSync(sendersFile, '[81000007]\nname = "Cellar freezer"\nplace = "Cellar"\n\n' +
    '[81000009]\nname = "Shed north"\n\n[81000008]\nretired = true\n');
  const port = await freePort();
  const origin = 'http://127.0.0.1:' + port;
  let child = await startProgram(port, tokenFile, sendersFile);
  const args = ['--headless=new', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--disable-default-apps', '--disable-extensions', '--proxy-server=127.0.0.1:9',
    '--user-data-dir=' + path.join(dir, 'profile')];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({executablePath: chromium, args: args});
  const requests = [];
  let tick;
  try {
    const page = await browser.newPage();
    page.on('request', (request) => requests.push(request.url()));
    page.on('console', (message) => console.log('# page: ' + message.text()));
    page.on('pageerror', (error) => console.log('# page error: ' + error.message));
    await page.setViewport({width: 1280, height: 800});
    await page.goto(origin + '/?token=' + TOKEN);
    let tms = 1;
    const beat = () => {
      child.stdin.write(echo(0x81000001, tms, 3000) + echo(0x81000002, tms, 2100));
      tms++;
    };

    await check('rows appear within 2 s of the first packets', async () => {
      beat();
      child.stdin.write(echo(0x81000003, 1, 3100));
      await page.waitForFunction(() => document.querySelectorAll('#senders tr').length === 3,
        {timeout: 2000});
      assert.equal(await rowState(page, '81000001'), 'ok');
      assert.equal(await rowState(page, '81000002'), 'low');
      const mv = await page.$eval('tr[data-rid="81000003"] td.mv', (td) => td.textContent);
      assert.equal(mv, '3100');
      const bars = await page.$$eval('tr[data-rid="81000003"] td.chart rect', (r) => r.length);
      assert.equal(bars, 2); // a column of battery and one of link
    });

    await check('a sender that stops turns silent in time, first in the order', async () => {
      const last = Date.now();
      tick = setInterval(beat, 1000);
      await page.waitForFunction(
        () => document.querySelector('tr[data-rid="81000003"]').dataset.state === 'silent',
        {timeout: (SILENT + 5) * 1000});
      const after = (Date.now() - last) / 1000;
      assert.ok(after >= SILENT && after < SILENT + 3, 'silent after ' + after + ' s');
      const first = await page.$eval('#senders tr', (tr) => tr.dataset.rid);
      assert.equal(first, '81000003');
      const age = await page.$eval('tr[data-rid="81000003"] td.age', (td) => td.textContent);
      assert.match(age, /^[3-9]s$/);
      assert.equal(await rowState(page, '81000001'), 'ok');
    });

    await check('a sender on the weakest link that stops says both, and since when', async () => {
      for (let i = 0; i < 16; i++) child.stdin.write(echo(0x81000006, i, 3000, 0));
      await page.waitForFunction(() => {
        const span = document.querySelector('tr[data-rid="81000006"] td.state .value');
        return span && span.textContent === 'silent, weak link';
      }, {timeout: (SILENT + 5) * 1000});
      const since = await page.$eval('tr[data-rid="81000006"] td.state .since',
        (small) => small.textContent);
      assert.match(since, /^since [0-9]{1,2} [A-Z][a-z]{2} [0-9]{2}:[0-9]{2}$/);
      const dbm = await page.$eval('tr[data-rid="81000006"] td.dbm', (td) => td.textContent);
      assert.equal(dbm, '-98.0mean -98.0');
    });

    await check('a banner when the program stops, and when it is back', async () => {
      clearInterval(tick);
      await stopProgram(child);
      await page.waitForFunction(() => {
        const banner = document.getElementById('banner');
        return !banner.hidden && banner.className === 'lost';
      }, {timeout: 10000});
      child = await startProgram(port, tokenFile, sendersFile);
      await page.waitForFunction(() => {
        const banner = document.getElementById('banner');
        return !banner.hidden && banner.className === 'back';
      }, {timeout: 15000});
      child.stdin.write(echo(0x81000004, 1, 2900));
      await page.waitForSelector('tr[data-rid="81000004"]', {timeout: 2000});
    });

    // The rows that the search box leaves shown.
    async function shownFor(text) {
      await page.$eval('#search', (input, value) => {
        input.value = value;
        input.dispatchEvent(new Event('input'));
      }, text);
      return page.$$eval('#senders tr', (trs) => trs.filter((tr) => !tr.hidden)
        .map((tr) => tr.dataset.rid));
    }

    await check('names under the RIDs, found by the search; the retired last, grey, apart',
      async () => {
        child.stdin.write(echo(0x81000007, 1, 3000) + echo(0x81000008, 1, 3000) +
          echo(0x81000009, 1, 3000));
        await page.waitForFunction(() => {
          const rows = document.querySelectorAll('#senders tr');
          const last = rows[rows.length - 1];
          return last && last.dataset.rid === '81000008' && last.dataset.state === 'silent';
        }, {timeout: (SILENT + 5) * 1000});
        const name = (rid, cls) => page.$eval('tr[data-rid="' + rid + '"] td.rid .' + cls,
          (small) => small.textContent).catch(() => '');
        assert.equal(await name('81000007', 'name'), 'Cellar freezer');
        assert.equal(await name('81000007', 'place'), 'Cellar');
        assert.equal(await name('81000009', 'name'), 'Shed north');
        assert.equal(await name('81000004', 'name'), '');
        assert.equal(await rowState(page, '81000008'), 'retired');
        const retired = await page.$eval('tr[data-rid="81000008"]', (tr) => [tr.className,
          getComputedStyle(tr.querySelector('td.state .value')).color]);
        assert.deepEqual(retired, ['retired', 'rgb(138, 138, 138)']);
        // Silent by state, as the live view counts, the retired in none of them.
        const silent = await page.$$eval('#senders tr:not(.retired)[data-state="silent"]',
          (trs) => trs.length);
        const rows = await page.$$eval('#senders tr', (trs) => trs.length);
        const count = await page.$eval('#count', (span) => span.textContent);
        assert.match(count, new RegExp('^' + rows + ' senders: ' + silent +
          ' silent, [0-9]+ low, [0-9]+ weak, 1 retired$'));
        assert.deepEqual(await shownFor('CELLAR'), ['81000007']);
        assert.deepEqual(await shownFor('shed'), ['81000009']);
        assert.deepEqual(await shownFor('81000008'), ['81000008']);
        assert.equal((await shownFor('')).length, rows);
      });

    // Every value whole, none cut to an ellipsis by its column, at both.
    async function cutCells() {
      return page.evaluate(() => Array.from(document.querySelectorAll('td:not(.chart), th'))
        .filter((cell) => cell.scrollWidth > cell.clientWidth)
        .map((cell) => cell.className + ' ' + cell.textContent));
    }

    await check('every value whole at 1280 px', async () => {
      await page.setViewport({width: 1280, height: 800});
      child.stdin.write(echo(0x81000005, 1, 65535)); // the widest battery
      await page.waitForSelector('tr[data-rid="81000005"]', {timeout: 2000});
      assert.deepEqual(await cutCells(), []);
    });

    await check('no sideways scroll at 390 px', async () => {
      await page.setViewport({width: 390, height: 844});
      const sizes = await page.evaluate(() => [document.documentElement.scrollWidth,
        window.innerWidth]);
      assert.ok(sizes[0] <= sizes[1], 'scrollWidth ' + sizes[0] + ' > ' + sizes[1]);
      assert.deepEqual(await cutCells(), []);
    });

    await check('no request to another host', async () => {
      assert.ok(requests.length >= 3, requests.join('\n'));
      for (const url of requests) assert.equal(new URL(url).origin, origin, url);
    });
  } finally {
    clearInterval(tick);
    await browser.close();
    await stopProgram(child);
    fs.rmSync(dir, {recursive: true, force: true});
  }
  console.log(results.passed + ' passed, ' + results.failed + ' failed');
  process.exitCode = results.failed ? 1 : 0;
}

main().catch((error) => {
  console.log(String(error.stack || error));
  process.exitCode = 1;
});
