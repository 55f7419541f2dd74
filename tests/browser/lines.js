// The monitor's lines and a free port, for the scripts that drive
// quellbeam-senders -http: the browser test and its benchmark.
'use strict';

const net = require('node:net');

function stamp(seconds) {
  return new Date(seconds * 1000).toISOString().slice(0, 19).replace('T', ' ');
}

// The monitor's echo of a packet, as tests/integration/senders_lines.cpp
// makes it: the manual page's bytes with this RID, TMS, PWR and LQI (0x80
// unless given), and the checksum that makes their sum 0 (mod 256).
function echo(rid, tms, pwr, lqi = 0x80) {
  const bytes = [0x01, 0x02, 0x03, 0x04, 0x80, 0x81, 0x02, 0x03, 0x04, 0x05, 0x12, 0x34,
    0x06, 0x0B, 0xB8, 0x00, 0x01, 0x0F, 0x10, 0x20, 0x30, 0x40, 0x00];
  bytes[4] = lqi;
  for (let i = 0; i < 4; i++) bytes[5 + i] = (rid >>> (24 - 8 * i)) & 0xFF;
  bytes[10] = (tms >> 8) & 0xFF;
  bytes[11] = tms & 0xFF;
  bytes[13] = (pwr >> 8) & 0xFF;
  bytes[14] = pwr & 0xFF;
  let sum = 0;
  for (const b of bytes) sum = (sum + b) & 0xFF;
  bytes.push((256 - sum) & 0xFF);
  const hex = bytes.map((b) => b.toString(16).toUpperCase().padStart(2, '0')).join('');
  return '[' + stamp(Math.floor(Date.now() / 1000)) + '] ' + hex + '\n';
}

function freePort() {
  return new Promise((resolve) => {
    const server = net.createServer();
    server.listen(0, '127.0.0.1', () => {
      const port = server.address().port;
      server.close(() => resolve(port));
    });
  });
}

module.exports = {echo: echo, freePort: freePort};
