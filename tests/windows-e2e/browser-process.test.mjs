// The engine's browser process ending (killed here, as a crash or an update
// of the runtime ends it): the program makes the engine and its windows
// again, the main window back on the panel address it was on, without the
// splash and with its tray icon, and goes on running.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { PANEL, browserProcess, launchShell, onWindows, pageAt, startDemoPanel, until } from './harness.mjs';
import { exitWithin, isMainWindow, isSplash, mainWindowShown } from './steps.mjs';

const skip = !onWindows() && 'runs on Windows with the WebView2 runtime only';
let panel;
before(async () => { if (!skip) panel = await startDemoPanel(); });
after(async () => { await panel?.stop(); });

test('a killed browser process comes back with the main window on its last panel address', { skip }, async (t) => {
  const shell = await launchShell();
  t.after(() => shell.stop());
  await mainWindowShown(shell);
  const page = await shell.page('the login page', pageAt(`${PANEL}/login`));
  await page.goto(`${PANEL}/panel/hastalar`);
  const engine = await until('the engine\'s browser process', () => browserProcess(shell.pid));
  t.diagnostic(`the browser process: ${engine.pid}`);
  await panel.clearLog();

  const disconnected = new Promise((resolve) => shell.browser.once('disconnected', resolve));
  process.kill(engine.pid);
  await disconnected;
  // Meanwhile the windows are watched: the splash must not come back.
  let splashSeen = false;
  const again = await until('a new browser process', async () => {
    splashSeen ||= (await shell.windows()).some(isSplash);
    const now = await browserProcess(shell.pid);
    return now && now.pid !== engine.pid && now;
  }, { timeout: 60000, every: 250 });
  t.diagnostic(`the new browser process: ${again.pid}`);
  await shell.reconnect();
  await shell.page('the panel page again', pageAt(`${PANEL}/panel/hastalar`), { timeout: 30000 });
  const windows = await until('the main window shown again', async () => {
    const now = await shell.windows();
    splashSeen ||= now.some(isSplash);
    return now.some(isMainWindow) && now;
  });
  assert.equal(splashSeen, false, 'the splash window came back');
  assert.ok(windows.some((w) => w.className === 'Pelikent.Tray'), 'the tray icon\'s window is gone');
  assert.ok((await panel.log()).some((entry) => entry.kind === 'request' && entry.path === '/panel/hastalar'),
    'the panel address was not loaded again');
  assert.equal(shell.pages().filter(pageAt(`${PANEL}/login`)).length, 0);
  // Still running, not ended by the engine's end.
  assert.equal(await exitWithin(shell, 500), 'running');
});
