// The Windows end-to-end harness: pelikent.exe on a Windows machine with the
// WebView2 runtime, its web views driven through the engine's remote
// debugging port (playwright-core's connectOverCDP), its windows read
// through Win32 (win32.ps1), files read off the user's real Downloads folder.
// Runs only on Windows; see README.md.
import { spawn, execFile } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '..', '..');
const run = promisify(execFile);

export const PROGRAM = process.env.PELIKENT_EXE ?? path.join(root, 'build-windows-e2e', 'pelikent.exe');
export const PANEL = 'http://localhost:3001';
// The shell's own origin on WebView2.
export const LOCAL = 'http://pelikent.localhost';

export function onWindows() {
  return process.platform === 'win32';
}

export async function until(what, check, { timeout = 15000, every = 100 } = {}) {
  const end = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      last = await check();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what} (last: ${last})`);
    await new Promise((resolve) => setTimeout(resolve, every));
  }
}

export async function freePort() {
  const server = net.createServer();
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  const { port } = server.address();
  server.close();
  await once(server, 'close');
  return port;
}

// --- Win32 ---------------------------------------------------------------------

async function win32(...args) {
  const { stdout } = await run('powershell.exe',
    ['-NoProfile', '-NonInteractive', '-ExecutionPolicy', 'Bypass', '-File', path.join(here, 'win32.ps1'), ...args.map(String)],
    { windowsHide: true });
  return JSON.parse(stdout.trim() || 'null');
}

export const WS_CAPTION = 0x00c00000;
export const WS_THICKFRAME = 0x00040000;
export const WS_POPUP = 0x80000000 | 0;
export const WS_EX_APPWINDOW = 0x00040000;
export const WS_EX_TOOLWINDOW = 0x00000080;

// The program's top-level windows: title, class, visible, styles, outer and
// client rectangles (physical pixels), DPI, foreground.
export async function windowsOf(pid) {
  return (await win32('windows', pid)) ?? [];
}

export async function waitForWindow(pid, match, options) {
  return until(`a window ${JSON.stringify(match)}`, async () =>
    (await windowsOf(pid)).find((w) => Object.entries(match).every(([key, value]) => w[key] === value)), options);
}

export async function workArea(hwnd) {
  return win32('workarea', hwnd);
}

export async function requestClose(hwnd) {
  await win32('close', hwnd);
}

// The title bar's minimise button (WM_SYSCOMMAND, SC_MINIMIZE).
export async function requestMinimize(hwnd) {
  await win32('post', hwnd, 0x0112, 0xf020, 0);
}

// The tray icon's messages, as the notification area sends them (version 4:
// the event in the low word of lParam, the icon id in the high word).
const TRAY_MESSAGE = 0x8000 + 1;
const TRAY_ICON_ID = 1;
export async function trayEvent(pid, event) {
  const tray = await waitForWindow(pid, { className: 'Pelikent.Tray' });
  await win32('post', tray.hwnd, TRAY_MESSAGE, 0, (TRAY_ICON_ID << 16) | event);
}
export const WM_LBUTTONUP = 0x0202;
export const WM_CONTEXTMENU = 0x007b;

// The tray icon clicked as Explorer passes the click on: the program may
// take the foreground with it.
export async function trayClick(pid, event = WM_LBUTTONUP) {
  const tray = await waitForWindow(pid, { className: 'Pelikent.Tray' });
  await win32('tray-click', tray.hwnd, TRAY_MESSAGE, (TRAY_ICON_ID << 16) | event);
}

// Real input, as a user's: a click on a window's title bar, Alt+Tab, typing
// (into whatever has the keyboard focus).
export async function clickCaption(hwnd) {
  await win32('click-caption', hwnd);
}
export async function altTab() {
  await win32('alt-tab');
}
export async function typeText(text) {
  await win32('type', text);
}

// A click at a point of the window's client area (physical pixels), real input.
export async function clickClient(hwnd, x, y) {
  await win32('click-client', hwnd, Math.round(x), Math.round(y));
}

// A dialog as its user reads it: title, texts, buttons (UI Automation); a
// button of it pressed by name.
export async function dialogOf(hwnd) {
  return win32('dialog', hwnd);
}
export async function pressButton(hwnd, name) {
  return (await win32('invoke', hwnd, name)).pressed;
}

export async function elevated() {
  return (await win32('elevated')).elevated;
}

// The installed Windows Installer products of an upgrade code: { product, version }.
export async function msiProducts(upgradeCode) {
  return (await win32('msi-products', upgradeCode)) ?? [];
}

// A file's identity on its volume: another one once the file was replaced.
export async function fileId(file) {
  const { volume, index } = await win32('file-id', file);
  return `${volume}/${index}`;
}

// msiexec with `args`, silent, its verbose log in `log`: its exit status.
export async function msiexec(args, log) {
  const child = spawn('msiexec.exe', [...args, '/qn', '/l*v', log], { stdio: 'ignore', windowsHide: true });
  const [code] = await once(child, 'exit');
  return code;
}

// Windows over a window: dialogs of any process that it owns.
export async function ownedWindows(hwnd) {
  return (await win32('owned', hwnd)) ?? [];
}

export async function processes() {
  return (await win32('processes')) ?? [];
}

// The processes of the engine that the program started, and the engine's
// browser process among them (the one without a --type).
export async function engineProcesses(pid) {
  const all = await processes();
  const ours = new Set([pid]);
  for (let grown = true; grown;) {
    grown = false;
    for (const p of all) {
      if (!ours.has(p.pid) && ours.has(p.parent)) {
        ours.add(p.pid);
        grown = true;
      }
    }
  }
  return all.filter((p) => p.pid !== pid && ours.has(p.pid) && /^msedgewebview2\.exe$/i.test(p.name));
}
export async function browserProcess(pid) {
  return (await engineProcesses(pid)).find((p) => !/--type=/.test(p.commandLine));
}

// A window of another program, to switch away to (a form of PowerShell's
// own, in front when it is made); closed by close().
export async function otherWindow(title = 'Başka bir program') {
  const child = spawn('powershell.exe',
    ['-NoProfile', '-NonInteractive', '-ExecutionPolicy', 'Bypass', '-File', path.join(here, 'win32.ps1'), 'window', title],
    { stdio: ['ignore', 'pipe', 'inherit'], windowsHide: false });
  const exited = once(child, 'exit');
  let output = '';
  child.stdout.on('data', (data) => { output += data; });
  const { hwnd } = await until('the other window', () => {
    const line = output.split(/\r?\n/)[0];
    return output.includes('\n') && JSON.parse(line);
  });
  return {
    hwnd,
    pid: child.pid,
    async activate() {
      await win32('activate', hwnd);
    },
    async inFront() {
      return (await windowsOf(child.pid)).some((w) => w.hwnd === hwnd && w.foreground);
    },
    async close() {
      await requestClose(hwnd);
      await Promise.race([exited, new Promise((resolve) => setTimeout(resolve, 5000))]);
      if (child.exitCode === null) child.kill();
      await exited;
    },
  };
}

export async function downloadsFolder() {
  const { stdout } = await run('powershell.exe', ['-NoProfile', '-Command',
    "(New-Object -ComObject Shell.Application).NameSpace('shell:Downloads').Self.Path"], { windowsHide: true });
  return stdout.trim();
}

// --- the demo panel ------------------------------------------------------------------

export async function startDemoPanel() {
  const child = spawn(process.execPath, [path.join(root, 'demo-panel', 'server.mjs')],
    { env: { ...process.env, PORT: '3001' }, stdio: ['ignore', 'pipe', 'inherit'] });
  let output = '';
  await until('the demo panel', () => {
    output += child.stdout.read()?.toString() ?? '';
    return output.includes('Pelikent demo paneli hazır');
  });
  return {
    async log() {
      return (await fetch(`${PANEL}/__log`)).json();
    },
    async events(type) {
      return (await this.log()).filter((entry) => entry.kind === 'event' && entry.event?.type === type).map((entry) => entry.event);
    },
    async clearLog() {
      await fetch(`${PANEL}/__log`, { method: 'DELETE' });
    },
    async stop() {
      child.kill();
      await once(child, 'exit');
    },
  };
}

// --- the program ---------------------------------------------------------------------

// `program`: another pelikent.exe (an installed one).
export async function launchShell({ program = PROGRAM } = {}) {
  const port = await freePort();
  const started = Date.now();
  const child = spawn(program, [], {
    env: { ...process.env, WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS: `--remote-debugging-port=${port}` },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (data) => { stderr += data; });
  const exited = once(child, 'exit').then(([code]) => code);
  const connect = () => until('the web view\'s debugging port', () =>
    chromium.connectOverCDP(`http://127.0.0.1:${port}`, { timeout: 2000 }), { timeout: 30000, every: 250 });
  const shell = {
    pid: child.pid,
    // The engine's debugging port: a browser process made again listens there too.
    port,
    started,
    browser: await connect(),
    exited,
    stderr: () => stderr,
    // Every page of every web view of the program (one per window).
    pages() {
      return shell.browser.contexts().flatMap((context) => context.pages());
    },
    async page(what, predicate, options) {
      return until(what, () => shell.pages().find(predicate), options);
    },
    async windows() {
      return windowsOf(child.pid);
    },
    // After the engine's browser process has been made again: the same
    // port (the program's environment carries it), a new connection.
    async reconnect() {
      await shell.browser.close().catch(() => {});
      shell.browser = await connect();
    },
    async stop() {
      await shell.browser.close().catch(() => {});
      if (child.exitCode === null) child.kill();
      await exited;
    },
  };
  return shell;
}

export function pageAt(prefix) {
  return (page) => page.url().startsWith(prefix);
}

// The files of the Downloads folder that a test may make, removed after it.
export async function cleanDownloads(names) {
  const folder = await downloadsFolder();
  for (const name of names) fs.rmSync(path.join(folder, name), { force: true });
  return folder;
}
