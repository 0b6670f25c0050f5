// The main window's navigations through NavigationStarting, frames left
// alone, and no window the shell does not manage.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { PANEL, launchShell, onWindows, pageAt, startDemoPanel, until } from './harness.mjs';

const skip = !onWindows() && 'runs on Windows with the WebView2 runtime only';
let panel;
before(async () => { if (!skip) panel = await startDemoPanel(); });
after(async () => { await panel?.stop(); });

async function panelPage(shell) {
  const page = await shell.page('the login page', pageAt(`${PANEL}/login`), { timeout: 30000 });
  await page.waitForLoadState('load');
  await page.goto(`${PANEL}/panel`);
  return page;
}

test('the router cannot put the window on /kayit: the attempt becomes a load of /login', { skip }, async (t) => {
  const shell = await launchShell();
  t.after(() => shell.stop());
  const page = await panelPage(shell);
  await page.click('#ac-yonlendir-kayit');
  await until('the login page', () => new URL(page.url()).pathname === '/login');
});

test('an outside address is refused before it is requested; the window stays on its page', { skip }, async (t) => {
  const shell = await launchShell();
  t.after(() => shell.stop());
  const page = await panelPage(shell);
  const requested = [];
  page.on('request', (request) => { if (request.url().startsWith('https://example.org')) requested.push(request.url()); });
  // The system's default browser opens example.org: the hand-off itself.
  await page.click('#ac-yeni-sekme-dis');
  await new Promise((resolve) => setTimeout(resolve, 1500));
  assert.equal(new URL(page.url()).pathname, '/panel');
  assert.deepEqual(requested, []);
});

test('a frame of another site navigates inside the page; the window stays', { skip }, async (t) => {
  const shell = await launchShell();
  t.after(() => shell.stop());
  const page = await panelPage(shell);
  await page.click('#ac-cerceve');
  await until('the framing page', () => new URL(page.url()).pathname === '/panel/cerceve');
  const frame = await until('the frame', () => page.frames().find((f) => f.url().includes('/cerceve') && f !== page.mainFrame()));
  await frame.click('#cerceve-baglanti');
  await until('the frame on its second page', () => page.frames().some((f) => f.url().endsWith('/cerceve/ikinci')));
  assert.equal(new URL(page.url()).pathname, '/panel/cerceve');
});

test('window.open and target=_blank open no window of the engine\'s own', { skip }, async (t) => {
  const shell = await launchShell();
  t.after(() => shell.stop());
  const page = await panelPage(shell);
  const windowsBefore = (await shell.windows()).length;
  const pagesBefore = shell.pages().length;
  await page.click('#ac-dis-pencere');
  await page.click('#ac-yeni-sekme-ic');
  await until('the patients page', () => new URL(page.url()).pathname === '/panel/hastalar');
  await new Promise((resolve) => setTimeout(resolve, 1000));
  assert.equal(shell.pages().length, pagesBefore);
  assert.equal((await shell.windows()).length, windowsBefore);
});
