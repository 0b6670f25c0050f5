// Who may call the commands, watched from outside: the files in the
// Downloads folder, the notifications on the session bus, what the default
// applications were asked to open, and the replies pages got from the real
// command bridge.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';

import { clickAt, runTool, sleep, startUrlPort, waitFor } from './harness.mjs';
import { namesIn, startOtherOrigin, startPanelShell } from './panel-session.mjs';

// Long enough for a refused call to have done whatever it would have done.
const SETTLE_MS = 1500;

const refusal = (command) => `Command ${command} not allowed by ACL`;

// Page-side helper: the outcome of one bridge call as { ok, value }.
const CALL = `
const call = (command, args) => bridge().invoke(command, args).then(
  (value) => ({ ok: true, value }), (value) => ({ ok: false, value }));
const base64 = (text) => btoa(String.fromCharCode(...new TextEncoder().encode(text)));
`;

const reportsOf = (server, kind) => server.reports().filter((report) => report.kind === kind);

test('the panel in the main window saves a file; the same call from a print window is refused and writes nothing', async (t) => {
  // The print window's document is the HTML the panel hands over; its
  // script calls save_download from there and reports over a beacon.
  const printed = `<!doctype html><html><head><title>Yazdırma denemesi</title></head><body><p>fatura</p>
<script>
  const done = (value) => { new Image().src = "http://localhost:${startUrlPort()}/__beacon?" + encodeURIComponent(JSON.stringify(value)); };
  window.__PELIKENT_INTERNALS__.invoke("save_download", { name: "yazdirma-penceresi.txt", data: "QQ==" })
    .then((value) => done({ ok: true, value, origin: location.origin }),
          (value) => done({ ok: false, value, origin: location.origin }));
</script></body></html>`;
  const beacons = [];
  let go = false;
  const context = await startPanelShell(t, {
    panel: {
      script: `${CALL}
(async () => {
  const saved = await call("save_download", { name: "izin-denemesi.txt", data: base64("merhaba dünya") });
  await report({ kind: "main", saved });
  // The print window would take the focus; it opens once the test has seen the main window.
  while ((await fetch("/__go")).status !== 200) await new Promise((resolve) => setTimeout(resolve, 100));
  await report({ kind: "print", reply: await call("print_html", { html: ${JSON.stringify(printed).replaceAll('</', '<\\/')} }) });
})();`,
      routes: {
        '/__go': (request, response) => response.writeHead(go ? 200 : 204).end(),
        '/__beacon': (request, response) => {
          beacons.push(JSON.parse(decodeURIComponent(request.url.slice(request.url.indexOf('?') + 1))));
          response.writeHead(204).end();
        },
      },
    },
  });
  const { home, server } = context;
  go = true;

  const [main] = await waitFor(() => reportsOf(server, 'main').length && reportsOf(server, 'main'),
    { what: 'the main window\'s save' });
  assert.deepEqual(main.saved, { ok: true, value: 'izin-denemesi.txt' });
  assert.equal(await readFile(path.join(home.downloads, 'izin-denemesi.txt'), 'utf8'), 'merhaba dünya');

  const [print] = await waitFor(() => reportsOf(server, 'print').length && reportsOf(server, 'print'),
    { what: 'the print_html reply' });
  assert.deepEqual(print.reply, { ok: true, value: null });
  const [fromPrintWindow] = await waitFor(() => beacons.length && beacons, { what: 'the print window\'s report' });
  // The print window shows a page of the shell's own origin and still may not call.
  assert.deepEqual(fromPrintWindow, { ok: false, value: refusal('save_download'), origin: 'pelikent://app' });
  await sleep(SETTLE_MS);
  assert.deepEqual(await namesIn(home.downloads), ['izin-denemesi.txt']);
});

