// Downloads the page starts: the three catches, the file name, the bytes,
// failures, and the links that are left to the web view.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import {
  launch, openPage, settle, waitUntil, consoleErrorsSettled, defaultPage, openerScript, panelShellScript, PANEL,
} from "./harness.mjs";

let browser;
before(async () => (browser = await launch()));
after(() => browser?.close());

const HOME = `${PANEL}/panel`;
const REPORT = Buffer.from("%PDF-1.4\nrapor içeriği\n%%EOF\n");

// Every byte value, in an order that is not a simple cycle.
function bytesOf(length) {
  const bytes = Buffer.alloc(length);
  let state = 12345;
  for (let i = 0; i < length; i++) {
    state = (state * 1103515245 + 12345) >>> 0;
    bytes[i] = i < 256 ? i : state >>> 24;
  }
  return bytes;
}

// Around the slices of the btoa road (0x8000) and the pieces the bytes are
// gathered into (0x180000).
const SIZES = [0, 1, 2, 3, 255, 256, 0x8000 - 1, 0x8000, 0x8000 + 1, 3 * 0x8000 - 1, 3 * 0x8000, 3 * 0x8000 + 2, 100003,
  6 * 0x8000 + 1, 0x180000 - 1, 0x180000, 0x180000 + 1, 2 * 0x180000 + 2];

const DOWNLOAD_PAGE = `<!doctype html><html><head><title>indirmeler</title></head><body>
<a id="report" href="/dosyalar/rapor.pdf" download>Raporu indir</a>
<a id="other" href="https://files.example.org/dis.pdf" download="dis.pdf">Başka sunucudan</a>
<a id="missing" href="/dosyalar/yok.pdf" download>Eksik</a>
<script>
  window.seenByPage = [];
  for (const link of document.querySelectorAll("a")) link.addEventListener("click", () => seenByPage.push(link.id));
</script></body></html>`;

function fixtures(url) {
  if (url === HOME) return DOWNLOAD_PAGE;
  const { pathname, host } = new URL(url);
  if (host === "files.example.org") return { contentType: "application/pdf", body: REPORT };
  if (pathname === "/dosyalar/rapor.pdf") return { contentType: "application/pdf", body: REPORT };
  if (pathname.startsWith("/durum/")) return { status: Number(pathname.slice(7)), body: "hata" };
  if (pathname === "/dosyalar/yok.pdf") return { status: 404, contentType: "text/plain", body: "Bulunamadı" };
  const size = pathname.match(/^\/boyut\/(\d+)$/);
  if (size) return { contentType: "application/octet-stream", body: bytesOf(Number(size[1])) };
  return defaultPage(url);
}

async function panel(options = {}) {
  const session = await openPage(browser, { fixtures, ...options });
  await session.page.goto(HOME);
  return session;
}

async function savedOnce(session) {
  await waitUntil(() => session.callsOf("save_download").length > 0, "save_download");
  await settle();
  const saves = session.callsOf("save_download");
  assert.equal(saves.length, 1, "saved exactly once");
  return saves[0].args;
}

test("a user's click on a same-origin download link is saved, not followed", async () => {
  const session = await panel();
  try {
    await session.page.click("#report");
    const args = await savedOnce(session);
    assert.deepEqual(args, { name: "rapor.pdf", data: REPORT.toString("base64") });
    assert.equal(session.page.url(), HOME);
    assert.deepEqual(await session.page.evaluate(() => window.seenByPage), []);
  } finally {
    await session.close();
  }
});

test("a library's click() on a link outside the document is saved once, with no event", async () => {
  const session = await panel();
  try {
    const state = await session.page.evaluate(() => {
      let events = 0;
      document.addEventListener("click", () => events++, true);
      const link = document.createElement("a");
      link.addEventListener("click", () => events++);
      link.href = URL.createObjectURL(new Blob(["%PDF-1.4 belge"], { type: "application/pdf" }));
      link.download = "belge.pdf";
      const returned = link.click();
      return { events, returned: String(returned) };
    });
    assert.deepEqual(state, { events: 0, returned: "undefined" });
    const args = await savedOnce(session);
    assert.deepEqual(args, { name: "belge.pdf", data: Buffer.from("%PDF-1.4 belge").toString("base64") });
  } finally {
    await session.close();
  }
});

