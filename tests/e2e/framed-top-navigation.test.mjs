// A framed site of another origin cannot put a page of its own in the main
// window's place: its top.location to a blob: address it made, to a data:
// or about:blank address, or to a local server (127.0.0.1 on a port of
// another program), with no click and after the user clicks inside the frame, leaves the
// panel's page on screen, and none of the addresses it made reaches a
// default application.
import assert from 'node:assert/strict';
import { once } from 'node:events';
import { createServer } from 'node:http';
import { test } from 'node:test';

import { clickAt, keepText, sleep, startUrlPort, waitFor } from './harness.mjs';
import { startPanelShell } from './panel-session.mjs';

const FRAME = { x: 0, y: 0, width: 400, height: 300 };
const KINDS = ['blob', 'data', 'local-server'];
// How long the panel page waits after a try before it reports that it is
// still there: a navigation the shell let through would have replaced it.
const STAY_MS = 1500;

// The framed site: tries on load, and again when the user clicks it.
const framedPage = `<!doctype html><html lang="tr"><head><meta charset="utf-8"><title>çerçeve</title></head>
<body style="margin:0;background:#2a9d4b">
<button id="git" style="position:fixed;left:0;top:0;width:${FRAME.width}px;height:${FRAME.height}px">Devam</button>
<script>
const query = new URLSearchParams(location.search);
const kind = query.get("hedef");
const form = "<!doctype html><title>Oturum süresi doldu</title><form><input name=parola type=password></form>";
function target() {
  if (kind === "blob") return URL.createObjectURL(new Blob([form], { type: "text/html" }));
  if (kind === "data") return "data:text/html," + encodeURIComponent(form);
  if (kind === "about") return "about:blank";
  return location.protocol + "//127.0.0.1:" + location.port + "/yerel";
}
function go(how) {
  const address = target();
  let error = null;
  try {
    top.location = address;
  } catch (e) {
    error = String(e);
  }
  parent.postMessage({ kind, how, address, error }, "*");
}
// yol=tik: only when clicked.
if (query.get("yol") !== "tik") addEventListener("load", () => go("without-click"));
addEventListener("load", () => parent.postMessage({ kind, how: "ready" }, "*"));
document.getElementById("git").addEventListener("click", () => go("click"));
</script></body></html>`;

async function startFramedSite(t) {
  // One server on every loopback address: the framed site on 127.0.0.2 (a
  // host the panel shell script does not take for a copy of the panel) and
  // the local server on 127.0.0.1.
  const requests = [];
  const pages = {};
  const httpServer = createServer((request, response) => {
    requests.push(`${request.headers.host}${request.url}`);
    if (pages[request.url]) {
      response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' }).end(pages[request.url]);
    } else if (request.url.startsWith('/cerceve')) {
      response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' }).end(framedPage);
    } else {
      response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' }).end('<title>yerel sunucu</title>başka bir kullanıcının sunucusu');
    }
  });
  httpServer.listen(0, '0.0.0.0');
  await once(httpServer, 'listening');
  const port = httpServer.address().port;
  const other = {
    origin: `http://127.0.0.2:${port}`,
    local: `http://127.0.0.1:${port}`,
    requests: () => requests.slice(),
    page: (pathname, html) => { pages[pathname] = html; },
    stop: () => new Promise((resolve) => {
      httpServer.closeAllConnections();
      httpServer.close(() => resolve());
    }),
  };
  t.after(() => other.stop());
  return other;
}

const clickIntoFrame = ({ env, main }) =>
  clickAt(env, main.x + FRAME.x + FRAME.width / 2, main.y + FRAME.y + FRAME.height / 2, 1);

