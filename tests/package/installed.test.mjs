// The package in a fresh Debian system, as a user has it: installed with
// dpkg, the program started the way its menu entry says, its splash window
// seen on screen, then the package removed with nothing left behind.
//
// Run by install_test.sh inside a mount and network namespace of its own:
// PELIKENT_ROOT is the system (with what the package depends on installed
// from Debian's archive), PELIKENT_PACKAGE_IN_ROOT the .deb inside it. The
// desktop (Xvfb, openbox, trayer, dunst, the session bus) is the host's; the
// program and every library it loads are the system's.
import assert from 'node:assert/strict';
import { chmod, readFile, readlink, realpath, writeFile } from 'node:fs/promises';
import { createServer } from 'node:net';
import { once } from 'node:events';
import path from 'node:path';
import { test } from 'node:test';

import {
  bestMatch, keepScreenshot, keepText, launchShell, processTree, readImageFile, screenshot, startSession, waitFor,
  waitForWindow,
} from '../e2e/harness.mjs';
import {
  compareListings, identifier, listSystem, packageFiles, packagePath, parseDesktopEntry, run, sourceDir,
} from './debian_package.mjs';

const root = process.env.PELIKENT_ROOT;
const packageInRoot = process.env.PELIKENT_PACKAGE_IN_ROOT;
const PANEL_HOST = 'panel.pelikent.com.tr';  // the release build's panel
const SPLASH = { width: 460, height: 340 };
const MAIN = { width: 1440, height: 900 };
// dpkg keeps a log of what it did, and triggers rebuild two caches: the
// icon theme's (checked on its own after the removal) and ldconfig's
// auxiliary one (a library folder came and went). Nothing else may change.
const ICON_CACHE = '/usr/share/icons/hicolor/icon-theme.cache';
const DPKG_RECORDS = [/^\/var\/log\//, /^\/var\/lib\/dpkg\/[^/]+-old$/, new RegExp(`^${ICON_CACHE}$`),
  /^\/var\/cache\/ldconfig\/aux-cache$/];

const inRoot = (file) => path.join(root, file);
const chroot = (...command) => run('chroot', [root, ...command]);

let before;

test('dpkg installs the package over what it depends on, and installs exactly its files', async () => {
  assert.ok(root && packageInRoot, 'run by install_test.sh');
  before = await listSystem(root, { ignored: DPKG_RECORDS });
  const installed = await chroot('dpkg', '--install', packageInRoot);
  assert.equal(installed.code, 0, installed.stdout + installed.stderr);
  assert.doesNotMatch(installed.stderr, /warning|error/i, installed.stderr);
  assert.match((await chroot('dpkg-query', '--show', '--showformat=${Status}', 'pelikent')).stdout,
    /^install ok installed$/);

  const after = await listSystem(root, { ignored: DPKG_RECORDS });
  const { added, removed, changed } = compareListings(before, after);
  assert.deepEqual(removed, []);
  // The package's files (and their new folders) are added; beyond them only
  // dpkg's own database of the package changes.
  const outsideDpkg = (file) => !file.startsWith('/var/lib/dpkg/');
  const addedFiles = added.filter((file) => outsideDpkg(file) && !after.get(file).startsWith('d '));
  assert.deepEqual(addedFiles, await packageFiles(packagePath));
  assert.deepEqual(changed.filter(outsideDpkg), []);
  // Where the theme keeps a cache, the trigger has put the icon into it.
  const cache = await readFile(inRoot(ICON_CACHE)).catch(() => null);
  if (cache) assert.ok(cache.includes(identifier), 'the icon cache does not name the program\'s icon');
});

// A stand-in for the panel host inside this network: it accepts connections
// and never answers, so the splash window stays up, and it notes the TLS
// server name that each connection asks for.
async function startSilentPanel() {
  const serverNames = [];
  const sockets = new Set();
  const server = createServer((socket) => {
    sockets.add(socket);
    let received = Buffer.alloc(0);
    socket.on('data', (chunk) => {
      received = Buffer.concat([received, chunk]);
      const name = tlsServerName(received);
      if (name) serverNames.push(name);
    });
    socket.on('error', () => {});
    socket.on('close', () => sockets.delete(socket));
  });
  server.listen(443, '127.0.0.1');
  await once(server, 'listening');
  return {
    serverNames,
    stop: () => new Promise((resolve) => {
      for (const socket of sockets) socket.destroy();
      server.close(() => resolve());
    }),
  };
}

// The server_name of a TLS ClientHello, or null while incomplete.
export function tlsServerName(bytes) {
  if (bytes.length < 5 || bytes[0] !== 0x16 || bytes.length < 5 + bytes.readUInt16BE(3)) return null;
  let at = 5 + 4 + 2 + 32;  // record header, handshake header, version, random
  at += 1 + bytes[at];  // session id
  at += 2 + bytes.readUInt16BE(at);  // cipher suites
  at += 1 + bytes[at];  // compression methods
  const end = at + 2 + bytes.readUInt16BE(at);
  for (at += 2; at + 4 <= end;) {
    const type = bytes.readUInt16BE(at);
    const length = bytes.readUInt16BE(at + 2);
    if (type === 0 && bytes[at + 6] === 0) return bytes.subarray(at + 9, at + 9 + bytes.readUInt16BE(at + 7)).toString('latin1');
    at += 4 + length;
  }
  return null;
}

