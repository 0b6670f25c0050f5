#!/usr/bin/env node
// Saving files from a page, end to end through the real program, its page
// scripts and its command bridge, in WebKitGTK.
//
// Per file size (MiB; 300 is the largest file a page may hand over), two
// fresh programs, so that each peak belongs to one road of one size (every
// timing `--runs` times, medians printed):
// - the engine's road: a link of the panel's own origin with a `download`
//   attribute clicked in the page (the panel shell script fetches it, turns
//   its body into Base64 a chunk at a time as it comes, with
//   Uint8Array.prototype.toBase64, and calls save_download) until the file
//   is whole on disk, beside the web view's own download of the same bytes
//   (the engine's download road: a hidden frame of the panel's origin sent
//   to an attachment, as a panel's "download" button does; timed from the
//   moment its request reaches the server, which leaves out the engine's
//   own first milliseconds);
// - the other road: the same bytes fetched by the page, turned into Base64
//   by the panel shell script's own functions on its slices-and-btoa road
//   (taken from the source tree of the program measured, `--source`) and
//   saved through the public bridge, timed from the click to the reply;
// - on each road the peak memory (VmHWM) of the UI process and of the web
//   process that holds the page, before the first save and after the saves:
//   their growth against the file's size.
// The bytes come from the bench's server, not from the page, so that the
// page's own making of them is in no peak.
//
// `--roads page-blob` (beside or instead of `engine,slices`): a file the
// page builds itself, as a panel's PDF or spreadsheet library does: the
// bytes made in a Uint8Array, wrapped in a Blob, a blob: address made of it
// and put on an `<a download>` in the document, and the peaks restarted
// only then; the link's click() (the panel shell's capture) until the file
// is whole on disk, its bytes checked against the page's. `page-blob` keeps
// the page's Uint8Array beside the Blob while it is saved, as a page that
// holds on to what it made; `page-blob-dropped` lets it go once the Blob is
// made. The blob: address is revoked after its file is whole.
//
// Several `--program` (each with its `--source`, in the same order) are
// measured side by side, a fresh program each per size and road, the first
// one's figures the base of the ratios.
//
// `--burst N` instead: N saves of one name started at once by clicked blob
// links, from the first click until the last file is whole on disk, beside N
// times one save's round trip (the median of single saves made one by one).
//
//   node bench/save_download.mjs [--program build/pelikent] [--source .] [--sizes 1,10,100,300] [--runs 3]
//   node bench/save_download.mjs --roads page-blob --sizes 10,100,299 \
//     --program /work/main/build/pelikent --source /work/main --program build/pelikent --source .
//   node bench/save_download.mjs --burst 120 [--runs 3]
//
// The program must be built to start at http://localhost:<port>/login (the
// demo setting); this script serves that page itself. Runs itself inside
// the tests' private session bus when needed; wrap it in
// `unshare --net -- sh tests/e2e/private_network.sh` if the port is taken.
import { spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { createReadStream, existsSync } from 'node:fs';
import { createServer } from 'node:http';
import { once } from 'node:events';
import { readFile, readdir, stat, writeFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { parseArgs } from 'node:util';

const options = parseArgs({
  options: {
    program: { type: 'string', multiple: true, default: [process.env.PELIKENT_PROGRAM ?? 'build/pelikent'] },
    sizes: { type: 'string', default: '1,10,100,300' },
    source: { type: 'string', multiple: true, default: ['.'] },
    roads: { type: 'string', default: 'engine,slices' },
    runs: { type: 'string', default: '3' },
    burst: { type: 'string' },
  },
}).values;

if (!process.env.PELIKENT_PRIVATE_SESSION) {
  const result = spawnSync(new URL('../tests/support/dbus/private-session.sh', import.meta.url).pathname, [process.execPath, ...process.argv.slice(1)], { stdio: 'inherit' });
  process.exit(result.status ?? 1);
}

const { launchShell, processMemory, processTree, startSession, startUrlPort, waitFor } =
  await import('../tests/e2e/harness.mjs');

const MIB = 1024 * 1024;
const runs = Number(options.runs);
const programs = options.program.map((program, index) => ({
  program: path.resolve(program),
  source: path.resolve(options.source[index] ?? options.source[options.source.length - 1]),
}));
if (options.source.length > programs.length) throw new Error('more --source than --program');

// The same bytes in the page and here (the server serves them).
function bytesOf(length, seed) {
  const words = new Uint32Array(Math.ceil(length / 4));
  let x = seed >>> 0 || 1;
  for (let i = 0; i < words.length; i += 1) { x ^= x << 13; x ^= x >>> 17; x ^= x << 5; words[i] = x >>> 0; }
  return new Uint8Array(words.buffer, 0, length);
}

// The page: asks the bench what to do next, does it and reports. Bytes are
// made before any clock starts.
const PAGE = `<!doctype html><html lang="tr"><head><meta charset="utf-8"><title>Kaydetme ölçümü</title></head><body><script>
const SLICE = 0x8000;
function sliced(bytes) {
  let text = "";
  for (let at = 0; at < bytes.length; at += SLICE) text += String.fromCharCode.apply(null, bytes.subarray(at, at + SLICE));
  return btoa(text);
}
${bytesOf.toString()}
const bridge = () => (window.__PELIKENT__ && window.__PELIKENT__.core) || window.__PELIKENT_INTERNALS__;
const linkTo = (href, name) => { const link = document.createElement("a"); link.href = href; link.download = name; return link; };
async function save(name, data) {
  try {
    return { ok: true, value: await bridge().invoke("save_download", { name, data }) };
  } catch (error) {
    return { ok: false, value: String(error) };
  }
}
// The panel shell script's own slices-and-btoa road, from the source tree
// of the program measured (written in below).
// A tree from before the body was read as it came has toBase64 of the
// whole buffer instead.
const slicesRoad = (() => {
  const BASE64_SLICE_BYTES = 0x8000;
  const nativeToBase64 = null;
  const transferBuffer = typeof ArrayBuffer.prototype.transfer === "function" ? ArrayBuffer.prototype.transfer : null;
  const textOfPieces = window.__PELIKENT_INTERNALS__.textOfPieces;
  // @SLICES_TO_BASE64@
  // eslint-disable-next-line no-undef
  return typeof base64DataOf === "function" ? base64DataOf
    // eslint-disable-next-line no-undef
    : async (response) => toBase64(await response.arrayBuffer());
})();
// The file the page made last (page-blob roads): its link, and its bytes
// where the page keeps them.
let made = null;
const jobs = {
  async sliceSave(job) {
    const clickedAt = Date.now();
    const data = await slicesRoad(await fetch(job.url, { credentials: "include" }));
    const reply = await save(job.name, data);
    return { ms: Date.now() - clickedAt, reply };
  },
  async convert(job) {
    const bytes = bytesOf(job.bytes, job.run + 1);
    let started = performance.now();
    const engine = typeof bytes.toBase64 === "function" ? bytes.toBase64() : null;
    const engineMs = performance.now() - started;
    started = performance.now();
    const slices = sliced(bytes);
    const slicesMs = performance.now() - started;
    return { engineMs: engine === null ? null : engineMs, slicesMs, same: engine === null ? null : engine === slices };
  },
  async save(job) {
    const data = sliced(bytesOf(job.bytes, job.run + 1));
    const started = performance.now();
    const reply = await save(job.name, data);
    return { roundTrip: performance.now() - started, reply };
  },
  async carry(job) {
    // The same body to a command that does not exist: the bridge reads it
    // whole and answers, with no decoding and no file.
    const data = sliced(bytesOf(job.bytes, job.run + 1));
    const started = performance.now();
    try { await bridge().invoke("olcum_komut_yok", { name: job.name, data }); } catch (error) {}
    return { roundTrip: performance.now() - started };
  },
  async click(job) {
    const link = job.made ? made.link : job.url ? linkTo(job.url, job.name)
      : linkTo(URL.createObjectURL(new Blob([bytesOf(job.bytes, job.run + 1)])), job.name);
    const clickedAt = Date.now();
    link.click();
    return { clickedAt };
  },
  async make(job) {
    // The last file's link is gone once that file is whole.
    if (made) {
      URL.revokeObjectURL(made.link.href);
      made.link.remove();
      made = null;
    }
    const bytes = bytesOf(job.bytes, job.run + 1);
    const link = linkTo(URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" })), job.name);
    link.textContent = job.name;
    document.body.append(link);
    made = { link, bytes: job.keep ? bytes : null };
    // What the making left settles before the peaks are restarted.
    await new Promise((resolve) => setTimeout(resolve, 1000));
    return {};
  },
  async engineDownload(job) {
    // A link of the panel's own origin with no download attribute is left to
    // the web view, which downloads an attachment instead of showing it;
    // in a frame, so that this document stays. The bench takes the time
    // the request reached the server, and the page waits before its next
    // one.
    const frame = document.createElement("iframe");
    frame.hidden = true;
    frame.src = job.url;
    document.body.append(frame);
    await new Promise((resolve) => setTimeout(resolve, 500));
    return {};
  },
  async burst(job) {
    const links = Array.from({ length: job.count }, (_, i) =>
      linkTo(URL.createObjectURL(new Blob(["%PDF-1.4\\n% belge " + i + "\\n%%EOF\\n"])), job.name));
    const clickedAt = Date.now();
    for (const link of links) link.click();
    return { clickedAt };
  },
};
// A download the web view starts is a navigation, which cancels the
// document's requests in flight when its answer comes: the bench's own are
// asked again (the server answers each index once).
async function again(request) {
  for (;;) {
    try {
      return await request();
    } catch (error) {
      await new Promise((resolve) => setTimeout(resolve, 200));
    }
  }
}
async function loop() {
  for (let index = 0; ; index += 1) {
    const job = await again(async () => (await fetch("/__next?index=" + index, { cache: "no-store" })).json());
    if (job.done) return;
    // A job that fails is reported, and ends the bench.
    const result = await jobs[job.kind](job).catch((error) => ({ failed: String(error) }));
    await again(() => fetch("/__report?index=" + index, { method: "POST", body: JSON.stringify({ kind: job.kind, ...result }) }));
  }
}
addEventListener("load", () => setTimeout(loop, 300));
</script></body></html>`;

// Serves the page and hands out the jobs one at a time; `before(job)` runs
// before a job is handed out, `after(job, report)` once its report has come
// and before the next one goes out. /indir/<bytes>/<seed>/<name> is the
// attachment the web view downloads, /ayni/<bytes>/<seed>/<name> the same
// bytes as a plain answer.
async function startBenchPanel(source, jobs, { before = async () => {}, after = async () => {}, landAt = null } = {}) {
  const pageText = PAGE.replace('// @SLICES_TO_BASE64@', await slicesFunction(source));
  const reports = [];
  const requestedAt = new Map();  // attachment: file name → when its request came
  const landings = new Map();  // attachment: file name → when it was whole on disk (a promise)
  let next = 0;
  let reported = null;
  const server = createServer(async (request, response) => {
    const url = new URL(request.url, 'http://localhost');
    const own = /^\/ayni\/(\d+)\/(\d+)\/(.+)$/.exec(url.pathname);
    const attachment = /^\/indir\/(\d+)\/(\d+)\/(.+)$/.exec(url.pathname);
    if (url.pathname === '/login') {
      response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' }).end(pageText);
    } else if (own) {
      // The bytes of the attachment, as a plain answer.
      const bytes = bytesOf(Number(own[1]), Number(own[2]));
      response.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': bytes.length }).end(bytes);
    } else if (attachment) {
      requestedAt.set(attachment[3], Date.now());
      if (landAt) landings.set(attachment[3], landAt(attachment[3], Number(attachment[1])));
      const bytes = bytesOf(Number(attachment[1]), Number(attachment[2]));
      response.writeHead(200, {
        'content-type': 'application/octet-stream',
        'content-length': bytes.length,
        'content-disposition': `attachment; filename="${attachment[3]}"`,
      }).end(bytes);
    } else if (url.pathname === '/__next') {
      const index = Number(url.searchParams.get('index'));
      const job = index < jobs.length ? jobs[index] : { done: true };
      // Asked again after a cancelled request: the same job, prepared once.
      if (!job.done && index === next) {
        next += 1;
        await before(job, index);
      }
      response.writeHead(200, { 'content-type': 'application/json', 'cache-control': 'no-store' }).end(JSON.stringify(job));
    } else if (url.pathname === '/__report' && request.method === 'POST') {
      const index = Number(url.searchParams.get('index'));
      let body = '';
      for await (const chunk of request) body += chunk;
      if (index === reports.length) {
        const report = JSON.parse(body);
        if (report.failed) {
          console.error(`job ${index} (${report.kind}) failed in the page: ${report.failed}`);
          process.exit(1);
        }
        await after(jobs[index], report);
        reports.push(report);
        reported?.();
      }
      response.writeHead(204).end();
    } else {
      response.writeHead(404).end();
    }
  });
  server.listen(startUrlPort());
  await once(server, 'listening');
  return {
    requestedAt,
    landings,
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

// The panel shell script's toBase64 of the tree the program was built from.
async function slicesFunction(source) {
  const text = await readFile(path.join(source, 'shell/src/page-scripts/panel-shell.js'), 'utf8');
  const functionOf = (name) => new RegExp(`\\n {2}function ${name}\\([^)]*\\) \\{\\n[\\s\\S]*?\\n {2}\\}\\n`).exec(text)?.[0];
  // Every function of the panel shell's reading, where the tree has them
  // (base64DataOf and what it calls), else the older toBase64 of a buffer.
  const reading = ['base64DataOf', 'bodyLength', 'piecesAsTheyCome', 'allPieces', 'wholeBodyPieces', 'pieceReaderOf',
    'pieceReadIntoOneBuffer', 'pieceOfChunks', 'readyBytes', 'textOf', 'base64Of'];
  const found = functionOf('base64DataOf') ? reading.map((name) => functionOf(name) ?? '').join('') : functionOf('toBase64');
  if (!found) throw new Error('no Base64 road in the panel shell script of ' + source);
  const settings = ['PIECE_BYTES', 'SLOW_PIECE_MS'].map((name) => new RegExp(`\\n {2}var ${name} = [^;\\n]*;\\n`).exec(text)?.[0] ?? '');
  return found + (functionOf('release') ?? '') + settings.join('');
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

// Starts the peaks of the UI process and its web processes again from where
// each stands now (the kernel's VmHWM reset); what they stand at, in KiB.
async function restartPeaks(pid) {
  const tree = await processTree(pid);
  const readings = [];
  for (const process of tree) {
    const reading = await processMemory(process);
    if (!reading || (process !== pid && !/WebKitWebProces/.test(reading.name))) continue;
    await writeFile(`/proc/${process}/clear_refs`, '5').catch(() => {});
    readings.push({ ...(await processMemory(process)), ui: process === pid });
  }
  return { ui: readings.find((r) => r.ui)?.rss ?? NaN, web: readings.filter((r) => !r.ui) };
}

// How far each peak went over where it was restarted, in KiB (the web
// process that went furthest).
async function growthSince(pid, start) {
  const now = await peaks(pid);
  let web = 0;
  for (const before of start.web) {
    const reading = await processMemory(before.pid);
    if (reading) web = Math.max(web, reading.peakRss - before.rss);
  }
  return { ui: now.ui - start.ui, web };
}

// When every named file is whole (the given size) in the folder; polled
// every few milliseconds, so the reading is late by at most that.
async function whenWhole(folder, names, size) {
  await waitFor(async () => {
    for (const name of names) {
      const found = await stat(path.join(folder, name)).catch(() => null);
      if (!found || (size !== undefined && found.size !== size)) return false;
    }
    return true;
  }, { timeout: 180000, interval: 5, what: `${names.length} whole file(s)` });
  return Date.now();
}

// One fresh program on a desktop of its own, the bench page on the panel's port.
async function withProgram(target, jobs, hooks, work) {
  const session = await startSession({ windowManager: false, tray: false });
  let shell;
  let panel;
  panel = await startBenchPanel(target.source, jobs, {
    before: (job, index) => hooks.before?.(job, index, shell, session, panel),
    after: (job, report) => hooks.after?.(job, report, shell, session, panel),
    // Watched from the moment the web view asks for the file.
    landAt: (name, size) => whenWhole(session.home.downloads, [name], size),
  });
  try {
    shell = launchShell(session.env, { program: target.program });
    return await Promise.race([
      work(panel, session, shell),
      shell.exited.then((exit) => Promise.reject(new Error(`the program ended (${exit.code}): ${shell.stderr()}`))),
    ]);
  } finally {
    // The web view's helpers end after the program; the home goes after them.
    const helpers = shell ? await processTree(shell.pid) : [];
    await shell?.stop();
    await waitFor(() => helpers.every((pid) => !existsSync(`/proc/${pid}`)), { timeout: 10000 }).catch(() => {});
    await panel.stop();
    await session.stop().catch(() => {});
  }
}

// One road of one size in a fresh program: the jobs, the peaks before the
// first of them and after the saves (before the engine's downloads).
async function measureRoad(target, megabytes, road, only = null) {
  const bytes = Math.round(megabytes * MIB);
  const repeat = (kind, extra = () => ({})) =>
    Array.from({ length: runs }, (_, run) => ({ kind, bytes, run, ...extra(run) }))
      .filter((job) => only === null || job.run === only);
  const own = (name, run) => `/ayni/${bytes}/${run + 1}/${name}`;
  const pageMade = road.startsWith('page-blob');
  const jobs = road === 'engine'
    ? [...repeat('click', (run) => ({ name: `tikla-${megabytes}MB-${run}.bin`, url: own(`tikla-${run}`, run) })),
      ...repeat('engineDownload', (run) => ({
        name: `motor-${megabytes}MB-${run}.bin`, url: `/indir/${bytes}/${run + 1}/motor-${megabytes}MB-${run}.bin` }))]
    : pageMade
      ? repeat('make', (run) => ({ name: `sayfa-${megabytes}MB-${run}.bin`, keep: road === 'page-blob' }))
        .flatMap((make) => [make, { ...make, kind: 'click', made: true }])
      : repeat('sliceSave', (run) => ({ name: `dilim-${megabytes}MB-${run}.bin`, url: own(`dilim-${run}`, run) }));
  let baseline = null;
  let afterSaves = null;
  const landed = [];  // click and engine downloads: click → whole on disk
  // Each save's own peaks, from where the processes stood before it.
  const grown = [];
  let restarted = null;
  const standing = [];  // the web process's resident size at each save's start, KiB
  return withProgram(target, jobs, {
    before: async (job, index, shell) => {
      // A page's own file: from where the processes stand once it is made.
      if (index === (pageMade ? 1 : 0)) baseline = await peaks(shell.pid);
      if (job.kind === 'engineDownload' && afterSaves === null) afterSaves = await peaks(shell.pid);
      if (job.kind !== 'engineDownload' && job.kind !== 'make') {
        restarted = await restartPeaks(shell.pid);
        standing.push(Math.max(0, ...restarted.web.map((reading) => reading.rss)));
      }
    },
    after: async (job, report, shell, session, panel) => {
      if (job.kind === 'sliceSave' && report.reply.ok) landed.push({ kind: job.kind, ms: report.ms });
      if (job.kind === 'sliceSave') grown.push(await growthSince(shell.pid, restarted));
      if (job.kind !== 'click' && job.kind !== 'engineDownload') return;
      const wholeAt = job.kind === 'click' ? await whenWhole(session.home.downloads, [job.name], bytes)
        : await panel.landings.get(job.name);
      const startedAt = job.kind === 'click' ? report.clickedAt : panel.requestedAt.get(job.name);
      landed.push({ kind: job.kind, ms: wholeAt - startedAt });
      if (job.kind === 'click') grown.push(await growthSince(shell.pid, restarted));
    },
  }, async (panel, session, shell) => {
    const reports = await panel.whenReports(jobs.length);
    if (afterSaves === null) afterSaves = await peaks(shell.pid);
    for (const report of reports.filter((r) => r.kind === 'sliceSave')) {
      if (!report.reply.ok) throw new Error(`save_download failed: ${report.reply.value}`);
    }
    for (const job of jobs.filter((j) => j.kind !== 'engineDownload' && j.kind !== 'make')) {
      const written = await stat(path.join(session.home.downloads, job.name));
      if (written.size !== bytes) throw new Error(`${job.name} has ${written.size} bytes, not ${bytes}`);
      // The page's own bytes land as the page made them.
      if (job.made && await sha256Of(path.join(session.home.downloads, job.name)) !== sha256(bytesOf(bytes, job.run + 1))) {
        throw new Error(`${job.name} is not the page's bytes`);
      }
    }
    const timing = (kind) => {
      const of = landed.filter((r) => r.kind === kind).map((r) => r.ms);
      return of.length ? median(of) : NaN;
    };
    return {
      click: timing(road === 'slices' ? 'sliceSave' : 'click'),
      engineDownload: timing('engineDownload'),
      uiGrowth: (afterSaves.ui - baseline.ui) / 1024 / megabytes,
      webGrowth: (afterSaves.web - baseline.web) / 1024 / megabytes,
      uiPerSave: median(grown.map((g) => g.ui)) / 1024 / megabytes,
      webPerSave: median(grown.map((g) => g.web)) / 1024 / megabytes,
      webAtSave: median(standing),
      baseline,
      after: afterSaves,
    };
  });
}

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');
async function sha256Of(file) {
  const hash = createHash('sha256');
  for await (const chunk of createReadStream(file)) hash.update(chunk);
  return hash.digest('hex');
}

// Every road of one size, the programs side by side. A page's own file is
// saved once per fresh program (what one save leaves to the collector would
// be in the next one's start, and the less a road leaves, the more of the
// next save would fit in what the collector frees then), the medians taken
// over those programs.
async function measureSize(megabytes, roads) {
  const result = { megabytes };
  for (const road of roads) {
    result[road] = [];
    for (const target of programs) {
      if (!road.startsWith('page-blob')) {
        result[road].push(await measureRoad(target, megabytes, road));
        continue;
      }
      const each = [];
      for (let run = 0; run < runs; run += 1) each.push(await measureRoad(target, megabytes, road, run));
      const of = (key) => median(each.map((one) => one[key]));
      result[road].push({ click: of('click'), webPerSave: of('webPerSave'), uiPerSave: of('uiPerSave'),
        webAtSave: of('webAtSave'), webEach: each.map((one) => one.webPerSave) });
    }
  }
  return result;
}

async function measureBurst(count) {
  const singles = Array.from({ length: 10 }, (_, run) => ({ kind: 'save', bytes: 24, run, name: 'tek.pdf' }));
  const jobs = [...singles, { kind: 'burst', count, name: 'belge.pdf' }];
  const names = ['belge.pdf', ...Array.from({ length: count - 1 }, (_, i) => `belge (${i + 2}).pdf`)];
  let burstMs = NaN;
  return withProgram(programs[0], jobs, {
    after: async (job, report, shell, session) => {
      if (job.kind !== 'burst') return;
      burstMs = (await whenWhole(session.home.downloads, names)) - report.clickedAt;
    },
  }, async (panel, session) => {
    const reports = await panel.whenReports(jobs.length);
    const saved = await readdir(session.home.downloads);
    const contents = new Set(await Promise.all(names.map((name) => readFile(path.join(session.home.downloads, name), 'latin1'))));
    if (contents.size !== count) throw new Error(`${count} saves gave ${contents.size} different contents`);
    const roundTrip = median(reports.filter((r) => r.kind === 'save').map((r) => r.roundTrip));
    return { count, burstMs, roundTrip, files: saved.filter((name) => name.startsWith('belge')).length };
  });
}

const load = () => os.loadavg().map((value) => value.toFixed(1)).join(', ');
const print = (rows) => {
  const widths = rows[0].map((_, column) => Math.max(...rows.map((row) => row[column].length)));
  for (const row of rows) console.log(row.map((cell, column) => cell.padStart(widths[column])).join(' | '));
};
const ms = (value) => (Number.isNaN(value) ? 'n/a' : `${value.toFixed(1)} ms`);

if (options.burst) {
  const count = Number(options.burst);
  const results = [];
  const loadBefore = load();
  for (let run = 0; run < runs; run += 1) results.push(await measureBurst(count));
  console.log(`${count} saves of one name started at once (clicked blob links), ${runs} fresh program(s); ${programs[0].program}`);
  console.log(`load average before: ${loadBefore}; after: ${load()}`);
  const rows = [['run', 'first click → last file on disk', `${count} × one save's round trip`, 'ratio', 'files']];
  for (const [index, r] of results.entries()) {
    rows.push([String(index + 1), ms(r.burstMs), ms(count * r.roundTrip), `${(r.burstMs / (count * r.roundTrip)).toFixed(2)} ×`, String(r.files)]);
  }
  rows.push(['median', ms(median(results.map((r) => r.burstMs))), ms(count * median(results.map((r) => r.roundTrip))), '', '']);
  print(rows);
} else {
  const sizes = options.sizes.split(',').map(Number);
  const roads = options.roads.split(',');
  for (const road of roads) {
    if (!['engine', 'slices', 'page-blob', 'page-blob-dropped'].includes(road)) throw new Error(`no road ${road}`);
  }
  const loadBefore = load();
  const results = [];
  for (const megabytes of sizes) results.push(await measureSize(megabytes, roads));
  const mib = (kib) => (kib / 1024).toFixed(0);
  const times = (value) => (Number.isNaN(value) ? 'n/a' : `${value.toFixed(2)} ×`);
  const against = (value, base) => (programs.length > 1 ? [times(value / base)] : []);
  const ratioHead = (what) => (programs.length > 1 ? [`${what} / first program's`] : []);
  console.log(`Saving from the page in WebKitGTK, medians of ${runs} run(s) per size, road and program, a fresh program each`);
  for (const [index, target] of programs.entries()) {
    console.log(`program ${index + 1}: ${target.program} (page scripts of ${target.source})`);
  }
  console.log(`load average before: ${loadBefore}; after: ${load()}`);
  console.log('(per save: the median of each save\'s peak over where the process stood before it (VmHWM restarted);');
  console.log(' all saves: VmHWM before the first save → after the last, with what earlier saves left to the collector)');
  if (roads.includes('engine') || roads.includes('slices')) {
    const none = { click: NaN, engineDownload: NaN, uiPerSave: NaN, webPerSave: NaN, uiGrowth: NaN, webGrowth: NaN,
      baseline: { ui: NaN, web: NaN }, after: { ui: NaN, web: NaN } };
    print([['size', 'program', 'click → file (toBase64)', 'engine download → file', 'click / engine', 'UI growth / size per save',
      'web growth / size per save', 'all saves: UI', 'all saves: web', 'UI peak before → after', 'web peak before → after',
      'slices road: click → reply', 'slices: UI / save', 'slices: web / save'],
    ...results.flatMap((result) => programs.map((_, index) => {
      const e = result.engine?.[index] ?? none;
      const s = result.slices?.[index] ?? none;
      return [`${result.megabytes} MiB`, String(index + 1), ms(e.click), ms(e.engineDownload),
        times(e.click / e.engineDownload), times(e.uiPerSave), times(e.webPerSave), times(e.uiGrowth), times(e.webGrowth),
        `${mib(e.baseline.ui)} → ${mib(e.after.ui)} MiB`, `${mib(e.baseline.web)} → ${mib(e.after.web)} MiB`,
        ms(s.click), times(s.uiPerSave), times(s.webPerSave)];
    }))]);
  }
  for (const road of roads.filter((r) => r.startsWith('page-blob'))) {
    console.log('');
    console.log(road === 'page-blob'
      ? 'A file the page made (its Uint8Array kept beside the Blob), its <a download href="blob:…"> clicked; from the click on:'
      : 'A file the page made (its Uint8Array let go once the Blob was made), its <a download href="blob:…"> clicked; from the click on:');
    // (Only each save's own peaks: the peak before the first click is the
    // page's making of the bytes.)
    print([['size', 'program', 'click → file', 'web growth / size per save', 'each program\'s', 'UI growth / size per save',
      'web process at the click', ...ratioHead('web growth'), ...ratioHead('click → file')],
    ...results.flatMap((result) => result[road].map((r, index) => {
      const first = result[road][0];
      return [`${result.megabytes} MiB`, String(index + 1), ms(r.click), times(r.webPerSave),
        r.webEach.map((value) => value.toFixed(2)).join(', '), times(r.uiPerSave),
        `${mib(r.webAtSave)} MiB`, ...against(r.webPerSave, first.webPerSave), ...against(r.click, first.click)];
    }))]);
  }
}
