// End-to-end harness: runs the real program on a private X display, with a
// window manager, a tray host and a notification daemon, in a throw-away home
// folder, and observes it from outside the way a user's desktop would: X
// windows and their properties, screen pixels, the session bus, files.
//
// The calling process must already run on the tests' private session bus,
// tests/support/dbus/private-session.sh (the CTest command wraps every test
// file in one), so each test file has a session bus of its own that starts
// no service of the machine's, and the program's single-instance name
// cannot leak between files. Node 20, no npm dependencies; the desktop tools are Debian's.
//
// Typical use:
//   const session = await startSession();          // home + display + tray + dunst
//   t.after(() => session.stop());
//   const panel = await startDemoPanel(session.env);
//   const shell = launchShell(session.env);
//   const main = await waitForWindow(session.env, { pid: shell.pid, width: 1440, height: 900 });

import { execFile, spawn } from 'node:child_process';
import { once } from 'node:events';
import { existsSync } from 'node:fs';
import { chmod, mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { performance } from 'node:perf_hooks';

// --- what the build hands in ----------------------------------------------------

// Set by tests/e2e/CMakeLists.txt; the defaults suit a run from the source tree.
export const programPath = process.env.PELIKENT_PROGRAM ?? path.resolve('build/pelikent');
export const demoServerPath = process.env.PELIKENT_DEMO_SERVER ??
  path.resolve(new URL('../../demo-panel/server.mjs', import.meta.url).pathname);
export const startUrl = process.env.PELIKENT_START_URL || 'http://localhost:3001/login';
// Screenshots and logs of failed runs are kept here when it is set.
export const artifactsFolder = process.env.PELIKENT_E2E_ARTIFACTS ?? null;

// The demo panel must listen where the program was built to start.
export function startUrlPort() {
  const url = new URL(startUrl);
  if (!['localhost', '127.0.0.1'].includes(url.hostname)) {
    throw new Error(`this build starts at ${startUrl}; the end-to-end tests need a build configured with ` +
      '-DPELIKENT_START_URL=http://localhost:3001/login');
  }
  return Number(url.port || (url.protocol === 'https:' ? 443 : 80));
}

// --- small utilities ---------------------------------------------------------------

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Polls `probe` until it returns something truthy and returns that. The last
// thrown error, if any, is attached to the time-out error so that a failing
// test says what it was waiting for and what it saw.
export async function waitFor(probe, { timeout = 15000, interval = 50, what = 'a condition' } = {}) {
  const deadline = performance.now() + timeout;
  let lastError;
  for (;;) {
    try {
      const value = await probe();
      if (value) return value;
      lastError = undefined;
    } catch (error) {
      lastError = error;
    }
    if (performance.now() > deadline) {
      const detail = lastError ? ` (last error: ${lastError.message})` : '';
      throw new Error(`timed out after ${timeout} ms waiting for ${what}${detail}`);
    }
    await sleep(interval);
  }
}

// Runs a tool to its end and returns its standard output (a Buffer when
// `binary`). Rejects with the tool's standard error on a non-zero status.
export function runTool(command, args, { env = process.env, binary = false, input, allowFailure = false } = {}) {
  return new Promise((resolve, reject) => {
    const child = execFile(command, args, {
      env, encoding: binary ? 'buffer' : 'utf8', maxBuffer: 64 * 1024 * 1024, timeout: 30000,
    }, (error, stdout, stderr) => {
      if (error && !allowFailure) {
        reject(new Error(`${command} ${args.join(' ')}: ${error.message}${stderr ? `\n${stderr}` : ''}`));
      } else {
        resolve(stdout);
      }
    });
    if (input !== undefined) child.stdin.end(input);
  });
}

// Sends SIGTERM, then SIGKILL if the process has not gone after `grace` ms.
export async function stopProcess(child, grace = 3000) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  const exited = once(child, 'exit');
  child.kill('SIGTERM');
  const timer = setTimeout(() => child.kill('SIGKILL'), grace);
  await exited;
  clearTimeout(timer);
}

// Every process the harness starts, so that a script that dies before its
// clean-up does not leave an X server or a program behind.
const started = new Set();
process.on('exit', () => {
  for (const child of started) if (alive(child)) child.kill('SIGKILL');
});

function track(child) {
  started.add(child);
  child.on('exit', () => started.delete(child));
  return child;
}

function spawnQuiet(command, args, env) {
  const child = track(spawn(command, args, { env, stdio: ['ignore', 'ignore', 'pipe'] }));
  child.stderrText = '';
  child.stderr.setEncoding('utf8');
  child.stderr.on('data', (chunk) => { child.stderrText += chunk; });
  child.on('error', (error) => { child.stderrText += `\n${error.message}`; });
  return child;
}

function alive(child) {
  return child.exitCode === null && child.signalCode === null;
}

// --- a throw-away home --------------------------------------------------------------

// A fresh HOME with its own XDG folders, so that the web view's data, the
// Downloads folder and the default applications belong to one test only.
export async function makeHome() {
  const root = await mkdtemp(path.join(os.tmpdir(), 'pelikent-e2e-'));
  const folders = {
    root,
    home: path.join(root, 'home'),
    config: path.join(root, 'config'),
    data: path.join(root, 'data'),
    cache: path.join(root, 'cache'),
    runtime: path.join(root, 'runtime'),
    tmp: path.join(root, 'tmp'),
  };
  folders.downloads = path.join(folders.home, 'Downloads');
  for (const folder of Object.values(folders)) await mkdir(folder, { recursive: true });
  await chmod(folders.runtime, 0o700);
  // GLib reads the Downloads folder from here; an absolute path needs no $HOME.
  await writeFile(path.join(folders.config, 'user-dirs.dirs'),
    `XDG_DOWNLOAD_DIR="${folders.downloads}"\n`);

  const env = { ...process.env };
  for (const name of ['DISPLAY', 'WAYLAND_DISPLAY', 'XAUTHORITY', 'G_MESSAGES_DEBUG']) delete env[name];
  Object.assign(env, {
    HOME: folders.home,
    XDG_CONFIG_HOME: folders.config,
    XDG_DATA_HOME: folders.data,
    XDG_CACHE_HOME: folders.cache,
    XDG_RUNTIME_DIR: folders.runtime,
    TMPDIR: folders.tmp,
    NO_AT_BRIDGE: '1',
    // Keeps GSettings from activating dconf on the test's bus.
    GSETTINGS_BACKEND: 'memory',
    LANG: env.LANG || 'C.UTF-8',
  });
  return { ...folders, env, remove: () => rm(root, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 }) };
}

// --- the desktop ----------------------------------------------------------------------

// The X server comes from tests/support/xvfb/xvfb.sh, the tests' one way
// of starting one (a display number of its own, taken by Xvfb's lock file):
// it prints the display's name once the server answers and keeps it until
// it is ended.
export const xvfbScript = fileURLToPath(new URL('../support/xvfb/xvfb.sh', import.meta.url));

