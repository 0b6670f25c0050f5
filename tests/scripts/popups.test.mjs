// window.open shims, documents sent out of the page, printing, and how the
// script finds the command bridge.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launch, openPage, settle, waitUntil, consoleErrorsSettled, PANEL } from "./harness.mjs";

let browser;
before(async () => (browser = await launch()));
after(() => browser?.close());

const HOME = `${PANEL}/panel`;
const PDF_BYTES = "%PDF-1.4\n% küçük belge\n%%EOF\n";

async function panel(options) {
  const session = await openPage(browser, options);
  await session.page.goto(HOME);
  return session;
}

test("an empty window.open gives a fresh blank shim, an address gives null", async () => {
  const session = await panel();
  try {
    const shims = await session.page.evaluate(() => {
      const made = [window.open(), window.open(null), window.open(undefined, "x"), window.open(""), window.open("about:blank", "_blank", "width=300")];
      return {
        described: made.map((w) => ({ closed: w.closed, href: w.location.href, text: String(w.location), opener: w.opener })),
        distinct: new Set(made).size,
        sameLocation: made[0].location === made[0].location,
        frames: document.querySelectorAll("iframe").length,
      };
    });
    assert.deepEqual(shims.described, Array(5).fill({ closed: false, href: "about:blank", text: "about:blank", opener: null }));
    assert.equal(shims.distinct, 5);
    assert.equal(shims.sameLocation, true);
    assert.equal(shims.frames, 0, "no frame until one is needed");

    const returned = await session.page.evaluate(() => window.open("https://example.org/yeni", "ad", "width=100"));
    assert.equal(returned, null);
    await session.page.waitForURL("https://example.org/yeni");
  } finally {
    await session.close();
  }
});

test("an invoice written into an empty pop-up prints once, with a base element", async () => {
  const session = await panel();
  try {
    const state = await session.page.evaluate(() => {
      const w = window.open("", "_blank");
      w.document.open();
      w.document.write('<html><head><title>Fatura</title><link rel="stylesheet" href="/f.css"></head>');
      w.document.writeln("<body><img src='logo.png'><h1>Fatura №7 – Çağrı</h1>", "<p>1.250,00 ₺</p>");
      w.document.close();
      const frame = document.querySelector("iframe");
      const during = { ariaHidden: frame.getAttribute("aria-hidden"), style: frame.getAttribute("style"), inBody: frame.parentNode === document.body };
      w.focus();
      w.blur();
      w.print();
      return { during, closedAfter: w.closed, framesAfter: document.querySelectorAll("iframe").length };
    });
    assert.deepEqual(state.during, {
      ariaHidden: "true",
      style: "position:fixed;right:0;bottom:0;width:0;height:0;border:0;visibility:hidden",
      inBody: true,
    });
    assert.equal(state.closedAfter, true);
    assert.equal(state.framesAfter, 0);
    await waitUntil(() => session.callsOf("print_html").length === 1, "print_html");
    const { html } = session.callsOf("print_html")[0].args;
    assert.equal(
      html,
      `<!doctype html><html><head><base href="${PANEL}/"><title>Fatura</title><link rel="stylesheet" href="/f.css"></head>` +
        "<body><img src=\"logo.png\"><h1>Fatura №7 – Çağrı</h1><p>1.250,00 ₺</p>\n</body></html>"
    );
    await settle();
    assert.equal(session.calls.length, 1);
  } finally {
    await session.close();
  }
});

test("a document with its own base element keeps it alone", async () => {
  const session = await panel();
  try {
    await session.page.evaluate(() => {
      const w = window.open();
      w.document.write('<head><base href="https://cdn.example.org/"></head><body>x</body>');
      w.print();
    });
    await waitUntil(() => session.callsOf("print_html").length === 1, "print_html");
    const { html } = session.callsOf("print_html")[0].args;
    assert.equal(html.match(/<base /g).length, 1);
    assert.ok(html.includes('<base href="https://cdn.example.org/">'));
  } finally {
    await session.close();
  }
});

