// Typing after switching windows: the keyboard goes back to the page, to the
// field that had the caret, whenever the main window is active again (a
// click on its title bar, Alt+Tab, the tray's show after a minimise). The
// keys are real input (SendInput), so they go where Windows sends them: to
// the top-level window unless the web view was given the focus again.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import {
  PANEL, altTab, clickCaption, launchShell, onWindows, otherWindow, pageAt, requestMinimize, startDemoPanel, trayClick,
  typeText, until,
} from './harness.mjs';

const skip = !onWindows() && 'runs on Windows with the WebView2 runtime only';
let panel;
before(async () => { if (!skip) panel = await startDemoPanel(); });
after(async () => { await panel?.stop(); });

const field = (page) => page.evaluate(() => ({
  active: document.activeElement && document.activeElement.id,
  value: document.querySelector('#eposta').value,
}));

test('after the main window was deactivated and activated again, typing goes on in the page\'s field', { skip }, async (t) => {
  const shell = await launchShell();
  t.after(() => shell.stop());
  const main = await until('the main window shown in front', async () =>
    (await shell.windows()).find((w) => w.className === 'PelikentWindow' && w.visible && w.foreground),
  { timeout: 30000 });
  const page = await shell.page('the login page', pageAt(`${PANEL}/login`));
  await page.evaluate(() => {
    const input = document.querySelector('#eposta');
    input.value = '';
    input.focus();
  });
  // First: typing reaches the field at all, after the hand-over's focus.
  await typeText('a');
  await until('"a" in the field', async () => (await field(page)).value === 'a');

  const other = await otherWindow();
  t.after(() => other.close());
  const roads = [
    ['a click on its title bar', 'b', () => clickCaption(main.hwnd)],
    ['Alt+Tab', 'c', () => altTab()],
    ['the tray\'s show after a minimise', 'd', async () => {
      await requestMinimize(main.hwnd);
      await until('minimised', async () => (await shell.windows()).some((w) => w.hwnd === main.hwnd && w.minimized));
      await trayClick(shell.pid);
    }],
  ];
  let typed = 'a';
  for (const [road, key, activate] of roads) {
    await other.activate();
    await until('the other window in front', () => other.inFront());
    await activate();
    await until(`the main window in front after ${road}`, async () =>
      (await shell.windows()).some((w) => w.hwnd === main.hwnd && w.foreground && !w.minimized));
    await typeText(key);
    typed += key;
    await until(`"${typed}" in the field after ${road}`, async () => (await field(page)).value === typed, { timeout: 5000 })
      .catch(async (error) => {
        t.diagnostic(`after ${road}: ${JSON.stringify(await field(page))}`);
        throw error;
      });
    assert.equal((await field(page)).active, 'eposta', road);
  }
});
