// What the download, document and printing tests share: a desktop with the
// program on a panel (the demo panel, or a page of the test's own on the
// panel's port), the session bus watched from the start, the main window
// found, and clicks on the demo panel's action grid.
import { createServer } from 'node:http';
import { once } from 'node:events';
import { readdir, readFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import {
  activeWindow, clickAt, runTool, launchShell, registerFakeApplications, startBusMonitor, startDemoPanel,
  startSession, startUrlPort, stopShellAndHelpers, waitFor, waitForWindow, windowProperties,
} from './harness.mjs';

export const MAIN = { width: 1440, height: 900 };

// Centres of the demo panel's grid cells, from the web view's top left
// (demo-panel/README.md).
export const CELLS = {
  'giris-yap': [110, 30],
  'ac-fatura': [110, 30],
  'ac-sayfa-yazdir': [320, 30],
  'ac-pdf-ac': [530, 30],
  'ac-pdf-kaydet': [740, 30],
  'ac-rapor-indir': [110, 80],
  'ac-eksik-indir': [320, 80],
  'ac-dis-indir': [530, 80],
};

export const SAVED_TITLE = 'İndirme tamamlandı';
export const NOT_SAVED_TITLE = 'İndirme tamamlanamadı';
export const NOT_SAVED_BODY = 'Dosya kaydedilemedi; yeniden deneyin.';
export const savedBody = (name) => `${name} İndirilenler klasörüne kaydedildi.`;

// A page of the test's own, served on the panel's port as the start page
// /login (an allowed panel path, so the panel shell script leaves it be and
// the panel's origin may call the commands). `script` runs in the page and
// may call report(value), which the test reads back with reports().
export async function startOwnPanel({ script, port = startUrlPort(), routes = {} }) {
  const reports = [];
  const html = '<!doctype html><html lang="tr"><head><meta charset="utf-8"><title>Deneme paneli</title></head>' +
    '<body><p id="durum">hazır</p><script>\n' +
    'const report = (value) => fetch("/__report", { method: "POST", body: JSON.stringify(value) });\n' +
    // The bridge as the panel shell script finds it: the public object first.
    'const bridge = () => (window.__PELIKENT__ && window.__PELIKENT__.core) || window.__PELIKENT_INTERNALS__;\n' +
    `${script}\n</script></body></html>`;
  const server = createServer(async (request, response) => {
    const url = new URL(request.url, 'http://localhost');
    if (request.method === 'POST' && url.pathname === '/__report') {
      let body = '';
      request.setEncoding('utf8');
      for await (const chunk of request) body += chunk;
      reports.push(JSON.parse(body));
      response.writeHead(204).end();
    } else if (url.pathname === '/login') {
      response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' }).end(html);
    } else if (routes[url.pathname]) {
      routes[url.pathname](request, response);
    } else {
      response.writeHead(404, { 'content-type': 'text/plain' }).end('yok');
    }
  });
  server.listen(port);
  await once(server, 'listening');
  return {
    port,
    origin: `http://localhost:${port}`,
    reports: () => reports.slice(),
    stop: () => new Promise((resolve) => {
      server.closeAllConnections();
      server.close(() => resolve());
    }),
  };
}

// A server of its own on another origin (127.0.0.1 on a free port: no
// panel, so the main window never shows it, but frames of the page may).
// `handler` answers.
export async function startOtherOrigin(handler) {
  const requests = [];
  const server = createServer((request, response) => {
    requests.push(request.url);
    handler(request, response);
  });
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    requests: () => requests.slice(),
    stop: () => new Promise((resolve) => {
      server.closeAllConnections();
      server.close(() => resolve());
    }),
  };
}

// Desktop, bus monitor, panel and program, stopped in reverse order when
// the test ends. `panel`: 'demo' or the options of startOwnPanel.
// `prepare(home)` runs before the program starts (XDG folders, files).
export async function startPanelShell(t, { panel = 'demo', fakeApplications = false, prepare, extraEnv } = {}) {
  const session = await startSession();
  const stops = [() => session.stop()];
  t.after(async () => {
    for (const stop of stops.reverse()) await stop();
  });
  const applications = fakeApplications ? await registerFakeApplications(session.home) : null;
  if (prepare) await prepare(session.home);
  const monitor = await startBusMonitor(session.env);
  stops.push(() => monitor.stop());
  const server = panel === 'demo' ? await startDemoPanel(session.env) : await startOwnPanel(panel);
  stops.push(() => server.stop());
  const shell = launchShell(session.env, { extraEnv });
  stops.push(() => stopShellAndHelpers(shell, t));
  const env = session.env;
  const main = await waitForWindow(env, { pid: shell.pid, ...MAIN, viewable: true }, { timeout: 20000 });
  await waitFor(() => focusIsWithMain(env, main), { what: 'the main window to get the focus' });
  return { session, home: session.home, env, monitor, server, shell, main, applications };
}

// The main window has the focus, or has passed it on to a dialog of its own
// (WM_TRANSIENT_FOR the main window). A page may open the print dialog right
// after its load: the main window is then active only for a moment, which a
// busy machine's polling can miss, and the dialog keeps the focus after it.
async function focusIsWithMain(env, main) {
  const active = await activeWindow(env);
  if (active === main.id) return true;
  if (!active) return false;
  const owner = /window id # (0x[0-9a-f]+)/i.exec((await windowProperties(env, active))?.WM_TRANSIENT_FOR ?? '');
  return owner !== null && Number(owner[1]) === main.id;
}

// Clicks a cell of the demo panel's grid in the main window. The pointer is
// first put beside the spot: `xdotool mousemove --sync` onto the place where
// the pointer already is waits about 15 s for a move that never comes, and
// two cells of two pages lie at the same spot.
export async function clickCell({ env, main }, id) {
  const [x, y] = CELLS[id];
  await runTool('xdotool', ['mousemove', String(main.x + x + 3), String(main.y + y + 3)], { env });
  await clickAt(env, main.x + x, main.y + y, 1);
}

export async function loadsOf(server, pathname) {
  return (await server.events('load')).filter((event) => event.path === pathname);
}

// From the demo's login page to /panel, waiting until its script runs.
export async function openPanelPage(context) {
  const { server } = context;
  await waitFor(() => loadsOf(server, '/login').then((loads) => loads.length > 0), { what: 'the login page' });
  await clickCell(context, 'giris-yap');
  await waitFor(() => loadsOf(server, '/panel').then((loads) => loads.length > 0), { what: 'the panel page' });
}

// The names in a folder, sorted; none when it does not exist.
export async function namesIn(folder) {
  try {
    return (await readdir(folder)).sort();
  } catch {
    return [];
  }
}

export async function bytesOf(folder, name) {
  return readFile(path.join(folder, name));
}

// ShowItems calls seen on the bus, as lists of file paths.
export function shownPaths(monitor) {
  return monitor.shownItems().map((uris) => uris.map((uri) => fileURLToPath(uri)));
}

export function notificationsOf(monitor) {
  return monitor.notifications().map(({ appName, summary, body }) => ({ appName, summary, body }));
}