async function startXvfb(env, screen) {
  const child = track(spawn('bash', [xvfbScript, screen], { env, stdio: ['ignore', 'pipe', 'pipe'] }));
  child.stderrText = '';
  child.stderr.setEncoding('utf8');
  child.stderr.on('data', (chunk) => { child.stderrText += chunk; });
  child.on('error', (error) => { child.stderrText += `\n${error.message}`; });
  let output = '';
  child.stdout.setEncoding('utf8');
  child.stdout.on('data', (chunk) => { output += chunk; });
  try {
    const display = await waitFor(async () => {
      const line = /^(:\d+) (\d+)\n/.exec(output);
      if (line) return { name: line[1], pid: Number(line[2]) };
      if (!alive(child)) throw new Error(`Xvfb ended: ${child.stderrText}`);
      return false;
    }, { what: 'an Xvfb display', timeout: 60000, interval: 25 });
    // The server itself, should this process end without stopping it.
    const killServer = () => { try { process.kill(display.pid, 'SIGKILL'); } catch { /* gone */ } };
    process.on('exit', killServer);
    child.on('exit', () => process.off('exit', killServer));
    return { child, display: display.name };
  } catch (error) {
    await stopProcess(child, 500);
    throw error;
  }
}

async function startWindowManager(env) {
  const child = spawnQuiet('openbox', ['--sm-disable'], env);
  await waitFor(async () => {
    if (!alive(child)) throw new Error(`openbox ended: ${child.stderrText}`);
    const out = await runTool('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { env, allowFailure: true });
    return /window id #/.test(out);
  }, { what: 'openbox to manage the screen' });
  return child;
}

async function startTrayHost(env) {
  const child = spawnQuiet('trayer', ['--edge', 'top', '--align', 'right', '--widthtype', 'pixel',
    '--width', '200', '--height', '32', '--SetDockType', 'false', '--SetPartialStrut', 'false'], env);
  // trayer maps its panel first and moves it to the screen's top right
  // corner a moment later; icons embedded before that move with it.
  const root = await runTool('xwininfo', ['-root'], { env });
  const screenWidth = Number(/Width:\s+(\d+)/.exec(root)[1]);
  await waitFor(async () => {
    if (!alive(child)) throw new Error(`trayer ended: ${child.stderrText}`);
    const id = await trayPanelId(env);
    const panel = id && await windowGeometry(env, id);
    return panel && panel.viewable && panel.y === 0 && panel.x + panel.width === screenWidth;
  }, { what: 'the trayer panel in the top right corner' });
  return child;
}

async function nameHasOwner(env, name) {
  const out = await runTool('dbus-send', ['--session', '--print-reply', '--dest=org.freedesktop.DBus',
    '/org/freedesktop/DBus', 'org.freedesktop.DBus.NameHasOwner', `string:${name}`], { env });
  return /boolean true/.test(out);
}

async function startNotificationDaemon(env) {
  const child = spawnQuiet('dunst', [], env);
  await waitFor(async () => {
    if (!alive(child)) throw new Error(`dunst ended: ${child.stderrText}`);
    return nameHasOwner(env, 'org.freedesktop.Notifications');
  }, { what: 'dunst on the session bus' });
  return child;
}

// Starts Xvfb and, as asked, openbox (close requests go through
// _NET_CLOSE_WINDOW), trayer (the tray host) and dunst (notifications).
// Returns the environment with DISPLAY set and a stop function.
export async function startDesktop(baseEnv, { screen = '1920x1080x24', windowManager = true, tray = true,
  notifications = true } = {}) {
  if (!process.env.DBUS_SESSION_BUS_ADDRESS) {
    throw new Error('run the test inside tests/support/dbus/private-session.sh: the program needs a private session bus');
  }
  // A bus that can start the machine's own services (a file manager, a
  // notification daemon) would answer calls the test means no one, or only
  // its own service, to answer.
  const activatable = await runTool('dbus-send', ['--session', '--print-reply', '--dest=org.freedesktop.DBus',
    '/org/freedesktop/DBus', 'org.freedesktop.DBus.ListActivatableNames'], { env: baseEnv });
  const startable = [...activatable.matchAll(/string "([^"]+)"/g)].map((match) => match[1])
    .filter((name) => name !== 'org.freedesktop.DBus');
  if (startable.length > 0) {
    throw new Error(`the session bus would start ${startable.join(', ')}: run the test inside `
      + 'tests/support/dbus/private-session.sh, whose bus starts nothing');
  }
  const xvfb = await startXvfb(baseEnv, screen);
  const env = { ...baseEnv, DISPLAY: xvfb.display };
  const children = [xvfb.child];
  const stop = async () => {
    for (const child of children.reverse()) await stopProcess(child);
  };
  try {
    // Bus-activated services (an auto-started notifier, say) need the display too.
    await runTool('dbus-update-activation-environment',
      ['DISPLAY', 'HOME', 'XDG_CONFIG_HOME', 'XDG_DATA_HOME', 'XDG_CACHE_HOME', 'XDG_RUNTIME_DIR'], { env });
    // The tray host places its panel itself; started before the window
    // manager, it cannot lose that race to the manager's own placement.
    if (tray) children.push(await startTrayHost(env));
    if (windowManager) children.push(await startWindowManager(env));
    if (notifications) children.push(await startNotificationDaemon(env));
  } catch (error) {
    await stop();
    throw error;
  }
  return { display: xvfb.display, env, stop };
}

// A home and a desktop in one: what most tests start with.
export async function startSession(options = {}) {
  const home = await makeHome();
  let desktop;
  try {
    desktop = await startDesktop(home.env, options);
  } catch (error) {
    await home.remove();
    throw error;
  }
  return {
    home,
    env: desktop.env,
    display: desktop.display,
    stop: async () => {
      await desktop.stop();
      await home.remove();
    },
  };
}

// --- HTTP servers on the panel's port ------------------------------------------------------

async function waitForHttp(url, child) {
  await waitFor(async () => {
    if (child && !alive(child)) throw new Error(`server ended: ${child.stderrText}`);
    const response = await fetch(url);
    await response.arrayBuffer();
    return response.status < 500;
  }, { what: `${url} to answer`, interval: 100 });
}

// Starts demo-panel/server.mjs on `port` (default: the start URL's) and
// waits until it answers.
export async function startDemoPanel(env, { port = startUrlPort(), server = demoServerPath } = {}) {
  const child = track(spawn(process.execPath, [server, '--port', String(port)],
    { env: { ...env, PORT: String(port) }, stdio: ['ignore', 'pipe', 'pipe'] }));
  child.outputText = '';
  child.stderrText = '';
  child.stdout.setEncoding('utf8');
  child.stderr.setEncoding('utf8');
  child.stdout.on('data', (chunk) => { child.outputText += chunk; });
  child.stderr.on('data', (chunk) => { child.stderrText += chunk; });
  const origin = `http://localhost:${port}`;
  try {
    await waitForHttp(`${origin}/login`, child);
    // Forget the readiness probe: tests read the log for the program's requests.
    await fetch(`${origin}/__log`, { method: 'DELETE' });
  } catch (error) {
    await stopProcess(child);
    throw error;
  }
  // The server's own record of requests ({ kind: 'request', path, userAgent })
  // and of what its pages report ({ kind: 'event', event: { type, … } }),
  // and every connection made to either port ({ kind: 'connection', port }).
  const log = async () => (await fetch(`${origin}/__log`)).json();
  return {
    port,
    origin,
    child,
    log,
    clearLog: async () => { await fetch(`${origin}/__log`, { method: 'DELETE' }); },
    requests: async (pathname) => (await log())
      .filter((entry) => entry.kind === 'request' && entry.port === port &&
        (pathname === undefined || entry.path.split('?')[0] === pathname)),
    events: async (type) => (await log())
      .filter((entry) => entry.kind === 'event' && (type === undefined || entry.event?.type === type))
      .map((entry) => ({ ...entry.event, time: entry.time })),
    output: () => child.outputText + child.stderrText,
    stop: () => stopProcess(child),
  };
}

// A stand-in for the panel that answers every request only after `delay` ms
// (so the splash window stays up long enough to be looked at), and keeps the
// request lines it saw.
export async function startSlowPanel({ port = startUrlPort(), delay = 4000, body = '<!doctype html><title>yavaş</title>' } = {}) {
  const requests = [];
  const server = createServer((request, response) => {
    requests.push({ url: request.url, headers: request.headers, at: performance.now() });
    setTimeout(() => {
      response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
      response.end(body);
    }, delay);
  });
  server.listen(port);
  await once(server, 'listening');
  return {
    port,
    requests,
    stop: () => new Promise((resolve) => {
      server.closeAllConnections();
      server.close(() => resolve());
    }),
  };
}

// --- the program -------------------------------------------------------------------------

// Launches the program with its stderr captured. G_MESSAGES_DEBUG=pelikent
// turns on the backend's timestamped debug lines. `startedAt` is the
// performance.now() reading taken just before the exec.
export function launchShell(env, { program = programPath, debug = true, extraEnv = {} } = {}) {
  const childEnv = { ...env, ...extraEnv };
  if (debug) childEnv.G_MESSAGES_DEBUG = 'pelikent';
  const startedAt = performance.now();
  // process.hrtime reads CLOCK_MONOTONIC, the clock of the backend's stamps.
  const startedAtMonotonic = Number(process.hrtime.bigint()) / 1e6;
  const child = track(spawn(program, [], { env: childEnv, stdio: ['ignore', 'pipe', 'pipe'] }));
  let stderrText = '';
  let stdoutText = '';
  const lines = [];  // { at, text }: arrival time of each stderr line
  let partial = '';
  child.stderr.setEncoding('utf8');
  child.stdout.setEncoding('utf8');
  child.stdout.on('data', (chunk) => { stdoutText += chunk; });
  child.stderr.on('data', (chunk) => {
    stderrText += chunk;
    partial += chunk;
    const parts = partial.split('\n');
    partial = parts.pop();
    const at = performance.now();
    for (const text of parts) lines.push({ at, text });
  });
  const exited = new Promise((resolve) => {
    child.on('exit', (code, signal) => resolve({ code, signal, at: performance.now() }));
    child.on('error', (error) => resolve({ code: null, signal: null, error, at: performance.now() }));
  });
  return {
    child,
    pid: child.pid,
    startedAt,
    startedAtMonotonic,
    exited,
    running: () => alive(child),
    stderr: () => stderrText,
    stdout: () => stdoutText,
    stderrLines: () => lines.slice(),
    // Resolves with the first stderr line matching `pattern`.
    waitForLine: (pattern, options = {}) => waitFor(() => lines.find((line) => pattern.test(line.text)),
      { what: `a stderr line matching ${pattern}`, ...options }),
    // Milliseconds from the exec to the backend's event in the first line
    // matching `pattern` ("[monotonic <s>.<µs>] <event>").
    eventTime: async (pattern, options = {}) => {
      const line = await waitFor(() => lines.find((candidate) => pattern.test(candidate.text)),
        { what: `a stderr line matching ${pattern}`, ...options });
      const stamp = monotonicStamp(line.text);
      if (stamp === null) throw new Error(`no monotonic stamp in: ${line.text}`);
      return stamp - startedAtMonotonic;
    },
    // Ends the program and waits for its web processes too, so that nothing
    // writes into the home folder after the test.
    stop: async () => {
      const tree = alive(child) ? await processTree(child.pid) : [];
      await stopProcess(child);
      await waitForProcessesToEnd(tree);
    },
  };
}

async function waitForProcessesToEnd(pids, timeout = 5000) {
  const running = (pid) => {
    try {
      process.kill(pid, 0);
      return true;
    } catch {
      return false;
    }
  };
  try {
    await waitFor(() => !pids.some(running), { what: 'the program\'s processes to end', timeout });
  } catch {
    for (const pid of pids.filter(running)) process.kill(pid, 'SIGKILL');
  }
}

// The backend's debug lines carry "[monotonic <seconds>.<microseconds>]";
// returns that reading in milliseconds, or null.
export function monotonicStamp(text) {
  const match = /\[monotonic (\d+)\.(\d{6})\]/.exec(text);
  return match ? Number(match[1]) * 1000 + Number(match[2]) / 1000 : null;
}

// --- windows -------------------------------------------------------------------------------

// xdotool search with its own arguments; no match is an empty list.
export async function searchWindows(env, args) {
  const out = await runTool('xdotool', ['search', ...args], { env, allowFailure: true });
  return out.split('\n').filter((line) => /^\d+$/.test(line)).map(Number);
}

export const hexId = (id) => `0x${id.toString(16)}`;

// Position (absolute, of the client area), size, map state and whether the
// window bypasses the window manager. Null when the window is gone.
export async function windowGeometry(env, id) {
  let out;
  try {
    out = await runTool('xwininfo', ['-id', hexId(id)], { env });
  } catch {
    return null;
  }
  const number = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(out)?.[1]);
  return {
    id,
    x: number('Absolute upper-left X'),
    y: number('Absolute upper-left Y'),
    width: number('Width'),
    height: number('Height'),
    mapState: /Map State:\s+(\w+)/.exec(out)?.[1],
    viewable: /Map State:\s+IsViewable/.test(out),
    overrideRedirect: /Override Redirect State:\s+yes/.test(out),
  };
}

