// The program on the desktops Debian and Pardus ship, watched from outside:
// its tray icon as a StatusNotifierItem on a watcher and host of the tests'
// own (what GNOME's tray extension, Plasma, XFCE's panel and waybar are to
// it), the fall-back to XEmbed when no watcher is there, a close when no tray
// host is there at all, and whose notifications these are.
import assert from 'node:assert/strict';
import path from 'node:path';
import { test } from 'node:test';

import {
  activeWindow, isViewable, launchShell, menuItemsOf, requestClose, runTool, sleep, startBusMonitor,
  startDemoPanel, startSession, startStatusNotifierHost, stopShellAndHelpers, trayPanel, waitFor, waitForTrayIcon,
  waitForWindow, windowGeometry, searchWindows,
} from './harness.mjs';
import { SAVED_TITLE, savedBody, startPanelShell } from './panel-session.mjs';

const MAIN = { width: 1440, height: 900 };
const IDENTIFIER = 'com.pelikent.desktop';
const MENU_TEXTS = ['Pelikent\'i aç', 'Yenile', 'Çıkış'];
const sourceDir = process.env.PELIKENT_SOURCE_DIR ?? path.resolve('../..');

// Every image of the bundled icon.ico (16 to 256 pixels), smallest first, as
// a StatusNotifierItem's pixmaps: [width, height, ARGB32 in network byte
// order], so that a host draws the size it needs rather than scaling one.
async function bundledIconPixmaps() {
  const ico = path.join(sourceDir, 'shell/icons/icon.ico');
  const sizes = (await runTool('identify', ['-format', '%w %h\n', ico])).trim().split('\n')
    .map((line) => line.split(' ').map(Number));
  assert.deepEqual(sizes.map(([width]) => width), [16, 24, 32, 48, 64, 256]);
  const pixmaps = [];
  for (const [index, [width, height]] of sizes.entries()) {
    const rgba = await runTool('convert', [`${ico}[${index}]`, '-depth', '8', 'rgba:-'], { binary: true });
    assert.equal(rgba.length, width * height * 4);
    const argb = Buffer.alloc(rgba.length);
    for (let at = 0; at < rgba.length; at += 4) {
      argb[at] = rgba[at + 3];
      argb[at + 1] = rgba[at];
      argb[at + 2] = rgba[at + 1];
      argb[at + 3] = rgba[at + 2];
    }
    pixmaps.push([width, height, argb.toString('hex')]);
  }
  return pixmaps.sort(([a], [b]) => a - b);
}

// A desktop (openbox, dunst, and trayer unless `xembed` is false), the
// tests' own StatusNotifierItem host unless `watcher` is false, the demo
// panel and the program with its main window handed over.
async function startDesktopWithShell(t, { xembed = true, watcher = true } = {}) {
  const session = await startSession({ tray: xembed });
  const stops = [() => session.stop()];
  t.after(async () => {
    for (const stop of stops.reverse()) await stop();
  });
  const { env } = session;
  const host = watcher ? await startStatusNotifierHost(env) : null;
  if (host) stops.push(() => host.stop());
  const monitor = await startBusMonitor(env);
  stops.push(() => monitor.stop());
  const panel = await startDemoPanel(env);
  stops.push(() => panel.stop());
  const shell = launchShell(env);
  stops.push(() => stopShellAndHelpers(shell, t));
  const main = await waitForWindow(env, { pid: shell.pid, ...MAIN, viewable: true }, { timeout: 20000 });
  await waitFor(async () => (await activeWindow(env)) === main.id, { what: 'the main window to get the focus' });
  return { session, env, host, monitor, panel, shell, main, stops };
}

const shownWithFocus = (env, main) => async () => (await isViewable(env, main.id)) && (await activeWindow(env)) === main.id;

async function hideByClosing(env, shell, main) {
  await requestClose(env, main.id);
  await waitFor(async () => !(await isViewable(env, main.id)), { what: 'the main window to hide' });
  assert.equal(shell.running(), true, 'the program ended on a close request');
  assert.equal((await windowGeometry(env, main.id))?.mapState, 'IsUnMapped', 'the main window is gone, not hidden');
}