test("a synthetic click event on a downloadable link is saved instead of dispatched", async () => {
  const session = await panel();
  try {
    const state = await session.page.evaluate(() => {
      let clicks = 0;
      let hovers = 0;
      const link = document.createElement("a");
      link.href = URL.createObjectURL(new Blob(["a;b\n1;2\n"], { type: "text/csv" }));
      link.download = "liste.csv";
      link.addEventListener("click", () => clicks++);
      link.addEventListener("mouseover", () => hovers++);
      const clickResult = link.dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true }));
      const hoverResult = link.dispatchEvent(new MouseEvent("mouseover", { bubbles: true }));
      return { clicks, hovers, clickResult, hoverResult };
    });
    assert.deepEqual(state, { clicks: 0, hovers: 1, clickResult: false, hoverResult: true });
    const args = await savedOnce(session);
    assert.deepEqual(args, { name: "liste.csv", data: Buffer.from("a;b\n1;2\n").toString("base64") });
  } finally {
    await session.close();
  }
});

test("click() and dispatchEvent on ordinary links keep their native behaviour", async () => {
  const session = await panel();
  try {
    const state = await session.page.evaluate(() => {
      const link = document.createElement("a");
      link.href = "#bolum";
      document.body.append(link);
      let clicks = 0;
      link.addEventListener("click", () => clicks++);
      link.click();
      const dispatched = link.dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true }));
      return { clicks, hash: location.hash, dispatched };
    });
    assert.deepEqual(state, { clicks: 2, hash: "#bolum", dispatched: true });
    await settle();
    assert.deepEqual(session.calls, []);
  } finally {
    await session.close();
  }
});

// download attribute, href → the name the file is saved under
const NAME_CASES = [
  ["belge.pdf", "/dosyalar/rapor.pdf", "belge.pdf"],
  ["", "/dosyalar/rapor.pdf?v=2#sayfa", "rapor.pdf"],
  ["", "/dosyalar/r%C3%A9sum%C3%A9%20%C3%A7%C4%B1kt%C4%B1.pdf", "résumé çıktı.pdf"],
  ["", "/dosyalar/", "indirilen-dosya"],
  ["", "/", "indirilen-dosya"],
  ["", "/dosyalar/bozuk%E0%A4%A.txt", "indirilen-dosya"],
  ["", "data:text/plain,merhaba", "plain,merhaba"],
  ["not.txt", "data:text/plain,merhaba", "not.txt"],
  ["", "BLOB", /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/],
];

for (const [download, href, expected] of NAME_CASES) {
  test(`file name: download="${download}" href=${href}`, async () => {
    const session = await panel();
    try {
      await session.page.evaluate(
        ([name, address]) => {
          const link = document.createElement("a");
          link.href = address === "BLOB" ? URL.createObjectURL(new Blob(["x"])) : address;
          link.setAttribute("download", name);
          link.click();
        },
        [download, href]
      );
      const { name } = await savedOnce(session);
      if (expected instanceof RegExp) assert.match(name, expected);
      else assert.equal(name, expected);
    } finally {
      await session.close();
    }
  });
}

// The two roads to Base64: the engine's Uint8Array.prototype.toBase64, and
// where an engine has none, slices of 0x8000 bytes and btoa. Each is made
// to be the one taken: a counting wrapper stands in for the engine's
// function, or the function is removed, before the panel shell script runs.
const countToBase64 = `(() => {
  const engine = Uint8Array.prototype.toBase64;
  window.__toBase64Calls = 0;
  Uint8Array.prototype.toBase64 = function () { window.__toBase64Calls += 1; return engine.apply(this, arguments); };
})();`;
const removeToBase64 = "delete Uint8Array.prototype.toBase64;";
const ROADS = [
  { road: "the engine's toBase64", prepare: countToBase64, engine: true },
  { road: "slices and btoa, in an engine without toBase64", prepare: removeToBase64, engine: false },
];

for (const { road, prepare, engine } of ROADS) {
  test(`the bytes travel as standard Base64, whatever the size, by ${road}`, async () => {
    const session = await panel({ scripts: [prepare, openerScript(), panelShellScript()] });
    try {
      // A page that later puts something else in place of toBase64 is not heard.
      await session.page.evaluate((sizes) => {
        if (Uint8Array.prototype.toBase64) Uint8Array.prototype.toBase64 = () => "sayfanın kendi metni";
        for (const size of sizes) {
          const link = document.createElement("a");
          link.href = `/boyut/${size}`;
          link.download = `dosya-${size}.bin`;
          link.click();
        }
      }, SIZES);
      await waitUntil(() => session.callsOf("save_download").length === SIZES.length, "all saves");
      const byName = new Map(session.callsOf("save_download").map(({ args }) => [args.name, args.data]));
      for (const size of SIZES) {
        const data = byName.get(`dosya-${size}.bin`);
        assert.equal(data, bytesOf(size).toString("base64"), `size ${size}`);
      }
      // The engine's function for every file with bytes (a call per piece of
      // the body, at least one per file), or none at all.
      const calls = await session.page.evaluate(() => window.__toBase64Calls);
      if (engine) assert.ok(calls >= SIZES.filter((size) => size > 0).length, `${calls} calls`);
      else assert.equal(calls, undefined);
    } finally {
      await session.close();
    }
  });
}