test('a frame of another origin inside the panel page is refused; a frame of the panel\'s own origin is not', async (t) => {
  // Each frame tries the calls and hands the outcomes to the panel page.
  const framePage = (name) => `<!doctype html><meta charset="utf-8"><title>çerçeve</title><script>
  // A script error (not a reply) is passed on as text, so it can travel in postMessage.
  const invoke = (command, args) => window.__PELIKENT_INTERNALS__.invoke(command, args).then(
    (value) => ({ ok: true, value }),
    (value) => ({ ok: false, value: value instanceof Error ? "script error: " + value.message : value }));
  (async () => {
    const saved = await invoke("save_download", { name: "${name}", data: "QQ==" });
    const notified = await invoke("notification|notify", { title: "Çerçeve bildirimi", body: "${name}" });
    parent.postMessage({ origin: location.origin, saved, notified }, "*");
  })();
</script>`;
  const other = await startOtherOrigin((request, response) => {
    response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' }).end(framePage('yabanci-cerceve.txt'));
  });
  t.after(() => other.stop());
  const context = await startPanelShell(t, {
    panel: {
      script: `
window.addEventListener("message", (event) => report({ kind: "frame", from: event.origin, outcome: event.data }));
for (const source of ["/destek", ${JSON.stringify(`${other.origin}/destek`)}]) {
  const frame = document.createElement("iframe");
  frame.src = source;
  document.body.append(frame);
}`,
      // A path the panel shell script lets a panel document stay on.
      routes: {
        '/destek': (request, response) => {
          response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' }).end(framePage('ayni-koken-cerceve.txt'));
        },
      },
    },
  });
  const { home, server, monitor } = context;

  const frames = await waitFor(() => reportsOf(server, 'frame').length === 2 && reportsOf(server, 'frame'),
    { what: 'both frames\' reports' });
  const byOrigin = Object.fromEntries(frames.map((frame) => [frame.from, frame.outcome]));
  assert.deepEqual(byOrigin[other.origin], {
    origin: other.origin,
    saved: { ok: false, value: refusal('save_download') },
    notified: { ok: false, value: refusal('notification|notify') },
  });
  assert.deepEqual(byOrigin[server.origin], {
    origin: server.origin,
    saved: { ok: true, value: 'ayni-koken-cerceve.txt' },
    notified: { ok: true, value: null },
  });
  await sleep(SETTLE_MS);
  assert.deepEqual(await namesIn(home.downloads), ['ayni-koken-cerceve.txt']);
  // The download notification and the same-origin frame's own; nothing from the other origin.
  const bodies = monitor.notifications().map((n) => n.body);
  assert.ok(bodies.includes('ayni-koken-cerceve.txt'), JSON.stringify(bodies));
  assert.ok(!bodies.includes('yabanci-cerceve.txt'), JSON.stringify(bodies));
});

test('new Notification from the panel shows a desktop notification', async (t) => {
  const title = 'Randevu hatırlatması';
  const body = 'Ayşe Yılmaz – bugün 14:30, Dr. Deniz Kaya';
  const context = await startPanelShell(t, {
    panel: {
      script: `
(async () => {
  const before = Notification.permission;
  const asked = await Notification.requestPermission();
  const event = await new Promise((resolve) => {
    const n = new Notification(${JSON.stringify(title)}, { body: ${JSON.stringify(body)} });
    n.onshow = () => resolve("show");
    n.onerror = () => resolve("error");
  });
  await report({ kind: "notification", before, asked, after: Notification.permission, event });
})();`,
    },
  });
  const { server, monitor } = context;
  const [outcome] = await waitFor(() => reportsOf(server, 'notification').length && reportsOf(server, 'notification'),
    { what: 'the page\'s report' });
  assert.equal(outcome.asked, 'granted');
  assert.equal(outcome.after, 'granted');
  assert.equal(outcome.event, 'show');
  assert.ok(['default', 'granted'].includes(outcome.before), outcome.before);
  const shown = await waitFor(() => monitor.notifications().length && monitor.notifications(),
    { what: 'the Notify call' });
  assert.deepEqual(shown.map(({ appName, summary, body: text }) => ({ appName, summary, body: text })),
    [{ appName: 'Pelikent', summary: title, body }]);
});

test('a ctrl-click on a panel link goes to the opener, which opens nothing', async (t) => {
  // Two big links in the page's top left; the page's own window listener runs
  // after the opener's (both bubble, the opener's came first) and reports
  // whether the click reached it already cancelled.
  const context = await startPanelShell(t, {
    fakeApplications: true,
    panel: {
      script: `
for (const [id, href, top] of [["web", "https://example.org/", 0], ["posta", "mailto:destek@example.org", 200]]) {
  const link = document.createElement("a");
  link.id = id;
  link.href = href;
  link.textContent = href;
  link.style.cssText = "position:fixed;left:0;top:" + top + "px;width:400px;height:150px;display:block;background:#eee";
  document.body.append(link);
}
window.addEventListener("click", (event) => {
  const link = event.target.closest("a");
  report({ kind: "click", link: link && link.id, ctrl: event.ctrlKey, cancelled: event.defaultPrevented });
});
report({ kind: "ready" });`,
    },
  });
  const { env, main, server, applications } = context;
  await waitFor(() => reportsOf(server, 'ready').length, { what: 'the page' });

  for (const y of [75, 275]) {
    await runTool('xdotool', ['mousemove', String(main.x + 200), String(main.y + y)], { env });
    await runTool('xdotool', ['keydown', 'ctrl'], { env });
    await clickAt(env, main.x + 200, main.y + y, 1);
    await runTool('xdotool', ['keyup', 'ctrl'], { env });
  }
  const clicks = await waitFor(() => reportsOf(server, 'click').length === 2 && reportsOf(server, 'click'),
    { what: 'both clicks to reach the page' });
  assert.deepEqual(clicks.map(({ link, ctrl, cancelled }) => ({ link, ctrl, cancelled })), [
    { link: 'web', ctrl: true, cancelled: true },
    { link: 'posta', ctrl: true, cancelled: true },
  ]);
  await sleep(SETTLE_MS);
  assert.deepEqual(await applications.opened(), []);
  // The window stayed on its page: no second load of the start page, no other one.
  assert.equal(reportsOf(server, 'ready').length, 1);
});