// The program's XEmbed icons inside trayer's panel now.
async function embeddedIcons(env, pid) {
  const panel = await trayPanel(env);
  const ids = new Set([...await searchWindows(env, ['--name', '^Pelikent$']), ...await searchWindows(env, ['--pid', String(pid)])]);
  const inside = [];
  for (const id of ids) {
    const g = await windowGeometry(env, id);
    if (g?.viewable && g.width <= 64 && g.height <= 64 && g.x >= panel.x && g.y >= panel.y &&
      g.x + g.width <= panel.x + panel.width && g.y + g.height <= panel.y + panel.height) inside.push(g);
  }
  return inside;
}

test('on a StatusNotifierWatcher the icon is an item: the product\'s icon by name and pixels, its menu over dbusmenu; Activate and the menu show the hidden window, "Çıkış" ends with 0', async (t) => {
  const { env, host, shell, main } = await startDesktopWithShell(t);
  const registered = await host.waitForEvent('registered');
  assert.match(registered.service, new RegExp(`^org\\.kde\\.StatusNotifierItem-${shell.pid}-\\d+$`));
  const { item } = registered;
  assert.ok(item, `the item's properties could not be read: ${registered.error}`);
  assert.equal(item.Id, 'pelikent-tray');
  assert.equal(item.Title, 'Pelikent');
  assert.equal(item.Category, 'ApplicationStatus');
  assert.equal(item.Status, 'Active');
  assert.equal(item.IconName, IDENTIFIER);
  // Every size, byte for byte (the hex strings compared one by one, so that
  // a failure names the size rather than printing them all).
  const pixmaps = await bundledIconPixmaps();
  assert.deepEqual(item.IconPixmap.map(([width, height]) => [width, height]),
    pixmaps.map(([width, height]) => [width, height]));
  for (const [index, [width, , argb]] of pixmaps.entries()) {
    assert.ok(item.IconPixmap[index][2] === argb, `the ${width}-pixel pixmap differs from icon.ico's image`);
  }
  assert.equal(item.ToolTip[2], 'Pelikent');
  assert.equal(item.ItemIsMenu, false);
  assert.equal(item.Menu, '/MenuBar');
  // The watcher shows the item: no second icon in the XEmbed tray beside it.
  assert.deepEqual(await embeddedIcons(env, shell.pid), []);

  // The window's class is what the desktop entry's StartupWMClass names; its
  // instance (the Wayland app id's counterpart) is the identifier.
  const properties = await runTool('xprop', ['-id', String(main.id), 'WM_CLASS'], { env });
  assert.match(properties, new RegExp(`= "${IDENTIFIER.replaceAll('.', '\\.')}", "Pelikent"`));

  // The window's own icon (what task bars, window switchers and docks show)
  // in every size too, pixel for pixel: _NET_WM_ICON's cardinals are width,
  // height, then each pixel as 0xAARRGGBB.
  const icon = await runTool('xprop', ['-len', '4000000', '-id', String(main.id), '-f', '_NET_WM_ICON', '32c', '_NET_WM_ICON'], { env });
  const cardinals = icon.slice(icon.indexOf('=') + 1).split(',').map((value) => Number(value.trim()));
  const windowImages = [];
  for (let at = 0; at + 2 <= cardinals.length;) {
    const [width, height] = cardinals.slice(at, at + 2);
    const pixels = cardinals.slice(at + 2, at + 2 + width * height);
    windowImages.push([width, height, pixels.map((pixel) => pixel.toString(16).padStart(8, '0')).join('')]);
    at += 2 + width * height;
  }
  assert.deepEqual(windowImages.map(([width, height]) => [width, height]), pixmaps.map(([width, height]) => [width, height]));
  for (const [index, [width, , pixels]] of windowImages.entries()) {
    assert.equal(pixels.length, pixmaps[index][2].length, `${width} px: the image is cut short`);
    assert.ok(pixels === pixmaps[index][2], `${width} px: the window icon's pixels differ from icon.ico's`);
  }

  // A left click (Activate) brings the hidden window back with the focus.
  await hideByClosing(env, shell, main);
  await host.command('activate');
  await waitFor(shownWithFocus(env, main), { what: 'the main window back after Activate' });
  // A middle click (SecondaryActivate) leaves the window alone.
  await hideByClosing(env, shell, main);
  await host.command('secondary');
  await sleep(700);
  assert.equal(await isViewable(env, main.id), false, 'a middle click showed the window');

  // The menu as a panel reads it: three plain items, the texts byte for byte.
  const items = menuItemsOf(await host.command('layout'));
  assert.deepEqual(items.map((entry) => entry.label), MENU_TEXTS);
  for (const entry of items) {
    assert.notEqual(entry.enabled, false, `${entry.label} is disabled`);
    assert.notEqual(entry.visible, false, `${entry.label} is hidden`);
    for (const key of ['type', 'toggle-type', 'icon-name', 'shortcut', 'children-display']) {
      assert.equal(entry[key], undefined, `${entry.label} has ${key}`);
    }
  }
  await host.command(`click ${items[0].id}`);
  await waitFor(shownWithFocus(env, main), { what: 'the main window back from "Pelikent\'i aç"' });

  await host.command(`click ${items[2].id}`);
  const exit = await Promise.race([shell.exited, sleep(10000).then(() => null)]);
  assert.ok(exit, 'the program did not end on "Çıkış"');
  assert.deepEqual([exit.code, exit.signal], [0, null]);
});