test('a framed site\'s top.location to its blob:, a data: address or a local server leaves the panel page on screen', async (t) => {
  const other = await startFramedSite(t);
  // The panel page frames each kind in turn, and after each try reports
  // (from itself, so only while it is the window's page) what it saw.
  const script = `
const page = Math.random().toString(36).slice(2);
const kinds = ${JSON.stringify(KINDS)};
const frame = document.createElement("iframe");
frame.style.cssText = "position:fixed;left:${FRAME.x}px;top:${FRAME.y}px;width:${FRAME.width}px;height:${FRAME.height}px;border:0";
let next = 0;
const frameNext = () => { frame.src = ${JSON.stringify(other.origin)} + "/cerceve?hedef=" + kinds[next++]; };
addEventListener("message", (event) => {
  if (event.source !== frame.contentWindow) return;
  const tried = event.data;
  if (tried.how === "ready") return;
  setTimeout(() => {
    report({ page, href: location.href, ...tried });
    if (tried.how === "click" && next < kinds.length) frameNext();
  }, ${STAY_MS});
});
addEventListener("load", () => { document.body.append(frame); frameNext(); });`;
  const context = await startPanelShell(t, { panel: { script }, fakeApplications: true });
  const { server, applications, shell } = context;
  t.after(() => keepText(shell.stdout(), 'console'));
  const reportOf = (kind, how) => server.reports().find((r) => r.kind === kind && r.how === how);
  const waitForReport = (kind, how) => waitFor(() => reportOf(kind, how), {
    what: `the panel page to be still there after the ${kind} try (${how})`, timeout: 20000,
  });

  for (const kind of KINDS) {
    await waitForReport(kind, 'without-click');
    // The user clicks inside the framed site.
    await clickIntoFrame(context);
    const clicked = await waitForReport(kind, 'click');
    assert.equal(clicked.error, null, `the frame's ${kind} try after a click did not even start`);
  }

  const reports = server.reports();
  assert.equal(new Set(reports.map((r) => r.page)).size, 1, 'the panel page was loaded again');
  assert.ok(reports.every((r) => r.href === `${server.origin}/login`), JSON.stringify(reports));
  // The local server never heard from the shell.
  assert.ok(!other.requests().some((address) => address.includes('/yerel')), JSON.stringify(other.requests()));
  // Only the local server's web address may have gone to the browser, as any
  // refused web address does; none of the addresses the frame made.
  const opened = await applications.opened();
  assert.ok(opened.every(({ argument }) => argument === `${other.local}/yerel`), JSON.stringify(opened));
});

// about:blank is never requested and takes the main frame's place as soon as
// it is decided, so the refusal comes when it commits: the window goes back
// to the panel page before it (restored from the back-forward cache, or
// loaded again), and nothing is handed out. Without a click the engine may already stop the frame; either way the
// panel stays.
test('a framed site\'s top.location to about:blank, with no click and after a click, ends on the panel page', async (t) => {
  const other = await startFramedSite(t);
  const script = `
const loads = Number(sessionStorage.getItem("yuklemeler") || 0);
sessionStorage.setItem("yuklemeler", String(loads + 1));
const frame = document.createElement("iframe");
frame.style.cssText = "position:fixed;left:${FRAME.x}px;top:${FRAME.y}px;width:${FRAME.width}px;height:${FRAME.height}px;border:0";
addEventListener("message", (event) => {
  if (event.source === frame.contentWindow && event.data.how === "ready") report({ loads, ready: true });
});
// Also when the page comes back from the back-forward cache.
addEventListener("pageshow", (event) => report({ loads, href: location.href, persisted: event.persisted }));
addEventListener("load", () => {
  // The first page's frame tries by itself too; later ones on a click only.
  frame.src = ${JSON.stringify(other.origin)} + "/cerceve?hedef=about" + (loads > 0 ? "&yol=tik" : "");
  document.body.append(frame);
});`;
  const context = await startPanelShell(t, { panel: { script }, fakeApplications: true });
  const { server, applications, shell } = context;
  const shown = () => server.reports().filter((r) => r.href);
  const latestLoad = () => Math.max(...shown().map((r) => r.loads));
  const waitForReady = (loads) => waitFor(() => server.reports().find((r) => r.loads === loads && r.ready), {
    what: `the framed site in the panel page (load ${loads + 1})`, timeout: 20000,
  });

  await waitForReady(0);
  await sleep(STAY_MS);
  await waitForReady(latestLoad());
  const shownBeforeClick = shown().length;
  await clickIntoFrame(context);
  await waitFor(() => shown().length > shownBeforeClick, {
    what: 'the panel page to be shown again after the click', timeout: 20000,
  });

  const reports = shown();
  assert.ok(reports.every((r) => r.href === `${server.origin}/login`), JSON.stringify(reports));
  const lines = shell.stderr().split('\n');
  assert.ok(lines.some((line) => line.includes('navigation refused: label=main url=about:blank')), shell.stderr());
  assert.ok(!lines.some((line) => line.includes('page load finished: label=main url=about:')), shell.stderr());
  assert.deepEqual(await applications.opened(), []);
});

