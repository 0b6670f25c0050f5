// The shell's spine as a user sees it: the splash window and its page, the
// handover to the main window, the user agent the panel receives, closing
// to the tray, the tray's click and menu, and the single instance.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { performance } from 'node:perf_hooks';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

import {
  activeWindow, bestMatch, centreOf, chooseTrayMenuItem, clickAt, describeWindow, findWindows, isViewable, keepScreenshot, keepText,
  launchShell, meanDifference, minimizeWindow, parseHexColour, readImageFile, requestClose, screenshot, sleep,
  searchWindows, stackingOrder, startDemoPanel, startSession, startSlowPanel, waitFor, waitForTrayIcon, waitForWindow,
  windowGeometry,
} from './harness.mjs';

const USER_AGENT = 'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 ' +
  '(KHTML, like Gecko) Version/17.0 Safari/605.1.15 PelikentDesktop/1.0';
const SPLASH = { width: 460, height: 340 };
const MAIN = { width: 1440, height: 900 };
const SCREEN = { width: 1920, height: 1080 };
const LOGO_FILE = fileURLToPath(new URL('../../src/logo.png', import.meta.url));
const MENU = { show: 0, reload: 1, quit: 2, count: 3 };

// A desktop, the demo panel and the program, all stopped when the test ends.
async function startShellWithPanel(t, { panel = 'demo' } = {}) {
  const session = await startSession();
  let server;
  let shell;
  // The program first, then what it talks to, then the display and home.
  t.after(async () => {
    await shell?.stop();
    if (shell) await keepText(shell.stderr(), `${t.name.replace(/[^\p{L}\d]+/gu, '-').slice(0, 60)}-stderr`);
    await server?.stop();
    await session.stop();
  });
  server = panel === 'demo' ? await startDemoPanel(session.env) : await startSlowPanel(panel);
  shell = launchShell(session.env);
  return { session, env: session.env, server, shell };
}

const splashOf = (env, shell, options) => waitForWindow(env, { pid: shell.pid, ...SPLASH, viewable: true }, options);
const mainOf = (env, shell, options) => waitForWindow(env, { pid: shell.pid, ...MAIN, viewable: true }, options);

// Waits for the handover: the main window on screen with the focus.
async function handedOver(env, shell) {
  const main = await mainOf(env, shell, { timeout: 20000 });
  await waitFor(async () => (await activeWindow(env)) === main.id, { what: 'the main window to get the focus' });
  return main;
}

async function loadsOf(server, pathname) {
  return (await server.events('load')).filter((event) => event.path === pathname);
}

