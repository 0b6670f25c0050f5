// Saving downloads, watched from outside: the files in the Downloads folder,
// the notifications and the file manager calls on the session bus, and the
// replies that a page gets from the real command bridge.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { readFile, rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';

import { sleep, waitFor } from './harness.mjs';
import {
  NOT_SAVED_BODY, NOT_SAVED_TITLE, SAVED_TITLE, bytesOf, clickCell, loadsOf, namesIn, notificationsOf,
  openPanelPage, savedBody, shownPaths, startPanelShell,
} from './panel-session.mjs';

const isPdf = (bytes) => bytes.subarray(0, 5).toString('latin1') === '%PDF-';
const saved = (name) => ({ appName: 'Pelikent', summary: SAVED_TITLE, body: savedBody(name) });
const notSaved = { appName: 'Pelikent', summary: NOT_SAVED_TITLE, body: NOT_SAVED_BODY };

// Long enough for a refused or failed save to have shown whatever it would.
const SETTLE_MS = 1500;

test('a PDF made in the page and saved three times lands as belge.pdf, belge (2).pdf, belge (3).pdf, each announced and shown', async (t) => {
  const context = await startPanelShell(t);
  const { home, monitor } = context;
  await openPanelPage(context);

  const expected = ['belge.pdf', 'belge (2).pdf', 'belge (3).pdf'];
  for (const [index, name] of expected.entries()) {
    await clickCell(context, 'ac-pdf-kaydet');
    // One click at a time: each save must have found the earlier files.
    await waitFor(() => monitor.notifications().length === index + 1, { what: `the notification for ${name}` });
  }
  assert.deepEqual(await namesIn(home.downloads), [...expected].sort());
  for (const name of expected) assert.ok(isPdf(await bytesOf(home.downloads, name)), `${name} is no PDF`);
  assert.deepEqual(notificationsOf(monitor), expected.map(saved));
  await waitFor(() => monitor.shownItems().length === 3, { what: 'three ShowItems calls' });
  assert.deepEqual(shownPaths(monitor), expected.map((name) => [path.join(home.downloads, name)]));
});

// The page calls the command itself, as the panel shell script does, and
// reports what the bridge answered.
const SAVE_THREE_TIMES_AND_ONE_BAD = `
(async () => {
  const text = "%PDF-1.4\\n% Pelikent deneme belgesi – çğıöşü\\n%%EOF\\n";
  const data = btoa(String.fromCharCode(...new TextEncoder().encode(text)));
  const calls = [{ name: "belge.pdf", data }, { name: "belge.pdf", data }, { name: "belge.pdf", data },
    { name: "belge.pdf", data: "QQ" }];
  const replies = [];
  for (const args of calls) {
    try {
      replies.push({ ok: true, value: await bridge().invoke("save_download", args) });
    } catch (error) {
      replies.push({ ok: false, value: error });
    }
  }
  await report({ text, replies });
})();`;

test('save_download replies with the name it saved under, and refuses bad Base64 before writing or notifying', async (t) => {
  const context = await startPanelShell(t, { panel: { script: SAVE_THREE_TIMES_AND_ONE_BAD } });
  const { home, monitor, server } = context;
  const [{ text, replies }] = await waitFor(() => server.reports().length && server.reports(),
    { what: 'the page to report the replies' });

  assert.deepEqual(replies, [
    { ok: true, value: 'belge.pdf' },
    { ok: true, value: 'belge (2).pdf' },
    { ok: true, value: 'belge (3).pdf' },
    { ok: false, value: 'dosya çözülemedi: Invalid padding' },
  ]);
  assert.deepEqual(await namesIn(home.downloads), ['belge (2).pdf', 'belge (3).pdf', 'belge.pdf']);
  for (const name of ['belge.pdf', 'belge (2).pdf', 'belge (3).pdf']) {
    assert.equal((await bytesOf(home.downloads, name)).toString('utf8'), text, name);
  }
  await sleep(SETTLE_MS);
  assert.deepEqual(notificationsOf(monitor), ['belge.pdf', 'belge (2).pdf', 'belge (3).pdf'].map(saved));
  assert.equal(monitor.shownItems().length, 3);
});