// The window's properties as xprop prints them: name → value text (for
// multi-line values, the indented lines joined by newlines). Null when gone.
export async function windowProperties(env, id) {
  let out;
  try {
    out = await runTool('xprop', ['-id', hexId(id)], { env });
  } catch {
    return null;
  }
  const properties = {};
  let current = null;
  for (const line of out.split('\n')) {
    const match = /^([A-Za-z_0-9]+)\(([^)]*)\)(?: = |:\s?)(.*)$/.exec(line);
    if (match) {
      current = match[1];
      properties[current] = match[3];
    } else if (current && /^\s/.test(line)) {
      properties[current] += `${properties[current] ? '\n' : ''}${line.trim()}`;
    }
  }
  return properties;
}

// xprop quotes text values; this returns the first quoted text, unescaped.
export function propertyText(value) {
  const match = /^"((?:[^"\\]|\\.)*)"/.exec(value ?? '');
  return match ? match[1].replace(/\\(.)/g, '$1') : undefined;
}

// Whether the client asks to be drawn without frame and title bar
// (_MOTIF_WM_HINTS with the decorations flag set and no decorations).
export function isUndecorated(properties) {
  const fields = (properties?._MOTIF_WM_HINTS ?? '').split(',').map((field) => Number(field.trim()));
  if (fields.length < 3 || Number.isNaN(fields[0])) return false;
  const decorationsGiven = (fields[0] & 2) !== 0;
  return decorationsGiven && fields[2] === 0;
}