test('the splash window is undecorated, centred, and shows the splash page with its logo', async (t) => {
  // The panel answers late, so the splash window stays up to be looked at.
  const { env, shell, server } = await startShellWithPanel(t, { panel: { delay: 30000 } });
  const splash = await splashOf(env, shell);
  assert.equal(splash.title, 'Pelikent');
  assert.equal(splash.undecorated, true, `_MOTIF_WM_HINTS: ${splash.properties._MOTIF_WM_HINTS}`);
  assert.ok(Math.abs(splash.x - (SCREEN.width - SPLASH.width) / 2) <= 1, `x ${splash.x}`);
  assert.ok(Math.abs(splash.y - (SCREEN.height - SPLASH.height) / 2) <= 1, `y ${splash.y}`);

  // The logo, scaled to 84 × 84 as the page shows it, must be found on
  // screen above the middle of the card, horizontally centred. The corners
  // are left out: the page rounds them.
  const logo = await readImageFile(LOGO_FILE, 84, 84);
  const insideRoundedCorners = (x, y) => {
    const r = 22;
    const dx = Math.max(r - x, x - (83 - r), 0);
    const dy = Math.max(r - y, y - (83 - r), 0);
    return dx * dx + dy * dy <= (r - 2) * (r - 2);
  };
  const expectedLeft = splash.x + (SPLASH.width - 84) / 2;
  let image;
  let match;
  // The logo rises and fades in for 0.7 s once the page has loaded.
  await waitFor(async () => {
    image = await screenshot(env);
    match = bestMatch(image, logo, { x: expectedLeft - 3, y: splash.y + 20, width: 6, height: 90 }, insideRoundedCorners);
    return match.difference < 10;
  }, { what: 'the logo on the splash page', timeout: 20000, interval: 200 }).catch(async (error) => {
    await keepScreenshot(image, 'splash-no-logo');
    throw new Error(`${error.message}; best match ${JSON.stringify(match)}`);
  });
  // The same picture a little to the side must not match: the check sees the logo, not the dark card.
  const beside = meanDifference(image, logo, match.x + 30, match.y, insideRoundedCorners);
  assert.ok(beside > 3 * match.difference + 15, `beside ${beside}, at the logo ${match.difference}`);

  // The card: the gradient's colours (#071b2c … #0e2f4c … #0a2338) where
  // neither glow nor text reaches.
  const stops = ['#071b2c', '#0e2f4c', '#0a2338'].map(parseHexColour);
  for (const [x, y] of [[400, 60], [50, 290], [420, 150], [30, 180]]) {
    const pixel = image.pixel(splash.x + x, splash.y + y);
    for (let channel = 0; channel < 3; channel += 1) {
      const values = stops.map((stop) => stop[channel]);
      assert.ok(pixel[channel] >= Math.min(...values) - 6 && pixel[channel] <= Math.max(...values) + 6,
        `card pixel (${x}, ${y}) is ${pixel}`);
    }
  }

  // The panel has not answered yet, so the main window must not be shown.
  assert.equal(server.requests.some((request) => request.url === '/login'), true, 'the main window asked for /login');
  assert.deepEqual(await findWindows(env, { pid: shell.pid, ...MAIN, viewable: true }), []);
});

test('the main window replaces the splash window no earlier than 1200 ms after start, focused and titled', async (t) => {
  const { env, shell } = await startShellWithPanel(t);
  // One xdotool call a round lists what is on screen, so a busy machine
  // cannot stretch a round past the splash window's short life; a window is
  // described again only until it is recognised, and counts from the round
  // in which it was first listed.
  let splashSeenAt = null;
  let mainSeen = null;
  const firstListed = new Map();
  const recognised = new Set();
  while (!mainSeen && performance.now() - shell.startedAt < 20000) {
    const visible = await searchWindows(env, ['--onlyvisible', '--pid', String(shell.pid)]);
    const at = performance.now();
    for (const id of visible) if (!firstListed.has(id)) firstListed.set(id, at);
    for (const id of visible.filter((id) => !recognised.has(id))) {
      const window = await describeWindow(env, id);
      if (!window) continue;
      if (window.width === SPLASH.width && window.height === SPLASH.height) {
        recognised.add(id);
        splashSeenAt ??= firstListed.get(id);
      }
      if (window.width === MAIN.width && window.height === MAIN.height) {
        recognised.add(id);
        mainSeen ??= { at: firstListed.get(id), window };
      }
    }
    await sleep(10);
  }
  assert.ok(mainSeen, 'the main window was never shown');
  // A loaded machine can map the splash window late and hand over soon after,
  // between two rounds; the program's own stamps then still tell the order.
  const splashFirst = splashSeenAt !== null
    ? splashSeenAt < mainSeen.at
    : (await shell.eventTime(/window shown: label=splash/)) < (await shell.eventTime(/window shown: label=main/));
  assert.ok(splashFirst, 'the splash window was not on screen before the main window');
  const shownAfter = mainSeen.at - shell.startedAt;
  assert.ok(shownAfter >= 1200, `the main window was on screen ${shownAfter.toFixed(0)} ms after the exec`);

  const main = mainSeen.window;
  assert.equal(main.title, 'Pelikent');
  assert.equal(main.undecorated, false);
  await waitFor(async () => (await activeWindow(env)) === main.id, { what: 'the main window to get the focus' });
  await waitFor(async () => (await findWindows(env, { pid: shell.pid, ...SPLASH, viewable: true })).length === 0,
    { what: 'the splash window to go' });
  assert.equal(shell.running(), true);
});

