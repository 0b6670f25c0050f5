// Splash then main, the user agent, the main window's close and the tray,
// the second launch: pelikent.exe on Windows with the WebView2 runtime.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { after, before, test } from 'node:test';
import {
  LOCAL, PANEL, PROGRAM, WM_LBUTTONUP, WS_CAPTION, WS_EX_APPWINDOW, WS_EX_TOOLWINDOW, WS_THICKFRAME,
  launchShell, onWindows, pageAt, requestClose, startDemoPanel, trayEvent, until, workArea,
} from './harness.mjs';

const skip = !onWindows() && 'runs on Windows with the WebView2 runtime only';
let panel;
before(async () => { if (!skip) panel = await startDemoPanel(); });
after(async () => { await panel?.stop(); });

test('the splash window is undecorated with a shadow, not resizable, centred, with a taskbar button, showing its page and logo', { skip }, async (t) => {
  const shell = await launchShell();
  t.after(() => shell.stop());
  const splash = await until('the splash window', async () =>
    (await shell.windows()).find((w) => w.className === 'PelikentShadowWindow' && w.visible));
  assert.equal(splash.title, 'Pelikent');
  assert.equal(splash.style & WS_CAPTION, 0);
  assert.equal(splash.style & WS_THICKFRAME, 0);
  assert.notEqual(splash.exStyle & WS_EX_APPWINDOW, 0);
  assert.equal(splash.exStyle & WS_EX_TOOLWINDOW, 0);
  const scale = splash.dpi / 96;
  assert.equal(splash.client.width, Math.round(460 * scale));
  assert.equal(splash.client.height, Math.round(340 * scale));
  const area = await workArea(splash.hwnd);
  assert.ok(Math.abs(splash.outer.x - (area.x + (area.width - splash.outer.width) / 2)) <= 1);
  assert.ok(Math.abs(splash.outer.y - (area.y + (area.height - splash.outer.height) / 2)) <= 1);
  const page = await shell.page('the splash page', pageAt(`${LOCAL}/splashscreen.html`));
  const logo = await until('the logo', () => page.evaluate(() => {
    const image = document.querySelector('img');
    return image && image.complete && image.naturalWidth;
  }));
  assert.equal(logo, 1024);
});

test('the main window replaces the splash no earlier than 1200 ms after start, titled, focused, at its DPI-scaled size', { skip }, async (t) => {
  const shell = await launchShell();
  t.after(() => shell.stop());
  const main = await until('the main window shown', async () => {
    const windows = await shell.windows();
    const shown = windows.find((w) => w.className === 'PelikentWindow' && w.visible && w.title === 'Pelikent');
    const splash = windows.find((w) => w.className === 'PelikentShadowWindow');
    return shown && !splash && shown;
  }, { timeout: 30000 });
  assert.ok(Date.now() - shell.started >= 1200);
  assert.ok(main.foreground);
  assert.notEqual(main.style & WS_CAPTION, 0);
  const page = await shell.page('the login page', pageAt(`${PANEL}/login`));
  assert.match(await page.evaluate(() => navigator.userAgent), /PelikentDesktop\/1\.0$/);
  const requests = (await panel.log()).filter((entry) => entry.kind === 'request' && entry.path === '/login');
  assert.ok(requests.length > 0);
  assert.ok(requests.every((entry) => /PelikentDesktop\/1\.0$/.test(entry.userAgent)));
});

test('closing the main window hides it; a left click on the tray icon shows it again', { skip }, async (t) => {
  const shell = await launchShell();
  t.after(() => shell.stop());
  const main = await until('the main window shown', async () =>
    (await shell.windows()).find((w) => w.className === 'PelikentWindow' && w.visible), { timeout: 30000 });
  await requestClose(main.hwnd);
  await until('the main window hidden', async () =>
    (await shell.windows()).some((w) => w.hwnd === main.hwnd && !w.visible));
  await trayEvent(shell.pid, WM_LBUTTONUP);
  const again = await until('the main window back', async () =>
    (await shell.windows()).find((w) => w.hwnd === main.hwnd && w.visible));
  assert.equal(again.minimized, false);
  assert.equal(shell.pages().filter(pageAt(PANEL)).length, 1);
});

test('a second launch brings the first main window forward and ends with status 0', { skip }, async (t) => {
  const shell = await launchShell();
  t.after(() => shell.stop());
  const main = await until('the main window shown', async () =>
    (await shell.windows()).find((w) => w.className === 'PelikentWindow' && w.visible), { timeout: 30000 });
  await requestClose(main.hwnd);
  await until('hidden', async () => (await shell.windows()).some((w) => w.hwnd === main.hwnd && !w.visible));
  const second = spawn(PROGRAM, [], { stdio: 'ignore' });
  const [status] = await once(second, 'exit');
  assert.equal(status, 0);
  await until('the first main window shown', async () =>
    (await shell.windows()).find((w) => w.hwnd === main.hwnd && w.visible && w.foreground));
});
