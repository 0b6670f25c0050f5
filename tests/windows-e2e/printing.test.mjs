// Printing: an invoice opens a print window of the shell's own on the local
// print page; page printing goes to ShowPrintUI and print_page replies null.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { LOCAL, launchShell, onWindows, pageAt, startDemoPanel, until } from './harness.mjs';
import { invoicePrintWindow, panelPage } from './steps.mjs';

const skip = !onWindows() && 'runs on Windows with the WebView2 runtime only';
let panel;
before(async () => { if (!skip) panel = await startDemoPanel(); });
after(async () => { await panel?.stop(); });

test('an invoice opens a print window "Yazdır" of 820 × 900 on the local print page with the invoice in it', { skip }, async (t) => {
  const shell = await launchShell();
  t.after(() => shell.stop());
  const page = await panelPage(shell, { timeout: 30000 });
  const window = await invoicePrintWindow(shell, page);
  const scale = window.dpi / 96;
  assert.equal(window.client.width, Math.round(820 * scale));
  assert.equal(window.client.height, Math.round(900 * scale));
  const print = await shell.page('the print page', pageAt(`${LOCAL}/print.html`));
  await until('the invoice in the print page', () => print.evaluate(() => document.title === 'Fatura PK-2026-0042'));
  assert.equal(new URL(page.url()).pathname, '/panel');
});

test('print_page replies null while its print dialog opens', { skip }, async (t) => {
  const shell = await launchShell();
  t.after(() => shell.stop());
  const page = await panelPage(shell, { timeout: 30000 });
  const reply = await page.evaluate(() => window.__PELIKENT__.core.invoke('print_page', {}));
  assert.equal(reply, null);
});
