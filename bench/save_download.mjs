#!/usr/bin/env node
// Saving a file from a page, end to end through the real program and its
// command bridge: how long the page spends turning the bytes into Base64
// (timed in the page, with the panel shell script's own method: slices of
// 0x8000 bytes through String.fromCharCode, then btoa), how long the native
// side takes (the save_download round trip: the request body to the UI
// process, JSON, strict decoding, the write, the notification; timed in the
// page from the call to its reply), and the UI process's peak memory
// (VmHWM) against the same process before its first save.
//
// One fresh program per file size, so that each peak belongs to its size;
// the page saves the size `--runs` times and the medians are printed.
//
//   node bench/save_download.mjs [--program build/pelikent] [--sizes 1,10,100] [--runs 3]
//
// The program must be built to start at http://localhost:<port>/login (the
// demo setting); this script serves that page itself. Runs itself inside
// dbus-run-session when needed.
import { spawnSync } from 'node:child_process';
import { createServer } from 'node:http';
import { once } from 'node:events';
import { existsSync } from 'node:fs';
import { stat } from 'node:fs/promises';
import path from 'node:path';
import { parseArgs } from 'node:util';

const options = parseArgs({
  options: {
    program: { type: 'string', default: process.env.PELIKENT_PROGRAM ?? 'build/pelikent' },
    sizes: { type: 'string', default: '1,10,100' },
    runs: { type: 'string', default: '3' },
  },
}).values;

if (!process.env.DBUS_SESSION_BUS_ADDRESS) {
  const result = spawnSync('dbus-run-session', ['--', process.execPath, ...process.argv.slice(1)], { stdio: 'inherit' });
  process.exit(result.status ?? 1);
}

const { launchShell, processMemory, processTree, startSession, startUrlPort, waitFor } =
  await import('../tests/e2e/harness.mjs');

const MIB = 1024 * 1024;
const sizes = options.sizes.split(',').map(Number);
const runs = Number(options.runs);
const program = path.resolve(options.program);

// The page: asks the bench what to save, makes the bytes (not timed),
// converts and saves them, and reports the two times.
const PAGE = `<!doctype html><html lang="tr"><head><meta charset="utf-8"><title>Kaydetme ölçümü</title></head><body><script>
const SLICE = 0x8000;
function toBase64(bytes) {
  let text = "";
  for (let at = 0; at < bytes.length; at += SLICE) text += String.fromCharCode.apply(null, bytes.subarray(at, at + SLICE));
  return btoa(text);
}
function bytesOf(length, seed) {
  const words = new Uint32Array(Math.ceil(length / 4));
  let x = seed >>> 0 || 1;
  for (let i = 0; i < words.length; i += 1) { x ^= x << 13; x ^= x >>> 17; x ^= x << 5; words[i] = x; }
  return new Uint8Array(words.buffer, 0, length);
}
const bridge = () => (window.__PELIKENT__ && window.__PELIKENT__.core) || window.__PELIKENT_INTERNALS__;
async function loop() {
  for (;;) {
    const job = await (await fetch("/__next", { cache: "no-store" })).json();
    if (job.done) return;
    let bytes = bytesOf(job.bytes, job.run + 1);
    const started = performance.now();
    let data = toBase64(bytes);
    const converted = performance.now();
    bytes = null;
    let reply;
    try {
      // "carry": the same body to a command that does not exist; the
      // bridge reads it whole and answers, with no decoding and no file.
      const command = job.kind === "save" ? "save_download" : "olcum_komut_yok";
      reply = { ok: true, value: await bridge().invoke(command, { name: job.name, data }) };
    } catch (error) {
      reply = { ok: false, value: String(error) };
    }
    const replied = performance.now();
    data = null;
    await fetch("/__report", { method: "POST", body: JSON.stringify({
      kind: job.kind, conversion: converted - started, roundTrip: replied - converted, reply }) });
  }
}
addEventListener("load", () => setTimeout(loop, 300));
</script></body></html>`;