test('the panel receives the shell\'s user agent, in its requests and in navigator.userAgent', async (t) => {
  const { env, shell, server } = await startShellWithPanel(t);
  await handedOver(env, shell);
  const [load] = await waitFor(() => loadsOf(server, '/login').then((loads) => loads.length && loads),
    { what: 'the login page to report its load' });
  assert.equal(load.userAgent, USER_AGENT);
  const requests = await server.requests('/login');
  assert.ok(requests.length >= 1);
  for (const request of requests) assert.equal(request.userAgent, USER_AGENT);
  // The page's sub-resources come from the same web view.
  const script = await server.requests('/static/demo.mjs');
  assert.ok(script.length >= 1 && script.every((request) => request.userAgent === USER_AGENT));
});

test('closing the main window hides it; the tray brings it back (left click, first menu item), also minimised or behind another window', async (t) => {
  const { env, shell, server } = await startShellWithPanel(t);
  const main = await handedOver(env, shell);
  const icon = await waitForTrayIcon(env, { pid: shell.pid });
  await waitFor(() => loadsOf(server, '/login').then((loads) => loads.length === 1), { what: 'the first load' });

  await requestClose(env, main.id);
  await waitFor(async () => !(await isViewable(env, main.id)), { what: 'the main window to hide' });
  await sleep(1000);
  assert.equal(shell.running(), true, 'the program ended on a close request');
  const hidden = await windowGeometry(env, main.id);
  assert.equal(hidden?.mapState, 'IsUnMapped', 'the main window was destroyed instead of hidden');

  // A left click on the icon (press and release) shows it again, focused.
  await clickAt(env, centreOf(icon).x, centreOf(icon).y, 1);
  await waitFor(async () => (await isViewable(env, main.id)) && (await activeWindow(env)) === main.id,
    { what: 'the main window back with the focus after a left click' });

  // Minimised: a left click restores it.
  await minimizeWindow(env, main.id);
  await waitFor(async () => !(await isViewable(env, main.id)), { what: 'the main window to be minimised' });
  await clickAt(env, centreOf(icon).x, centreOf(icon).y, 1);
  await waitFor(async () => (await isViewable(env, main.id)) && (await activeWindow(env)) === main.id,
    { what: 'the minimised main window restored with the focus' });

  // Behind another program's window that has the focus: a left click raises it.
  const other = spawn('xmessage', ['-name', 'other-program', '-title', 'Other program',
    '-geometry', `600x400+${main.x + 100}+${main.y + 100}`, 'other'], { env, stdio: 'ignore' });
  t.after(() => other.exitCode === null && other.kill());
  const otherWindow = await waitForWindow(env, { name: '^Other program$', viewable: true });
  await waitFor(async () => (await activeWindow(env)) === otherWindow.id, { what: 'the other window to take the focus' });
  await clickAt(env, centreOf(icon).x, centreOf(icon).y, 1);
  await waitFor(async () => (await activeWindow(env)) === main.id, { what: 'the main window to take the focus back' });
  const stacking = await stackingOrder(env);
  assert.ok(stacking.indexOf(main.id) > stacking.indexOf(otherWindow.id), `stacking ${stacking}`);
  other.kill();

  // Hidden again, then the menu's "Pelikent'i aç".
  await requestClose(env, main.id);
  await waitFor(async () => !(await isViewable(env, main.id)), { what: 'the main window to hide again' });
  await chooseTrayMenuItem(env, icon, MENU.show, MENU.count);
  await waitFor(async () => (await isViewable(env, main.id)) && (await activeWindow(env)) === main.id,
    { what: 'the main window back with the focus from the menu' });

  // Hiding did not unload the page: it never loaded again.
  await sleep(500);
  assert.equal((await server.events('load')).length, 1);
  assert.equal(shell.running(), true);
});

