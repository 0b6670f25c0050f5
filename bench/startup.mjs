#!/usr/bin/env node
// Start-up bench: whole-process runs of the real program under Xvfb with the
// demo panel, observed from outside. For each run it measures
//   - exec → the splash page's load finished (the backend's stamped debug line),
//   - exec → the splash page painted (its dark background seen on X, not the
//     light blank of a window whose page has not drawn yet),
//   - exec → the main window shown (debug line) and mapped (seen on X),
// and the memory of every process of the shell's tree (UI process, web
// processes, network process): peak RSS (VmHWM) and, once the panel has
// loaded and the program has settled, PSS (smaps_rollup). Prints medians.
//
//   node bench/startup.mjs [--program build/pelikent] [--runs 10] [--settle 3000] [--same-home]
//
// Each run gets a fresh home (no web view data of an earlier run) unless
// --same-home is given. Runs itself on the tests' private session bus when needed.
import { spawn, spawnSync } from 'node:child_process';
import os from 'node:os';
import path from 'node:path';
import { performance } from 'node:perf_hooks';
import { parseArgs } from 'node:util';

const options = parseArgs({
  options: {
    program: { type: 'string', default: process.env.PELIKENT_PROGRAM ?? 'build/pelikent' },
    runs: { type: 'string', default: '10' },
    settle: { type: 'string', default: '3000' },
    'same-home': { type: 'boolean', default: false },
  },
}).values;

if (!process.env.PELIKENT_PRIVATE_SESSION) {
  const result = spawnSync(new URL('../tests/support/dbus/private-session.sh', import.meta.url).pathname, [process.execPath, ...process.argv.slice(1)],
    { stdio: 'inherit' });
  process.exit(result.status ?? 1);
}

const harness = await import('../tests/e2e/harness.mjs');
const {
  launchShell, makeHome, monotonicStamp, processMemory, processTree, runTool, sleep, startDemoPanel, startDesktop,
  waitFor, waitForWindow,
} = harness;

const MAIN = { width: 1440, height: 900 };
// The backend's debug lines (G_MESSAGES_DEBUG=pelikent), stamped with CLOCK_MONOTONIC.
const SPLASH_LOADED = /page load finished: label=splash /;
const MAIN_SHOWN = /window shown: label=main\b/;
const SPLASH_CLOSED = /window closed: label=splash\b/;

// Watches the program's windows and resolves when one of the main window's
// size is mapped; returns the performance.now() reading of that moment.
async function waitForMainMapped(env, pid, deadline) {
  const sizes = new Map();
  while (performance.now() < deadline) {
    const out = await runTool('xdotool', ['search', '--onlyvisible', '--pid', String(pid)],
      { env, allowFailure: true });
    const at = performance.now();
    for (const id of out.split('\n').filter((line) => /^\d+$/.test(line))) {
      if (!sizes.has(id)) {
        const info = await runTool('xwininfo', ['-id', id], { env, allowFailure: true });
        sizes.set(id, `${/Width:\s+(\d+)/.exec(info)?.[1]}x${/Height:\s+(\d+)/.exec(info)?.[1]}`);
      }
      if (sizes.get(id) === `${MAIN.width}x${MAIN.height}`) return at;
    }
    await sleep(5);
  }
  throw new Error('the main window did not appear');
}

// Reads one screen pixel every few milliseconds straight from the X server
// (python3 with Xlib through ctypes: XGetImage on the root window takes no
// server grab; polling a window with ImageMagick's import was seen to stall
// the whole display until its time-out when that window went away). Prints
// "<CLOCK_MONOTONIC s> <rrggbb>" whenever the colour changes.
const PIXEL_WATCHER = `
import ctypes, ctypes.util, sys, time
x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library('X11'))
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XGetImage.restype = ctypes.c_void_p
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                          ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x11.XGetPixel.restype = ctypes.c_ulong
x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
x11.XDestroyImage.argtypes = [ctypes.c_void_p]
display = x11.XOpenDisplay(None)
root = x11.XDefaultRootWindow(display)
x, y, last = int(sys.argv[1]), int(sys.argv[2]), None
while True:
    image = x11.XGetImage(display, root, x, y, 1, 1, 0xffffffff, 2)
    colour = '%06x' % (x11.XGetPixel(image, 0, 0) & 0xffffff)
    x11.XDestroyImage(image)
    if colour != last:
        print(time.clock_gettime(time.CLOCK_MONOTONIC), colour, flush=True)
        last = colour
    time.sleep(0.003)
`;