test('the installed program starts from its menu entry under Xvfb, shows its splash, loads its web process extension, and its windows carry the entry\'s class', async (t) => {
  const entry = parseDesktopEntry(await readFile(inRoot(`/usr/share/applications/${identifier}.desktop`), 'utf8'));
  assert.doesNotMatch(entry.Exec, /%|"|\s/, 'Exec is a plain program name');

  // Taken down in the reverse order: the program, the desktop, the panel, the hosts file.
  const cleanups = [];
  t.after(async () => {
    for (const cleanup of cleanups.reverse()) await cleanup();
  });
  // The panel host answers here, on this network's loopback, silently. The
  // system's own hosts file names it for the while (a mount over it would
  // not reach into the web engine's sandbox).
  const hostsFile = inRoot('/etc/hosts');
  const hosts = await readFile(hostsFile);
  await writeFile(hostsFile, `${hosts}127.0.0.1\t${PANEL_HOST}\n`);
  cleanups.push(() => writeFile(hostsFile, hosts));
  const panel = await startSilentPanel();
  cleanups.push(() => panel.stop());

  const session = await startSession();
  cleanups.push(() => session.stop());
  // What a menu does with Exec, in the installed system.
  const launcher = path.join(session.home.root, 'launch-from-menu');
  await writeFile(launcher, `#!/bin/sh\nexec chroot '${root}' ${entry.Exec}\n`);
  await chmod(launcher, 0o755);
  const shell = launchShell(session.env, { program: launcher });
  cleanups.push(async () => {
    await shell.stop();
    await keepText(shell.stderr(), 'installed-stderr');
  });

  const splash = await waitForWindow(session.env, { pid: shell.pid, ...SPLASH, viewable: true }, { timeout: 20000 })
    .catch((error) => { throw new Error(`${error.message}\n${shell.stderr()}`); });
  assert.equal(splash.title, 'Pelikent');
  // It is the installed program, with the system's libraries.
  assert.equal(await readlink(`/proc/${shell.pid}/root`), await realpath(root));
  assert.equal(await readlink(`/proc/${shell.pid}/exe`), inRoot(`/usr/bin/${entry.Exec}`));
  const maps = await readFile(`/proc/${shell.pid}/maps`, 'utf8');
  assert.match(maps, new RegExp(`${root.replace(/[.]/g, '\\.')}/usr/lib/\\S+/libwebkit2gtk-4\\.1\\.so`));

  // The logo of the splash page, found on screen as spine.test.mjs finds it.
  const logo = await readImageFile(path.join(sourceDir, 'src/logo.png'), 84, 84);
  const insideRoundedCorners = (x, y) => {
    const r = 22;
    const dx = Math.max(r - x, x - (83 - r), 0);
    const dy = Math.max(r - y, y - (83 - r), 0);
    return dx * dx + dy * dy <= (r - 2) * (r - 2);
  };
  let image;
  let match;
  await waitFor(async () => {
    image = await screenshot(session.env);
    match = bestMatch(image, logo, { x: splash.x + (SPLASH.width - 84) / 2 - 3, y: splash.y + 20, width: 6, height: 90 },
      insideRoundedCorners);
    return match.difference < 10;
  }, { what: 'the logo on the splash page', timeout: 20000, interval: 200 }).catch(async (error) => {
    await keepScreenshot(image, 'installed-splash-no-logo');
    throw new Error(`${error.message}; best match ${JSON.stringify(match)}`);
  });
  await keepScreenshot(image, 'installed-splash');

  // The web processes load the installed web process extension (from its
  // folder beside the program; paths read as the sandbox of each shows them).
  const extension = /\/usr\/lib\/pelikent\/pelikent-web-process\.so$/m;
  await waitFor(async () => {
    for (const pid of await processTree(shell.pid)) {
      const mapped = await readFile(`/proc/${pid}/maps`, 'utf8').catch(() => '');
      if (extension.test(mapped) && /WebKitWebProcess/.test(await readFile(`/proc/${pid}/cmdline`, 'utf8'))) return true;
    }
    return false;
  }, { what: 'a web process with the installed extension loaded' });

  // The release build asks for the panel host over https.
  await waitFor(() => panel.serverNames.includes(PANEL_HOST),
    { what: `a TLS connection for ${PANEL_HOST}`, timeout: 20000 });
  assert.deepEqual([...new Set(panel.serverNames)], [PANEL_HOST]);

  // Its windows are of the class the menu entry names, so a dock groups
  // them with the entry: the splash window, and the main window that
  // replaces it once the panel's address has failed.
  const classOf = (window) => /^"[^"]*", "([^"]*)"$/.exec(window.windowClass)?.[1];
  assert.equal(classOf(splash), entry.StartupWMClass, `splash WM_CLASS ${splash.windowClass}`);
  await panel.stop();
  const main = await waitForWindow(session.env, { pid: shell.pid, ...MAIN, viewable: true }, { timeout: 30000 });
  assert.equal(classOf(main), entry.StartupWMClass, `main WM_CLASS ${main.windowClass}`);
  assert.equal(shell.running(), true);
});

test('removing the package leaves the system as it was before', async () => {
  assert.ok(before, 'the install test ran');
  const removed = await chroot('dpkg', '--purge', 'pelikent');
  assert.equal(removed.code, 0, removed.stdout + removed.stderr);
  assert.doesNotMatch(removed.stderr, /warning|error/i, removed.stderr);
  assert.deepEqual(compareListings(before, await listSystem(root, { ignored: DPKG_RECORDS })),
    { added: [], removed: [], changed: [] });
  const cache = await readFile(inRoot(ICON_CACHE)).catch(() => Buffer.alloc(0));
  assert.equal(cache.includes(identifier), false, 'the icon cache still names the program\'s icon');
});