// Serves the page and hands out the jobs one at a time; `before(job)` runs
// before a job is handed out (the memory reading before the first save).
async function startBenchPanel(jobs, before) {
  const reports = [];
  let next = 0;
  let reported = null;
  const server = createServer(async (request, response) => {
    const url = new URL(request.url, 'http://localhost');
    if (url.pathname === '/login') {
      response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' }).end(PAGE);
    } else if (url.pathname === '/__next') {
      const job = next < jobs.length ? jobs[next] : { done: true };
      if (!job.done) await before(job, next);
      next += 1;
      response.writeHead(200, { 'content-type': 'application/json', 'cache-control': 'no-store' }).end(JSON.stringify(job));
    } else if (url.pathname === '/__report' && request.method === 'POST') {
      let body = '';
      for await (const chunk of request) body += chunk;
      reports.push(JSON.parse(body));
      reported?.();
      response.writeHead(204).end();
    } else {
      response.writeHead(404).end();
    }
  });
  server.listen(startUrlPort());
  await once(server, 'listening');
  return {
    reports,
    whenReports: (count) => new Promise((resolve) => {
      const check = () => (reports.length >= count ? resolve(reports.slice()) : (reported = check));
      check();
    }),
    stop: () => new Promise((resolve) => {
      server.closeAllConnections();
      server.close(() => resolve());
    }),
  };
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

// The peak of the UI process and of its biggest helper (the web process
// that holds the page), in KiB.
async function peaks(pid) {
  const tree = await processTree(pid);
  const readings = (await Promise.all(tree.map(processMemory))).filter(Boolean);
  const ui = readings.find((reading) => reading.pid === pid);
  const web = readings.filter((reading) => /WebKitWebProces/.test(reading.name))
    .reduce((top, reading) => Math.max(top, reading.peakRss), 0);
  return { ui: ui?.peakRss ?? NaN, web };
}

async function measureSize(megabytes) {
  const session = await startSession({ windowManager: false, tray: false });
  const bytes = megabytes * MIB;
  // All saves first, then the carry-only calls, so that the peak read
  // between them belongs to the saves.
  const jobs = ['save', 'carry'].flatMap((kind) =>
    Array.from({ length: runs }, (_, run) => ({ kind, bytes, run, name: `olcum-${megabytes}MB.bin` })));
  let shell;
  let baseline = null;
  let afterSaves = null;
  const panel = await startBenchPanel(jobs, async (job, index) => {
    if (index === 0) baseline = await peaks(shell.pid);
    if (index === runs) afterSaves = await peaks(shell.pid);
  });
  try {
    shell = launchShell(session.env, { program });
    const reports = await Promise.race([
      panel.whenReports(jobs.length),
      shell.exited.then((exit) => Promise.reject(new Error(`the program ended (${exit.code}): ${shell.stderr()}`))),
    ]);
    const saves = reports.filter((report) => report.kind === 'save');
    const carries = reports.filter((report) => report.kind === 'carry');
    for (const report of saves) {
      if (!report.reply.ok) throw new Error(`save_download failed: ${report.reply.value}`);
      const written = await stat(path.join(session.home.downloads, report.reply.value));
      if (written.size !== bytes) throw new Error(`${report.reply.value} has ${written.size} bytes, not ${bytes}`);
    }
    return {
      megabytes,
      conversion: median(saves.map((report) => report.conversion)),
      native: median(saves.map((report) => report.roundTrip)),
      receive: median(carries.map((report) => report.roundTrip)),
      baseline,
      after: afterSaves,
    };
  } finally {
    // The web view's helpers end after the program; the home goes after them.
    const helpers = shell ? await processTree(shell.pid) : [];
    await shell?.stop();
    await waitFor(() => helpers.every((pid) => !existsSync(`/proc/${pid}`)), { timeout: 10000 }).catch(() => {});
    await panel.stop();
    await session.stop().catch(() => {});
  }
}

const results = [];
for (const megabytes of sizes) results.push(await measureSize(megabytes));

const mib = (kib) => (kib / 1024).toFixed(0);
const ms = (value) => `${value.toFixed(1)} ms`;
const rows = [['size', 'page: to Base64', 'save round trip', 'of it: carry only', 'of it: decode + write',
  'round trip / to Base64', 'save MB/s', 'UI peak before → after', 'UI peak growth / file size', 'web process peak']];
for (const r of results) {
  rows.push([`${r.megabytes} MB`, ms(r.conversion), ms(r.native), ms(r.receive), ms(r.native - r.receive),
    `${(r.native / r.conversion).toFixed(2)} ×`, (r.megabytes / (r.native / 1000)).toFixed(0),
    `${mib(r.baseline.ui)} → ${mib(r.after.ui)} MiB`, `${((r.after.ui - r.baseline.ui) / 1024 / r.megabytes).toFixed(2)} ×`,
    `${mib(r.after.web)} MiB`]);
}
const widths = rows[0].map((_, column) => Math.max(...rows.map((row) => row[column].length)));
console.log(`save_download end to end through the bridge, medians of ${runs} run(s) per size; ${program}`);
console.log('("carry only": the same request to a command that does not exist: page JSON, transfer, the bridge reading the body)');
for (const row of rows) console.log(row.map((cell, column) => cell.padStart(widths[column])).join(' | '));
