// Printing, watched from outside: the shell's print window for an invoice,
// and the system print dialog over it or over the main window.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  clickAt, describeWindow, findWindows, isViewable, monotonicStamp, pressKeys, searchWindows, sleep, waitFor,
  waitForWindow,
} from './harness.mjs';
import { clickCell, openPanelPage, startPanelShell } from './panel-session.mjs';

const PRINT_WINDOW = { width: 820, height: 900 };
const SCREEN = { width: 1920, height: 1080 };
// The print dialog must not come back of itself within this time.
const QUIET_MS = 2000;

const windowId = (value) => {
  const match = /window id # (0x[0-9a-f]+)/i.exec(value ?? '');
  return match ? Number(match[1]) : 0;
};

// The program's dialogs on screen: transient windows of the dialog type.
async function printDialogs(env, pid) {
  const dialogs = [];
  for (const id of await searchWindows(env, ['--pid', String(pid)])) {
    const window = await describeWindow(env, id);
    if (!window?.viewable) continue;
    const type = window.properties._NET_WM_WINDOW_TYPE ?? '';
    const owner = windowId(window.properties.WM_TRANSIENT_FOR);
    if (owner && /_NET_WM_WINDOW_TYPE_DIALOG/.test(type)) dialogs.push({ ...window, owner });
  }
  return dialogs;
}

async function waitForOneDialog(env, pid) {
  return waitFor(async () => {
    const dialogs = await printDialogs(env, pid);
    if (dialogs.length > 1) throw new Error(`${dialogs.length} dialogs open`);
    return dialogs[0];
  }, { what: 'the print dialog', timeout: 20000, interval: 25 });
}

// Cancels a GTK print dialog as a user would: a click into it, then Escape.
async function cancelDialog(env, dialog) {
  await clickAt(env, dialog.x + 20, dialog.y + Math.round(dialog.height / 2), 1);
  await sleep(150);
  await pressKeys(env, 'Escape');
  await waitFor(async () => !(await isViewable(env, dialog.id)), { what: 'the print dialog to close' });
}

test('an invoice opens a print window "Yazdır" of 820 × 900, centred, and its print dialog after the page has loaded', async (t) => {
  const context = await startPanelShell(t);
  const { env, shell, main } = context;
  await openPanelPage(context);

  await clickCell(context, 'ac-fatura');
  const printWindow = await waitForWindow(env, { pid: shell.pid, title: 'Yazdır', viewable: true }, { timeout: 15000 });
  assert.deepEqual([printWindow.width, printWindow.height], [PRINT_WINDOW.width, PRINT_WINDOW.height]);
  // Centred on the screen; the title bar of the window manager may push the
  // client area down a little.
  assert.ok(Math.abs(printWindow.x - (SCREEN.width - PRINT_WINDOW.width) / 2) <= 8, `x ${printWindow.x}`);
  const top = (SCREEN.height - PRINT_WINDOW.height) / 2;
  assert.ok(printWindow.y >= top - 8 && printWindow.y <= top + 40, `y ${printWindow.y}`);

  const dialog = await waitForOneDialog(env, shell.pid);
  // Both on CLOCK_MONOTONIC: the load by the program's own stamp, not by
  // when this busy process got round to reading its stderr, which can be
  // late and make the dialog look early.
  const dialogAt = Number(process.hrtime.bigint()) / 1e6;
  assert.equal(dialog.owner, printWindow.id, 'the dialog belongs to another window');
  const loaded = shell.stderrLines().find((line) => /page load finished: label=print-0\b/.test(line.text));
  assert.ok(loaded, 'the print window reported no finished load');
  const loadedAt = monotonicStamp(loaded.text);
  assert.ok(loadedAt !== null, `no monotonic stamp in: ${loaded.text}`);
  assert.ok(dialogAt - loadedAt >= 450, `the dialog came ${(dialogAt - loadedAt).toFixed(0)} ms after the load`);

  await cancelDialog(env, dialog);
  await sleep(QUIET_MS);
  assert.deepEqual(await printDialogs(env, shell.pid), []);
  assert.equal(await isViewable(env, printWindow.id), true, 'the print window went with its dialog');
  assert.equal(await isViewable(env, main.id), true);
});

test('two invoices open print-0 and print-1, one window and one dialog each', async (t) => {
  const context = await startPanelShell(t);
  const { env, shell } = context;
  await openPanelPage(context);

  for (const label of ['print-0', 'print-1']) {
    // "Faturayı yazdır": its cell lies left of the centred print window.
    await clickCell(context, 'ac-fatura');
    const dialog = await waitForOneDialog(env, shell.pid);
    assert.ok(shell.stderrLines().some((line) => new RegExp(`window created: label=${label}\\b`).test(line.text)),
      `no window ${label}`);
    await cancelDialog(env, dialog);
    await sleep(300);
  }
  const printWindows = await findWindows(env, { pid: shell.pid, title: 'Yazdır', viewable: true });
  assert.equal(printWindows.length, 2);
});

test('page printing opens one print dialog over the main window and calls no second time', async (t) => {
  const context = await startPanelShell(t);
  const { env, shell, main } = context;
  await openPanelPage(context);

  await clickCell(context, 'ac-sayfa-yazdir');
  const dialog = await waitForOneDialog(env, shell.pid);
  assert.equal(dialog.owner, main.id, 'the dialog belongs to another window');
  // A print_page that ran the page's own window.print would come back here
  // and open another dialog once this one is closed.
  await sleep(QUIET_MS);
  assert.deepEqual((await printDialogs(env, shell.pid)).map((window) => window.id), [dialog.id]);
  await cancelDialog(env, dialog);
  await sleep(QUIET_MS);
  assert.deepEqual(await printDialogs(env, shell.pid), []);
  assert.deepEqual(await findWindows(env, { pid: shell.pid, title: 'Yazdır' }), [], 'a print window was opened');
  assert.equal(await isViewable(env, main.id), true);
});

// The page calls the command itself and reports the reply as soon as it comes.
const PRINT_PAGE_AFTER_LOAD = `addEventListener("load", () => setTimeout(async () => {
  try {
    await report({ ok: true, value: await bridge().invoke("print_page") });
  } catch (error) {
    await report({ ok: false, value: error });
  }
}, 200));`;

test('print_page replies null while its print dialog is still open', async (t) => {
  const context = await startPanelShell(t, { panel: { script: PRINT_PAGE_AFTER_LOAD } });
  const { env, shell, main, server } = context;
  const dialog = await waitForOneDialog(env, shell.pid);
  assert.equal(dialog.owner, main.id);
  // The reply must not wait for the user's answer to the dialog.
  const [reply] = await waitFor(() => server.reports().length && server.reports(), { what: 'the reply' });
  assert.deepEqual(reply, { ok: true, value: null });
  assert.equal(await isViewable(env, dialog.id), true, 'the dialog closed before the reply');
  await cancelDialog(env, dialog);
  await sleep(QUIET_MS);
  assert.deepEqual(await printDialogs(env, shell.pid), []);
  assert.equal(server.reports().length, 1);
});