test("a shim's body and head come from its frame; close removes it", async () => {
  const session = await panel();
  try {
    const state = await session.page.evaluate(() => {
      const w = window.open();
      w.document.write("<p id='p'>yazıldı</p>");
      w.document.body.querySelector("#p").textContent = "gövde";
      const viaFrame = document.querySelector("iframe").contentDocument.getElementById("p").textContent;
      const hasHead = w.document.head !== null;
      w.close();
      const afterClose = { closed: w.closed, frames: document.querySelectorAll("iframe").length };
      w.print();
      return { viaFrame, hasHead, afterClose };
    });
    assert.deepEqual(state, { viaFrame: "gövde", hasHead: true, afterClose: { closed: true, frames: 0 } });
    await settle();
    assert.deepEqual(session.calls, []);
  } finally {
    await session.close();
  }
});

test("printing a shim that nothing was written into calls nothing", async () => {
  const session = await panel();
  try {
    const closed = await session.page.evaluate(() => {
      const w = window.open();
      w.print();
      return w.closed;
    });
    assert.equal(closed, false);
    await settle();
    assert.deepEqual(session.calls, []);
  } finally {
    await session.close();
  }
});

test("a failed print_html is logged", async () => {
  const session = await panel({
    reply: () => {
      throw new Error("yazıcı penceresi açılamadı");
    },
  });
  try {
    await session.page.evaluate(() => {
      const w = window.open();
      w.document.write("<p>x</p>");
      w.print();
    });
    await waitUntil(() => session.consoleErrors.length === 1, "the console error");
    const [entry] = await consoleErrorsSettled(session.consoleErrors);
    assert.ok(entry.text.startsWith("[masaüstü] yazdırılamadı"), entry.text);
    assert.ok(entry.detail.includes("yazıcı penceresi açılamadı"), entry.detail);
  } finally {
    await session.close();
  }
});

// How the page sends a pop-up to a document it made; every way must end in
// one open_document call and a removed shim.
const LEAVE_WAYS = [
  ["location =", (w, url) => (w.location = url)],
  ["location.href =", (w, url) => (w.location.href = url)],
  ["location.assign", (w, url) => w.location.assign(url)],
  ["location.replace", (w, url) => w.location.replace(url)],
];

const DOCUMENT_CASES = [
  { type: "application/pdf", name: /^Pelikent-belge-(\d+)\.pdf$/ },
  { type: "application/x-pdf", name: /^Pelikent-belge-(\d+)\.pdf$/ },
  { type: "text/html", name: /^Pelikent-belge-(\d+)$/ },
  { type: "", name: /^Pelikent-belge-(\d+)$/ },
];

for (const [way, leave] of LEAVE_WAYS) {
  for (const { type, name } of DOCUMENT_CASES) {
    test(`a pop-up sent to a blob (${type || "no type"}) by ${way} opens the document`, async () => {
      const session = await panel();
      try {
        const state = await session.page.evaluate(
          ([leaveSource, bytes, blobType]) => {
            const leave = eval(leaveSource);
            const w = window.open();
            w.document.write("<p>bekleyin</p>");
            const url = URL.createObjectURL(new Blob([bytes], { type: blobType }));
            const started = Date.now();
            leave(w, url);
            return { started, closed: w.closed, frames: document.querySelectorAll("iframe").length, href: location.href };
          },
          [leave.toString(), PDF_BYTES, type]
        );
        assert.deepEqual([state.closed, state.frames, state.href], [true, 0, HOME]);
        await waitUntil(() => session.callsOf("open_document").length === 1, "open_document");
        const { args } = session.callsOf("open_document")[0];
        const stamp = Number(args.name.match(name)?.[1]);
        assert.ok(stamp >= state.started && stamp < state.started + 5000, args.name);
        assert.equal(Buffer.from(args.data, "base64").toString("utf8"), PDF_BYTES);
        assert.equal(session.page.url(), HOME);
      } finally {
        await session.close();
      }
    });
  }
}

test("window.open with a data: PDF opens it as a document and returns null", async () => {
  const session = await panel();
  try {
    const pdf = Buffer.from(PDF_BYTES).toString("base64");
    const returned = await session.page.evaluate((data) => window.open(`data:application/pdf;base64,${data}`), pdf);
    assert.equal(returned, null);
    await waitUntil(() => session.callsOf("open_document").length === 1, "open_document");
    const { args } = session.callsOf("open_document")[0];
    assert.match(args.name, /^Pelikent-belge-\d+\.pdf$/);
    assert.equal(args.data, pdf);
  } finally {
    await session.close();
  }
});