// The demo panel's other origin is no host of the panel: its download link
// takes the road of outside addresses, to the browser, and the shell opens
// not even a connection to it.
test('a download link to another origin goes to the default browser; the shell does not connect to that host', async (t) => {
  const context = await startPanelShell(t, { fakeApplications: true });
  const { home, monitor, server, applications } = context;
  await openPanelPage(context);
  const otherPort = server.port + 1;
  const address = `http://localhost:${otherPort}/dosyalar/dis-rapor.pdf`;
  const connectionsToOther = async () =>
    (await server.log()).filter((entry) => entry.kind === 'connection' && entry.port === otherPort).length;
  const before = await connectionsToOther();

  await clickCell(context, 'ac-dis-indir');
  await waitFor(async () => (await applications.opened()).length === 1, { what: 'the browser to be asked' });
  assert.deepEqual(await applications.opened(), [{ application: 'pelikent-test-browser', argument: address }]);
  await sleep(SETTLE_MS);
  assert.equal(await connectionsToOther(), before, 'the shell connected to the other origin');
  assert.deepEqual((await server.log()).filter((entry) => entry.kind === 'request' && entry.port === otherPort), []);
  assert.deepEqual(await namesIn(home.downloads), []);
  assert.deepEqual(notificationsOf(monitor), []);
  // The page did not go anywhere: the panel page loaded once and nothing else did.
  assert.deepEqual((await server.events('load')).map((load) => load.path), ['/login', '/panel']);
  assert.equal((await loadsOf(server, '/panel')).length, 1);
});

test('a same-origin link answered with 404 writes nothing and tells nothing', async (t) => {
  const context = await startPanelShell(t);
  const { home, monitor, server } = context;
  await openPanelPage(context);

  await clickCell(context, 'ac-eksik-indir');
  await waitFor(() => server.requests('/dosyalar/yok.pdf').then((requests) => requests.length === 1),
    { what: 'the page to fetch the missing file' });
  await sleep(SETTLE_MS);
  assert.deepEqual(await namesIn(home.downloads), []);
  assert.deepEqual(notificationsOf(monitor), []);
  assert.deepEqual(monitor.shownItems(), []);
});

// The web view's own downloads (a frame's document answered as an
// attachment), from the panel's origin: a host the window may show, so
// nothing but the download itself is judged here.
test('a web-view download that fails with 404 writes nothing and is reported once as not saved', async (t) => {
  const asked = [];
  const routes = {
    '/dosyalar/yok.pdf': (request, response) => {
      asked.push(request.url);
      // An attachment, so that the web view downloads it instead of showing it.
      response.writeHead(404, { 'content-type': 'application/pdf', 'content-disposition': 'attachment; filename="yok.pdf"' });
      response.end('bulunamadı');
    },
  };
  const script = `addEventListener("load", () => {
    const frame = document.createElement("iframe");
    frame.hidden = true;
    frame.src = "/dosyalar/yok.pdf";
    document.body.append(frame);
  });`;
  const context = await startPanelShell(t, { panel: { script, routes } });
  const { home, monitor } = context;

  await waitFor(() => asked.length === 1, { what: 'the web view to ask for the file' });
  await waitFor(() => monitor.notifications().length > 0, { what: 'the not-saved notification' });
  await sleep(SETTLE_MS);
  assert.deepEqual(notificationsOf(monitor), [notSaved]);
  assert.deepEqual(await namesIn(home.downloads), []);
  assert.deepEqual(monitor.shownItems(), []);
});

// The server holds both answers back until it has been asked twice, so
// both destinations are decided before either download is written.
test('two web-view downloads of one name, decided before either finishes, land under two names', async (t) => {
  const waiting = [];
  const asked = [];
  const routes = {
    '/dosyalar/fatura.pdf': (request, response) => {
      asked.push(request.url);
      response.writeHead(200, { 'content-type': 'application/pdf', 'content-disposition': 'attachment; filename="fatura.pdf"' });
      response.write(`%PDF-1.4 ${request.url}\n`);
      waiting.push(() => response.end('%%EOF\n'));
      if (waiting.length === 2) setTimeout(() => waiting.forEach((end) => end()), 500);
    },
  };
  // A frame each: a second navigation of the main frame would end the first.
  const script = `addEventListener("load", () => {
    for (const n of [1, 2]) {
      const frame = document.createElement("iframe");
      frame.hidden = true;
      frame.src = "/dosyalar/fatura.pdf?kopya=" + n;
      document.body.append(frame);
    }
  });`;
  const context = await startPanelShell(t, { panel: { script, routes } });
  const { home, monitor } = context;

  await waitFor(() => asked.length === 2, { what: 'the web view to ask for both' });
  await waitFor(() => monitor.notifications().length === 2, { what: 'both downloads to be announced' });
  assert.deepEqual(await namesIn(home.downloads), ['fatura (2).pdf', 'fatura.pdf']);
  const bodies = await Promise.all(['fatura.pdf', 'fatura (2).pdf'].map(async (name) =>
    (await bytesOf(home.downloads, name)).toString('latin1')));
  assert.deepEqual(bodies.sort(), ['%PDF-1.4 /dosyalar/fatura.pdf?kopya=1\n%%EOF\n',
    '%PDF-1.4 /dosyalar/fatura.pdf?kopya=2\n%%EOF\n']);
  assert.deepEqual(notificationsOf(monitor).sort((a, b) => a.body.localeCompare(b.body)),
    [saved('fatura (2).pdf'), saved('fatura.pdf')].sort((a, b) => a.body.localeCompare(b.body)));
});

