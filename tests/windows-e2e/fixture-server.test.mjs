// The suite's fixture server (fixture-server.mjs), checked with Node's own
// HTTP client: this runs anywhere, unlike the journeys that use it.
import assert from 'node:assert/strict';
import { request } from 'node:http';
import { after, before, test } from 'node:test';
import { startFixtureServer } from './fixture-server.mjs';

let server;
before(async () => { server = await startFixtureServer({ port: 0, host: '127.0.0.1', cutSize: 1024 * 1024 + 7 }); });
after(() => server?.stop());

// One request: status, headers, the bytes that arrived, whether it broke off.
function get(path, headers = {}) {
  return new Promise((resolve, reject) => {
    const req = request({ host: '127.0.0.1', port: server.port, path, headers }, (response) => {
      const chunks = [];
      let broken = false;
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('aborted', () => { broken = true; });
      response.on('error', () => { broken = true; });
      response.on('close', () => resolve({
        status: response.statusCode, headers: response.headers, body: Buffer.concat(chunks), broken,
      }));
    });
    req.on('error', reject);
    req.end();
  });
}

test('kesik.bin: half of it, then the connection drops; the rest comes with Range as a 206 and the two make the file', async () => {
  const first = await get('/indir/kesik.bin');
  assert.equal(first.status, 200);
  assert.equal(first.broken, true, 'the first answer ended whole');
  assert.equal(first.headers['content-length'], String(server.cut.length));
  assert.equal(first.headers['accept-ranges'], 'bytes');
  assert.equal(first.headers['content-disposition'], 'attachment; filename="kesik.bin"');
  assert.ok(first.headers.etag && first.headers['last-modified']);
  assert.equal(first.body.length, Math.floor(server.cut.length / 2));
  assert.ok(first.body.equals(server.cut.subarray(0, first.body.length)));

  // As a browser resumes: from the byte it has, the validator it was given.
  const rest = await get('/indir/kesik.bin', { Range: `bytes=${first.body.length}-`, 'If-Range': first.headers.etag });
  assert.equal(rest.status, 206);
  assert.equal(rest.broken, false);
  assert.equal(rest.headers['content-range'], `bytes ${first.body.length}-${server.cut.length - 1}/${server.cut.length}`);
  assert.ok(Buffer.concat([first.body, rest.body]).equals(server.cut));

  // A validator of another file gets the cut answer again, not a piece of this one.
  const stale = await get('/indir/kesik.bin', { Range: `bytes=${first.body.length}-`, 'If-Range': '"baska"' });
  assert.equal(stale.status, 200);
  assert.equal(stale.broken, true);

  assert.deepEqual(server.requestsOf('/indir/kesik.bin').map(({ status, dropped }) => [status, dropped]),
    [[200, true], [206, false], [200, true]]);
});

test('yavas.bin keeps sending while the connection lasts; the panel pages are plain pages', async () => {
  const trickle = await new Promise((resolve, reject) => {
    const req = request({ host: '127.0.0.1', port: server.port, path: '/indir/yavas.bin' }, (response) => {
      let received = 0;
      response.on('data', (chunk) => { received += chunk.length; });
      setTimeout(() => { req.destroy(); resolve({ status: response.statusCode, received, headers: response.headers }); }, 2500);
    });
    req.on('error', () => {});
    req.on('close', () => {});
    req.end();
    setTimeout(() => reject(new Error('no answer')), 10000).unref();
  });
  assert.equal(trickle.status, 200);
  assert.equal(trickle.headers['content-disposition'], 'attachment; filename="yavas.bin"');
  assert.ok(trickle.received > 64 * 1024, `${trickle.received} bytes: nothing after the first part`);
  assert.ok(trickle.received < 64 * 1024 + 10);

  for (const path of ['/login', '/panel']) {
    const page = await get(path);
    assert.equal(page.status, 200);
    assert.match(page.headers['content-type'], /^text\/html/);
    assert.match(page.body.toString('utf8'), /<input id="alan">/);
  }
  assert.equal((await get('/baska')).status, 404);
});