// The first moment the splash page's dark background shows in the splash
// window's upper left area (not the light blank of a window whose page has
// not drawn yet), in ms from the exec; NaN when the splash window closed
// before its page was drawn.
async function splashPaintedTime(env, shell) {
  const closed = shell.waitForLine(SPLASH_CLOSED, { timeout: 30000 });
  const splash = await Promise.race([
    waitForWindow(env, { pid: shell.pid, width: 460, height: 340, viewable: true }, { timeout: 30000, interval: 10 }),
    closed.then(() => null),
  ]);
  if (!splash) return NaN;
  const watcher = spawn('python3', ['-c', PIXEL_WATCHER, String(splash.x + 20), String(splash.y + 20)],
    { env, stdio: ['ignore', 'pipe', 'inherit'] });
  let output = '';
  watcher.stdout.setEncoding('utf8');
  watcher.stdout.on('data', (chunk) => { output += chunk; });
  const dark = () => output.split('\n').map((line) => line.split(' ')).find(([, colour]) => colour &&
    [0, 2, 4].reduce((sum, at) => sum + parseInt(colour.slice(at, at + 2), 16), 0) < 3 * 128);
  try {
    const closedLine = await closed;
    await sleep(20);  // lets the last readings before the close arrive
    const closedAt = monotonicStamp(closedLine.text);
    const seen = dark();
    const paintedAt = seen ? Number(seen[0]) * 1000 : NaN;
    return paintedAt < closedAt ? paintedAt - shell.startedAtMonotonic : NaN;
  } finally {
    watcher.kill();
  }
}

// Samples the process tree until stopped: keeps the latest reading of every
// process, so that short-lived ones (the splash page's web process) count too.
function sampleTree(pid) {
  const seen = new Map();
  let running = true;
  const loop = (async () => {
    while (running) {
      for (const member of await processTree(pid)) {
        const memory = await processMemory(member);
        const earlier = seen.get(member);
        if (memory) seen.set(member, memory.nameFromCommandLine || !earlier ? memory : { ...memory, name: earlier.name });
      }
      await sleep(100);
    }
  })();
  return {
    stop: async () => {
      running = false;
      await loop;
      return seen;
    },
  };
}

// Names the processes of one run: the UI process, then the helpers by
// name; a web process that ended before the program settled served the
// splash page (its window is closed at the handover), the others the panel.
function labelled(rootPid, processes) {
  const byName = new Map();
  for (const memory of [...processes.values()].sort((a, b) => a.pid - b.pid)) {
    let name = memory.pid === rootPid ? 'UI process' : memory.name;
    if (name === 'WebKitWebProcess') name += memory.gone ? ' (splash page, ended)' : ' (panel)';
    if (!byName.has(name)) byName.set(name, []);
    byName.get(name).push(memory);
  }
  const result = {};
  for (const [name, list] of byName) {
    list.forEach((memory, index) => { result[list.length > 1 ? `${name} #${index + 1}` : name] = memory; });
  }
  return result;
}

async function oneRun(desktop, home, program, settle) {
  const env = { ...desktop.env, ...home.env, DISPLAY: desktop.env.DISPLAY };
  const shell = launchShell(env, { program });
  const sampler = sampleTree(shell.pid);
  try {
    const deadline = performance.now() + 30000;
    // On a busy machine the handover can close the splash window before its
    // page has finished loading; such a run has no splash time.
    const splashTime = shell.waitForLine(new RegExp(`${SPLASH_LOADED.source}|${SPLASH_CLOSED.source}`),
      { timeout: 30000 }).then((line) => (SPLASH_LOADED.test(line.text) ? shell.eventTime(SPLASH_LOADED) : NaN));
    const [splashLoaded, splashAt, mainShown, mainAt] = await Promise.all([
      splashTime,
      splashPaintedTime(env, shell),
      shell.eventTime(MAIN_SHOWN, { timeout: 30000 }),
      waitForMainMapped(env, shell.pid, deadline),
    ]);
    await sleep(settle);
    // PSS after settling, from the processes alive now.
    const settled = new Map();
    for (const member of await processTree(shell.pid)) {
      const memory = await processMemory(member);
      if (memory) settled.set(member, memory);
    }
    const sampled = await sampler.stop();
    for (const [pid, memory] of sampled) if (!settled.has(pid)) settled.set(pid, { ...memory, pss: NaN, gone: true });
    // Peak RSS is the highest VmHWM seen; PSS is the settled one.
    for (const [pid, memory] of settled) {
      const peak = sampled.get(pid)?.peakRss ?? memory.peakRss;
      settled.set(pid, { ...memory, peakRss: Math.max(peak, memory.peakRss || 0) });
    }
    return {
      splashLoaded,
      splashPainted: splashAt,
      mainShown,
      mainMapped: mainAt - shell.startedAt,
      processes: labelled(shell.pid, settled),
    };
  } finally {
    await sampler.stop();
    const tree = await processTree(shell.pid);
    await shell.stop();
    // The helpers end when the UI process has gone; wait so runs do not overlap.
    await waitFor(async () => {
      for (const member of tree) if (await processMemory(member)) return false;
      return true;
    }, { what: 'the web processes to end', timeout: 10000 }).catch(() => {
      for (const member of tree) { try { process.kill(member, 'SIGKILL'); } catch { /* gone */ } }
    });
  }
}

