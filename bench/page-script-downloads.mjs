// How long the panel shell script takes to hand a download made in the page
// to the bridge (fetch of the blob, bytes to Base64, the command call), for a
// few file sizes, in one run of headless Chromium: by the engine's
// Uint8Array.prototype.toBase64 beside the slices and btoa (the road of an
// engine without it), and on that road the slice size it uses (0x8000)
// beside others. Prints medians and ratios.
//
//   node bench/page-script-downloads.mjs [runs]
//
// `--memory [--source <tree>] [--runs 3]` instead: the renderer's peak
// memory (VmHWM) while the panel shell script saves a download of the
// panel's own origin through the GTK bridge script (bridge.js over a
// stand-in for the engine's fetch that drops what it is sent), both roads,
// for 1, 10, 100 MiB and 300 MiB (the largest file a page may hand over):
// the growth of a fresh renderer's peak from the loaded page to the last
// part sent, against the file's size, and the time from the click to it.
// The page scripts are those of <tree> (default: this one), so that a tree
// before a change and after it are measured in one run.
import { launch, panelShellScript, PANEL } from "../tests/scripts/harness.mjs";

if (process.argv.includes("--memory")) {
  const { measureMemory } = await import("./page-side-memory.mjs");
  await measureMemory(process.argv.slice(2));
  process.exit(0);
}

const RUNS = Number(process.argv[2] ?? 5);
const SIZES_MB = [1, 10, 100];
const SLICES = [0x400, 0x1000, 0x8000, 0x10000];
const SHIPPED = 0x8000;

function variant(slice) {
  const script = panelShellScript();
  const shipped = "var BASE64_SLICE_BYTES = 0x8000;";
  if (!script.includes(shipped)) throw new Error("slice constant not found in the script");
  return script.replace(shipped, `var BASE64_SLICE_BYTES = ${slice};`);
}

// In the page: a bridge that only notes when the call arrived.
function timingBridge() {
  window.__PELIKENT_INTERNALS__ = {
    invoke(cmd, args) {
      window.__arrived?.({ at: performance.now(), length: args.data.length });
      return Promise.resolve(args.name);
    },
  };
}

// The road of an engine without toBase64.
const withoutToBase64 = "delete Uint8Array.prototype.toBase64;";

async function measure(browser, slice, { engineBase64 = false } = {}) {
  const context = await browser.newContext();
  const page = await context.newPage();
  await context.route("**/*", (route) => route.fulfill({ contentType: "text/html", body: "<!doctype html><title>bench</title>" }));
  await page.addInitScript(timingBridge);
  if (!engineBase64) await page.addInitScript({ content: withoutToBase64 });
  await page.addInitScript({ content: variant(slice) });
  await page.goto(`${PANEL}/panel`);
  const results = {};
  for (const megabytes of SIZES_MB) {
    const times = [];
    for (let run = 0; run < RUNS; run++) {
      times.push(
        await page.evaluate(async (size) => {
          const bytes = new Uint8Array(size);
          for (let i = 0; i < size; i += 4096) crypto.getRandomValues(bytes.subarray(i, Math.min(size, i + 4096)));
          const link = document.createElement("a");
          link.href = URL.createObjectURL(new Blob([bytes]));
          link.download = "bench.bin";
          const arrived = new Promise((resolve) => (window.__arrived = resolve));
          const start = performance.now();
          link.click();
          const { at, length } = await arrived;
          URL.revokeObjectURL(link.href);
          if (length !== Math.ceil(size / 3) * 4) throw new Error("wrong Base64 length");
          return at - start;
        }, megabytes * 1024 * 1024)
      );
    }
    times.sort((a, b) => a - b);
    results[megabytes] = times[Math.floor(times.length / 2)];
  }
  await context.close();
  return results;
}

const browser = await launch();
try {
  const cell = (ms, base) => `${ms.toFixed(1)} (×${(ms / base).toFixed(2)})`.padStart(16);
  const header = (first) => console.log([first.padEnd(22), ...SIZES_MB.map((mb) => `${mb} MB`.padStart(16))].join(""));

  // Both roads side by side, round by round.
  const roads = { engine: [], slices: [] };
  for (let round = 0; round < 2; round++) {
    roads.engine.push(await measure(browser, SHIPPED, { engineBase64: true }));
    roads.slices.push(await measure(browser, SHIPPED));
  }
  const best = (runs) => Object.fromEntries(SIZES_MB.map((mb) => [mb, Math.min(...runs.map((run) => run[mb]))]));
  const engine = best(roads.engine);
  const sliced = best(roads.slices);
  console.log(`panel shell script in Chromium: download in the page → save_download call (ms; median of ${RUNS} runs, better of 2 rounds)`);
  header("road");
  console.log(["toBase64 (engine)".padEnd(22), ...SIZES_MB.map((mb) => cell(engine[mb], sliced[mb]))].join(""));
  console.log(["slices + btoa".padEnd(22), ...SIZES_MB.map((mb) => cell(sliced[mb], sliced[mb]))].join(""));
  console.log("ratios against slices + btoa\n");

  const table = {};
  for (const slice of SLICES) table[slice] = await measure(browser, slice);
  console.log(`the slices + btoa road (no toBase64) by slice size, median of ${RUNS} runs (ms)`);
  header("slice");
  for (const slice of SLICES) {
    const label = `0x${slice.toString(16)}${slice === SHIPPED ? "*" : ""}`;
    console.log([label.padEnd(22), ...SIZES_MB.map((mb) => cell(table[slice][mb], table[SHIPPED][mb]))].join(""));
  }
  const throughput = SIZES_MB.map((mb) => `${mb} MB: ${(mb / (table[SHIPPED][mb] / 1000)).toFixed(0)} MB/s`);
  console.log(`* shipped slice; ratios against it. Throughput at 0x8000: ${throughput.join(", ")}`);
} finally {
  await browser.close();
}