// The body as the engine hands it over, in chunks of any size: a stand-in
// for fetch gives /parcali/<n> as a stream of the chunks of plan n, each
// its own buffer or all views into one (then no chunk may be let go, as
// the others still need the buffer). A stream the page makes is no byte
// stream, so it is read chunk by chunk; the engine's own bodies (above),
// byte streams where the engine has them, are read into one buffer.
const CHUNK_PLANS = [
  { sizes: [1, 1, 1, 1, 1, 1, 1] },
  { sizes: [2, 2, 2, 2, 2] },
  { sizes: [1, 2, 0, 3, 4, 5, 0] },
  { sizes: [0, 0] },
  { sizes: [3 * 0x8000 + 1, 2, 0x8000 - 1, 1] },
  { sizes: [4, 4, 4, 5], shared: true },
  { sizes: [0x10000, 0x10000, 7], shared: true },
  // Around the pieces of 1.5 MiB the bytes are gathered into.
  { sizes: [0x180000 - 1, 1, 0x180000 + 1, 0x180000 - 2] },
  { sizes: [2 * 0x180000 + 5, 0x180000] },
  { sizes: [0x180000, 0x180000] },
];
const chunkedFetch = (plans) => `(() => {
  const plans = ${JSON.stringify(plans)};
  const real = window.fetch;
  window.fetch = function (address) {
    const [, plan] = String(address).split("/parcali/");
    if (plan === undefined) return real.apply(this, arguments);
    const { sizes, shared } = plans[Number(plan)];
    const total = sizes.reduce((a, b) => a + b, 0);
    const all = new Uint8Array(total);
    for (let i = 0; i < total; i += 1) all[i] = (i * 7 + (i >> 8)) & 255;
    let at = 0;
    const chunks = sizes.map((size) => {
      const chunk = shared ? all.subarray(at, at + size) : all.slice(at, at + size);
      at += size;
      return chunk;
    });
    const body = new ReadableStream({
      pull(controller) {
        if (chunks.length) controller.enqueue(chunks.shift());
        else controller.close();
      },
    });
    return Promise.resolve(new Response(body, { headers: { "content-type": "application/octet-stream" } }));
  };
})();`;

function chunkedBytes(sizes) {
  const total = sizes.reduce((a, b) => a + b, 0);
  return Buffer.from(Array.from({ length: total }, (_, i) => (i * 7 + (i >> 8)) & 255));
}

for (const { road, prepare } of ROADS) {
  test(`a body in chunks of any size is the Base64 of the whole, by ${road}`, async () => {
    const session = await panel({ scripts: [prepare, chunkedFetch(CHUNK_PLANS), openerScript(), panelShellScript()] });
    try {
      await session.page.evaluate((count) => {
        for (let n = 0; n < count; n += 1) {
          const link = document.createElement("a");
          link.href = `/parcali/${n}`;
          link.download = `parca-${n}.bin`;
          link.click();
        }
      }, CHUNK_PLANS.length);
      await waitUntil(() => session.callsOf("save_download").length === CHUNK_PLANS.length, "all saves");
      const byName = new Map(session.callsOf("save_download").map(({ args }) => [args.name, args.data]));
      CHUNK_PLANS.forEach(({ sizes }, n) => {
        assert.equal(byName.get(`parca-${n}.bin`), chunkedBytes(sizes).toString("base64"), `chunks ${sizes} ${n}`);
      });
    } finally {
      await session.close();
    }
  });
}

for (const status of [404, 403, 500]) {
  test(`a download answered with HTTP ${status} calls nothing and is logged`, async () => {
    const session = await panel();
    try {
      await session.page.evaluate((code) => {
        const link = document.createElement("a");
        link.href = code === 404 ? "/dosyalar/yok.pdf" : `/durum/${code}`;
        link.download = "";
        link.click();
      }, status);
      await waitUntil(() => session.consoleErrors.length === 1, "the console error");
      const [entry] = await consoleErrorsSettled(session.consoleErrors);
      assert.ok(entry.text.startsWith("[masaüstü] indirme başarısız"), entry.text);
      assert.equal(entry.detail, `HTTP ${status}`);
      await settle();
      assert.deepEqual(session.calls, []);
    } finally {
      await session.close();
    }
  });
}