// Names a server gives in Content-Disposition that would deceive (a
// right-to-left override shows "fatura" + "exe.pdf"), name a Windows device,
// lose their end on a Windows share, or be too long for the file system.
test('a web-view download is saved under the server\'s name cleaned: no controls, no device, no final dot, within 255 bytes', async (t) => {
  const cases = [
    // WebKit itself puts "_" for the override and the line break.
    ["attachment; filename*=UTF-8''fatura%E2%80%AEfdp.exe", 'fatura_fdp.exe'],
    ["attachment; filename*=UTF-8''sat%C4%B1r%0Asonu.csv", 'satır_sonu.csv'],
    ['attachment; filename="nul.pdf"', 'nul_.pdf'],
    ['attachment; filename="Com7 .txt"', 'Com7_ .txt'],
    ['attachment; filename="rapor.pdf. ."', 'rapor.pdf'],
    // WebKit writes to the name + ".wkdownload" first: 244 bytes at most.
    [`attachment; filename*=UTF-8''${'%C5%9F'.repeat(150)}.pdf`, `${'ş'.repeat(120)}.pdf`],
  ];
  const asked = [];
  const routes = {};
  cases.forEach(([disposition], i) => {
    routes[`/ek/${i}`] = (request, response) => {
      asked.push(request.url);
      response.writeHead(200, { 'content-type': 'application/octet-stream', 'content-disposition': disposition });
      response.end(`ek ${i}`);
    };
  });
  const script = `addEventListener("load", () => {
    for (let i = 0; i < ${cases.length}; ++i) {
      const frame = document.createElement("iframe");
      frame.hidden = true;
      frame.src = "/ek/" + i;
      document.body.append(frame);
    }
  });`;
  const context = await startPanelShell(t, { panel: { script, routes } });
  const { home, monitor } = context;

  await waitFor(() => asked.length === cases.length, { what: 'the web view to ask for every file' });
  await waitFor(() => monitor.notifications().length === cases.length, { what: 'every download to be announced' });
  const expected = cases.map(([, name]) => name);
  assert.deepEqual(await namesIn(home.downloads), [...expected].sort());
  for (const [i, name] of expected.entries()) {
    assert.equal((await bytesOf(home.downloads, name)).toString('latin1'), `ek ${i}`, name);
    assert.ok(Buffer.byteLength(name) <= 244, name);
  }
  const byBody = (a, b) => a.body.localeCompare(b.body);
  assert.deepEqual(notificationsOf(monitor).sort(byBody), expected.map(saved).sort(byBody));
});

const SAVE_ONE = `
(async () => {
  const data = btoa("Ad;Telefon\\nAyse;0532\\n");
  try {
    await report({ ok: true, value: await bridge().invoke("save_download", { name: "hastalar.csv", data }) });
  } catch (error) {
    await report({ ok: false, value: error });
  }
})();`;

