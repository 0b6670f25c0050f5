// Downloads: files the page makes (save_download) and downloads the web view
// starts (DownloadStarting) land in the Downloads folder under free names.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { PANEL, cleanDownloads, launchShell, onWindows, pageAt, startDemoPanel, until } from './harness.mjs';

const skip = !onWindows() && 'runs on Windows with the WebView2 runtime only';
let panel;
before(async () => { if (!skip) panel = await startDemoPanel(); });
after(async () => { await panel?.stop(); });

async function panelPage(shell) {
  const page = await shell.page('the login page', pageAt(`${PANEL}/login`), { timeout: 30000 });
  await page.goto(`${PANEL}/panel`);
  return page;
}

test('a PDF made in the page and saved three times lands as belge.pdf, belge (2).pdf, belge (3).pdf', { skip }, async (t) => {
  const names = ['belge.pdf', 'belge (2).pdf', 'belge (3).pdf'];
  const folder = await cleanDownloads(names);
  t.after(() => cleanDownloads(names));
  const shell = await launchShell();
  t.after(() => shell.stop());
  const page = await panelPage(shell);
  for (const name of names) {
    await page.click('#ac-pdf-kaydet');
    await until(name, () => fs.existsSync(path.join(folder, name)));
  }
  for (const name of names) assert.equal(fs.readFileSync(path.join(folder, name)).subarray(0, 5).toString(), '%PDF-');
  assert.equal(new URL(page.url()).pathname, '/panel');
});

test('downloads the web view starts land under a free name with their bytes; another origin\'s and a 404 write nothing', { skip }, async (t) => {
  const names = ['rapor.pdf', 'rapor (2).pdf', 'dis-rapor.pdf', 'yok.pdf'];
  const folder = await cleanDownloads(names);
  t.after(() => cleanDownloads(names));
  fs.writeFileSync(path.join(folder, 'rapor.pdf'), 'önceki');
  const shell = await launchShell();
  t.after(() => shell.stop());
  const page = await panelPage(shell);
  await page.click('#ac-rapor-indir');
  await until('rapor (2).pdf written', () => fs.existsSync(path.join(folder, 'rapor (2).pdf')) &&
    fs.statSync(path.join(folder, 'rapor (2).pdf')).size > 0);
  assert.equal(fs.readFileSync(path.join(folder, 'rapor.pdf'), 'utf8'), 'önceki');
  // Another origin's download link is an outside address: the default
  // browser gets it (a browser window opens), nothing lands here.
  await page.click('#ac-dis-indir');
  await page.click('#ac-eksik-indir');
  await new Promise((resolve) => setTimeout(resolve, 2000));
  assert.equal(fs.existsSync(path.join(folder, 'dis-rapor.pdf')), false);
  assert.equal(fs.existsSync(path.join(folder, 'yok.pdf')), false);
  assert.equal(new URL(page.url()).pathname, '/panel');
  // No name was left reserved and empty.
  const empty = fs.readdirSync(folder).filter((name) => /^(rapor|dis-rapor|yok)/.test(name) &&
    fs.statSync(path.join(folder, name)).size === 0);
  assert.deepEqual(empty, []);
});

test('a web notification from the panel is granted and handed to the system', { skip }, async (t) => {
  const shell = await launchShell();
  t.after(() => shell.stop());
  const page = await panelPage(shell);
  await panel.clearLog();
  await page.click('#ac-bildirim');
  const [event] = await until('the notification event', () => panel.events('notification').then((e) => e.length && e));
  assert.equal(event.permission, 'granted');
});
