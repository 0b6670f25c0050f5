// Files the page builds itself (a blob and a blob: address made of it) and
// saves through a download link, or opens through a pop-up: the panel shell
// reads the blob a slice at a time instead of fetching its address, hands
// the pieces on as they are read, and the shell gets the file's Base64 byte
// for byte. Over the real GTK bridge script (a stand-in for the engine's
// fetch to pelikent-ipc puts the parts together) and over the fake bridge
// that has no text of pieces.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { bridgeScript, consoleErrorsSettled, launch, openPage, panelShellScript, PANEL, settle, waitUntil } from "./harness.mjs";

const PIECE_BYTES = 0x180000;
const PART_UNITS = 2 * 1024 * 1024;
// Around the three-byte groups and the pieces a body is read in.
const SIZES = [0, 1, 2, 3, 4, PIECE_BYTES - 1, PIECE_BYTES, PIECE_BYTES + 1, 2 * PIECE_BYTES + 2, 4 * PIECE_BYTES + 1];

// The same bytes in the page and here: every byte value, in no simple cycle.
function pattern(length) {
  const bytes = new Uint8Array(length);
  for (let i = 0; i < length; i += 1) bytes[i] = (i * 131 + (i >> 11) * 7 + (i >> 3)) & 255;
  return bytes;
}
const base64Of = (length) => Buffer.from(pattern(length)).toString("base64");
const PATTERN = `window.__pattern = ${pattern.toString()};`;

// Runs ahead of the panel shell: what is read of any blob, and what is
// fetched. Each arrayBuffer() read and the bytes read so far; the stand-in
// shell notes how far the reading was when each part came.
const WATCH_READS = `(() => {
  const reads = [];
  const fetched = [];
  let bytesRead = 0;
  const arrayBuffer = Blob.prototype.arrayBuffer;
  for (const member of ["text", "stream"]) {
    const own = Blob.prototype[member];
    Blob.prototype[member] = function () {
      reads.push({ how: member, size: this.size });
      return own.apply(this, arguments);
    };
  }
  Blob.prototype.arrayBuffer = function () {
    reads.push({ how: "arrayBuffer", size: this.size });
    return arrayBuffer.apply(this, arguments).then((buffer) => {
      bytesRead += buffer.byteLength;
      return buffer;
    });
  };
  const realFetch = window.fetch;
  window.fetch = function (address) {
    fetched.push(String(address instanceof Request ? address.url : address));
    return realFetch.apply(this, arguments);
  };
  Object.defineProperty(window, "__reads", { value: () => ({ reads, fetched, bytesRead }) });
  Object.defineProperty(window, "__bytesRead", { value: () => bytesRead });
})();`;

// The shell's side: a call's parts put together, with each part's length
// and how many bytes of blobs had been read when it came.
const STAND_IN_SHELL = `(() => {
  const real = window.fetch.bind(window);
  const calls = [];
  const open = new Map();  // call → its parts so far
  Object.defineProperty(window, "__calls", { value: () => calls });
  window.fetch = (address, options) => {
    if (!String(address).startsWith("pelikent-ipc:")) return real(address, options);
    const query = new URL(address).searchParams;
    const call = query.get("call");
    const gathered = (call && open.get(call)) || { parts: [], record: "" };
    gathered.parts.push({ length: options.body.length, bytesRead: window.__bytesRead() });
    gathered.record += options.body;
    if (call && !query.has("last")) {
      open.set(call, gathered);
      return Promise.resolve(new Response("null", { status: 202 }));
    }
    open.delete(call);
    calls.push({ command: new URL(address).pathname.slice(1), ...gathered });
    return Promise.resolve(new Response("null", { status: 200 }));
  };
})();`;

let browser;
before(async () => (browser = await launch()));
after(() => browser?.close());

const ROADS = {
  // The GTK bridge: the pieces go as a text of pieces still to come.
  bridge: { bridge: "none", scripts: () => [STAND_IN_SHELL, bridgeScript("gtk"), PATTERN, WATCH_READS, panelShellScript()] },
  // No text of pieces: the pieces read first, joined.
  plain: { bridge: "internal", scripts: () => [PATTERN, WATCH_READS, panelShellScript()] },
};

