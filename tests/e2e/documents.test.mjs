// Opening documents: a PDF that the page makes is written into a folder of
// the shell's own in the user's runtime folder, readable by the user alone,
// and handed to the user's default PDF application (a fake one, registered
// in the test's own XDG data folder), with no notification.
import assert from 'node:assert/strict';
import { mkdir, readFile, stat, utimes, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';

import { sleep, waitFor } from './harness.mjs';
import { bytesOf, clickCell, loadsOf, namesIn, openPanelPage, startPanelShell } from './panel-session.mjs';

const PDF_APPLICATION = 'pelikent-test-pdf';
const isPdf = (bytes) => bytes.subarray(0, 5).toString('latin1') === '%PDF-';
const documentsOf = (home) => path.join(home.runtime, 'pelikent-belgeler');
const modeOf = async (file) => (await stat(file)).mode & 0o777;

test('a PDF the page sends to a pop-up is written for the user alone and opened by the default PDF application; documents older than a day went at start', async (t) => {
  // Left by an earlier run: one of two days ago, one of an hour ago.
  const prepare = async (home) => {
    await mkdir(documentsOf(home), { mode: 0o700 });
    for (const [name, hours] of [['Pelikent-belge-eski.pdf', 48], ['Pelikent-belge-dun.pdf', 1]]) {
      const file = path.join(documentsOf(home), name);
      await writeFile(file, '%PDF-1.4\n');
      const when = new Date(Date.now() - hours * 3600 * 1000);
      await utimes(file, when, when);
    }
  };
  const context = await startPanelShell(t, { fakeApplications: true, prepare });
  const { home, monitor, server, applications } = context;
  await openPanelPage(context);

  const before = Date.now();
  await clickCell(context, 'ac-pdf-ac');
  const [opened] = await waitFor(async () => {
    const entries = await applications.opened();
    return entries.length && entries;
  }, { what: 'the default PDF application to be started' });
  const after = Date.now();

  assert.equal(opened.application, PDF_APPLICATION);
  assert.equal(path.dirname(opened.argument), documentsOf(home));
  const match = /^Pelikent-belge-(\d+)\.pdf$/.exec(path.basename(opened.argument));
  assert.ok(match, `opened ${opened.argument}`);
  const stamp = Number(match[1]);
  assert.ok(stamp >= before - 1000 && stamp <= after, `time stamp ${stamp} outside ${before}…${after}`);
  assert.ok(isPdf(await bytesOf(documentsOf(home), path.basename(opened.argument))));
  assert.equal(await modeOf(opened.argument), 0o600);
  assert.equal(await modeOf(documentsOf(home)), 0o700);
  assert.deepEqual((await namesIn(documentsOf(home))).filter((name) => !name.startsWith('Pelikent-belge-1')),
    ['Pelikent-belge-dun.pdf']);
  assert.deepEqual(await namesIn(home.tmp), []);

  // Nothing else happens on this road: one application, no notification,
  // nothing in Downloads, and the panel window stays where it was.
  await sleep(1000);
  assert.equal((await applications.opened()).length, 1);
  assert.deepEqual(monitor.notifications(), []);
  assert.deepEqual(await namesIn(home.downloads), []);
  assert.equal((await loadsOf(server, '/panel')).length, 1);
  assert.deepEqual((await server.events('load')).map((load) => load.path), ['/login', '/panel']);
});

// The page calls the command itself and reports each reply.
const PDF_TEXT = '%PDF-1.4\n% ilk\n%%EOF\n';
const OPEN_DOCUMENTS = `
(async () => {
  const pdf = btoa(${JSON.stringify(PDF_TEXT)});
  const calls = [
    { name: "", data: pdf },
    { name: "rapor/ocak:2026.pdf", data: pdf },
    { name: "bozuk.pdf", data: "data:application/pdf;base64," + pdf },
  ];
  const replies = [];
  for (const args of calls) {
    try {
      replies.push({ ok: true, value: await bridge().invoke("open_document", args) });
    } catch (error) {
      replies.push({ ok: false, value: error });
    }
  }
  await report(replies);
})();`;

test('open_document replies null, cleans the name, and opens nothing for a payload it cannot decode', async (t) => {
  const context = await startPanelShell(t, { fakeApplications: true, panel: { script: OPEN_DOCUMENTS } });
  const { home, monitor, server, applications } = context;
  const [replies] = await waitFor(() => server.reports().length && server.reports(), { what: 'the replies' });

  assert.deepEqual(replies, [
    { ok: true, value: null },
    { ok: true, value: null },
    { ok: false, value: 'belge çözülemedi: Invalid symbol 58, offset 4.' },
  ]);
  const expected = [path.join(documentsOf(home), 'belge.pdf'), path.join(documentsOf(home), 'rapor-ocak-2026.pdf')];
  await waitFor(async () => (await applications.opened()).length >= 2, { what: 'both documents to be opened' });
  await sleep(500);
  assert.deepEqual(await applications.opened(),
    expected.map((argument) => ({ application: PDF_APPLICATION, argument })));
  for (const file of expected) assert.equal(await readFile(file, 'latin1'), PDF_TEXT);
  assert.deepEqual((await namesIn(documentsOf(home))).filter((name) => name.startsWith('bozuk')), []);
  assert.deepEqual(monitor.notifications(), []);
});
