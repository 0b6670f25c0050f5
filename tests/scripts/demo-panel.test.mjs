// The demo panel served by its own server, with the shell's page scripts and
// a fake bridge: every road it offers leads where its README says, and its
// grid sits where the end-to-end tests click.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { fileURLToPath } from "node:url";
import { launch, openPage, settle, waitUntil, consoleErrorsSettled } from "./harness.mjs";

const SERVER = fileURLToPath(new URL("../../demo-panel/server.mjs", import.meta.url));
const PAGES = new URL("../../demo-panel/pages.mjs", import.meta.url);
const PORT = 20000 + (process.pid % 20000);
const ORIGIN = `http://localhost:${PORT}`;
const OTHER_ORIGIN = `http://localhost:${PORT + 1}`;

let browser;
let server;
let pages;

before(async () => {
  pages = await import(PAGES);
  server = spawn(process.execPath, [SERVER], { env: { ...process.env, PORT: String(PORT) }, stdio: ["ignore", "pipe", "inherit"] });
  await new Promise((resolve, reject) => {
    let output = "";
    server.stdout.on("data", (chunk) => {
      output += chunk;
      if (output.includes("Pelikent demo paneli hazır:")) resolve();
    });
    server.once("exit", (code) => reject(new Error(`demo server ended with ${code}`)));
  });
  browser = await launch();
});

after(async () => {
  await browser?.close();
  server?.kill();
});

async function serverLog() {
  return (await fetch(`${ORIGIN}/__log`)).json();
}

async function demo(path) {
  const session = await openPage(browser, { live: [ORIGIN, OTHER_ORIGIN] });
  await session.page.goto(`${ORIGIN}${path}`);
  await session.page.waitForFunction(() => document.getElementById("load-count").textContent !== "–");
  return session;
}

// Clicks a grid cell at its documented centre, the way xdotool does.
async function clickCell(page, id) {
  const index = pages.panelActions({ otherOrigin: OTHER_ORIGIN, productDomain: "" }).findIndex((action) => action.id === id);
  assert.ok(index >= 0, id);
  const { x, y } = pages.cellOf(index);
  await page.mouse.click(x + 100, y + 20);
}

test("the grid cells sit at their documented places", async () => {
  const session = await demo("/panel");
  try {
    const actions = pages.panelActions({ otherOrigin: OTHER_ORIGIN, productDomain: "" });
    const boxes = await session.page.evaluate(
      (ids) => ids.map((id) => {
        const box = document.getElementById(id).getBoundingClientRect();
        return [box.x, box.y, box.width, box.height];
      }),
      actions.map((action) => action.id)
    );
    actions.forEach((action, index) => {
      const { x, y } = pages.cellOf(index);
      assert.deepEqual(boxes[index], [x, y, 200, 40], action.id);
    });
  } finally {
    await session.close();
  }
});

test("login: both sign-up prompts are hidden, loads are counted and logged", async () => {
  const session = await demo("/login");
  try {
    const { page } = session;
    await waitUntil(() => page.evaluate(() => !!document.getElementById("kayit-kutusu")), "the late box");
    await waitUntil(
      () => page.evaluate(() => getComputedStyle(document.getElementById("kayit-kutusu")).display === "none"),
      "the late box hidden"
    );
    assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById("kayit-istemi")).display), "none");
    assert.equal(await page.textContent("#load-count"), "1");
    assert.equal(await page.textContent("#user-agent"), await page.evaluate(() => navigator.userAgent));
    await page.reload();
    await page.waitForFunction(() => document.getElementById("load-count").textContent === "2");

    const userAgent = await page.evaluate(() => navigator.userAgent);
    const log = await serverLog();
    const loads = log.filter((entry) => entry.kind === "event" && entry.event.type === "load" && entry.event.path === "/login");
    assert.deepEqual(loads.slice(-2).map((entry) => [entry.event.count, entry.event.userAgent]), [[1, userAgent], [2, userAgent]]);
    const requests = log.filter((entry) => entry.kind === "request" && entry.path === "/login");
    assert.equal(requests.at(-1).userAgent, userAgent);
    assert.equal(requests.at(-1).method, "GET");
  } finally {
    await session.close();
  }
});

test("panel: the links to hide are hidden, the control stays", async () => {
  const session = await demo("/panel");
  try {
    const shown = await session.page.evaluate(() =>
      ["gizli-kayit", "gizli-odeme", "gizli-moduller", "gizli-hakkimizda", "gizli-paket", "gizli-site", "gizli-fiyatlar", "gizli-tepsi", "gorunur-ekip"].map(
        (id) => getComputedStyle(document.getElementById(id)).display
      )
    );
    assert.deepEqual(shown, [...Array(8).fill("none"), "inline"]);
  } finally {
    await session.close();
  }
});