// One record per window with what tests usually look at.
export async function describeWindow(env, id) {
  const [geometry, properties] = await Promise.all([windowGeometry(env, id), windowProperties(env, id)]);
  if (!geometry || !properties) return null;
  return {
    ...geometry,
    title: propertyText(properties._NET_WM_NAME) ?? propertyText(properties.WM_NAME),
    windowClass: properties.WM_CLASS,
    pid: Number(properties._NET_WM_PID) || undefined,
    undecorated: isUndecorated(properties),
    states: properties._NET_WM_STATE ?? '',
    properties,
  };
}

// The program's top-level windows (those carrying its pid), described.
// Filters: exact `width`/`height`, `title`, `viewable`.
export async function findWindows(env, { pid, name, width, height, title, viewable } = {}) {
  // xdotool takes one pattern; --pid narrows it when both are given.
  const args = [];
  if (pid) args.push('--pid', String(pid));
  if (name) args.push('--all', '--name', name);
  if (!args.length) throw new Error('findWindows needs a pid or a name');
  const found = [];
  for (const id of await searchWindows(env, args)) {
    const window = await describeWindow(env, id);
    if (!window) continue;
    if (width !== undefined && window.width !== width) continue;
    if (height !== undefined && window.height !== height) continue;
    if (title !== undefined && window.title !== title) continue;
    if (viewable !== undefined && window.viewable !== viewable) continue;
    found.push(window);
  }
  return found;
}

// Waits until exactly one window matches and returns it.
export async function waitForWindow(env, filter, options = {}) {
  return waitFor(async () => {
    const found = await findWindows(env, filter);
    if (found.length > 1) throw new Error(`${found.length} windows match ${JSON.stringify(filter)}`);
    return found[0];
  }, { what: `a window ${JSON.stringify(filter)}`, ...options });
}

// Whether the window is on screen now; false when it is gone.
export async function isViewable(env, id) {
  return (await windowGeometry(env, id))?.viewable ?? false;
}

// The window manager's active window (_NET_ACTIVE_WINDOW), or 0.
export async function activeWindow(env) {
  const out = await runTool('xprop', ['-root', '_NET_ACTIVE_WINDOW'], { env, allowFailure: true });
  const match = /window id # (0x[0-9a-f]+)/i.exec(out);
  return match ? Number(match[1]) : 0;
}

// The X input focus (may be a child of the top-level window).
export async function inputFocus(env) {
  const out = await runTool('xdotool', ['getwindowfocus'], { env, allowFailure: true });
  return Number(out.trim()) || 0;
}

// The managed windows from bottom to top (_NET_CLIENT_LIST_STACKING).
export async function stackingOrder(env) {
  const out = await runTool('xprop', ['-root', '_NET_CLIENT_LIST_STACKING'], { env, allowFailure: true });
  return [...out.matchAll(/0x[0-9a-f]+/gi)].map((match) => Number(match[0]));
}

// Iconifies a window through the window manager, as its minimise button does.
export async function minimizeWindow(env, id) {
  await runTool('xdotool', ['windowminimize', String(id)], { env });
}

// A close request as the title bar's close button makes it: the window
// manager gets _NET_CLOSE_WINDOW and sends WM_DELETE_WINDOW (needs openbox).
export async function requestClose(env, id) {
  await runTool('wmctrl', ['-i', '-c', hexId(id)], { env });
}