test('a watcher that restarts gets the icon again; while none is there the XEmbed tray shows it, and only then', async (t) => {
  const { env, host, shell, main, stops } = await startDesktopWithShell(t);
  const first = await host.waitForEvent('registered');
  await host.stop();
  // No watcher: the X11 tray host embeds the icon, which works as ever.
  const icon = await waitForTrayIcon(env, { pid: shell.pid });
  assert.ok(icon.width > 0);

  const again = await startStatusNotifierHost(env);
  stops.push(() => again.stop());
  const second = await again.waitForEvent('registered');
  assert.equal(second.service, first.service);
  assert.equal(second.item.IconName, IDENTIFIER);
  await waitFor(async () => (await embeddedIcons(env, shell.pid)).length === 0,
    { what: 'the XEmbed icon to go once a watcher shows the item' });
  await hideByClosing(env, shell, main);
  await again.command('activate');
  await waitFor(shownWithFocus(env, main), { what: 'the main window back after Activate on the new watcher' });
});

test('with no tray host at all, closing the main window ends the program with status 0 instead of hiding it out of reach', async (t) => {
  const { env, shell, main } = await startDesktopWithShell(t, { xembed: false, watcher: false });
  await requestClose(env, main.id);
  const exit = await Promise.race([shell.exited, sleep(10000).then(() => null)]);
  assert.ok(exit, `the program still runs with its window ${(await windowGeometry(env, main.id))?.mapState}`);
  assert.deepEqual([exit.code, exit.signal], [0, null]);
});

test('a tray host that goes away brings the hidden main window back; a close after that ends the program', async (t) => {
  const { env, host, shell, main } = await startDesktopWithShell(t, { xembed: false });
  await host.waitForEvent('registered');
  await hideByClosing(env, shell, main);
  await host.stop();
  await waitFor(() => isViewable(env, main.id), { what: 'the hidden main window back on screen' });
  assert.equal(shell.running(), true);

  await requestClose(env, main.id);
  const exit = await Promise.race([shell.exited, sleep(10000).then(() => null)]);
  assert.ok(exit, 'the program did not end on a close with no tray host');
  assert.deepEqual([exit.code, exit.signal], [0, null]);
});

test('a watcher whose panel shows nothing is no tray: the close ends the program', async (t) => {
  const session = await startSession({ tray: false });
  t.after(() => session.stop());
  const { env } = session;
  const host = await startStatusNotifierHost(env, { noHost: true });
  t.after(() => host.stop());
  const panel = await startDemoPanel(env);
  t.after(() => panel.stop());
  const shell = launchShell(env);
  t.after(() => shell.stop());
  const main = await waitForWindow(env, { pid: shell.pid, ...MAIN, viewable: true }, { timeout: 20000 });
  await host.waitForEvent('registered');
  await requestClose(env, main.id);
  const exit = await Promise.race([shell.exited, sleep(10000).then(() => null)]);
  assert.ok(exit, 'the program hid its window behind an icon nobody shows');
  assert.deepEqual([exit.code, exit.signal], [0, null]);
});

