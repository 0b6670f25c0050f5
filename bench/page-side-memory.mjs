// The memory mode of bench/page-script-downloads.mjs (see there): what the
// renderer holds while the panel shell script and the GTK bridge script hand
// a large download over, on both Base64 roads.
import { createServer } from "node:http";
import { once } from "node:events";
import { readFile } from "node:fs/promises";
import path from "node:path";
import { parseArgs } from "node:util";
import { chromium } from "playwright-core";
import { processMemory, processTree } from "../tests/e2e/harness.mjs";
import { bridgeScript } from "../tests/scripts/harness.mjs";

const MIB = 1024 * 1024;

// A text of the tree's page scripts as the build puts them in.
async function scriptsOf(tree) {
  const read = (file) => readFile(path.join(tree, file), "utf8");
  const lookup = await read("shell/src/page-scripts/bridge-lookup.js");
  const panel = (await read("shell/src/page-scripts/panel-shell.js"))
    .replaceAll("@PELIKENT_PANEL_HOST@", "panel.pelikent.com.tr")
    .replaceAll("@PELIKENT_PRODUCT_DOMAIN@", "pelikent.com.tr");
  return {
    bridge: bridgeScript("gtk", tree),
    api: await read("shell/src/backends/shared/global_api.js"),
    panelShell: "(function () {\n" + lookup + "\n" + panel + "})();\n",
  };
}

// The engine's fetch to pelikent-ipc: each body looked at (its length) and
// dropped, a part answered 202, the last one (or a call in one piece) with
// the file's name; the page hears when the last one came.
const STAND_IN_FETCH = `(() => {
  const real = window.fetch.bind(window);
  let sent = 0;
  window.fetch = (address, options) => {
    if (!String(address).startsWith("pelikent-ipc:")) return real(address, options);
    sent += options.body.length;
    const query = new URL(address).searchParams;
    if (query.has("call") && !query.has("last")) return Promise.resolve(new Response("null", { status: 202 }));
    const units = sent;
    sent = 0;
    window.__arrived?.({ at: performance.now(), units });
    return Promise.resolve(new Response(JSON.stringify("dosya.bin"), { status: 200 }));
  };
})();`;

const removeToBase64 = "delete Uint8Array.prototype.toBase64;";