// Every window in the tree under the root, with its absolute position.
export async function windowTree(env) {
  const out = await runTool('xwininfo', ['-root', '-tree'], { env });
  const windows = [];
  for (const line of out.split('\n')) {
    const match = /^\s+(0x[0-9a-f]+) (?:"(.*)"|\(has no name\)): \((.*)\)\s+(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+?(-?\d+)\+?(-?\d+)/i.exec(line);
    if (!match) continue;
    windows.push({
      id: Number(match[1]),
      name: match[2] ?? null,
      windowClass: match[3],
      width: Number(match[4]),
      height: Number(match[5]),
      x: Number(match[6]),
      y: Number(match[7]),
      depth: line.search(/\S/),
    });
  }
  return windows;
}

// --- tray --------------------------------------------------------------------------------

// xdotool matches one pattern against the chosen fields, so the class is
// checked apart: trayer's panel is WM_CLASS "panel", "trayer".
async function trayPanelId(env) {
  for (const id of await searchWindows(env, ['--classname', '^panel$'])) {
    const properties = await windowProperties(env, id);
    if (/"trayer"/.test(properties?.WM_CLASS ?? '')) return id;
  }
  return undefined;
}

// The trayer panel's rectangle on the screen.
export async function trayPanel(env) {
  const id = await trayPanelId(env);
  if (!id) throw new Error('no trayer panel');
  return windowGeometry(env, id);
}

// The program's icon inside the tray host: a small window of the program
// inside trayer's panel. Waits until its position has stopped moving (the
// tray lays icons out for about a second after embedding).
export async function waitForTrayIcon(env, { pid, timeout = 15000 } = {}) {
  const panel = await waitFor(() => trayPanel(env), { what: 'the tray panel', timeout });
  const inside = (g) => g.viewable && g.width > 0 && g.width <= 64 && g.height <= 64 &&
    g.x >= panel.x && g.y >= panel.y && g.x + g.width <= panel.x + panel.width &&
    g.y + g.height <= panel.y + panel.height;
  const locate = async () => {
    // The embedded icon carries the program's name; its pid is not always set.
    const ids = new Set(await searchWindows(env, ['--name', '^Pelikent$']));
    if (pid) for (const id of await searchWindows(env, ['--pid', String(pid)])) ids.add(id);
    for (const id of ids) {
      const geometry = await windowGeometry(env, id);
      if (geometry && inside(geometry)) return geometry;
    }
    return null;
  };
  let previous = null;
  let steadySince = 0;
  return waitFor(async () => {
    const icon = await locate();
    const same = icon && previous && icon.id === previous.id && icon.x === previous.x &&
      icon.y === previous.y && icon.width === previous.width && icon.height === previous.height;
    if (!same) {
      previous = icon;
      steadySince = performance.now();
      return null;
    }
    return performance.now() - steadySince >= 1500 ? icon : null;
  }, { what: 'the tray icon to settle in the tray host', timeout, interval: 100 });
}

export const centreOf = (g) => ({ x: Math.round(g.x + g.width / 2), y: Math.round(g.y + g.height / 2) });

// --- pointer and keyboard -----------------------------------------------------------------

// Moves the pointer and waits until the server reports it there. (xdotool's
// own --sync can wait for seconds when the pointer is already in place.)
export async function movePointer(env, x, y) {
  await runTool('xdotool', ['mousemove', String(x), String(y)], { env });
  await waitFor(async () => {
    const out = await runTool('xdotool', ['getmouselocation', '--shell'], { env });
    return out.includes(`X=${x}\n`) && out.includes(`Y=${y}\n`);
  }, { what: `the pointer at ${x}, ${y}`, timeout: 5000, interval: 10 });
}

// Moves the pointer to (x, y) on the screen and clicks `button` (1 left, 3 right).
export async function clickAt(env, x, y, button = 1) {
  await movePointer(env, x, y);
  await sleep(80);  // lets the client see the pointer enter before the press
  await runTool('xdotool', ['click', String(button)], { env });
}

export async function pressKeys(env, ...keys) {
  await runTool('xdotool', ['key', '--clearmodifiers', ...keys], { env });
}

// Mapped override-redirect windows (menus, tooltips) on the screen now.
export async function popupWindows(env) {
  const popups = [];
  for (const window of await windowTree(env)) {
    if (window.depth > 5 || window.width < 20 || window.height < 20) continue;
    const geometry = await windowGeometry(env, window.id);
    if (geometry?.viewable && geometry.overrideRedirect) popups.push(geometry);
  }
  return popups;
}

// Right-clicks the tray icon, waits for the menu it opens and clicks its
// item number `index` of `count` plain items (the menu has no separators, so
// every item is as tall as the next).
export async function chooseTrayMenuItem(env, icon, index, count) {
  const before = new Set((await popupWindows(env)).map((window) => window.id));
  const centre = centreOf(icon);
  await clickAt(env, centre.x, centre.y, 3);
  const menu = await waitFor(async () => {
    const popup = (await popupWindows(env)).filter((window) => !before.has(window.id));
    return popup.sort((a, b) => b.width * b.height - a.width * a.height)[0];
  }, { what: 'the tray menu to open' });
  await sleep(300);  // the menu takes the pointer only once it is drawn
  const settled = (await windowGeometry(env, menu.id)) ?? menu;
  const x = Math.round(settled.x + settled.width / 2);
  const y = Math.round(settled.y + (settled.height * (2 * index + 1)) / (2 * count));
  await movePointer(env, x, y);
  await sleep(200);  // the item lights up under the pointer before it takes the click
  await runTool('xdotool', ['click', '1'], { env });
  return settled;
}

// --- screen --------------------------------------------------------------------------------

// A screenshot of the whole screen as RGB bytes.
export class Image {
  constructor(width, height, rgb) {
    Object.assign(this, { width, height, rgb });
  }

  pixel(x, y) {
    const at = (y * this.width + x) * 3;
    return [this.rgb[at], this.rgb[at + 1], this.rgb[at + 2]];
  }

  // The pixels of a rectangle, row by row, as [r, g, b] triples.
  *pixels({ x, y, width, height }) {
    for (let row = y; row < y + height; row += 1) {
      for (let column = x; column < x + width; column += 1) yield this.pixel(column, row);
    }
  }

  // Writes a PNG of the image (or of a rectangle of it).
  async save(file, rect = null) {
    const args = ['-size', `${this.width}x${this.height}`, '-depth', '8', 'rgb:-'];
    if (rect) args.push('-crop', `${rect.width}x${rect.height}+${rect.x}+${rect.y}`, '+repage');
    await runTool('convert', [...args, `png:${file}`], { input: this.rgb });
  }
}

export async function screenshot(env) {
  const rootInfo = await runTool('xwininfo', ['-root'], { env });
  const width = Number(/Width:\s+(\d+)/.exec(rootInfo)[1]);
  const height = Number(/Height:\s+(\d+)/.exec(rootInfo)[1]);
  const rgb = await runTool('import', ['-window', 'root', '-depth', '8', 'rgb:-'], { env, binary: true });
  if (rgb.length !== width * height * 3) throw new Error(`screenshot has ${rgb.length} bytes`);
  return new Image(width, height, rgb);
}

// Reads an image file (PNG, …) scaled to width × height, as an Image.
export async function readImageFile(file, width, height) {
  const rgb = await runTool('convert', [file, '-resize', `${width}x${height}!`, '-depth', '8', 'rgb:-'],
    { binary: true });
  return new Image(width, height, rgb);
}

// Mean absolute difference per channel (0–255) between `reference` and the
// screen area of the same size at (x, y), over the reference pixels for
// which `mask(column, row)` is true.
export function meanDifference(image, reference, x, y, mask = () => true) {
  let sum = 0;
  let count = 0;
  for (let row = 0; row < reference.height; row += 1) {
    for (let column = 0; column < reference.width; column += 1) {
      if (!mask(column, row)) continue;
      const a = image.pixel(x + column, y + row);
      const b = reference.pixel(column, row);
      sum += Math.abs(a[0] - b[0]) + Math.abs(a[1] - b[1]) + Math.abs(a[2] - b[2]);
      count += 3;
    }
  }
  return sum / count;
}

// Where in `area` the reference image fits best: { x, y, difference }.
export function bestMatch(image, reference, area, mask) {
  let best = { x: area.x, y: area.y, difference: Infinity };
  for (let y = area.y; y <= area.y + area.height; y += 1) {
    for (let x = area.x; x <= area.x + area.width; x += 1) {
      const difference = meanDifference(image, reference, x, y, mask);
      if (difference < best.difference) best = { x, y, difference };
    }
  }
  return best;
}

export const parseHexColour = (hex) => [1, 3, 5].map((at) => parseInt(hex.slice(at, at + 2), 16));

// Keeps a copy of a screenshot for the person reading a failed run.
export async function keepScreenshot(image, name) {
  if (!artifactsFolder) return null;
  await mkdir(artifactsFolder, { recursive: true });
  const file = path.join(artifactsFolder, `${name}.png`);
  await image.save(file);
  return file;
}

// Keeps a text (a program's stderr, say) beside the screenshots.
export async function keepText(text, name) {
  if (!artifactsFolder) return null;
  await mkdir(artifactsFolder, { recursive: true });
  const file = path.join(artifactsFolder, `${name}.txt`);
  await writeFile(file, text);
  return file;
}

// --- session bus -----------------------------------------------------------------------------

const argumentStart = /^\s*(string "|object path "|signature "|u?int(16|32|64) |byte |boolean |double |array \[|\]|dict entry\(|\)|variant |struct \{|\}|file descriptor|unix fd)/;
const messageStart = /^(method call|method return|error|signal) time=/;

// Parses dbus-monitor's text output into messages. Strings are printed raw
// (no escaping, newlines kept), so a string ends at the quote after which the
// next line starts another argument or message. A message that the text
// visibly cuts short (an unclosed string, array, dict entry or struct) is
// marked `truncated`.
export function parseMonitorOutput(text) {
  const lines = text.split('\n');
  const messages = [];
  let message = null;
  const stack = [];
  const add = (value) => {
    if (stack.length) stack[stack.length - 1].push(value);
    else if (message) message.args.push(value);
  };
  for (let at = 0; at < lines.length; at += 1) {
    const line = lines[at];
    if (messageStart.test(line)) {
      const fields = Object.fromEntries([...line.matchAll(/(\w+)=([^ ;]*)/g)].map((m) => [m[1], m[2]]));
      message = { type: /^(\w+( \w+)?) time=/.exec(line)[1], ...fields, args: [] };
      stack.length = 0;
      messages.push(message);
      continue;
    }
    if (!message) continue;
    const trimmed = line.trim();
    const quoted = /^(?:variant\s+)?(string|object path|signature) "(.*)$/.exec(trimmed);
    if (quoted) {
      let rest = quoted[2];
      while (!(rest.endsWith('"') && (at + 1 >= lines.length || lines[at + 1] === '' ||
        argumentStart.test(lines[at + 1]) || messageStart.test(lines[at + 1])))) {
        if (at + 1 >= lines.length) break;
        at += 1;
        rest += `\n${lines[at]}`;
      }
      if (!rest.endsWith('"')) message.truncated = true;  // the rest of the string is still to come
      add(rest.endsWith('"') ? rest.slice(0, -1) : rest);
    } else if (/^array \[$/.test(trimmed) || /^dict entry\($/.test(trimmed) || /^struct \{$/.test(trimmed)) {
      const list = [];
      add(list);
      stack.push(list);
    } else if (/^array \[\s*\]$/.test(trimmed)) {
      add([]);
    } else if (trimmed === ']' || trimmed === ')' || trimmed === '}') {
      stack.pop();
    } else {
      const scalar = /^(?:variant\s+)?(u?int(?:16|32|64)|byte|double) (-?[\d.e+]+)$/.exec(trimmed);
      const flag = /^(?:variant\s+)?boolean (true|false)$/.exec(trimmed);
      if (scalar) add(Number(scalar[2]));
      else if (flag) add(flag[1] === 'true');
    }
  }
  // An array, dict entry or struct still open: the text stops inside it.
  if (message && stack.length) message.truncated = true;
  return messages;
}

// Notify(app_name, replaces_id, app_icon, summary, body, actions, hints,
// expire_timeout) and ShowItems(uris, startup_id).
const argumentCounts = { Notify: 8, ShowItems: 2 };

// Watches the session bus for calls to the notification daemon and the file
// manager. `calls()` gives every method call seen so far; `notifications()`
// the Notify calls as { appName, summary, body }; `shownItems()` the
// ShowItems calls as lists of URIs.
export async function startBusMonitor(env, { interfaces = ['org.freedesktop.Notifications', 'org.freedesktop.FileManager1'] } = {}) {
  const rules = interfaces.map((name) => `type='method_call',interface='${name}'`);
  const child = track(spawn('dbus-monitor', ['--session', ...rules], { env, stdio: ['ignore', 'pipe', 'pipe'] }));
  let text = '';
  child.stdout.setEncoding('utf8');
  child.stdout.on('data', (chunk) => { text += chunk; });
  // The bus greets a new monitor with NameAcquired: from then on it sees all.
  await waitFor(() => /member=NameAcquired/.test(text) || (!alive(child) && Promise.reject(new Error('dbus-monitor ended'))),
    { what: 'dbus-monitor to attach' });
  // dbus-monitor writes a line at a time, so the newest message may have come
  // only in part. A call counts once its last line is in: no line cut off,
  // nothing left open, and for the calls read here all their arguments.
  const calls = () => parseMonitorOutput(text.slice(0, text.lastIndexOf('\n') + 1))
    .filter((message) => message.type === 'method call' && !message.truncated &&
      message.args.length >= (argumentCounts[message.member] ?? 0));
  const notifications = () => calls()
    .filter((call) => call.interface === 'org.freedesktop.Notifications' && call.member === 'Notify')
    .map((call) => ({ appName: call.args[0], summary: call.args[3], body: call.args[4], call }));
  const shownItems = () => calls()
    .filter((call) => call.interface === 'org.freedesktop.FileManager1' && call.member === 'ShowItems')
    .map((call) => call.args[0]);
  return {
    text: () => text,
    calls,
    notifications,
    shownItems,
    stop: () => stopProcess(child),
  };
}

// --- default applications ------------------------------------------------------------------------

const fakeApplications = [
  { id: 'pelikent-test-browser', types: ['x-scheme-handler/http', 'x-scheme-handler/https'], field: '%u' },
  { id: 'pelikent-test-mail', types: ['x-scheme-handler/mailto'], field: '%u' },
  { id: 'pelikent-test-pdf', types: ['application/pdf'], field: '%f' },
];

// Registers small fake applications as the user's defaults for web
// addresses, mail addresses and PDF files. Each appends one line
// "<application id>\t<argument>" to a log file. `opened()` reads it back as
// [{ application, argument }].
export async function registerFakeApplications(home) {
  const log = path.join(home.root, 'opened.log');
  const script = path.join(home.root, 'fake-application.sh');
  await writeFile(script, '#!/bin/sh\n# Records what the desktop asked this application to open.\n' +
    'app="$1"; shift\nfor argument in "$@"; do printf \'%s\\t%s\\n\' "$app" "$argument" >> "$PELIKENT_TEST_OPENED_LOG"; done\n');
  await chmod(script, 0o755);
  const applications = path.join(home.data, 'applications');
  await mkdir(applications, { recursive: true });
  const defaults = ['[Default Applications]'];
  const added = ['[Added Associations]'];
  for (const app of fakeApplications) {
    await writeFile(path.join(applications, `${app.id}.desktop`), [
      '[Desktop Entry]', 'Type=Application', `Name=${app.id}`, 'NoDisplay=true',
      `Exec=env PELIKENT_TEST_OPENED_LOG=${log} ${script} ${app.id} ${app.field}`,
      `MimeType=${app.types.join(';')};`, '',
    ].join('\n'));
    for (const type of app.types) {
      defaults.push(`${type}=${app.id}.desktop`);
      added.push(`${type}=${app.id}.desktop;`);
    }
  }
  await writeFile(path.join(home.config, 'mimeapps.list'), `${defaults.join('\n')}\n\n${added.join('\n')}\n`);
  const opened = async () => {
    let text = '';
    try {
      text = await readFile(log, 'utf8');
    } catch {
      return [];
    }
    return text.split('\n').filter(Boolean).map((line) => {
      const [application, ...rest] = line.split('\t');
      return { application, argument: rest.join('\t') };
    });
  };
  return { log, opened };
}

// --- process tree and memory (for the start-up bench) -------------------------------------------

// The pids of `pid` and all its descendants, read from /proc.
export async function processTree(pid) {
  const { readdir } = await import('node:fs/promises');
  const parents = new Map();
  for (const entry of await readdir('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = await readFile(`/proc/${entry}/stat`, 'utf8');
      // The command name is in brackets and may hold spaces.
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parents.set(Number(entry), Number(fields[1]));
    } catch {
      // gone meanwhile
    }
  }
  const tree = [pid];
  for (let at = 0; at < tree.length; at += 1) {
    for (const [child, parent] of parents) if (parent === tree[at]) tree.push(child);
  }
  return tree;
}

// Ends the program and then waits (bounded) for its web view's helper
// processes, which end after it: the home folder can go only once they no
// longer write into its caches. The program's standard error is kept under
// the test's name.
export async function stopShellAndHelpers(shell, t) {
  const helpers = await processTree(shell.pid);
  await shell.stop();
  await waitFor(() => helpers.every((pid) => !existsSync(`/proc/${pid}`)),
    { what: 'the web view processes to end', timeout: 10000 }).catch(() => {});
  await keepText(shell.stderr(), `${t.name.replace(/[^\p{L}\d]+/gu, '-').slice(0, 60)}-stderr`);
}

// Name, peak RSS (VmHWM) and PSS of a process, in KiB; null when it is gone.
export async function processMemory(pid) {
  try {
    const status = await readFile(`/proc/${pid}/status`, 'utf8');
    const rollup = await readFile(`/proc/${pid}/smaps_rollup`, 'utf8');
    const kib = (text, field) => Number(new RegExp(`^${field}:\\s+(\\d+) kB`, 'm').exec(text)?.[1] ?? NaN);
    // The status Name is cut at 15 characters; the executable's name is not.
    const command = (await readFile(`/proc/${pid}/cmdline`, 'utf8')).split('\0')[0];
    return {
      pid,
      name: command ? path.basename(command) : /^Name:\s+(.*)$/m.exec(status)[1],
      // An ending process has no command line left, only the cut name.
      nameFromCommandLine: Boolean(command),
      peakRss: kib(status, 'VmHWM'),
      rss: kib(status, 'VmRSS'),
      pss: kib(rollup, 'Pss'),
    };
  } catch {
    return null;
  }
}

// --- a StatusNotifierItem host ---------------------------------------------------------------

export const trayHostPath = process.env.PELIKENT_TRAY_HOST ?? path.resolve('build/pelikent_test_tray_host');

// Starts the tests' own StatusNotifierWatcher and host (tray-host/tray_host.cpp)
// on the session bus and waits until it owns the watcher's name. `events(kind)`
// gives what it saw ("registered", "unregistered") with the item's properties;
// `command(text)` asks it to act as a panel does ("activate", "layout",
// "click <id>") and resolves with the item's answer. `noHost`: the watcher
// says no host shows items.
export async function startStatusNotifierHost(env, { noHost = false } = {}) {
  const child = track(spawn(trayHostPath, noHost ? ['--no-host'] : [], { env, stdio: ['pipe', 'pipe', 'pipe'] }));
  const events = [];
  const replies = [];
  let partial = '';
  let stderrText = '';
  child.stderr.setEncoding('utf8');
  child.stderr.on('data', (chunk) => { stderrText += chunk; });
  child.stdout.setEncoding('utf8');
  child.stdout.on('data', (chunk) => {
    partial += chunk;
    const lines = partial.split('\n');
    partial = lines.pop();
    for (const line of lines) {
      const message = JSON.parse(line);
      if (message.event) events.push(message);
      else replies.push(message);
    }
  });
  await waitFor(() => {
    if (!alive(child)) throw new Error(`the tray host ended: ${stderrText}`);
    return events.some((event) => event.event === 'ready');
  }, { what: 'the tray host to own org.kde.StatusNotifierWatcher' });
  let asked = 0;
  return {
    child,
    events: (kind) => events.filter((event) => kind === undefined || event.event === kind),
    waitForEvent: (kind, count = 1, options = {}) => waitFor(() => {
      const seen = events.filter((event) => event.event === kind);
      return seen.length >= count && seen[count - 1];
    }, { what: `the tray host's event "${kind}" #${count}`, ...options }),
    command: async (text) => {
      asked += 1;
      const number = asked;
      child.stdin.write(`${text}\n`);
      const message = await waitFor(() => replies.length >= number && replies[number - 1],
        { what: `the tray host's answer to "${text}"` });
      if (message.error) throw new Error(`${text}: ${message.error}`);
      return message.reply;
    },
    stop: () => stopProcess(child),
  };
}

// The menu items of a dbusmenu layout (GetLayout's answer as the tray host
// writes it: [revision, [id, properties, children]]), as { id, ...properties }.
export function menuItemsOf(layout) {
  const [, [, , children]] = layout;
  return children.map(([id, properties]) => ({ id, ...properties }));
}

// --- a Wayland compositor -----------------------------------------------------------------

export const activationTokenToolPath = process.env.PELIKENT_ACTIVATION_TOKEN_TOOL ??
  path.resolve('build/pelikent_test_activation_token');
export const virtualPointerToolPath = process.env.PELIKENT_VIRTUAL_POINTER_TOOL ??
  path.resolve('build/pelikent_test_virtual_pointer');

// sway, headless, as the Wayland desktop a user of a tiling session has.
// sway refuses to run as root: as root it runs as a system user made for
// the tests (pelikent-e2e), in a runtime folder of its own; the program,
// as root, reaches its socket by path. `config` lines go into its config.
// Returns the environment for Wayland clients, `tree()` (swaymsg -t
// get_tree), `views()` (its windows: { id, appId, name, focused,
// workspace }), `focusedWorkspace()`, `command(text)`, `screenshot()` (the
// output through grim, as an Image) and `stop()`. With `pointer`, the seat
// has a pointer (`pelikent_test_virtual_pointer`: a headless sway has none,
// and without one no client hears of a click) and `click(x, y, button)`
// moves and presses it through sway's own seat commands.
export async function startSway(home, { config = [], pointer = false } = {}) {
  const folder = await mkdtemp(path.join(os.tmpdir(), 'pelikent-sway-'));
  const asRoot = process.getuid() === 0;
  let user = null;
  if (asRoot) {
    const known = await runTool('id', ['-u', 'pelikent-e2e'], { allowFailure: true });
    if (!known.trim()) await runTool('useradd', ['--system', '--no-create-home', '--shell', '/usr/sbin/nologin', 'pelikent-e2e']);
    user = {
      uid: Number((await runTool('id', ['-u', 'pelikent-e2e'])).trim()),
      gid: Number((await runTool('id', ['-g', 'pelikent-e2e'])).trim()),
    };
  }
  await writeFile(path.join(folder, 'config'),
    ['output HEADLESS-1 resolution 1920x1080', ...config, ''].join('\n'));
  await chmod(folder, 0o700);
  if (user) {
    const { chown } = await import('node:fs/promises');
    await chown(folder, user.uid, user.gid);
    await chown(path.join(folder, 'config'), user.uid, user.gid);
  }
  const swayEnv = {
    PATH: process.env.PATH, HOME: folder, XDG_RUNTIME_DIR: folder,
    WLR_BACKENDS: 'headless', WLR_RENDERER: 'pixman', WLR_LIBINPUT_NO_DEVICES: '1',
  };
  const program = user ? 'setpriv' : 'sway';
  const args = user
    ? [`--reuid=${user.uid}`, `--regid=${user.gid}`, '--clear-groups', 'sway', '-c', path.join(folder, 'config')]
    : ['-c', path.join(folder, 'config')];
  const child = spawnQuiet(program, args, swayEnv);
  const { readdir } = await import('node:fs/promises');
  const found = await waitFor(async () => {
    if (!alive(child)) throw new Error(`sway ended: ${child.stderrText}`);
    const names = await readdir(folder);
    const socket = names.find((name) => /^sway-ipc\..*\.sock$/.test(name));
    const display = names.find((name) => /^wayland-\d+$/.test(name));
    return socket && display && { socket: path.join(folder, socket), display: path.join(folder, display) };
  }, { what: 'sway to open its sockets' });
  const swaymsg = (args) => runTool('swaymsg', ['-s', found.socket, ...args]);
  const tree = async () => JSON.parse(await swaymsg(['-t', 'get_tree']));
  const views = async () => {
    const out = [];
    const walk = (node, workspace) => {
      const here = node.type === 'workspace' ? node.name : workspace;
      if ((node.type === 'con' || node.type === 'floating_con') && node.app_id !== undefined && node.pid) {
        out.push({ id: node.id, appId: node.app_id, name: node.name, focused: node.focused, workspace: here, pid: node.pid });
      }
      for (const child of [...(node.nodes ?? []), ...(node.floating_nodes ?? [])]) walk(child, here);
    };
    walk(await tree(), null);
    return out;
  };
  const focusedWorkspace = async () =>
    JSON.parse(await swaymsg(['-t', 'get_workspaces'])).find((workspace) => workspace.focused)?.name;
  await waitFor(async () => (await focusedWorkspace()) !== undefined, { what: 'sway to answer on its socket' });
  const env = { ...home.env, WAYLAND_DISPLAY: found.display, GDK_BACKEND: 'wayland', SWAYSOCK: found.socket };
  const device = pointer ? await startVirtualPointer(env) : null;
  const command = async (text) => {
    const [answer] = JSON.parse(await swaymsg([text]));
    if (!answer?.success) throw new Error(`sway refused "${text}": ${answer?.error}`);
  };
  return {
    env,
    tree,
    views,
    focusedWorkspace,
    command,
    click: async (x, y, button = 1) => {
      if (!device) throw new Error('sway was started without a pointer');
      await command(`seat - cursor set ${Math.round(x)} ${Math.round(y)}`);
      await command(`seat - cursor press button${button}`);
      await command(`seat - cursor release button${button}`);
    },
    screenshot: async () => {
      // grim writes a binary PPM: "P6\n<width> <height>\n255\n" and RGB rows.
      const ppm = await runTool('grim', ['-t', 'ppm', '-'], { env, binary: true });
      const header = /^P6\s+(\d+)\s+(\d+)\s+255\s/.exec(ppm.subarray(0, 64).toString('latin1'));
      if (!header) throw new Error('grim wrote no PPM');
      const [whole, width, height] = header;
      return new Image(Number(width), Number(height), ppm.subarray(whole.length));
    },
    stop: async () => {
      if (device) await stopProcess(device);
      await stopProcess(child);
      await rm(folder, { recursive: true, force: true });
    },
  };
}

// The program's windows in sway's tree.
export const swayViewsOf = async (sway, pid) => (await sway.views()).filter((view) => view.pid === pid);

// Waits for the splash hand-over on sway: the program's main window alone,
// with the focus; returns its view.
export async function swayHandedOver(sway, shell) {
  await shell.waitForLine(/window closed: label=splash/, { timeout: 20000 });
  const [main] = await waitFor(async () => {
    const views = await swayViewsOf(sway, shell.pid);
    return views.length === 1 && views[0].focused && views;
  }, { what: 'the main window alone, with the focus' });
  return main;
}

async function startVirtualPointer(env) {
  const child = track(spawn(virtualPointerToolPath, [], { env, stdio: ['ignore', 'pipe', 'pipe'] }));
  let output = '';
  child.stdout.setEncoding('utf8');
  child.stdout.on('data', (chunk) => { output += chunk; });
  child.stderr.setEncoding('utf8');
  child.stderr.on('data', (chunk) => { output += chunk; });
  await waitFor(() => {
    if (!alive(child)) throw new Error(`the virtual pointer ended: ${output}`);
    return output.includes('ready\n');
  }, { what: 'the virtual pointer on sway\'s seat' });
  return child;
}

// waybar as the bar of a running sway (`startSway`), with only its tray
// module: its StatusNotifierWatcher and host, the panel that shows items on
// wlroots desktops. Run by the test on the test's session bus (not by sway's
// `bar` block, as sway's user would have it: sway runs as another user here).
// The bar is `height` pixels along the top of the output, its background
// `background`, its icons `iconSize` pixels, the last one at the right end.
// `items()` is what its watcher holds; `crash()` kills it (SIGKILL), as a
// bar that crashes goes, `stop()` ends it.
export async function startWaybar(sway, { height = 32, iconSize = 24, background = '#202020' } = {}) {
  const folder = await mkdtemp(path.join(os.tmpdir(), 'pelikent-waybar-'));
  const config = path.join(folder, 'config');
  const style = path.join(folder, 'style.css');
  await writeFile(config, JSON.stringify({
    layer: 'top', position: 'top', height, 'modules-left': [], 'modules-center': [], 'modules-right': ['tray'],
    tray: { 'icon-size': iconSize, spacing: 4 },
  }));
  // Only the bar's own widgets: the style sheet is the whole program's, and
  // the item menus it opens keep the theme's look.
  await writeFile(style, `window#waybar { background: ${background}; border: none; }
window#waybar * { margin: 0; padding: 0; border: none; }
`);
  const child = track(spawn('waybar', ['-c', config, '-s', style], { env: sway.env, stdio: ['ignore', 'pipe', 'pipe'] }));
  let log = '';
  for (const stream of [child.stdout, child.stderr]) {
    stream.setEncoding('utf8');
    stream.on('data', (chunk) => { log += chunk; });
  }
  const watcher = ['--session', '--dest', 'org.kde.StatusNotifierWatcher', '--object-path', '/StatusNotifierWatcher'];
  const property = async (name) => {
    const answer = await runTool('gdbus', ['call', ...watcher, '--method', 'org.freedesktop.DBus.Properties.Get',
      'org.kde.StatusNotifierWatcher', name], { env: sway.env, allowFailure: true });
    return answer.trim();
  };
  await waitFor(async () => {
    if (!alive(child)) throw new Error(`waybar ended: ${log}`);
    return /Bar configured/.test(log) && (await property('IsStatusNotifierHostRegistered')) === '(<true>,)';
  }, { what: 'waybar on the output with its tray host' });
  return {
    child,
    height,
    iconSize,
    background: parseHexColour(background),
    log: () => log,
    // The watcher's RegisteredStatusNotifierItems ("<bus name><object path>").
    items: async () => {
      const answer = await property('RegisteredStatusNotifierItems');
      return [...answer.matchAll(/'([^']*)'/g)].map((match) => match[1]);
    },
    crash: async () => {
      if (!alive(child)) return;
      const exited = once(child, 'exit');
      child.kill('SIGKILL');
      await exited;
    },
    stop: async () => {
      await stopProcess(child);
      await rm(folder, { recursive: true, force: true });
    },
  };
}