test("a pop-up sent to a web address becomes a navigation of the window", async () => {
  const session = await panel();
  try {
    await session.page.evaluate(() => {
      const w = window.open();
      w.location.href = "https://example.org/dis";
    });
    await session.page.waitForURL("https://example.org/dis");
    assert.deepEqual(session.calls, []);
  } finally {
    await session.close();
  }
});

test("documents that cannot be read or opened are logged", async () => {
  const failing = await panel({
    reply: () => {
      throw new Error("açılamadı");
    },
  });
  const unreadable = await panel();
  try {
    await failing.page.evaluate(() => {
      window.open().location = URL.createObjectURL(new Blob(["%PDF-"], { type: "application/pdf" }));
    });
    await unreadable.page.evaluate(() => {
      const url = URL.createObjectURL(new Blob(["%PDF-"]));
      URL.revokeObjectURL(url);
      window.open(url);
    });
    for (const session of [failing, unreadable]) {
      await waitUntil(() => session.consoleErrors.length === 1, "the console error");
      const [entry] = await consoleErrorsSettled(session.consoleErrors);
      assert.ok(entry.text.startsWith("[masaüstü] belge açılamadı"), entry.text);
      assert.ok(entry.detail, "the error goes along");
    }
    assert.equal(unreadable.calls.length, 0);
  } finally {
    await failing.close();
    await unreadable.close();
  }
});

// The bridge shapes: which object is called, and what window.print does.
const BRIDGE_CASES = [
  { bridge: "internal", calls: [{ via: "internal", cmd: "print_page", args: undefined, argumentCount: 1 }] },
  { bridge: "public", calls: [{ via: "public", cmd: "print_page", args: undefined, argumentCount: 1 }] },
  { bridge: "both", calls: [{ via: "public", cmd: "print_page", args: undefined, argumentCount: 1 }] },
  { bridge: "hollow-public", calls: [{ via: "native-print", cmd: "window.print", args: undefined, argumentCount: 0 }] },
  { bridge: "none", calls: [{ via: "native-print", cmd: "window.print", args: undefined, argumentCount: 0 }] },
];

for (const { bridge, calls } of BRIDGE_CASES) {
  test(`window.print with the bridge ${bridge}`, async () => {
    const session = await panel({ bridge });
    try {
      const returned = await session.page.evaluate(() => String(window.print()));
      assert.equal(returned, "undefined");
      await waitUntil(() => session.calls.length > 0, "a call");
      await settle();
      assert.deepEqual(session.calls.map(({ frameUrl, ...call }) => call), calls);
    } finally {
      await session.close();
    }
  });
}

test("window.print falls back to the page's own print when print_page fails", async () => {
  const session = await panel({
    reply: () => {
      throw new Error("ana pencere yok");
    },
  });
  try {
    await session.page.evaluate(() => window.print());
    await waitUntil(() => session.calls.length === 2, "the fallback");
    assert.deepEqual(session.calls.map((call) => call.cmd), ["print_page", "window.print"]);
    assert.deepEqual(session.consoleErrors, []);
  } finally {
    await session.close();
  }
});

test("without a bridge, commands fail with the fixed text", async () => {
  const session = await panel({ bridge: "none" });
  try {
    await session.page.evaluate(() => {
      const w = window.open();
      w.document.write("<p>x</p>");
      w.print();
    });
    await waitUntil(() => session.consoleErrors.length === 1, "the console error");
    const [entry] = await consoleErrorsSettled(session.consoleErrors);
    assert.equal(entry.detail, "kabuk bağlantısı yok");
  } finally {
    await session.close();
  }
});

test("a bridge that arrives after the script ran is found", async () => {
  const session = await panel({ bridge: "none" });
  try {
    await session.page.evaluate(() => {
      window.__PELIKENT_INTERNALS__ = {
        invoke: (cmd, args) => window.__pelikentTestBridge({ via: "late", cmd, args, argumentCount: 2 }),
      };
      window.print();
    });
    await waitUntil(() => session.calls.length === 1, "the call");
    assert.equal(session.calls[0].via, "late");
  } finally {
    await session.close();
  }
});
