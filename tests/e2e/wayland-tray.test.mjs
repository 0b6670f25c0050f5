// The tray on a Wayland desktop as a user meets it: headless sway with
// waybar as its bar, whose tray module is the StatusNotifierWatcher and the
// host that draws the items. Everything is done the way a user does it and
// read back from outside: the icon's pixels in the bar (grim), clicks on it
// through sway's seat, the windows in sway's tree, the program's exit.
import assert from 'node:assert/strict';
import path from 'node:path';
import { test } from 'node:test';

import {
  Image, bestMatch, keepScreenshot, keepText, launchShell, makeHome, runTool, sleep, startDemoPanel, startSway,
  startWaybar, swayHandedOver, swayViewsOf, waitFor,
} from './harness.mjs';

const IDENTIFIER = 'com.pelikent.desktop';
const sourceDir = process.env.PELIKENT_SOURCE_DIR ?? path.resolve('../..');
const OUTPUT = { width: 1920, height: 1080 };

// The bundled icon's image of `size` pixels (an image of icon.ico), laid on
// the bar's background as the bar draws it.
async function bundledIconOn(size, background) {
  const sizes = (await runTool('identify', ['-format', '%w\n', path.join(sourceDir, 'shell/icons/icon.ico')]))
    .trim().split('\n').map(Number);
  const index = sizes.indexOf(size);
  assert.notEqual(index, -1, `icon.ico has no ${size}-pixel image`);
  const hex = `#${background.map((channel) => channel.toString(16).padStart(2, '0')).join('')}`;
  const rgb = await runTool('convert', [`${path.join(sourceDir, 'shell/icons/icon.ico')}[${index}]`,
    '-background', hex, '-flatten', '-depth', '8', 'rgb:-'], { binary: true });
  return new Image(size, size, rgb);
}

// sway (with `config` lines) and a pointer, waybar unless `bar` is false,
// the demo panel and the program, its main window handed over.
async function startSwayWithShell(t, { bar = true, config = [] } = {}) {
  const stops = [];
  t.after(async () => {
    for (const stop of stops.reverse()) await stop();
  });
  if (!process.env.DBUS_SESSION_BUS_ADDRESS) throw new Error('run the test inside dbus-run-session');
  const home = await makeHome();
  stops.push(() => home.remove());
  const sway = await startSway(home, { pointer: true, config });
  stops.push(() => sway.stop());
  const waybar = bar ? await startWaybar(sway) : null;
  if (waybar) stops.push(() => waybar.stop());
  const panel = await startDemoPanel(sway.env);
  stops.push(() => panel.stop());
  const shell = launchShell(sway.env);
  stops.push(async () => {
    await shell.stop();
    await keepText(shell.stderr(), `${t.name.replace(/[^\p{L}\d]+/gu, '-').slice(0, 60)}-stderr`);
  });
  const main = await swayHandedOver(sway, shell);
  assert.equal(main.appId, IDENTIFIER);
  return { sway, waybar, shell, main, stops };
}

const programViews = (sway, shell) => swayViewsOf(sway, shell.pid);

// The close a title bar's button or the close key makes: sway's `kill`
// asks the window to close (xdg_toplevel.close).
async function closeMainWindow(sway) {
  await sway.command(`[app_id="${IDENTIFIER}"] kill`);
}

async function hideByClosing(sway, shell) {
  await closeMainWindow(sway);
  await waitFor(async () => (await programViews(sway, shell)).length === 0 || !shell.running(),
    { what: 'the main window to leave the screen' });
  await sleep(300);
  assert.equal(shell.running(), true, 'the program ended on a close request');
}

async function ended(shell, timeout = 10000) {
  return Promise.race([shell.exited, sleep(timeout).then(() => null)]);
}

// Where the bar draws the program's icon: the best match of the bundled
// icon along the bar, and how far it is from it (mean difference per
// channel, 0–255).
async function iconInBar(sway, waybar, reference, scale = 1) {
  const shot = await sway.screenshot();
  const area = {
    x: OUTPUT.width - 200 * scale, y: 0, width: 200 * scale - reference.width, height: waybar.height * scale - reference.height,
  };
  return { shot, ...bestMatch(shot, reference, area) };
}

