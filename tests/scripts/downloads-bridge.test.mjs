// Downloads through the panel shell script and the real GTK bridge script
// in headless Chromium, over a stand-in for the engine's fetch to
// pelikent-ipc that puts the parts together: whatever the size, and
// whether the body's length is known (the call goes out as the body comes)
// or not (the body read first), the record the shell gets is the file's
// name and the Base64 of its bytes, in parts of no more than a part's
// length.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { bridgeScript, defaultPage, launch, openPage, panelShellScript, PANEL, waitUntil } from "./harness.mjs";
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";

const GLOBAL_API = readFileSync(fileURLToPath(new URL("../../shell/src/backends/shared/global_api.js", import.meta.url)), "utf8");
const PART_UNITS = 2 * 1024 * 1024;
const PIECE_BYTES = 0x180000;
const SIZES = [0, 1, PIECE_BYTES - 1, PIECE_BYTES, PIECE_BYTES + 1, 2 * PIECE_BYTES + 2];

// The shell's side: a call's parts put together, each part's length kept;
// a part is answered 202, the last part or a call in one piece with null.
const STAND_IN_SHELL = `(() => {
  const real = window.fetch.bind(window);
  const calls = [];
  let parts = [];
  let gathered = "";
  Object.defineProperty(window, "__calls", { value: () => calls });
  window.fetch = (address, options) => {
    if (!String(address).startsWith("pelikent-ipc:")) return real(address, options);
    const query = new URL(address).searchParams;
    parts.push(options.body.length);
    gathered += options.body;
    if (query.has("call") && !query.has("last")) return Promise.resolve(new Response("null", { status: 202 }));
    calls.push({ command: new URL(address).pathname.slice(1), record: gathered, parts, whole: query.get("whole") });
    parts = [];
    gathered = "";
    return Promise.resolve(new Response("null", { status: 200 }));
  };
})();`;

function bytesOf(length) {
  const bytes = Buffer.alloc(length);
  for (let i = 0; i < length; i += 1) bytes[i] = (i * 31 + (i >> 9)) & 255;
  return bytes;
}

function fixtures(url) {
  const { pathname } = new URL(url);
  const size = /^\/dosya\/(\d+)$/.exec(pathname);
  if (size) return { contentType: "application/octet-stream", body: bytesOf(Number(size[1])) };
  // Fewer bytes than the answer says: the body fails half way.
  const short = /^\/eksik\/(\d+)$/.exec(pathname);
  if (short) {
    return { status: 200, headers: { "content-type": "application/octet-stream", "content-length": String(Number(short[1]) + 100) },
             body: bytesOf(Number(short[1])) };
  }
  return defaultPage(url);
}

let browser;
before(async () => (browser = await launch()));
after(() => browser?.close());

async function panel() {
  const session = await openPage(browser, {
    bridge: "none", fixtures, scripts: [STAND_IN_SHELL, bridgeScript("gtk"), GLOBAL_API, panelShellScript()],
  });
  await session.page.goto(`${PANEL}/panel`);
  return session;
}

// Known length: the panel's own files; unknown: the same bytes as data: addresses.
for (const road of ["known", "unknown"]) {
  test(`a download of any size reaches the shell as its Base64, the body's length ${road}`, { timeout: 120000 }, async () => {
    const session = await panel();
    try {
      await session.page.evaluate(async ([sizes, road]) => {
        for (const size of sizes) {
          const link = document.createElement("a");
          if (road === "known") {
            link.href = `/dosya/${size}`;
          } else {
            const bytes = new Uint8Array(await (await fetch(`/dosya/${size}`)).arrayBuffer());
            link.href = "data:application/octet-stream;base64," + bytes.toBase64();
          }
          link.download = `dosya-${size}.bin`;
          link.click();
        }
      }, [SIZES, road]);
      const calls = await waitUntil(async () => {
        const found = await session.page.evaluate(() => window.__calls());
        return found.length === SIZES.length ? found : null;
      }, "every save", 60000);
      const byName = new Map(calls.map((call) => [JSON.parse(call.record).name, call]));
      for (const size of SIZES) {
        const call = byName.get(`dosya-${size}.bin`);
        assert.ok(call, `size ${size}`);
        assert.equal(call.command, "save_download");
        assert.ok(call.record === JSON.stringify({ name: `dosya-${size}.bin`, data: bytesOf(size).toString("base64") }), `size ${size}`);
        for (const length of call.parts) assert.ok(length <= PART_UNITS, `size ${size}: a part of ${length}`);
        if (call.whole !== null) assert.equal(Number(call.whole), call.record.length, `size ${size}`);
      }
    } finally {
      await session.close();
    }
  });
}

test("a body that ends before its length is a failed save: no last part, and it is logged", { timeout: 60000 }, async () => {
  const session = await panel();
  try {
    await session.page.evaluate((size) => {
      const link = document.createElement("a");
      link.href = `/eksik/${size}`;
      link.download = "eksik.bin";
      link.click();
    }, 3 * PIECE_BYTES);
    await waitUntil(() => session.consoleErrors.length === 1, "the console error", 30000);
    assert.ok(session.consoleErrors[0].text.startsWith("[masaüstü] indirme başarısız"), session.consoleErrors[0].text);
    assert.deepEqual(await session.page.evaluate(() => window.__calls()), []);
  } finally {
    await session.close();
  }
});

// A body that comes a few bytes at a time, slowly: the page's clock moves
// 25 s at each look, and a stand-in for fetch gives /yavas/<size> (its
// length known) in chunks of 100000 bytes.
const SLOW_BODY = `(() => {
  let now = Date.now();
  Date.now = () => (now += 25000);
  const real = window.fetch;
  window.fetch = function (address) {
    const [, size] = String(address).split("/yavas/");
    if (size === undefined) return real.apply(this, arguments);
    const total = Number(size);
    let at = 0;
    const body = new ReadableStream({
      pull(controller) {
        if (at >= total) return controller.close();
        const chunk = new Uint8Array(Math.min(100000, total - at));
        for (let i = 0; i < chunk.length; i += 1) chunk[i] = ((at + i) * 31 + ((at + i) >> 9)) & 255;
        at += chunk.length;
        controller.enqueue(chunk);
      },
    });
    return Promise.resolve(new Response(body, { headers: { "content-length": String(total) } }));
  };
})();`;

test("a body that comes slowly goes in smaller pieces as it comes, and lands whole", { timeout: 60000 }, async () => {
  const session = await openPage(browser, {
    bridge: "none", fixtures, scripts: [STAND_IN_SHELL, bridgeScript("gtk"), GLOBAL_API, SLOW_BODY, panelShellScript()],
  });
  try {
    await session.page.goto(`${PANEL}/panel`);
    const size = PIECE_BYTES + 300001;
    await session.page.evaluate((size) => {
      const link = document.createElement("a");
      link.href = `/yavas/${size}`;
      link.download = "yavas.bin";
      link.click();
    }, size);
    const [call] = await waitUntil(async () => {
      const found = await session.page.evaluate(() => window.__calls());
      return found.length === 1 ? found : null;
    }, "the save", 30000);
    assert.ok(call.record === JSON.stringify({ name: "yavas.bin", data: bytesOf(size).toString("base64") }));
    // The record's head, then the Base64 of each chunk's whole groups as it came.
    const middle = call.parts.slice(1, -1);
    assert.ok(middle.length >= Math.floor(size / 100000) - 1, `${call.parts.length} parts`);
    for (const length of middle) assert.ok(length % 4 === 0 && length <= (4 * 100002) / 3, `a part of ${length}`);
  } finally {
    await session.close();
  }
});
