// A stand-in for the panel on its port (the start address's, so the shell
// lets its pages and downloads through), for journeys the demo panel has no
// road for:
//   /login, /panel            plain pages of the panel
//   /indir/kesik.bin          a download cut half-way: the first answer sends
//                             half the bytes of a 200 and drops the
//                             connection; a request with Range (and an
//                             If-Range that matches) gets the rest as a 206
//   /indir/yavas.bin          a download that never ends: a little at once,
//                             then a byte a second while the connection lasts
// Every request is logged (method, path, Range, If-Range, what was sent).
// Plain Node, so that it runs (and is tested) anywhere.
import { createServer } from 'node:http';
import { once } from 'node:events';
import { createHash } from 'node:crypto';

// The bytes of kesik.bin: the same every time, not one run of a byte.
export function cutFileBytes(size = 4 * 1024 * 1024) {
  const bytes = Buffer.alloc(size);
  let value = 0x2545f491;
  for (let i = 0; i < size; i++) {
    value = (Math.imul(value, 1103515245) + 12345) >>> 0;
    bytes[i] = value >>> 24;
  }
  return bytes;
}

const PAGE = (title) => `<!doctype html><html lang="tr"><head><meta charset="utf-8"><title>${title}</title></head>` +
  `<body><h1>${title}</h1><p id="konum"></p><input id="alan"></body></html>`;

export async function startFixtureServer({ port = 3001, host = undefined, cutSize } = {}) {
  const cut = cutFileBytes(cutSize);
  const etag = `"${createHash('sha256').update(cut).digest('hex').slice(0, 16)}"`;
  const lastModified = new Date(Date.UTC(2026, 0, 5, 9, 0, 0)).toUTCString();
  const log = [];
  const trickles = new Set();

  const server = createServer((request, response) => {
    const url = new URL(request.url, 'http://localhost');
    const entry = {
      method: request.method, path: url.pathname,
      range: request.headers.range ?? null, ifRange: request.headers['if-range'] ?? null,
      status: 0, sent: 0, dropped: false,
    };
    log.push(entry);
    if (url.pathname === '/login' || url.pathname === '/panel') {
      const body = PAGE(url.pathname === '/login' ? 'Giriş' : 'Panel');
      entry.status = 200;
      response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
      response.end(body);
      return;
    }
    if (url.pathname === '/indir/kesik.bin') return sendCut(request, response, entry);
    if (url.pathname === '/indir/yavas.bin') return sendTrickle(response, entry);
    entry.status = url.pathname === '/favicon.ico' ? 204 : 404;
    response.writeHead(entry.status, { 'Content-Type': 'text/plain; charset=utf-8' });
    response.end(entry.status === 404 ? 'Bulunamadı\n' : '');
  });

  const headers = {
    'Content-Type': 'application/octet-stream',
    'Content-Disposition': 'attachment; filename="kesik.bin"',
    'Accept-Ranges': 'bytes',
    ETag: etag,
    'Last-Modified': lastModified,
    'Cache-Control': 'no-store',
  };

  function sendCut(request, response, entry) {
    const range = /^bytes=(\d+)-$/.exec(request.headers.range ?? '');
    const ifRange = request.headers['if-range'];
    const validatorHolds = !ifRange || ifRange === etag || ifRange === lastModified;
    if (range && validatorHolds && Number(range[1]) < cut.length) {
      const from = Number(range[1]);
      entry.status = 206;
      entry.sent = cut.length - from;
      response.writeHead(206, {
        ...headers,
        'Content-Length': String(cut.length - from),
        'Content-Range': `bytes ${from}-${cut.length - 1}/${cut.length}`,
      });
      response.end(cut.subarray(from));
      return;
    }
    // The whole file announced, half of it sent, the connection dropped.
    const half = Math.floor(cut.length / 2);
    entry.status = 200;
    entry.sent = half;
    entry.dropped = true;
    response.writeHead(200, { ...headers, 'Content-Length': String(cut.length) });
    response.write(cut.subarray(0, half), () => {
      setTimeout(() => response.socket?.destroy(), 200);
    });
  }

  function sendTrickle(response, entry) {
    entry.status = 200;
    response.writeHead(200, {
      'Content-Type': 'application/octet-stream',
      'Content-Disposition': 'attachment; filename="yavas.bin"',
      'Content-Length': String(64 * 1024 * 1024),
      'Cache-Control': 'no-store',
    });
    response.write(Buffer.alloc(64 * 1024, 0x61));
    entry.sent = 64 * 1024;
    const timer = setInterval(() => {
      response.write(Buffer.from('a'));
      entry.sent += 1;
    }, 1000);
    trickles.add(response);
    response.on('close', () => {
      clearInterval(timer);
      trickles.delete(response);
      entry.dropped = true;
    });
  }

  server.listen(port, host);
  await once(server, 'listening');
  return {
    port: server.address().port,
    cut,
    etag,
    log: () => log.map((entry) => ({ ...entry })),
    requestsOf: (path) => log.filter((entry) => entry.path === path).map((entry) => ({ ...entry })),
    async stop() {
      for (const response of trickles) response.destroy();
      server.closeAllConnections();
      server.close();
      await once(server, 'close');
    },
  };
}