test('waybar on sway shows the icon; a close hides the window, a left click on the icon brings it back, and the icon\'s menu shows it, reloads it and ends the program with 0', async (t) => {
  const { sway, waybar, shell } = await startSwayWithShell(t);

  // The item registered with waybar's watcher, and the bar draws its pixels.
  const [registered] = await waitFor(async () => {
    const items = (await waybar.items()).filter((item) => item.startsWith(`org.kde.StatusNotifierItem-${shell.pid}-`));
    return items.length === 1 && items;
  }, { what: 'the item in waybar\'s watcher' });
  // The menu waybar draws, as it reads it: the three items, in the order of
  // the rows chosen below, their texts byte for byte.
  const service = registered.slice(0, registered.indexOf('/'));
  const layout = await runTool('gdbus', ['call', '--session', '--dest', service, '--object-path', '/MenuBar',
    '--method', 'com.canonical.dbusmenu.GetLayout', '0', '@i -1', '@as []'], { env: sway.env });
  // gdbus quotes a text with a "'" in double quotes, others in single ones.
  const labels = [...layout.matchAll(/'label': <(?:'((?:[^'\\]|\\.)*)'|"((?:[^"\\]|\\.)*)")>/g)]
    .map((match) => (match[1] ?? match[2]).replace(/\\(.)/g, '$1'));
  assert.deepEqual(labels, ['Pelikent\'i aç', 'Yenile', 'Çıkış']);
  const reference = await bundledIconOn(waybar.iconSize, waybar.background);
  const icon = await waitFor(async () => {
    const found = await iconInBar(sway, waybar, reference);
    return found.difference < 12 && found;
  }, { what: 'the icon drawn in the bar', timeout: 10000 }).catch(async (error) => {
    const found = await iconInBar(sway, waybar, reference);
    await keepScreenshot(found.shot, 'waybar-without-icon');
    throw new Error(`${error.message}; best match ${found.difference.toFixed(1)} at ${found.x},${found.y}`);
  });
  await keepScreenshot(icon.shot, 'waybar-with-icon');
  t.diagnostic(`icon at ${icon.x},${icon.y}, mean difference ${icon.difference.toFixed(2)}`);
  // The bar draws the icon file's own 24-pixel image (about 1 apart, from
  // the bar's blending); the 16-pixel one scaled up is about 9 apart.
  assert.ok(icon.difference < 3, `the bar drew the icon scaled, ${icon.difference.toFixed(1)} from its 24-pixel image`);
  const centre = { x: icon.x + reference.width / 2, y: icon.y + reference.height / 2 };

  // Closing the window hides it: gone from sway's tree, the program running.
  await hideByClosing(sway, shell);

  // A left click on the icon brings it back, in front with the focus.
  await sway.click(centre.x, centre.y, 1);
  await waitFor(async () => (await programViews(sway, shell)).some((view) => view.focused),
    { what: 'the main window back with the focus after a left click on the icon' });

  // The right button opens the item's menu in the bar (waybar draws the
  // dbusmenu as a GTK menu); its rows are found by what the click changed.
  await hideByClosing(sway, shell);
  // The pointer rests away from the bar while the screen is compared.
  const away = { x: 200, y: OUTPUT.height - 200 };
  const iconBox = { left: icon.x, top: icon.y, right: icon.x + reference.width, bottom: icon.y + reference.height };
  const chooseMenuRow = async (row, name) => {
    await sway.command(`seat - cursor set ${away.x} ${away.y}`);
    await sleep(300);
    const before = await sway.screenshot();
    await sway.click(centre.x, centre.y, 3);
    await sleep(300);
    await sway.command(`seat - cursor set ${away.x} ${away.y}`);
    let seen = null;
    const { shot, rows } = await waitFor(async () => {
      const after = await sway.screenshot();
      seen = menuRows(before, after, iconBox);
      return seen.rows.length === 3 && { shot: after, rows: seen.rows };
    }, { what: 'the icon\'s menu with three rows' }).catch(async (error) => {
      await keepScreenshot(before, `waybar-menu-${name}-before`);
      await keepScreenshot(await sway.screenshot(), `waybar-menu-${name}-missing`);
      throw new Error(`${error.message}; saw ${JSON.stringify(seen)}`);
    });
    await keepScreenshot(shot, `waybar-menu-${name}`);
    await sway.click(rows[row].x, rows[row].y, 1);
  };
  // "Pelikent'i aç" shows the page as it was; "Yenile" loads it again and
  // shows it.
  const loads = () => shell.stderr().match(/page load started: label=main /g).length;
  const loadsBefore = loads();
  await chooseMenuRow(0, 'show');
  await waitFor(async () => (await programViews(sway, shell)).some((view) => view.focused),
    { what: 'the main window back from the menu\'s first item' });
  await sleep(500);
  assert.equal(loads(), loadsBefore, 'the first item reloaded the page');

  await hideByClosing(sway, shell);
  await chooseMenuRow(1, 'reload');
  await waitFor(async () => (await programViews(sway, shell)).some((view) => view.focused) && loads() === loadsBefore + 1,
    { what: 'the main window back, its page loaded again, from the menu\'s second item' });

  await hideByClosing(sway, shell);
  await chooseMenuRow(2, 'quit');
  const exit = await ended(shell);
  assert.ok(exit, 'the program did not end on the menu\'s last item');
  assert.deepEqual([exit.code, exit.signal], [0, null]);
});

