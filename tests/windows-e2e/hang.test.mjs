// A page that hangs after a click asks the user: the engine finds the page
// unresponsive to input (RENDER_PROCESS_UNRESPONSIVE, a few times), and the
// program asks in a task dialog over the main window, its texts as written;
// "Bekle" leaves the page as it is, "Yeniden yükle" loads it again, and a
// page that recovers while asked closes the question itself. pelikent.exe
// on Windows with the WebView2 runtime; the click is real input (SendInput),
// so the desk must be unlocked and nobody else using it.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { clickClient, dialogOf, launchShell, onWindows, ownedWindows, pressButton, startDemoPanel, until } from './harness.mjs';
import { mainWindowShown, panelPage } from './steps.mjs';

const skip = !onWindows() && 'runs on Windows with the WebView2 runtime only';
let panel;
before(async () => { if (!skip) panel = await startDemoPanel(); });
after(async () => { await panel?.stop(); });

const TITLE = 'Pelikent yanıt vermiyor';
const QUESTION = 'Sayfa yanıt vermiyor. Beklemek mi, yeniden yüklemek mi istersiniz?';
// Long enough for the question to come (a few reports, seconds apart).
const HANG_MS = 60000;

// The panel's page, marked, hanging from the next click on it: for `ms`
// (then it runs on), or for good.
async function hangingPanel(shell, ms) {
  const main = await mainWindowShown(shell, { splashGone: true });
  const page = await panelPage(shell, { timeout: 30000 });
  await until('the panel page loaded', () => page.evaluate(() => document.readyState === 'complete'));
  const loads = await page.evaluate((hang) => {
    window.__pelikentMark = 'önceki';
    addEventListener('click', (event) => {
      event.preventDefault();
      event.stopPropagation();
      const end = hang ? Date.now() + hang : Infinity;
      while (Date.now() < end) { /* hangs */ }
    }, { capture: true, once: true });
    return document.querySelector('#load-count')?.textContent;
  }, ms);
  const requests = await panelRequests();
  // Below the action grid, inside the page.
  await clickClient(main.hwnd, main.client.width / 2, main.client.height * 0.8);
  return { main, page, loads, requests };
}

const panelRequests = async () =>
  (await panel.log()).filter((entry) => entry.kind === 'request' && entry.path === '/panel').length;

async function question(main, timeout = HANG_MS - 5000) {
  return until('the question over the main window', async () =>
    (await ownedWindows(main.hwnd)).find((w) => w.title === TITLE), { timeout, every: 500 });
}

// What the page answers, or null while it hangs (a look gives up after 2 s).
const look = (page) => Promise.race([
  page.evaluate(() => [window.__pelikentMark ?? null, document.querySelector('#load-count')?.textContent]),
  new Promise((resolve) => setTimeout(() => resolve(null), 2000)),
]);

test('the question, its texts as written, over the main window; "Bekle" leaves the page as it is', { skip }, async (t) => {
  const shell = await launchShell();
  t.after(() => shell.stop());
  const { main, page, loads, requests } = await hangingPanel(shell, HANG_MS);
  const asked = await question(main);
  assert.equal(asked.pid, shell.pid);
  const dialog = await dialogOf(asked.hwnd);
  t.diagnostic(JSON.stringify(dialog));
  assert.equal(dialog.title, TITLE);
  assert.ok(dialog.texts.includes(QUESTION), `the texts: ${JSON.stringify(dialog.texts)}`);
  for (const button of ['Bekle', 'Yeniden yükle']) assert.ok(dialog.buttons.includes(button), `no button ${button}`);

  // Bekle, as often as it asks again, until the page runs again by itself.
  assert.equal(await pressButton(asked.hwnd, 'Bekle'), true);
  const answered = await until('the page running again', async () => {
    const again = (await ownedWindows(main.hwnd)).find((w) => w.title === TITLE);
    if (again) await pressButton(again.hwnd, 'Bekle');
    return look(page);
  }, { timeout: HANG_MS + 30000, every: 1000 });
  assert.deepEqual(answered, ['önceki', loads], 'the page was loaded again');
  assert.equal(await panelRequests(), requests);
  await until('no question left', async () => !(await ownedWindows(main.hwnd)).some((w) => w.title === TITLE));
});

test('"Yeniden yükle" loads the hung page again, in the same tab', { skip }, async (t) => {
  const shell = await launchShell();
  t.after(() => shell.stop());
  const { main, page, loads, requests } = await hangingPanel(shell, 0);
  const asked = await question(main, 90000);
  assert.equal(await pressButton(asked.hwnd, 'Yeniden yükle'), true);
  const answered = await until('the page loaded again', async () => {
    const now = await look(page);
    return now && now[0] === null && now;
  }, { timeout: 60000, every: 1000 });
  assert.equal(new URL(page.url()).pathname, '/panel');
  assert.equal(Number(answered[1]), Number(loads) + 1, 'not a reload of the same tab');
  assert.equal(await panelRequests(), requests + 1);
  assert.ok(!(await ownedWindows(main.hwnd)).some((w) => w.title === TITLE), 'the question stays');
});

test('a page that runs again while asked closes the question by itself', { skip }, async (t) => {
  const shell = await launchShell();
  t.after(() => shell.stop());
  const { main, page, loads, requests } = await hangingPanel(shell, HANG_MS);
  await question(main);
  const answered = await until('the page running again', () => look(page), { timeout: HANG_MS + 30000, every: 1000 });
  assert.deepEqual(answered, ['önceki', loads]);
  await until('the question closed by itself', async () =>
    !(await ownedWindows(main.hwnd)).some((w) => w.title === TITLE), { timeout: 15000 });
  assert.equal(await panelRequests(), requests);
});