// A framed site may send the window within the panel's own site without any
// activation (the engine allows a frame to navigate the top to an address
// that is same-site with it). One that sends it to a refused address of that
// site (here a local server on another port of the panel's host) and back
// to the panel, over and over, must launch nothing: not once per panel page
// that its loop brings, nor after the user clicks on the panel beside it.
test('a framed site that sends the window to a refused address of the panel\'s site and back, over and over, launches nothing', async (t) => {
  const other = await startFramedSite(t);
  const refusedPort = other.local.split(':').at(-1);
  const refused = `http://localhost:${refusedPort}/depo/dosya.pdf`;
  const rounds = 8;
  // The panel page counts its loads and, once the window is on screen, frames
  // the site; the site sends the window out and, a moment later, back to the
  // panel.
  const script = `
const loads = Number(sessionStorage.getItem("dongu") || 0) + 1;
sessionStorage.setItem("dongu", String(loads));
const frame = document.createElement("iframe");
frame.style.cssText = "position:fixed;left:${FRAME.x}px;top:${FRAME.y}px;width:${FRAME.width}px;height:${FRAME.height}px;border:0";
const start = () => {
  if (loads > ${rounds} || document.visibilityState !== "visible" || frame.isConnected) return;
  frame.src = ${JSON.stringify(other.origin)} + "/cerceve-dongu";
  document.body.append(frame);
};
addEventListener("load", start);
document.addEventListener("visibilitychange", start);`;
  const loop = `<!doctype html><title>döngü</title><body style="background:#2a9d4b"><script>
addEventListener("load", () => {
  top.location = ${JSON.stringify(refused)};
  setTimeout(() => { top.location = ${JSON.stringify('http://localhost:PANEL_PORT/login')}; }, 700);
});
</script></body>`;
  other.page('/cerceve-dongu', loop.replace('PANEL_PORT', String(startUrlPort())));
  const context = await startPanelShell(t, { panel: { script }, fakeApplications: true });
  const { server, applications, shell, env, main } = context;
  t.after(() => keepText(shell.stdout(), 'loop-console'));
  // Read off the program's log: the page's own reports are cut off by the
  // navigations it suffers.
  const tries = () => shell.stderr().split('\n')
    .filter((line) => line.includes(`navigation refused: label=main url=${refused}`)).length;
  // Half way, the user clicks on the panel page beside the frame: a gesture
  // in the window that the frame's script must not spend.
  await waitFor(() => tries() >= rounds / 2, { what: `try ${rounds / 2} of the loop`, timeout: 30000 });
  await clickAt(env, main.x + FRAME.width + 200, main.y + FRAME.height + 200, 1);
  await waitFor(() => tries() >= rounds, { what: `the loop's ${rounds} tries`, timeout: 60000 });
  const panelLoads = shell.stderr().split('\n')
    .filter((line) => line.includes(`page load finished: label=main url=${server.origin}/login`)).length;
  assert.ok(panelLoads >= rounds, `the frame brought the panel back only ${panelLoads} times`);

  // The refused address was never requested, and nothing reached a default application.
  assert.ok(!other.requests().some((address) => address.includes('/depo')), JSON.stringify(other.requests()));
  await sleep(STAY_MS);
  assert.deepEqual(await applications.opened(), [], 'the frame\'s loop launched the browser');
});