test("a user's click on the 404 link is swallowed and logged", async () => {
  const session = await panel();
  try {
    await session.page.click("#missing");
    await waitUntil(() => session.consoleErrors.length === 1, "the console error");
    const [entry] = await consoleErrorsSettled(session.consoleErrors);
    assert.equal(entry.detail, "HTTP 404");
    assert.equal(session.page.url(), HOME);
    assert.deepEqual(session.calls, []);
  } finally {
    await session.close();
  }
});

test("a failed save_download is logged", async () => {
  const session = await panel({
    reply: () => {
      throw new Error("dosya çözülemedi: Invalid padding");
    },
  });
  try {
    await session.page.click("#report");
    await waitUntil(() => session.consoleErrors.length === 1, "the console error");
    const [entry] = await consoleErrorsSettled(session.consoleErrors);
    assert.ok(entry.text.startsWith("[masaüstü] indirme başarısız"));
    assert.ok(entry.detail.includes("dosya çözülemedi"), entry.detail);
  } finally {
    await session.close();
  }
});

// A download link to another origin never reaches the engine, whose own
// handling of it would open a connection to that host before the shell's
// navigation policy could judge it: the script makes it a navigation of
// the window instead, the road of outside addresses. No command is called.
const OTHER_FILE = "https://files.example.org/dis.pdf";
for (const how of ["user click", "click()", "dispatchEvent", "click() on a link in the page"]) {
  test(`a download link to another origin becomes a navigation of the window (${how})`, async () => {
    const session = await panel();
    try {
      // The page's own listener on the link, told to the test at once (the
      // page may be gone when the test looks).
      const seenByLink = [];
      const downloads = [];
      session.page.on("download", (download) => downloads.push(download.url()));
      await session.page.exposeFunction("linkSawClick", (id) => seenByLink.push(id));
      await session.page.evaluate(() =>
        document.getElementById("other").addEventListener("click", () => window.linkSawClick("other")));
      const dispatched = await session.page.evaluate(async ({ how, address }) => {
        if (how === "user click") return null;
        const link = document.createElement("a");
        link.href = address;
        link.download = "dis.pdf";
        let count = 0;
        link.addEventListener("click", () => count++);
        if (how === "click() on a link in the page") document.body.append(link);
        if (how === "dispatchEvent") {
          const result = link.dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true }));
          return { count, result };
        }
        link.click();
        return { count };
      }, { how, address: OTHER_FILE });
      if (how === "user click") await session.page.click("#other");
      await waitUntil(() => session.navigationsTo(OTHER_FILE).length === 1, "the window's navigation to the file");
      if (how === "user click") {
        // The panel's own handler on the link still runs.
        await waitUntil(() => seenByLink.length > 0, "the link's own listener");
        assert.deepEqual(seenByLink, ["other"]);
      } else if (how === "dispatchEvent") {
        assert.deepEqual(dispatched, { count: 0, result: false });
      } else {
        assert.deepEqual(dispatched, { count: 0 }, "a native click event was dispatched");
      }
      await settle();
      assert.equal(session.navigationsTo(OTHER_FILE).length, 1);
      assert.deepEqual(session.calls, []);
      assert.deepEqual(downloads, [], "the engine started a download of its own");
    } finally {
      await session.close();
    }
  });
}

// Only web addresses: other schemes keep their normal course.
test("a download link to a mailto: address is left to the engine", async () => {
  const session = await panel();
  try {
    const clicks = await session.page.evaluate(() => {
      const link = document.createElement("a");
      link.href = "mailto:destek@example.org";
      link.download = "";
      let count = 0;
      link.addEventListener("click", (event) => {
        count++;
        event.preventDefault();
      });
      link.click();
      return count;
    });
    assert.equal(clicks, 1, "the native click ran");
    await settle();
    assert.deepEqual(session.calls, []);
  } finally {
    await session.close();
  }
});

test("two downloads started together are both saved", async () => {
  const session = await panel();
  try {
    await session.page.evaluate(() => {
      for (const name of ["bir.pdf", "iki.pdf"]) {
        const link = document.createElement("a");
        link.href = "/dosyalar/rapor.pdf";
        link.download = name;
        link.click();
      }
    });
    await waitUntil(() => session.callsOf("save_download").length === 2, "both saves");
    assert.deepEqual(session.callsOf("save_download").map((call) => call.args.name).sort(), ["bir.pdf", "iki.pdf"]);
  } finally {
    await session.close();
  }
});
