// A download the connection drops half-way is resumed on the real engine
// and lands whole under its own name: the fixture server (fixture-server.mjs,
// on the panel's port in place of the demo panel) sends half of kesik.bin
// and drops the connection, then serves the rest to a request with Range.
// Whether the engine resumes by itself or the program resumes it (CanResume),
// the file is the server's byte for byte, no other file is left, and the
// page has not moved. pelikent.exe on Windows with the WebView2 runtime.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { PANEL, downloadsFolder, launchShell, onWindows, pageAt, until } from './harness.mjs';
import { startFixtureServer } from './fixture-server.mjs';
import { mainWindowShown } from './steps.mjs';

const skip = !onWindows() && 'runs on Windows with the WebView2 runtime only';
let server;
before(async () => { if (!skip) server = await startFixtureServer({ port: Number(new URL(PANEL).port) }); });
after(async () => { await server?.stop(); });

// The Downloads folder's files that begin with `stem`.
const filesOf = (folder, stem) => fs.readdirSync(folder).filter((name) => name.startsWith(stem)).sort();

test('a download cut half-way resumes and lands whole as kesik.bin, nothing else left', { skip }, async (t) => {
  const folder = await downloadsFolder();
  const before = filesOf(folder, 'kesik');
  assert.deepEqual(before, [], `remove ${before.join(', ')} from ${folder} first`);
  t.after(() => { for (const name of filesOf(folder, 'kesik')) fs.rmSync(path.join(folder, name), { force: true }); });
  const shell = await launchShell();
  t.after(() => shell.stop());
  await mainWindowShown(shell, { splashGone: true });
  const page = await shell.page('the login page', pageAt(`${PANEL}/login`), { timeout: 30000 });
  await page.evaluate(() => { location.href = '/indir/kesik.bin'; });

  const file = path.join(folder, 'kesik.bin');
  await until('kesik.bin whole', () =>
    fs.existsSync(file) && fs.statSync(file).size === server.cut.length && filesOf(folder, 'kesik').length === 1,
  { timeout: 120000, every: 500 });
  const requests = server.requestsOf('/indir/kesik.bin');
  t.diagnostic(JSON.stringify(requests));
  assert.ok(fs.readFileSync(file).equals(server.cut), 'kesik.bin is not the server\'s bytes');
  assert.deepEqual([requests[0].status, requests[0].dropped], [200, true]);
  assert.ok(requests.some((request) => request.status === 206 && request.range), 'not resumed with Range');
  // Nothing of the engine's own (a partial file, another name) is left.
  await new Promise((resolve) => setTimeout(resolve, 2000));
  assert.deepEqual(filesOf(folder, 'kesik'), ['kesik.bin']);
  assert.equal(fs.readdirSync(folder).filter((name) => /\.crdownload$|^Unconfirmed /.test(name)).length, 0);
  assert.equal(page.url(), `${PANEL}/login`);
});