function bytesOf(length) {
  const words = new Uint32Array(Math.ceil(length / 4));
  let x = 0x9e3779b9;
  for (let i = 0; i < words.length; i += 1) { x ^= x << 13; x ^= x >>> 17; x ^= x << 5; words[i] = x >>> 0; }
  return Buffer.from(words.buffer, 0, length);
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function renderers(browserPid) {
  const tree = await processTree(browserPid);
  const found = [];
  for (const pid of tree) {
    const command = await readFile(`/proc/${pid}/cmdline`, "utf8").catch(() => "");
    if (command.includes("--type=renderer")) found.push(pid);
  }
  return found;
}

async function browserPid(marker) {
  const { readdir } = await import("node:fs/promises");
  for (const entry of await readdir("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    const command = await readFile(`/proc/${entry}/cmdline`, "utf8").catch(() => "");
    if (command.includes(marker) && !command.includes("--type=")) return Number(entry);
  }
  throw new Error("the browser process was not found");
}

export async function measureMemory(argv) {
  const { values } = parseArgs({
    args: argv,
    options: { memory: { type: "boolean" }, source: { type: "string", default: "." }, runs: { type: "string", default: "3" },
      sizes: { type: "string", default: "1,10,100,300" } },
  });
  const runs = Number(values.runs);
  const sizes = values.sizes.split(",").map(Number);
  const scripts = await scriptsOf(values.source);
  const files = new Map();
  const server = createServer((request, response) => {
    const url = new URL(request.url, "http://127.0.0.1");
    const match = /^\/dosya\/(\d+)$/.exec(url.pathname);
    if (match) {
      const size = Number(match[1]);
      if (!files.has(size)) files.set(size, bytesOf(size));
      return response.writeHead(200, { "content-type": "application/octet-stream", "content-length": size }).end(files.get(size));
    }
    response.writeHead(200, { "content-type": "text/html; charset=utf-8" }).end("<!doctype html><title>panel</title>");
  });
  server.listen(0, "127.0.0.1");
  await once(server, "listening");
  const origin = `http://127.0.0.1:${server.address().port}`;
  const marker = `--pelikent-bench=${process.pid}-${Date.now()}`;
  const browser = await chromium.launch({ executablePath: process.env.PELIKENT_CHROMIUM ?? "/usr/bin/chromium", args: [marker] });
  const pid = await browserPid(marker);

  async function once_(size, road) {
    const before = new Set(await renderers(pid));
    const context = await browser.newContext();
    try {
      return await measureIn(context, size, road, before);
    } finally {
      await context.close().catch(() => {});
    }
  }

  async function measureIn(context, size, road, before) {
    const page = await context.newPage();
    for (const script of [STAND_IN_FETCH, scripts.bridge, scripts.api, ...(road === "slices" ? [removeToBase64] : []), scripts.panelShell])
      await page.addInitScript({ content: script });
    await page.goto(`${origin}/panel`);
    // The page's renderer is among the new ones (the browser may keep a
    // spare one): the one whose peak grows.
    const ours = (await renderers(pid)).filter((p) => !before.has(p));
    if (ours.length === 0) throw new Error("no new renderer");
    // The server makes the file's bytes before the clock starts.
    if (!files.has(size)) files.set(size, bytesOf(size));
    await new Promise((resolve) => setTimeout(resolve, 300));
    const starts = await Promise.all(ours.map(processMemory));
    const arrived = await page.evaluate(async (bytes) => {
      const came = new Promise((resolve) => (window.__arrived = resolve));
      const link = document.createElement("a");
      link.href = `/dosya/${bytes}`;
      link.download = "dosya.bin";
      const clicked = performance.now();
      link.click();
      const { at, units } = await came;
      return { ms: at - clicked, units };
    }, size);
    const ends = await Promise.all(ours.map(processMemory));
    let start = starts[0];
    let end = ends[0];
    for (let i = 1; i < ours.length; i += 1) {
      if (ends[i] && starts[i] && ends[i].peakRss - starts[i].peakRss > end.peakRss - start.peakRss) {
        start = starts[i];
        end = ends[i];
      }
    }
    if (arrived.units < Math.ceil(size / 3) * 4) throw new Error(`only ${arrived.units} units arrived`);
    return { ms: arrived.ms, growth: (end.peakRss - start.peakRss) / 1024 / (size / MIB), base: start.peakRss / 1024, peak: end.peakRss / 1024 };
  }

  const rows = [];
  for (const mib of sizes) {
    const row = { mib };
    for (const road of ["engine", "slices"]) {
      const measured = [];
      let crashed = 0;
      for (let run = 0; run < runs; run += 1) {
        // A renderer that runs out of memory ends the page: noted, not fatal.
        try {
          measured.push(await once_(mib * MIB, road));
        } catch (error) {
          if (!/crashed|closed/i.test(String(error))) throw error;
          crashed += 1;
        }
      }
      row[road] = measured.length === 0 ? { crashed }
        : { ms: median(measured.map((m) => m.ms)), growth: median(measured.map((m) => m.growth)),
          peak: median(measured.map((m) => m.peak)), base: median(measured.map((m) => m.base)), crashed };
    }
    rows.push(row);
  }
  await browser.close();
  server.close();
  console.log(`Chromium renderer, panel shell + GTK bridge scripts of ${path.resolve(values.source)}; medians of ${runs} fresh renderers`);
  console.log("size       | toBase64: click → last part | peak growth / size | peak          | slices + btoa: click → last part | peak growth / size | peak");
  const cells = (road, width) => {
    if (road.ms === undefined) return [`renderer crashed ×${road.crashed}`.padStart(width), "".padStart(18), "".padStart(13)];
    const note = road.crashed ? ` (crashed ×${road.crashed})` : "";
    return [`${road.ms.toFixed(0)} ms${note}`.padStart(width), `${road.growth.toFixed(2)} ×`.padStart(18),
      `${road.base.toFixed(0)} → ${road.peak.toFixed(0)} MiB`.padStart(13)];
  };
  for (const { mib, engine, slices } of rows) {
    console.log([`${mib} MiB`.padEnd(10), ...cells(engine, 27), ...cells(slices, 32)].join(" | "));
  }
}
