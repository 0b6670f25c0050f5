// The print dialog itself: print_page and the invoice's print window ask the
// engine for the system's print dialog (ShowPrintUI), which opens over the
// window it prints. Found as a visible window that the window owns, of
// whatever process the engine shows it from; closed again (as Cancel).
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import {
  LOCAL, launchShell, onWindows, ownedWindows, pageAt, requestClose, startDemoPanel, until,
} from './harness.mjs';
import { invoicePrintWindow, mainWindowShown, panelPage } from './steps.mjs';

const skip = !onWindows() && 'runs on Windows with the WebView2 runtime only';
let panel;
before(async () => { if (!skip) panel = await startDemoPanel(); });
after(async () => { await panel?.stop(); });

// A window over `hwnd` that was not there before.
async function dialogOver(t, hwnd, before) {
  const known = new Set(before.map((w) => w.hwnd));
  const dialog = await until('a print dialog over the window', async () =>
    (await ownedWindows(hwnd)).find((w) => !known.has(w.hwnd)), { timeout: 30000 });
  t.diagnostic(`the print dialog: ${JSON.stringify(dialog)}`);
  return dialog;
}

async function closeDialog(hwnd, dialog) {
  await requestClose(dialog.hwnd);
  await until('the print dialog closed', async () => !(await ownedWindows(hwnd)).some((w) => w.hwnd === dialog.hwnd));
}

test('print_page replies null and the system print dialog opens over the main window', { skip }, async (t) => {
  const shell = await launchShell();
  t.after(() => shell.stop());
  const main = await mainWindowShown(shell);
  const page = await panelPage(shell);
  const before = await ownedWindows(main.hwnd);
  // The reply follows the dialog's request; whether the engine lets the page
  // hear it while the dialog is up is the engine's, so it is awaited after.
  const reply = page.evaluate(() => window.__PELIKENT__.core.invoke('print_page', {}));
  const dialog = await dialogOver(t, main.hwnd, before);
  await closeDialog(main.hwnd, dialog);
  assert.equal(await reply, null);
  // The page is where it was, and no page printing of its own ran instead.
  assert.equal(new URL(page.url()).pathname, '/panel');
});

test('the invoice\'s print window opens the system print dialog over itself once its page shows the invoice', { skip }, async (t) => {
  const shell = await launchShell();
  t.after(() => shell.stop());
  const page = await panelPage(shell, { timeout: 30000 });
  const window = await invoicePrintWindow(shell, page);
  const dialog = await dialogOver(t, window.hwnd, []);
  const print = await shell.page('the print page', pageAt(`${LOCAL}/print.html`));
  assert.equal(await print.evaluate(() => document.title), 'Fatura PK-2026-0042');
  await closeDialog(window.hwnd, dialog);
  // The print window stays until the user closes it.
  assert.ok((await shell.windows()).some((w) => w.hwnd === window.hwnd && w.visible));
});
