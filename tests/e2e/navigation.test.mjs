// Navigation as a user sees it, in the real program on the demo panel: the
// client-side router kept off blocked paths, links out of the panel hidden,
// outside addresses handed to the desktop's default applications while the
// window stays on its page, local files and framed sites opening nothing.
// The fake default applications record every address the desktop hands
// them, so "nothing opened" is a record that stayed empty.
import assert from 'node:assert/strict';
import { readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';

import {
  activeWindow, clickAt, findWindows, isViewable, keepScreenshot, keepText, launchShell, parseHexColour,
  registerFakeApplications, runTool, screenshot, sleep, startDemoPanel, startSession, waitFor, waitForWindow,
} from './harness.mjs';

const MAIN = { width: 1440, height: 900 };

// Centres of the demo panel's grid cells, from the web view's top left
// (demo-panel/README.md).
const CELLS = {
  'giris-yap': [110, 30],
  'geri-panel': [110, 30],
  'ac-yeni-sekme-dis': [320, 130],
  'ac-eposta': [530, 130],
  'ac-yonlendir-kayit': [110, 180],
  'ac-yonlendir-paket': [320, 180],
  'ac-yonlendir-izinli': [530, 180],
  'ac-dis-pencere': [320, 230],
  'ac-ekip': [530, 230],
  'ac-dosya-baglantisi': [110, 280],
  'ac-dosya-yeni-sekme': [320, 280],
  'ac-cerceve': [530, 280],
  'ac-baska-program': [740, 280],
  // /ekip and the other plain panel pages
  'ac-dis-adresler': [320, 30],
  // /panel/dis-adresler
  'dis-baglanti': [320, 30],
  'dis-konum': [530, 30],
  'dis-yonlendirme': [740, 30],
  'dis-form': [110, 80],
  'dis-pencere': [320, 80],
  'dis-yeni-sekme': [530, 80],
  'ic-yonlendirme': [740, 80],
};

const PAGE_BACKGROUND = parseHexColour('#f3f7fb');
const FRAMED_SITE_BACKGROUND = parseHexColour('#2a9d4b');
const FOREIGN_FRAME_ORIGIN_HOST = '127.0.0.2';
const FILE_ADDRESS = 'file:///etc/passwd';
const OTHER_PROGRAM_ADDRESS = 'zoommtg://zoom.us/join?confno=1234567890';

// Long enough for a launched fake application to have written its record;
// used only before checking that something did NOT happen.
const SETTLE_MS = 1500;

// Fake default applications for what the shell must never hand out: local
// files (and file: addresses) and another program's scheme. With them, such
// a hand-off would leave a record like any other. They reuse the recorder
// script and log of registerFakeApplications.
const EXTRA_APPLICATIONS = [
  { id: 'pelikent-test-files', field: '%f',
    types: ['text/plain', 'application/octet-stream', 'x-scheme-handler/file', 'inode/directory'] },
  { id: 'pelikent-test-meeting', field: '%u', types: ['x-scheme-handler/zoommtg'] },
];

async function registerExtraApplications(home, log) {
  const script = path.join(home.root, 'fake-application.sh');
  const listFile = path.join(home.config, 'mimeapps.list');
  let list = await readFile(listFile, 'utf8');
  for (const { id, field, types } of EXTRA_APPLICATIONS) {
    await writeFile(path.join(home.data, 'applications', `${id}.desktop`), [
      '[Desktop Entry]', 'Type=Application', `Name=${id}`, 'NoDisplay=true',
      `Exec=env PELIKENT_TEST_OPENED_LOG=${log} ${script} ${id} ${field}`, `MimeType=${types.join(';')};`, '',
    ].join('\n'));
    list = list.replace('[Default Applications]\n',
      `[Default Applications]\n${types.map((type) => `${type}=${id}.desktop\n`).join('')}`);
    list = list.replace('[Added Associations]\n',
      `[Added Associations]\n${types.map((type) => `${type}=${id}.desktop;\n`).join('')}`);
  }
  await writeFile(listFile, list);
}

// Desktop, fake default applications, demo panel and program, stopped in
// reverse order when the test ends; the program's output is kept.
async function startOnDemoPanel(t) {
  const session = await startSession();
  const stops = [() => session.stop()];
  t.after(async () => {
    for (const stop of stops.reverse()) await stop();
  });
  const applications = await registerFakeApplications(session.home);
  await registerExtraApplications(session.home, applications.log);
  const server = await startDemoPanel(session.env);
  stops.push(() => server.stop());
  const shell = launchShell(session.env);
  stops.push(async () => {
    await shell.stop();
    const name = t.name.replace(/[^\p{L}\d]+/gu, '-').slice(0, 60);
    await keepText(shell.stderr(), `${name}-stderr`);
    await keepText(shell.stdout(), `${name}-console`);
  });
  const env = session.env;
  const main = await waitForWindow(env, { pid: shell.pid, ...MAIN, viewable: true }, { timeout: 20000 });
  await waitFor(async () => (await activeWindow(env)) === main.id, { what: 'the main window to get the focus' });
  return { env, home: session.home, server, shell, main, applications };
}

async function clickCell({ env, main }, id) {
  const [x, y] = CELLS[id];
  await clickAt(env, main.x + x, main.y + y, 1);
}

// The server's log is append-only: a mark is its length, and what came
// after a mark is the tail.
const logMark = async (server) => (await server.log()).length;
const entriesSince = async (server, mark) => (await server.log()).slice(mark);

async function eventsSince(server, mark, type) {
  return (await entriesSince(server, mark))
    .filter((entry) => entry.kind === 'event' && entry.event?.type === type)
    .map((entry) => ({ ...entry.event, port: entry.port }));
}

// Page requests of the panel's port (documents, not their scripts and styles).
async function pageRequestsSince(server, mark) {
  return (await entriesSince(server, mark))
    .filter((entry) => entry.kind === 'request' && entry.port === server.port &&
      !entry.path.startsWith('/static/') && entry.path !== '/favicon.ico')
    .map((entry) => entry.path);
}

function waitForEvent(server, mark, type, match, what) {
  return waitFor(async () => (await eventsSince(server, mark, type)).find(match), { what });
}

const waitForLoad = (server, mark, pathname) =>
  waitForEvent(server, mark, 'load', (event) => event.path === pathname, `a load of ${pathname}`);

// From the login page (or any page with "geri-panel") to /panel.
async function openPanel(context, cell = 'giris-yap') {
  const mark = await logMark(context.server);
  await clickCell(context, cell);
  return waitForLoad(context.server, mark, '/panel');
}

async function startOnPanelPage(t) {
  const context = await startOnDemoPanel(t);
  await waitForLoad(context.server, 0, '/login');
  await openPanel(context);
  return context;
}

// The window is still on the demo panel's /panel page and nothing loaded
// since `mark`: a click on one of the page's buttons reaches the page's own
// listener (the page answers with its click and result events).
async function assertStayedOnPanel(context, mark) {
  const { server, env, main, shell } = context;
  assert.equal(await isViewable(env, main.id), true, 'the main window was hidden');
  // Besides the main window only the tray icon, embedded in the tray host.
  const windows = (await findWindows(env, { pid: shell.pid, viewable: true }))
    .filter((window) => window.width > 64 || window.height > 64);
  assert.deepEqual(windows.map((window) => window.id), [main.id], 'the program opened another window');
  const probeMark = await logMark(server);
  await clickCell(context, 'ac-yonlendir-izinli');
  await waitForEvent(server, probeMark, 'result', (event) => event.id === 'ac-yonlendir-izinli',
    'the panel page to answer a click on "Randevulara geç"');
  assert.deepEqual((await eventsSince(server, mark, 'load')).map((event) => event.path), [],
    'the main window loaded a page');
  assert.deepEqual(await pageRequestsSince(server, mark), [], 'the main window requested a page');
}

const difference = (a, b) => Math.max(...a.map((value, channel) => Math.abs(value - b[channel])));

test('the page\'s router cannot put the window on /kayit or /panel/paket: the attempt becomes a load of /login or /panel', async (t) => {
  const context = await startOnPanelPage(t);
  const { server } = context;
  const cases = [
    { cell: 'ac-yonlendir-kayit', blocked: '/kayit', lands: '/login' },
    { cell: 'ac-yonlendir-paket', blocked: '/panel/paket', lands: '/panel' },
  ];
  for (const { cell, blocked, lands } of cases) {
    const [before] = (await eventsSince(server, 0, 'load')).slice(-1);
    assert.equal(before.path, '/panel', `${cell} must start on /panel`);
    const mark = await logMark(server);
    await clickCell(context, cell);
    const load = await waitForLoad(server, mark, lands);
    // A full page load in the same tab: the tab's load counter went on.
    assert.equal(load.count, before.count + 1, `${cell}: the load counter`);
    assert.deepEqual(await pageRequestsSince(server, mark), [lands], `${cell}: the pages requested`);
    assert.equal((await eventsSince(server, mark, 'load')).some((event) => event.path === blocked), false);
    if (lands !== '/panel') await openPanel(context);
  }
  const all = await pageRequestsSince(server, 0);
  assert.equal(all.some((pathname) => pathname === '/kayit' || pathname.startsWith('/panel/paket')), false,
    `a blocked path was requested: ${all.join(', ')}`);

  // An allowed path goes through the router unchanged: no load at all.
  const mark = await logMark(server);
  await clickCell(context, 'ac-yonlendir-izinli');
  await waitForEvent(server, mark, 'result', (event) => event.id === 'ac-yonlendir-izinli', 'the allowed move');
  await sleep(SETTLE_MS);
  assert.deepEqual((await eventsSince(server, mark, 'load')).map((event) => event.path), []);
  assert.deepEqual(await pageRequestsSince(server, mark), []);
});

test('sign-up prompts and links out of the panel are not displayed; their neighbours are', async (t) => {
  const context = await startOnDemoPanel(t);
  const { server, env, main } = context;

  // The login page: the prompt paragraph (hidden by the style sheet) and the
  // late box added after load (hidden by the scripted check).
  const loginLoad = await waitForEvent(server, 0, 'layout',
    (event) => event.path === '/login' && event.reason === 'load', 'the login page\'s layout');
  assert.equal(loginLoad.elements['kayit-istemi'].display, 'none', 'the "Hesabınız yok mu" paragraph');
  assert.equal(loginLoad.elements['kayit-baglantisi'].display, 'none', 'the sign-up link');
  assert.notEqual(loginLoad.elements['sifre-degistir'].display, 'none', 'the password link');
  assert.ok(loginLoad.elements['sifre-degistir'].width > 0);
  const lateBox = await waitForEvent(server, 0, 'layout',
    (event) => event.path === '/login' && event.reason === 'signup-box-added', 'the layout after the late box');
  assert.equal(lateBox.elements['kayit-kutusu'].display, 'none', 'the late sign-up box');
  assert.deepEqual([lateBox.elements['kayit-kutusu'].width, lateBox.elements['kayit-kutusu'].height], [0, 0]);

  // The panel's home: eight links and a button out of the panel, one link that stays.
  await openPanel(context);
  const panel = await waitForEvent(server, 0, 'layout',
    (event) => event.path === '/panel' && event.reason === 'load', 'the panel page\'s layout');
  const hidden = ['gizli-kayit', 'gizli-odeme', 'gizli-moduller', 'gizli-hakkimizda', 'gizli-paket', 'gizli-site',
    'gizli-fiyatlar', 'gizli-tepsi'];
  for (const id of hidden) {
    const box = panel.elements[id];
    assert.ok(box, `the page has no #${id}`);
    assert.deepEqual([box.display, box.width, box.height], ['none', 0, 0], `#${id}`);
  }
  const visible = panel.elements['gorunur-ekip'];
  assert.notEqual(visible.display, 'none');
  assert.ok(visible.width > 10 && visible.height > 5, `#gorunur-ekip is ${visible.width}×${visible.height}`);

  // On screen: where the list's links would be written (right of the list
  // markers) there is only the page's background, while the link that stays
  // is drawn in text colours.
  const list = panel.elements.gizlenecekler;
  assert.ok(list.height >= hidden.length * 10 && list.width > 60, `the list is ${list.width}×${list.height}`);
  assert.ok(list.y + list.height < MAIN.height && visible.y + visible.height < MAIN.height, 'off screen');
  // The first screenshot in which /panel is painted: its last grid cell is
  // there and the link that stays is drawn.
  const lastCell = { x: 430, y: 260, width: 200, height: 40 };
  const cellColour = parseHexColour('#1e6fd9');
  const inkIn = (image, box) => {
    let inked = 0;
    for (let y = Math.ceil(box.y); y < Math.floor(box.y + box.height); y += 1) {
      for (let x = Math.ceil(box.x); x < Math.floor(box.x + box.width); x += 1) {
        if (difference(image.pixel(main.x + x, main.y + y), PAGE_BACKGROUND) > 60) inked += 1;
      }
    }
    return inked;
  };
  let image;
  await waitFor(async () => {
    image = await screenshot(env);
    const corner = image.pixel(main.x + lastCell.x + 20, main.y + lastCell.y + 5);
    return difference(corner, cellColour) <= 8 && inkIn(image, visible) >= 10;
  }, { what: '/panel painted with its visible link', interval: 200 }).catch(async (error) => {
    await keepScreenshot(image, 'hidden-links-not-painted');
    throw error;
  });
  const foreign = [];
  const markers = 40;  // the list's own start padding holds the markers
  for (let y = Math.ceil(list.y); y < Math.floor(list.y + list.height); y += 1) {
    for (let x = Math.ceil(list.x + markers); x < Math.floor(list.x + list.width); x += 1) {
      if (difference(image.pixel(main.x + x, main.y + y), PAGE_BACKGROUND) > 8) foreign.push([x, y]);
    }
  }
  if (foreign.length) await keepScreenshot(image, 'hidden-links');
  assert.deepEqual(foreign.slice(0, 5), [], `${foreign.length} drawn pixels where the hidden links would be`);
});

test('outside addresses go to the default browser and mail program; the window stays on its page', async (t) => {
  const context = await startOnPanelPage(t);
  const { server, applications } = context;
  const start = await logMark(server);
  const cases = [
    // A real click on a new-tab link: the shell cancels the new window (the
    // page still sees the click) and navigates, which the policy hands out.
    { cell: 'ac-yeni-sekme-dis', application: 'pelikent-test-browser', argument: 'https://example.org/', prevented: true },
    { cell: 'ac-dis-pencere', application: 'pelikent-test-browser', argument: 'https://example.org/', prevented: false },
    { cell: 'ac-eposta', application: 'pelikent-test-mail', argument: 'mailto:destek@example.org', prevented: false },
  ];
  for (const { cell, application, argument, prevented } of cases) {
    const before = (await applications.opened()).length;
    const mark = await logMark(server);
    await clickCell(context, cell);
    const click = await waitForEvent(server, mark, 'click', (event) => event.id === cell, `the page to see ${cell}`);
    assert.equal(click.defaultPrevented, prevented, `${cell}: default prevented`);
    const opened = await waitFor(async () => {
      const all = await applications.opened();
      return all.length > before && all.slice(before);
    }, { what: `${cell} to start ${application}` });
    assert.deepEqual(opened, [{ application, argument }], cell);
  }
  await sleep(SETTLE_MS);
  assert.equal((await applications.opened()).length, cases.length, 'an address was opened twice');
  await assertStayedOnPanel(context, start);
});

test('a local file or another program\'s address, by link or by scripted location change, opens nothing', async (t) => {
  const context = await startOnPanelPage(t);
  const { server, applications, env } = context;

  // The recorders would see such addresses handed to the desktop.
  await runTool('gio', ['open', FILE_ADDRESS], { env });
  await runTool('gio', ['open', OTHER_PROGRAM_ADDRESS], { env });
  await waitFor(async () => (await applications.opened()).length >= 2, { what: 'the desktop\'s own hand-offs' });
  assert.deepEqual((await applications.opened()).sort((a, b) => a.application.localeCompare(b.application)), [
    { application: 'pelikent-test-files', argument: '/etc/passwd' },
    { application: 'pelikent-test-meeting', argument: OTHER_PROGRAM_ADDRESS },
  ]);
  const before = (await applications.opened()).length;

  const start = await logMark(server);
  // The new-tab link becomes a scripted location change in the page.
  for (const cell of ['ac-dosya-baglantisi', 'ac-dosya-yeni-sekme', 'ac-baska-program']) {
    const mark = await logMark(server);
    await clickCell(context, cell);
    await waitForEvent(server, mark, 'click', (event) => event.id === cell, `the page to see ${cell}`);
  }
  // A mail link after them: once its hand-off is recorded, one of the
  // refused addresses would have been too.
  await clickCell(context, 'ac-eposta');
  await waitFor(async () => (await applications.opened()).length > before, { what: 'the mail link\'s hand-off' });
  await sleep(SETTLE_MS);
  assert.deepEqual((await applications.opened()).slice(before),
    [{ application: 'pelikent-test-mail', argument: 'mailto:destek@example.org' }]);
  await assertStayedOnPanel(context, start);
});

test('a panel page frames another site in place; the frame navigates inside it and nothing opens outside', async (t) => {
  const context = await startOnPanelPage(t);
  const { server, applications, env, main } = context;
  const foreignOrigin = `http://${FOREIGN_FRAME_ORIGIN_HOST}:${server.port + 1}`;

  const panelLoad = (await eventsSince(server, 0, 'load')).at(-1);
  const mark = await logMark(server);
  await clickCell(context, 'ac-cerceve');
  const load = await waitForLoad(server, mark, '/panel/cerceve');
  assert.equal(load.count, panelLoad.count + 1);
  const framed = await waitForEvent(server, mark, 'frame-load', (event) => event.path === '/cerceve',
    'the framed site\'s page');
  assert.deepEqual([framed.origin, framed.port], [foreignOrigin, server.port + 1]);
  const { elements } = await waitForEvent(server, mark, 'layout', (event) => event.path === '/panel/cerceve',
    'the framing page\'s layout');
  const frame = elements['dis-cerceve'];
  assert.deepEqual([frame.width, frame.height], [640, 200]);
  assert.ok(frame.y + frame.height < MAIN.height, `the frame is at ${frame.y}`);

  // In place: the framed site's green where the frame is, away from its link.
  const frameColourAt = async (name) => {
    let image;
    await waitFor(async () => {
      image = await screenshot(env);
      return [[400, 100], [620, 180], [30, 150]].every(([x, y]) =>
        difference(image.pixel(main.x + frame.x + x, main.y + frame.y + y), FRAMED_SITE_BACKGROUND) <= 8);
    }, { what: `the framed site drawn inside the frame (${name})`, interval: 200 }).catch(async (error) => {
      await keepScreenshot(image, `frame-${name}`);
      throw error;
    });
  };
  await frameColourAt('first');

  // The frame's own link loads the site's next page inside the frame.
  const afterFrame = await logMark(server);
  await clickAt(env, main.x + frame.x + 110, main.y + frame.y + 30, 1);
  const next = await waitForEvent(server, afterFrame, 'frame-load', (event) => event.path === '/cerceve/ikinci',
    'the framed site\'s next page');
  assert.equal(next.origin, foreignOrigin);
  await frameColourAt('second');
  await sleep(SETTLE_MS);
  assert.deepEqual((await eventsSince(server, afterFrame, 'load')).map((event) => event.path), [],
    'the main window loaded a page');
  assert.deepEqual(await pageRequestsSince(server, afterFrame), []);
  assert.deepEqual(await applications.opened(), [], 'the framed site was handed to a default application');

  // The framing page is still the window's page: its own link answers.
  const back = await openPanel(context, 'geri-panel');
  assert.equal(back.count, load.count + 1);
  assert.deepEqual(await applications.opened(), []);
});

test('a refused web address is never requested by the shell, whatever the road; each reaches the browser once; redirects within the panel load', async (t) => {
  const context = await startOnPanelPage(t);
  const { server, applications, env, main, shell } = context;
  const outside = `http://${FOREIGN_FRAME_ORIGIN_HOST}:${server.port + 1}`;
  const toTeam = await logMark(server);
  await clickCell(context, 'ac-ekip');
  await waitForLoad(server, toTeam, '/ekip');
  const toRoads = await logMark(server);
  await clickCell(context, 'ac-dis-adresler');
  const roads = await waitForLoad(server, toRoads, '/panel/dis-adresler');
  const start = await logMark(server);
  const browser = (argument) => ({ application: 'pelikent-test-browser', argument });
  const newlyOpened = (before, count, what) => waitFor(async () => {
    const all = await applications.opened();
    return all.length >= before + count && all.slice(before);
  }, { what });

  // A link, a scripted location change, a panel page that redirects out, a form post.
  for (const { cell, pathname } of [
    { cell: 'dis-baglanti', pathname: '/dis/baglanti' },
    { cell: 'dis-konum', pathname: '/dis/konum' },
    { cell: 'dis-yonlendirme', pathname: '/dis/yonlendirme' },
    { cell: 'dis-form', pathname: '/dis/form' },
  ]) {
    const before = (await applications.opened()).length;
    const mark = await logMark(server);
    await clickCell(context, cell);
    await waitForEvent(server, mark, 'click', (event) => event.id === cell, `the page to see ${cell}`);
    assert.deepEqual(await newlyOpened(before, 1, `${cell} to reach the browser`), [browser(outside + pathname)], cell);
  }
  // A pop-up to an outside address and, right after it, a new-tab link out:
  // two navigations of the window at once, both handed out.
  const before = (await applications.opened()).length;
  await clickCell(context, 'dis-pencere');
  await clickCell(context, 'dis-yeni-sekme');
  const both = await newlyOpened(before, 2, 'the pop-up and the new-tab link to reach the browser');
  assert.deepEqual(both.map(({ argument }) => argument).sort(),
    [`${outside}/dis/pencere`, `${outside}/dis/sekme`]);

  await sleep(SETTLE_MS);
  assert.equal((await applications.opened()).length, before + 2, 'an address was handed out twice');
  // The outside site never heard of the shell: no request, so no cookie,
  // no Referer and no form body went there.
  const outsideRequests = (await entriesSince(server, 0))
    .filter((entry) => entry.kind === 'request' && entry.port === server.port + 1);
  assert.deepEqual(outsideRequests, []);
  // Of the panel, only the page that redirects was asked for; nothing loaded.
  assert.deepEqual(await pageRequestsSince(server, start), ['/panel/dis-yonlendirme']);
  assert.deepEqual((await eventsSince(server, start, 'load')).map((event) => event.path), []);
  assert.equal(await isViewable(env, main.id), true, 'the main window was hidden');
  const windows = (await findWindows(env, { pid: shell.pid, viewable: true }))
    .filter((window) => window.width > 64 || window.height > 64);
  assert.deepEqual(windows.map((window) => window.id), [main.id], 'the program opened another window');
  // The page is still the window's own, and an allowed page that redirects
  // within the panel loads as before, in the same tab.
  const inside = await logMark(server);
  await clickCell(context, 'ic-yonlendirme');
  const redirected = await waitForLoad(server, inside, '/panel/hastalar');
  assert.equal(redirected.count, roads.count + 1);
  assert.deepEqual(await pageRequestsSince(server, inside), ['/panel/ic-yonlendirme', '/panel/hastalar']);
  assert.equal((await applications.opened()).length, before + 2, 'the redirect within the panel was handed out');
});