// grid cell → the command it leads to and what its arguments must hold
const COMMAND_ROADS = [
  {
    id: "ac-fatura",
    cmd: "print_html",
    check: ({ html }) => {
      assert.ok(html.startsWith("<!doctype html><html lang=\"tr\"><head><base href=\"" + ORIGIN + "/\">"), html.slice(0, 120));
      assert.ok(html.includes("PK-2026-0042") && html.includes("1.250,00 ₺"));
    },
  },
  { id: "ac-sayfa-yazdir", cmd: "print_page", check: (args) => assert.equal(args, undefined) },
  {
    id: "ac-pdf-ac",
    cmd: "open_document",
    check: ({ name, data }) => {
      assert.match(name, /^Pelikent-belge-\d+\.pdf$/);
      const text = Buffer.from(data, "base64").toString("latin1");
      assert.ok(text.startsWith("%PDF-1.4\n") && text.endsWith("%%EOF\n"));
    },
  },
  {
    id: "ac-pdf-kaydet",
    cmd: "save_download",
    check: ({ name, data }) => {
      assert.equal(name, "belge.pdf");
      assert.ok(Buffer.from(data, "base64").toString("latin1").startsWith("%PDF-1.4\n"));
    },
  },
  {
    id: "ac-rapor-indir",
    cmd: "save_download",
    check: async ({ name, data }) => {
      assert.equal(name, "rapor.pdf");
      const served = Buffer.from(await (await fetch(`${ORIGIN}/dosyalar/rapor.pdf`)).arrayBuffer());
      assert.equal(data, served.toString("base64"));
    },
  },
  {
    id: "ac-csv-kaydet",
    cmd: "save_download",
    check: ({ name, data }) => {
      assert.equal(name, "hastalar.csv");
      assert.ok(Buffer.from(data, "base64").toString("utf8").includes("Ayşe Yılmaz;"));
    },
  },
];

for (const road of COMMAND_ROADS) {
  test(`panel: ${road.id} leads to ${road.cmd}`, async () => {
    const session = await demo("/panel");
    try {
      await clickCell(session.page, road.id);
      await waitUntil(() => session.calls.length > 0, road.cmd);
      await settle();
      assert.deepEqual(session.calls.map((call) => call.cmd), [road.cmd]);
      await road.check(session.calls[0].args);
      assert.equal(session.page.url(), `${ORIGIN}/panel`);
    } finally {
      await session.close();
    }
  });
}

test("panel: the missing file is logged as HTTP 404", async () => {
  const session = await demo("/panel");
  try {
    await clickCell(session.page, "ac-eksik-indir");
    await waitUntil(() => session.consoleErrors.length === 1, "the console error");
    const [entry] = await consoleErrorsSettled(session.consoleErrors);
    assert.equal(entry.detail, "HTTP 404");
    assert.deepEqual(session.calls, []);
  } finally {
    await session.close();
  }
});

test("panel: routing onto blocked paths reloads, an allowed route does not", async () => {
  const session = await demo("/panel");
  try {
    const { page } = session;
    await clickCell(page, "ac-yonlendir-izinli");
    await page.waitForFunction(() => document.getElementById("konum").textContent === "/panel/randevular");
    assert.equal(await page.textContent("#load-count"), "1");

    await clickCell(page, "ac-yonlendir-kayit");
    await page.waitForURL(`${ORIGIN}/login`);
    await page.waitForFunction(() => document.getElementById("load-count").textContent === "2");

    await page.goto(`${ORIGIN}/panel`);
    await page.waitForFunction(() => document.getElementById("load-count").textContent === "3");
    await clickCell(page, "ac-yonlendir-paket");
    await page.waitForFunction(() => document.getElementById("load-count").textContent === "4");
    assert.equal(page.url(), `${ORIGIN}/panel`);
  } finally {
    await session.close();
  }
});

test("panel: a link to a refused path does nothing and its click never reaches the page", async () => {
  const session = await demo("/panel");
  try {
    await clickCell(session.page, "ac-izinsiz-baglanti");
    await clickCell(session.page, "ac-ekip");
    await session.page.waitForURL(`${ORIGIN}/ekip`);
    const log = await serverLog();
    const clicks = log.filter((entry) => entry.kind === "event" && entry.event.type === "click").map((entry) => entry.event.id);
    assert.ok(clicks.includes("ac-ekip"));
    assert.ok(!clicks.includes("ac-izinsiz-baglanti"));
    assert.ok(!log.some((entry) => entry.kind === "request" && entry.path === "/raporlar"));
  } finally {
    await session.close();
  }
});

test("panel: the other origin's download is left to the web view", async () => {
  const session = await demo("/panel");
  try {
    await clickCell(session.page, "ac-dis-indir");
    await waitUntil(
      async () => (await serverLog()).some((entry) => entry.kind === "request" && entry.port === PORT + 1 && entry.path === "/dosyalar/dis-rapor.pdf"),
      "the request to the other origin"
    );
    assert.deepEqual(session.calls, []);
  } finally {
    await session.close();
  }
});

test("panel: new-window links and outside pop-ups stay in the window", async () => {
  for (const [id, target] of [
    ["ac-yeni-sekme-ic", `${ORIGIN}/panel/hastalar`],
    ["ac-yeni-sekme-dis", "https://example.org/"],
    ["ac-dis-pencere", "https://example.org/"],
  ]) {
    const session = await demo("/panel");
    const popups = [];
    session.context.on("page", (page) => popups.push(page));
    try {
      await clickCell(session.page, id);
      await session.page.waitForURL(target);
      assert.equal(popups.length, 0, id);
    } finally {
      await session.close();
    }
  }
});

test("panel: the notification button shows a web notification", async () => {
  const session = await demo("/panel");
  try {
    await session.context.grantPermissions(["notifications"], { origin: ORIGIN });
    await clickCell(session.page, "ac-bildirim");
    await session.page.waitForFunction(() => document.getElementById("sonuc").textContent === "Bildirim gönderildi");
    // The page posts the event without waiting for it: it may reach the log after the text.
    await waitUntil(async () => (await serverLog()).some((entry) =>
      entry.kind === "event" && entry.event.type === "notification" && entry.event.permission === "granted"),
      "the notification event in the log");
  } finally {
    await session.close();
  }
});