async function panel(road) {
  const session = await openPage(browser, { bridge: ROADS[road].bridge, scripts: ROADS[road].scripts() });
  await session.page.goto(`${PANEL}/panel`);
  return session;
}

// What each save reached the shell as: its record's members, and the
// bridge's parts where there are any.
async function savesOf(session, road, count, command = "save_download") {
  if (road === "bridge") {
    const calls = await waitUntil(async () => {
      const found = (await session.page.evaluate(() => window.__calls())).filter((call) => call.command === command);
      return found.length >= count ? found : null;
    }, `${count} ${command}`, 60000);
    return calls.map((call) => ({ ...JSON.parse(call.record), record: call.record, parts: call.parts }));
  }
  await waitUntil(() => session.callsOf(command).length >= count, `${count} ${command}`, 60000);
  return session.callsOf(command).map((call) => ({ ...call.args, parts: null }));
}

// The page's own blob, read in slices of at most a piece, each byte once,
// never through its address.
function assertReadInSlices(reads, sizes) {
  assert.deepEqual(reads.fetched.filter((address) => address.startsWith("blob:")), [], "no blob: address fetched");
  assert.ok(reads.reads.every((read) => read.how === "arrayBuffer"), JSON.stringify(reads.reads.filter((r) => r.how !== "arrayBuffer")));
  assert.ok(reads.reads.every((read) => read.size <= PIECE_BYTES), "a read of more than a piece");
  const total = sizes.reduce((sum, size) => sum + size, 0);
  assert.equal(reads.bytesRead, total, "each byte read once");
}

for (const road of Object.keys(ROADS)) {
  test(`a file the page built is saved from its blob's slices, byte for byte at every size (${road})`, { timeout: 180000 }, async () => {
    const session = await panel(road);
    try {
      await session.page.evaluate((sizes) => {
        for (const size of sizes) {
          const link = document.createElement("a");
          link.href = URL.createObjectURL(new Blob([window.__pattern(size)], { type: "application/octet-stream" }));
          link.download = `sayfa-${size}.bin`;
          document.body.append(link);
          link.click();
        }
      }, SIZES);
      const saves = await savesOf(session, road, SIZES.length);
      const byName = new Map(saves.map((save) => [save.name, save]));
      for (const size of SIZES) {
        const save = byName.get(`sayfa-${size}.bin`);
        assert.ok(save, `size ${size}`);
        assert.ok(save.data === base64Of(size), `size ${size}: the data is not the page's bytes`);
        if (save.parts) {
          assert.ok(save.record === JSON.stringify({ name: `sayfa-${size}.bin`, data: base64Of(size) }), `size ${size}`);
          for (const part of save.parts) assert.ok(part.length <= PART_UNITS, `size ${size}: a part of ${part.length}`);
        }
      }
      assertReadInSlices(await session.page.evaluate(() => window.__reads()), SIZES);
    } finally {
      await session.close();
    }
  });
}

test("a large blob goes to the shell as it is read: the first parts come before the last slice is read", { timeout: 60000 }, async () => {
  const session = await panel("bridge");
  const size = 6 * PIECE_BYTES + 5;
  try {
    await session.page.evaluate((size) => {
      const link = document.createElement("a");
      link.href = URL.createObjectURL(new Blob([window.__pattern(size)]));
      link.download = "buyuk.bin";
      link.click();
    }, size);
    const [save] = await savesOf(session, "bridge", 1);
    assert.ok(save.data === base64Of(size));
    // The record's head and a piece, then a piece a part, each sent with at
    // most the piece after it read ahead.
    assert.ok(save.parts.length >= 6, `${save.parts.length} parts`);
    assert.ok(save.parts[0].bytesRead <= 2 * PIECE_BYTES, `the first part came after ${save.parts[0].bytesRead} bytes were read`);
    assert.ok(save.parts[2].bytesRead < size, "the third part came after the whole blob was read");
    assert.equal(save.parts.at(-1).bytesRead, size, "the blob read in its slices by the last part");
  } finally {
    await session.close();
  }
});