// GLib has no Downloads folder for a missing entry; xdg-user-dirs marks a
// switched-off folder by pointing it at the home folder.
for (const [situation, userDirs] of [
  ['no Downloads entry', '# no Downloads folder\n'],
  ['a Downloads entry that points at the home folder', 'XDG_DOWNLOAD_DIR="$HOME/"\n'],
]) {
  test(`with ${situation} the file lands in the temporary folder, and the notice still names Downloads`, async (t) => {
    const context = await startPanelShell(t, {
      panel: { script: SAVE_ONE },
      prepare: (home) => writeFile(path.join(home.config, 'user-dirs.dirs'), userDirs),
    });
    const { home, monitor, server } = context;
    const [reply] = await waitFor(() => server.reports().length && server.reports(), { what: 'the reply' });
    assert.deepEqual(reply, { ok: true, value: 'hastalar.csv' });
    assert.equal((await bytesOf(home.tmp, 'hastalar.csv')).toString(), 'Ad;Telefon\nAyse;0532\n');
    assert.deepEqual(await namesIn(home.downloads), []);
    assert.equal((await namesIn(home.home)).includes('hastalar.csv'), false, 'saved into the home folder');
    await waitFor(() => monitor.notifications().length === 1, { what: 'the notification' });
    assert.deepEqual(notificationsOf(monitor), [saved('hastalar.csv')]);
    await waitFor(() => monitor.shownItems().length === 1, { what: 'the ShowItems call' });
    assert.deepEqual(shownPaths(monitor), [[path.join(home.tmp, 'hastalar.csv')]]);
  });
}

test('a Downloads folder that is gone is not made again: the save fails and the user is told', async (t) => {
  const context = await startPanelShell(t, {
    panel: { script: SAVE_ONE },
    prepare: (home) => rm(home.downloads, { recursive: true }),
  });
  const { home, monitor, server } = context;
  const [reply] = await waitFor(() => server.reports().length && server.reports(), { what: 'the reply' });
  assert.equal(reply.ok, false);
  assert.equal(typeof reply.value, 'string');
  assert.notEqual(reply.value, '');
  assert.equal(existsSync(home.downloads), false, 'the Downloads folder was made');
  await waitFor(() => monitor.notifications().length === 1, { what: 'the notification' });
  await sleep(SETTLE_MS);
  assert.deepEqual(notificationsOf(monitor), [notSaved]);
  assert.deepEqual(monitor.shownItems(), []);
});

// Registers a fake folder application as the user's default for folders,
// beside the harness's fake applications (it records into the same log).
async function registerFakeFolderApplication(home) {
  const id = 'pelikent-test-files';
  const log = path.join(home.root, 'opened.log');
  const script = path.join(home.root, 'fake-application.sh');
  await writeFile(path.join(home.data, 'applications', `${id}.desktop`), [
    '[Desktop Entry]', 'Type=Application', `Name=${id}`, 'NoDisplay=true',
    `Exec=env PELIKENT_TEST_OPENED_LOG=${log} ${script} ${id} %f`, 'MimeType=inode/directory;', '',
  ].join('\n'));
  const list = path.join(home.config, 'mimeapps.list');
  const text = await readFile(list, 'utf8');
  await writeFile(list, text.replace('[Default Applications]\n', `[Default Applications]\ninode/directory=${id}.desktop\n`));
}

test('with no file manager on the bus the Downloads folder is opened by the default folder application', async (t) => {
  const context = await startPanelShell(t, {
    panel: { script: SAVE_ONE },
    fakeApplications: true,
    prepare: registerFakeFolderApplication,
  });
  const { home, monitor, server, applications } = context;
  const [reply] = await waitFor(() => server.reports().length && server.reports(), { what: 'the reply' });
  assert.deepEqual(reply, { ok: true, value: 'hastalar.csv' });
  await waitFor(async () => (await applications.opened()).length > 0, { what: 'the folder application to start' });
  await sleep(500);
  assert.deepEqual(await applications.opened(), [{ application: 'pelikent-test-files', argument: home.downloads }]);
  // It was asked for after the file manager had been tried.
  assert.deepEqual(shownPaths(monitor), [[path.join(home.downloads, 'hastalar.csv')]]);
});

// A burst: the page starts every save in the same moment and waits for none.
const BURST = 120;
const expectedBurstNames = ['belge.pdf', ...Array.from({ length: BURST - 1 }, (_, i) => `belge (${i + 2}).pdf`)];

const SAVE_BURST = `
(async () => {
  const calls = Array.from({ length: ${BURST} }, (_, i) => {
    const text = "%PDF-1.4\\n% belge " + i + "\\n%%EOF\\n";
    return bridge().invoke("save_download", { name: "belge.pdf", data: btoa(text) })
      .then((value) => ({ ok: true, value, text }), (error) => ({ ok: false, value: error, text }));
  });
  await report(await Promise.all(calls));
})();`;

