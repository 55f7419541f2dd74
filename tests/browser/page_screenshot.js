// The pictures of the live page for the README: each width's screenshot
// once every sender's row is on the page, taken by Debian's Chromium
// through puppeteer-core (a page with an open event stream never ends
// loading, which Chromium's own --screenshot waits for).
//
//   node page_screenshot.js URL SENDERS CHROMIUM WIDTHxHEIGHT=PICTURE...
'use strict';

const puppeteer = require('puppeteer-core');

const [url, senders, chromium, ...shots] = process.argv.slice(2);

async function main() {
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--hide-scrollbars'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({executablePath: chromium, headless: true, args});
  try {
    for (const shot of shots) {
      const [size, picture] = shot.split('=');
      const [width, height] = size.split('x').map(Number);
      const page = await browser.newPage();
      await page.setViewport({width, height, deviceScaleFactor: 1});
      await page.goto(url);
      await page.waitForFunction((count) =>
        document.querySelectorAll('tr[data-rid]').length === count, {timeout: 30000},
      Number(senders));
      await page.screenshot({path: picture});
      await page.close();
    }
  } finally {
    await browser.close();
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