const median = (values) => {
  const sorted = values.filter((value) => Number.isFinite(value)).sort((a, b) => a - b);
  if (!sorted.length) return NaN;
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const fmt = (value, digits = 0) => (Number.isFinite(value) ? value.toFixed(digits) : '–');

async function main() {
  const runs = Number(options.runs);
  const settle = Number(options.settle);
  const program = path.resolve(options.program);
  const desktopHome = await makeHome();
  const desktop = await startDesktop(desktopHome.env);
  const panel = await startDemoPanel(desktop.env);
  const results = [];
  let sharedHome = null;
  try {
    for (let run = 0; run < runs; run += 1) {
      const home = options['same-home'] ? (sharedHome ??= await makeHome()) : await makeHome();
      try {
        const result = await oneRun(desktop, home, program, settle);
        results.push(result);
        process.stderr.write(`run ${run + 1}/${runs}: splash loaded ${fmt(result.splashLoaded)} ms, ` +
          `painted ${fmt(result.splashPainted)} ms, ` +
          `main shown ${fmt(result.mainShown)} ms, mapped ${fmt(result.mainMapped)} ms\n`);
      } finally {
        if (!options['same-home']) await home.remove();
      }
    }
  } finally {
    await sharedHome?.remove();
    await panel.stop();
    await desktop.stop();
    await desktopHome.remove();
  }

  const times = [
    ['exec → splash page load finished (backend)', 'splashLoaded'],
    ['exec → splash page painted (seen on X)', 'splashPainted'],
    ['exec → main window shown (backend)', 'mainShown'],
    ['exec → main window mapped (seen on X)', 'mainMapped'],
  ];
  console.log(`\nPelikent start-up, ${results.length} runs (${options['same-home'] ? 'one home' : 'a fresh home each'}), medians; ` +
    `load average ${os.loadavg().map((load) => load.toFixed(1)).join(' ')} on ${os.cpus().length} CPUs`);
  console.log('\n| time | median ms | min ms | max ms |\n|---|---:|---:|---:|');
  for (const [label, key] of times) {
    const values = results.map((result) => result[key]).filter(Number.isFinite);
    const missing = results.length - values.length;
    const note = missing ? ` (${missing} runs without: the splash closed first)` : '';
    if (!values.length) {
      console.log(`| ${label}${note} | – | – | – |`);
      continue;
    }
    console.log(`| ${label}${note} | ${fmt(median(values))} | ${fmt(Math.min(...values))} | ${fmt(Math.max(...values))} |`);
  }
  const names = [...new Set(results.flatMap((result) => Object.keys(result.processes)))];
  console.log(`\n| process | runs seen | peak RSS MiB (VmHWM) | PSS MiB after ${settle} ms |\n|---|---:|---:|---:|`);
  for (const name of names) {
    const seen = results.map((result) => result.processes[name]).filter(Boolean);
    const peak = median(seen.map((memory) => memory.peakRss)) / 1024;
    const pss = median(seen.map((memory) => memory.pss)) / 1024;
    console.log(`| ${name} | ${seen.length} | ${fmt(peak, 1)} | ${fmt(pss, 1)} |`);
  }
  // Per run: peaks added up over every process seen, PSS over those alive.
  const total = (result, field) => Object.values(result.processes)
    .map((memory) => memory[field]).filter(Number.isFinite).reduce((sum, value) => sum + value, 0);
  console.log(`| whole tree (median of the runs' sums) | ${results.length} | ` +
    `${fmt(median(results.map((result) => total(result, 'peakRss'))) / 1024, 1)} | ` +
    `${fmt(median(results.map((result) => total(result, 'pss'))) / 1024, 1)} |`);
}

await main();