test('"Yenile" reloads the page that is loaded and shows the hidden main window', async (t) => {
  const { env, shell, server } = await startShellWithPanel(t);
  const main = await handedOver(env, shell);
  const icon = await waitForTrayIcon(env, { pid: shell.pid });
  await waitFor(() => loadsOf(server, '/login').then((loads) => loads.length === 1), { what: 'the login page' });

  // "Giriş yap", the first cell of the demo page's action grid, leads to /panel.
  await clickAt(env, main.x + 110, main.y + 30, 1);
  const [first] = await waitFor(() => loadsOf(server, '/panel').then((loads) => loads.length && loads),
    { what: 'the panel page to load' });
  await requestClose(env, main.id);
  await waitFor(async () => !(await isViewable(env, main.id)), { what: 'the main window to hide' });
  const loginRequests = (await server.requests('/login')).length;

  await chooseTrayMenuItem(env, icon, MENU.reload, MENU.count);
  const [, again] = await waitFor(() => loadsOf(server, '/panel').then((loads) => loads.length >= 2 && loads),
    { what: 'the panel page to load again' });
  assert.equal(again.count, first.count + 1, 'the reload is a load of the same tab');
  assert.equal((await server.requests('/login')).length, loginRequests, 'the reload went to the login page');
  await waitFor(async () => (await isViewable(env, main.id)) && (await activeWindow(env)) === main.id,
    { what: 'the main window shown with the focus' });
  await sleep(500);
  assert.equal((await loadsOf(server, '/panel')).length, 2, 'one reload, one load');
});

test('"Çıkış" ends the program with status 0 while its main window is open', async (t) => {
  const { env, shell } = await startShellWithPanel(t);
  const main = await handedOver(env, shell);
  const icon = await waitForTrayIcon(env, { pid: shell.pid });
  assert.equal(await isViewable(env, main.id), true);
  await chooseTrayMenuItem(env, icon, MENU.quit, MENU.count);
  const exit = await Promise.race([shell.exited, sleep(10000).then(() => null)]);
  assert.ok(exit, 'the program did not end');
  assert.deepEqual([exit.code, exit.signal], [0, null]);
});

test('a second launch brings the first instance\'s main window forward, hidden or minimised, and exits with status 0', async (t) => {
  const { env, shell, server } = await startShellWithPanel(t);
  const main = await handedOver(env, shell);
  await requestClose(env, main.id);
  await waitFor(async () => !(await isViewable(env, main.id)), { what: 'the main window to hide' });
  const loadsBefore = (await server.events('load')).length;

  const second = launchShell(env);
  t.after(() => second.stop());
  const exit = await Promise.race([second.exited, sleep(15000).then(() => null)]);
  assert.ok(exit, 'the second launch did not end');
  assert.deepEqual([exit.code, exit.signal], [0, null], second.stderr());
  await waitFor(async () => (await isViewable(env, main.id)) && (await activeWindow(env)) === main.id,
    { what: 'the first main window shown with the focus' });
  assert.equal(shell.running(), true);
  // Only the first instance's windows exist; the second opened none.
  assert.deepEqual(await findWindows(env, { pid: second.pid }), []);
  const windows = (await findWindows(env, { pid: shell.pid, viewable: true })).filter((window) => window.width > 100);
  assert.deepEqual(windows.map((window) => [window.id, window.width, window.height]), [[main.id, MAIN.width, MAIN.height]]);
  await sleep(300);
  assert.equal((await server.events('load')).length, loadsBefore, 'the panel loaded again');

  // A minimised main window is restored by the next launch, with the focus.
  await minimizeWindow(env, main.id);
  await waitFor(async () => !(await isViewable(env, main.id)), { what: 'the main window to be minimised' });
  const third = launchShell(env);
  t.after(() => third.stop());
  const thirdExit = await Promise.race([third.exited, sleep(15000).then(() => null)]);
  assert.deepEqual([thirdExit?.code, thirdExit?.signal], [0, null], third.stderr());
  await waitFor(async () => (await isViewable(env, main.id)) && (await activeWindow(env)) === main.id,
    { what: 'the minimised main window restored with the focus' });
});