// The rows of a menu that opened by the bar's icon: the rectangle where
// `after` differs from `before` (outside the icon itself, which a host may
// draw pressed), and in it the bands of dark (text) pixels, each as the
// centre of its band (a band at least 6 pixels tall).
function menuRows(before, after, iconBox) {
  let box = null;
  for (let y = 0; y < after.height; y += 1) {
    for (let x = 0; x < after.width; x += 1) {
      if (x >= iconBox.left && x < iconBox.right && y >= iconBox.top && y < iconBox.bottom) continue;
      const a = after.pixel(x, y);
      const b = before.pixel(x, y);
      if (Math.abs(a[0] - b[0]) + Math.abs(a[1] - b[1]) + Math.abs(a[2] - b[2]) < 30) continue;
      box = box
        ? { left: Math.min(box.left, x), right: Math.max(box.right, x), top: Math.min(box.top, y), bottom: Math.max(box.bottom, y) }
        : { left: x, right: x, top: y, bottom: y };
    }
  }
  if (!box) return { box, rows: [] };
  const rows = [];
  let band = null;
  for (let y = box.top; y <= box.bottom; y += 1) {
    let dark = false;
    // Inside the menu's edge, which is dark against the desktop behind it.
    for (let x = box.left + 4; x <= box.right - 4 && !dark; x += 1) {
      const [r, g, b] = after.pixel(x, y);
      dark = r + g + b < 250;
    }
    if (dark && !band) band = { top: y };
    if (!dark && band) {
      // A line of text is taller than a border or a stray accent.
      if (y - band.top >= 6) rows.push({ x: (box.left + box.right) / 2, y: (band.top + y - 1) / 2 });
      band = null;
    }
  }
  return { box, rows };
}

test('on a HiDPI output (scale 2) waybar draws the icon file\'s own image of twice the size', async (t) => {
  const { sway, waybar, shell } = await startSwayWithShell(t, { config: ['output HEADLESS-1 scale 2'] });
  await waitFor(async () => (await waybar.items()).some((item) => item.startsWith(`org.kde.StatusNotifierItem-${shell.pid}-`)),
    { what: 'the item in waybar\'s watcher' });
  // 24 logical pixels are 48 on the screen: icon.ico has a 48-pixel image.
  const reference = await bundledIconOn(waybar.iconSize * 2, waybar.background);
  let found = null;
  await waitFor(async () => {
    found = await iconInBar(sway, waybar, reference, 2);
    return found.difference < 3;
  }, { what: 'the 48-pixel image in the bar', timeout: 10000 }).catch(async (error) => {
    await keepScreenshot(found.shot, 'waybar-hidpi-without-icon');
    throw new Error(`${error.message}; best match ${found.difference.toFixed(1)} at ${found.x},${found.y}`);
  });
  await keepScreenshot(found.shot, 'waybar-hidpi-with-icon');
  t.diagnostic(`icon at ${found.x},${found.y}, mean difference ${found.difference.toFixed(2)}`);
});

test('waybar crashing while the window is hidden brings the window back; a close after that ends the program with 0', async (t) => {
  const { sway, waybar, shell } = await startSwayWithShell(t);
  await waitFor(async () => (await waybar.items()).length === 1, { what: 'the item in waybar\'s watcher' });
  await hideByClosing(sway, shell);
  await waybar.crash();
  await waitFor(async () => (await programViews(sway, shell)).length === 1,
    { what: 'the hidden main window back on screen once waybar is gone' });
  assert.equal(shell.running(), true);

  await closeMainWindow(sway);
  const exit = await ended(shell);
  assert.ok(exit, 'the program did not end on a close with no bar to bring it back');
  assert.deepEqual([exit.code, exit.signal], [0, null]);
});

test('on sway without a bar, closing the main window ends the program with 0', async (t) => {
  const { sway, shell } = await startSwayWithShell(t, { bar: false });
  await closeMainWindow(sway);
  const exit = await ended(shell);
  assert.ok(exit, `the program still runs, its windows ${JSON.stringify(await programViews(sway, shell))}`);
  assert.deepEqual([exit.code, exit.signal], [0, null]);
});
