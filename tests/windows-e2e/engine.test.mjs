// The engine failing: a killed browser process comes back (the same main
// window on its last panel address, no splash). pelikent.exe on Windows
// with the WebView2 runtime.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { after, before, test } from 'node:test';
import { promisify } from 'node:util';
import { chromium } from 'playwright-core';
import { PANEL, launchShell, onWindows, pageAt, startDemoPanel, until } from './harness.mjs';
import { exitWithin, isSplash, mainWindowShown } from './steps.mjs';

const run = promisify(execFile);
const skip = !onWindows() && 'runs on Windows with the WebView2 runtime only';
let panel;
before(async () => { if (!skip) panel = await startDemoPanel(); });
after(async () => { await panel?.stop(); });

// The engine's browser process: the WebView2 process the program started
// itself (its renderers and helpers carry a --type= argument).
async function browserProcessOf(pid) {
  const { stdout } = await run('powershell.exe', ['-NoProfile', '-Command',
    `Get-CimInstance Win32_Process -Filter "ParentProcessId=${pid} and Name='msedgewebview2.exe'" | ` +
    "Where-Object { $_.CommandLine -notmatch '--type=' } | Select-Object -ExpandProperty ProcessId"],
  { windowsHide: true });
  const found = stdout.trim().split(/\s+/).filter(Boolean).map(Number);
  assert.equal(found.length, 1, `one browser process of the program, found ${found}`);
  return found[0];
}

test('a killed browser process comes back: the same main window on its last panel address, no splash', { skip }, async (t) => {
  const shell = await launchShell();
  t.after(() => shell.stop());
  const main = await mainWindowShown(shell, { splashGone: true });
  const page = await shell.page('the login page', pageAt(`${PANEL}/login`));
  await page.evaluate(() => { location.href = '/panel/hastalar'; });
  await until('the patients page', () => page.url() === `${PANEL}/panel/hastalar`);
  await run('taskkill.exe', ['/F', '/T', '/PID', String(await browserProcessOf(shell.pid))]);

  const again = await until('the engine made again', () =>
    chromium.connectOverCDP(`http://127.0.0.1:${shell.port}`, { timeout: 2000 }), { timeout: 60000, every: 500 });
  t.after(() => again.close().catch(() => {}));
  const back = await until('the patients page again', () =>
    again.contexts().flatMap((context) => context.pages()).find((p) => p.url() === `${PANEL}/panel/hastalar`),
  { timeout: 30000 });
  assert.equal(await back.evaluate(() => document.readyState === 'complete' || document.readyState === 'interactive'), true);
  const windows = await shell.windows();
  assert.ok(windows.some((w) => w.hwnd === main.hwnd && w.visible), 'the same main window, still shown');
  assert.ok(!windows.some(isSplash), 'no splash again');
  assert.equal(await exitWithin(shell, 1000), 'running');
});

// A page that hangs asks the user first: hang.test.mjs.
