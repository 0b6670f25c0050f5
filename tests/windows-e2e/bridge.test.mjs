// The bridge on WebView2: the origin the shell judges is the engine's word
// on the calling frame. This is the measurement that decides the bridge's
// road (web messages with each frame's own source): if the engine reported
// the top document's source for a frame's message, the refused frame below
// would pass.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { PANEL, cleanDownloads, launchShell, onWindows, pageAt, startDemoPanel, until } from './harness.mjs';

const skip = !onWindows() && 'runs on Windows with the WebView2 runtime only';
let panel;
before(async () => { if (!skip) panel = await startDemoPanel(); });
after(async () => { await panel?.stop(); });

const invoke = (frame, name) => frame.evaluate(async (fileName) => {
  try {
    return { ok: true, value: await window.__PELIKENT__.core.invoke('save_download', { name: fileName, data: 'dGFtYW0=' }) };
  } catch (error) {
    return { ok: false, value: String(error && error.message ? error.message : error) };
  }
}, name);

test('the panel saves through the bridge; a frame of another origin in it is refused; a frame of its own origin is not', { skip }, async (t) => {
  const names = ['koprude-ust.txt', 'koprude-dis.txt', 'koprude-ic.txt'];
  const folder = await cleanDownloads(names);
  t.after(() => cleanDownloads(names));
  const shell = await launchShell();
  t.after(() => shell.stop());
  const page = await shell.page('the login page', pageAt(`${PANEL}/login`), { timeout: 30000 });
  await page.goto(`${PANEL}/panel/cerceve`);
  const top = await invoke(page.mainFrame(), names[0]);
  assert.deepEqual(top, { ok: true, value: names[0] });
  assert.equal(fs.readFileSync(path.join(folder, names[0]), 'utf8'), 'tamam');

  const foreign = await until('the other site\'s frame', () => page.frames().find((f) => f.url().includes('127.0.0.2')));
  const refused = await invoke(foreign, names[1]);
  t.diagnostic(`a frame of another origin: ${JSON.stringify(refused)}`);
  assert.equal(refused.ok, false);
  assert.equal(fs.existsSync(path.join(folder, names[1])), false);

  // A frame of the panel's own origin, made by the page.
  await page.evaluate(() => new Promise((resolve) => {
    const frame = document.createElement('iframe');
    frame.src = '/panel/hastalar';
    frame.onload = resolve;
    document.body.append(frame);
  }));
  const own = await until('the panel\'s own frame', () => page.frames().find((f) => f.url().endsWith('/panel/hastalar')));
  assert.deepEqual(await invoke(own, names[2]), { ok: true, value: names[2] });
});

test('the bridge and the page scripts are in frames a script creates and writes', { skip }, async (t) => {
  const shell = await launchShell();
  t.after(() => shell.stop());
  const page = await shell.page('the login page', pageAt(`${PANEL}/login`), { timeout: 30000 });
  await page.goto(`${PANEL}/panel`);
  const seen = await page.evaluate(() => {
    const frame = document.createElement('iframe');
    document.body.append(frame);
    frame.contentDocument.open();
    frame.contentDocument.write('<p>yazıldı</p>');
    frame.contentDocument.close();
    const inner = frame.contentWindow;
    return { bridge: typeof inner.__PELIKENT_INTERNALS__, api: typeof inner.__PELIKENT__ };
  });
  t.diagnostic(`a script-written frame: ${JSON.stringify(seen)}`);
  assert.deepEqual(seen, { bridge: 'object', api: 'object' });
});

test('a local page is served from the asset table under http://pelikent.localhost and calls as local', { skip }, async (t) => {
  const shell = await launchShell();
  t.after(() => shell.stop());
  const splash = await shell.page('the splash page', pageAt('http://pelikent.localhost/splashscreen.html'));
  assert.equal(await splash.evaluate(() => location.origin), 'http://pelikent.localhost');
  // The splash may call the platform's own page commands, and nothing of the shell's.
  const refused = await invoke(splash.mainFrame(), 'yerel.txt');
  assert.equal(refused.ok, false);
});

// The host's own peak working set, in MiB (Get-Process: PeakWorkingSet64).
async function peakWorkingSetMiB(pid) {
  const { stdout } = await promisify(execFile)('powershell.exe',
    ['-NoProfile', '-Command', `(Get-Process -Id ${pid}).PeakWorkingSet64`], { windowsHide: true });
  return Number(stdout.trim()) / 1048576;
}

// A pattern that lines up with no part.
const byteAt = (n) => (Math.imul(n, 0x9e3779b1) >>> 13) & 255;

test('a file of 300 MiB, the largest, goes from the panel in parts and lands byte for byte', { skip, timeout: 600000 }, async (t) => {
  const name = 'koprude-buyuk.bin';
  const size = 300 * 1048576;
  const folder = await cleanDownloads([name]);
  t.after(() => cleanDownloads([name]));
  const shell = await launchShell();
  t.after(() => shell.stop());
  const page = await shell.page('the login page', pageAt(`${PANEL}/login`), { timeout: 30000 });
  await page.goto(`${PANEL}/panel`);
  const before = await peakWorkingSetMiB(shell.pid);
  const saved = await page.evaluate(async (length) => {
    const bytes = new Uint8Array(length);
    for (let n = 0; n < length; n += 1) bytes[n] = (Math.imul(n, 0x9e3779b1) >>> 13) & 255;
    let data = '';
    if (bytes.toBase64) data = bytes.toBase64();
    else for (let at = 0; at < length; at += 0x8000 * 3) data += btoa(String.fromCharCode(...bytes.subarray(at, at + 0x8000 * 3)));
    const started = performance.now();
    const value = await window.__PELIKENT__.core.invoke('save_download', { name: 'koprude-buyuk.bin', data });
    return { value, seconds: (performance.now() - started) / 1000 };
  }, size);
  const after = await peakWorkingSetMiB(shell.pid);
  t.diagnostic(`saved in ${saved.seconds.toFixed(1)} s; the host's peak working set ${before.toFixed(0)} MiB before, ${after.toFixed(0)} MiB after`);
  assert.equal(saved.value, name);
  const file = path.join(folder, name);
  assert.equal(fs.statSync(file).size, size);
  const handle = fs.openSync(file, 'r');
  try {
    const buffer = Buffer.alloc(1 << 20);
    for (let at = 0; at < size; at += buffer.length) {
      const read = fs.readSync(handle, buffer, 0, buffer.length, at);
      for (let i = 0; i < read; i += 1) if (buffer[i] !== byteAt(at + i)) assert.fail(`byte ${at + i} differs`);
    }
  } finally {
    fs.closeSync(handle);
  }
});