// What the page's own addresses stand for while they stand: a blob made
// here is taken at the click (the page may revoke its address and let it go
// straight after), a revoked address is no file, and an address another
// document made (not known here) is fetched as any other.
test("a page's blob is taken at the click; a revoked address is no file; another document's address is fetched", { timeout: 60000 }, async () => {
  const session = await panel("bridge");
  const size = 3 * PIECE_BYTES + 7;
  try {
    await session.page.evaluate((size) => {
      const link = document.createElement("a");
      link.href = URL.createObjectURL(new Blob([window.__pattern(size)]));
      link.download = "hemen.bin";
      link.click();
      URL.revokeObjectURL(link.href);
    }, size);
    const [save] = await savesOf(session, "bridge", 1);
    assert.equal(save.name, "hemen.bin");
    assert.ok(save.data === base64Of(size));
    assertReadInSlices(await session.page.evaluate(() => window.__reads()), [size]);

    // A media source is no blob: its address is made as before.
    const mediaAddress = await session.page.evaluate(() =>
      typeof MediaSource === "function" ? URL.createObjectURL(new MediaSource()) : "blob:");
    assert.ok(mediaAddress.startsWith("blob:"), mediaAddress);
    // Revoked by its text, and by an object that stands for it.
    await session.page.evaluate(() => {
      for (const revoke of [(address) => address, (address) => new URL(address)]) {
        const link = document.createElement("a");
        link.href = URL.createObjectURL(new Blob(["geri alındı"]));
        URL.revokeObjectURL(revoke(link.href));
        link.download = "geri.bin";
        link.click();
      }
    });
    await waitUntil(() => session.consoleErrors.length === 2, "the console errors", 10000);
    for (const error of await consoleErrorsSettled(session.consoleErrors)) {
      assert.ok(error.text.startsWith("[masaüstü] indirme başarısız"), error.text);
    }
    // A frame of the same origin makes the blob; the page clicks its address.
    const frameMade = await session.page.evaluate(() => {
      const frame = document.createElement("iframe");
      document.body.append(frame);
      const address = frame.contentWindow.URL.createObjectURL(new frame.contentWindow.Blob(["çerçeveden"]));
      const link = document.createElement("a");
      link.href = address;
      link.download = "cerceve.txt";
      link.click();
      return address;
    });
    const saves = await savesOf(session, "bridge", 2);
    assert.deepEqual({ name: saves[1].name, data: saves[1].data },
                     { name: "cerceve.txt", data: Buffer.from("çerçeveden").toString("base64") });
    assert.ok((await session.page.evaluate(() => window.__reads())).fetched.includes(frameMade), "the frame's blob fetched");
    await settle();
    assert.equal((await session.page.evaluate(() => window.__calls())).length, 2, "the revoked address saved nothing");
  } finally {
    await session.close();
  }
});

test("a document the page built opens from its blob's slices, its type giving the extension", { timeout: 60000 }, async () => {
  const session = await panel("bridge");
  const sizes = [PIECE_BYTES + 2, 5];
  try {
    await session.page.evaluate((sizes) => {
      window.open(URL.createObjectURL(new Blob([window.__pattern(sizes[0])], { type: "application/pdf" })));
      const shim = window.open("");
      shim.location.href = URL.createObjectURL(new Blob([window.__pattern(sizes[1])], { type: "text/plain" }));
    }, sizes);
    const opened = await savesOf(session, "bridge", 2, "open_document");
    const pdf = opened.find((call) => call.name.endsWith(".pdf"));
    const other = opened.find((call) => call !== pdf);
    assert.ok(pdf && /^Pelikent-belge-\d+\.pdf$/.test(pdf.name), JSON.stringify(opened.map((call) => call.name)));
    assert.ok(pdf.data === base64Of(sizes[0]));
    assert.match(other.name, /^Pelikent-belge-\d+$/);
    assert.ok(other.data === base64Of(sizes[1]));
    assertReadInSlices(await session.page.evaluate(() => window.__reads()), sizes);
  } finally {
    await session.close();
  }
});