test(`${BURST} saves of one name called at once all land, each reply names the file that holds its bytes, and the notices follow the names' order`, async (t) => {
  const context = await startPanelShell(t, { panel: { script: SAVE_BURST } });
  const { home, monitor, server } = context;
  const [replies] = await waitFor(() => server.reports().length && server.reports(), { what: 'the page to report the replies' });

  assert.equal(replies.length, BURST);
  assert.deepEqual(replies.filter((reply) => !reply.ok), []);
  assert.deepEqual(replies.map((reply) => reply.value).sort(), [...expectedBurstNames].sort());
  assert.deepEqual(await namesIn(home.downloads), [...expectedBurstNames].sort());
  for (const reply of replies) {
    assert.equal((await bytesOf(home.downloads, reply.value)).toString('latin1'), reply.text, reply.value);
  }
  // One call at a time, to its end: the n-th notice names the n-th name.
  await waitFor(() => monitor.notifications().length === BURST, { what: `${BURST} notifications` });
  assert.deepEqual(notificationsOf(monitor), expectedBurstNames.map(saved));
});

const CLICK_BURST = `
addEventListener("load", () => {
  for (let i = 0; i < ${BURST}; i += 1) {
    const link = document.createElement("a");
    link.href = URL.createObjectURL(new Blob(["%PDF-1.4\\n% belge " + i + "\\n%%EOF\\n"], { type: "application/pdf" }));
    link.download = "belge.pdf";
    link.click();
  }
});`;

test(`${BURST} blob links of one name clicked in a loop land as ${BURST} files with ${BURST} different contents`, async (t) => {
  const context = await startPanelShell(t, { panel: { script: CLICK_BURST } });
  const { home, monitor } = context;
  await waitFor(async () => (await namesIn(home.downloads)).length === BURST, { what: `${BURST} files` });
  await waitFor(() => monitor.notifications().length === BURST, { what: `${BURST} notifications` });
  assert.deepEqual(await namesIn(home.downloads), [...expectedBurstNames].sort());
  const contents = await Promise.all(expectedBurstNames.map((name) => bytesOf(home.downloads, name)));
  assert.deepEqual(contents.map((bytes) => bytes.toString('latin1')).sort(),
    Array.from({ length: BURST }, (_, i) => `%PDF-1.4\n% belge ${i}\n%%EOF\n`).sort());
  assert.deepEqual(notificationsOf(monitor), expectedBurstNames.map(saved));
});

// A file the page builds itself, several of the pieces the panel shell reads
// it in and a byte more, every byte value in no simple cycle; its blob: link
// clicked, then its address revoked and the blob let go at once. The page
// reports any blob: address that is fetched.
const PAGE_FILE_BYTES = 4 * 0x180000 + 1;
const pageFilePattern = (length) => {
  const bytes = new Uint8Array(length);
  for (let i = 0; i < length; i += 1) bytes[i] = (i * 131 + (i >> 11) * 7 + (i >> 3)) & 255;
  return bytes;
};
const PAGE_FILE = `
const pattern = ${pageFilePattern.toString()};
const realFetch = window.fetch;
window.fetch = function (address) {
  const text = String(address instanceof Request ? address.url : address);
  if (text.startsWith("blob:")) report({ fetched: text });
  return realFetch.apply(this, arguments);
};
addEventListener("load", () => {
  const link = document.createElement("a");
  link.href = URL.createObjectURL(new Blob([pattern(${PAGE_FILE_BYTES})], { type: "application/octet-stream" }));
  link.download = "sayfada-yapilan.bin";
  link.textContent = "indir";
  document.body.append(link);
  link.click();
  URL.revokeObjectURL(link.href);
  link.remove();
  report({ clicked: true });
});`;

test('a file the page built lands byte for byte from its blob, read without fetching its address, also revoked at once', async (t) => {
  const context = await startPanelShell(t, { panel: { script: PAGE_FILE } });
  const { home, monitor, server } = context;
  await waitFor(() => monitor.notifications().length === 1, { what: 'the notification' });
  assert.deepEqual(notificationsOf(monitor), [saved('sayfada-yapilan.bin')]);
  const written = await bytesOf(home.downloads, 'sayfada-yapilan.bin');
  assert.equal(written.length, PAGE_FILE_BYTES);
  assert.ok(written.equals(Buffer.from(pageFilePattern(PAGE_FILE_BYTES))), 'the file is not the page\'s bytes');
  await sleep(SETTLE_MS);
  assert.deepEqual(server.reports(), [{ clicked: true }]);
});
