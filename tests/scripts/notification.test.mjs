// The notification page script: the standard Notification interface on top
// of the notification commands, in headless Chromium with a fake bridge.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launch, openPage, waitUntil, settle, PANEL, notificationScript } from "./harness.mjs";

const SCRIPT = notificationScript();

let browser;
before(async () => (browser = await launch()));
after(() => browser?.close());

// The desktop side as the permission set lets the panel use it.
function admitted(call) {
  if (call.cmd === "notification|is_permission_granted") return true;
  if (call.cmd === "notification|request_permission") return "granted";
  if (call.cmd === "notification|notify") return null;
  throw new Error(`unexpected command ${call.cmd}`);
}

// The desktop side for a page that the permission set refuses.
function refused(call) {
  throw new Error(`Command ${call.cmd} not allowed by ACL`);
}

async function session(options) {
  const opened = await openPage(browser, { scripts: [SCRIPT], ...options });
  opened.pageErrors = [];
  opened.page.on("pageerror", (error) => opened.pageErrors.push(error.message));
  await opened.page.goto(`${PANEL}/panel`);
  return opened;
}

test("an admitted page gets granted notifications shown through notify", async () => {
  const s = await session({ reply: admitted });
  try {
    await waitUntil(() => s.page.evaluate(() => Notification.permission === "granted"), "granted permission");
    const outcome = await s.page.evaluate(async () => {
      const viaPromise = await Notification.requestPermission();
      const viaCallback = await new Promise((resolve) => Notification.requestPermission(resolve));
      const shown = await new Promise((resolve) => {
        const n = new Notification("Randevu hatırlatması", { body: "Saat 14:30 — Ayşe Çelik", tag: "r1" });
        const seen = [];
        n.onshow = () => seen.push("onshow");
        n.addEventListener("show", () => resolve({ seen, title: n.title, body: n.body, tag: n.tag }));
      });
      return { viaPromise, viaCallback, shown, isEventTarget: new Notification("x") instanceof EventTarget };
    });
    assert.equal(outcome.viaPromise, "granted");
    assert.equal(outcome.viaCallback, "granted");
    assert.deepEqual(outcome.shown, { seen: ["onshow"], title: "Randevu hatırlatması", body: "Saat 14:30 — Ayşe Çelik", tag: "r1" });
    assert.equal(outcome.isEventTarget, true);
    await waitUntil(() => s.callsOf("notification|notify").length === 2, "both notify calls");
    assert.deepEqual(
      s.callsOf("notification|notify").map((call) => [call.via, call.args]),
      [
        ["internal", { title: "Randevu hatırlatması", body: "Saat 14:30 — Ayşe Çelik" }],
        ["internal", { title: "x", body: "" }],
      ]
    );
    assert.deepEqual(s.pageErrors, []);
  } finally {
    await s.close();
  }
});

test("the constructor behaves like the standard one", async () => {
  const s = await session({ reply: admitted });
  try {
    const outcome = await s.page.evaluate(() => {
      const errors = [];
      for (const attempt of [() => new Notification(), () => Notification("a"), () => new Notification("a", 5)]) {
        try {
          attempt();
          errors.push("none");
        } catch (error) {
          errors.push(error.constructor.name);
        }
      }
      const n = new Notification(42, null);
      return { errors, title: n.title, body: n.body, dir: n.dir, data: n.data, maxActions: Notification.maxActions };
    });
    assert.deepEqual(outcome, { errors: ["TypeError", "TypeError", "TypeError"], title: "42", body: "", dir: "auto", data: null, maxActions: 0 });
  } finally {
    await s.close();
  }
});

test("on a refused page every call fails quietly", async () => {
  const s = await session({ reply: refused });
  try {
    await waitUntil(() => s.page.evaluate(() => Notification.permission === "denied"), "denied permission");
    const outcome = await s.page.evaluate(async () => {
      const asked = await Notification.requestPermission();
      const event = await new Promise((resolve) => {
        const n = new Notification("Reklam", { body: "tıkla" });
        n.onerror = () => resolve("error");
        n.onshow = () => resolve("show");
      });
      return { asked, event, permission: Notification.permission };
    });
    assert.deepEqual(outcome, { asked: "denied", event: "error", permission: "denied" });
    await settle();
    // Once denied, the page does not even try to notify.
    assert.equal(s.callsOf("notification|notify").length, 0);
    assert.deepEqual(s.pageErrors, []);
  } finally {
    await s.close();
  }
});

test("a notify that the desktop cannot show fires error, not show", async () => {
  const s = await session({
    reply: (call) => {
      if (call.cmd === "notification|notify") throw new Error("no notification service");
      return admitted(call);
    },
  });
  try {
    const event = await s.page.evaluate(
      () =>
        new Promise((resolve) => {
          const n = new Notification("t", { body: "b" });
          n.addEventListener("error", () => resolve("error"));
          n.addEventListener("show", () => resolve("show"));
        })
    );
    assert.equal(event, "error");
    assert.deepEqual(s.pageErrors, []);
  } finally {
    await s.close();
  }
});

test("without a bridge the interface is there and denies", async () => {
  const s = await session({ bridge: "none" });
  try {
    const outcome = await s.page.evaluate(async () => ({
      asked: await Notification.requestPermission(),
      permission: Notification.permission,
    }));
    assert.deepEqual(outcome, { asked: "denied", permission: "denied" });
    assert.deepEqual(s.pageErrors, []);
  } finally {
    await s.close();
  }
});

test("the script leaves no global but Notification", async () => {
  const names = async (scripts) => {
    const s = await openPage(browser, { scripts, reply: admitted });
    try {
      await s.page.goto(`${PANEL}/panel`);
      return await s.page.evaluate(() => ({
        names: Object.getOwnPropertyNames(window).sort(),
        replaced: !String(Notification).includes("[native code]"),
      }));
    } finally {
      await s.close();
    }
  };
  const without = await names([]);
  const withScript = await names([SCRIPT]);
  assert.deepEqual(withScript.names, without.names);
  assert.ok(without.names.includes("Notification"));
  assert.equal(without.replaced, false);
  assert.equal(withScript.replaced, true);
});