test('the desktop\'s own Quit for the application (its exported quit action) ends the program with 0, also while it sits in the tray', async (t) => {
  const { env, host, shell, main } = await startDesktopWithShell(t, { xembed: false });
  await host.waitForEvent('registered');
  await hideByClosing(env, shell, main);
  // As GNOME's dash and overview ask a GApplication to quit.
  await runTool('gdbus', ['call', '--session', '--dest', IDENTIFIER, '--object-path', `/${IDENTIFIER.replaceAll('.', '/')}`,
    '--method', 'org.gtk.Actions.Activate', 'quit', '[]', '{}'], { env });
  const exit = await Promise.race([shell.exited, sleep(10000).then(() => null)]);
  assert.ok(exit, 'the program still runs after the desktop asked it to quit');
  assert.deepEqual([exit.code, exit.signal], [0, null]);
});

// A page of the test's own that saves a file when the test says so, while
// the main window is hidden behind the (XEmbed) tray icon.
const SAVE_ON_WORD = `
(async () => {
  await fetch("/__go");
  await bridge().invoke("save_download", { name: "not.txt", data: btoa("deneme") });
})();`;

test('a notification is Pelikent\'s: its icon name and desktop entry, and a default action that shows the hidden main window', async (t) => {
  const held = [];
  const context = await startPanelShell(t, {
    panel: { script: SAVE_ON_WORD, routes: { '/__go': (request, response) => held.push(response) } },
  });
  const { env, shell, main, monitor } = context;
  await waitForTrayIcon(env, { pid: shell.pid });
  await waitFor(() => held.length === 1, { what: 'the page to wait for the word' });
  await hideByClosing(env, shell, main);
  held[0].writeHead(200, { 'content-type': 'text/plain' }).end('ok');

  const [shown] = await waitFor(() => monitor.notifications().length === 1 && monitor.notifications(),
    { what: 'the notification' });
  assert.equal(shown.summary, SAVED_TITLE);
  assert.equal(shown.body, savedBody('not.txt'));
  assert.equal(shown.appName, 'Pelikent');
  const [, , appIcon, , , actions, hints] = shown.call.args;
  assert.equal(appIcon, IDENTIFIER);
  assert.deepEqual(actions, ['default', 'Pelikent\'i aç']);
  assert.deepEqual(hints.filter(([key]) => key === 'desktop-entry'), [['desktop-entry', IDENTIFIER]]);

  // dunst, the notification server here, runs the default action as a click
  // on the notice does, and tells the program with ActionInvoked.
  await waitFor(async () => Number((await runTool('dunstctl', ['count', 'displayed'], { env })).trim()) >= 1,
    { what: 'dunst to show the notification' });
  await runTool('dunstctl', ['action', '0'], { env });
  await waitFor(shownWithFocus(env, main), { what: 'the main window back after the notification\'s default action' });
});

test('a second launch hands its activation token to the first, which presents its window with it', async (t) => {
  const { env, shell, main } = await startDesktopWithShell(t, { watcher: false });
  await waitForTrayIcon(env, { pid: shell.pid });
  for (const [variable, token] of [['XDG_ACTIVATION_TOKEN', 'pelikent-deneme-wayland-1'],
    ['DESKTOP_STARTUP_ID', 'pelikent-deneme-x11-2']]) {
    await hideByClosing(env, shell, main);
    const second = launchShell(env, { extraEnv: { [variable]: token } });
    t.after(() => second.stop());
    const exit = await Promise.race([second.exited, sleep(15000).then(() => null)]);
    assert.ok(exit, 'the second launch did not end');
    assert.deepEqual([exit.code, exit.signal], [0, null], second.stderr());
    await waitFor(shownWithFocus(env, main), { what: `the main window forward after a launch with ${variable}` });
    // GDK puts a startup id given to a window on it as _NET_STARTUP_ID.
    let seen = '';
    await waitFor(async () => {
      seen = await runTool('xprop', ['-id', String(main.id), '_NET_STARTUP_ID'], { env, allowFailure: true });
      return seen.includes(`"${token}"`);
    }, { what: `the first instance to present with ${variable}'s token`, timeout: 5000 })
      .catch((error) => { throw new Error(`${error.message}; the window has ${seen.trim()}`); });
  }
});
