// Allowed paths: the page-load redirect, the history wrappers and popstate.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launch, openPage, settle, PANEL } from "./harness.mjs";

let browser;
before(async () => (browser = await launch()));
after(() => browser?.close());

// path loaded → path the window ends on
const PATH_CASES = [
  ["/", "/login"],
  ["/login", "/login"],
  ["/login/", "/login/"],
  ["/change-password", "/change-password"],
  ["/panel", "/panel"],
  ["/panel/", "/panel/"],
  ["/panel/hastalar/42", "/panel/hastalar/42"],
  ["/panelx", "/login"],
  ["/panel-eski", "/login"],
  ["/Panel", "/login"],
  ["/LOGIN", "/login"],
  ["/panel/paket", "/panel"],
  ["/panel/paket/", "/panel"],
  ["/panel/paket/yillik", "/panel"],
  ["/panel/paketler", "/panel/paketler"],
  ["/ekip", "/ekip"],
  ["/ekip/davet", "/ekip/davet"],
  ["/platform/ayarlar", "/platform/ayarlar"],
  ["/imza", "/imza"],
  ["/destek", "/destek"],
  ["/gizlilik", "/gizlilik"],
  ["/kvkk", "/kvkk"],
  ["/mesafeli-satis-sozlesmesi", "/mesafeli-satis-sozlesmesi"],
  ["/teslimat-ve-iade", "/teslimat-ve-iade"],
  ["/kayit", "/login"],
  ["/odeme/adim-1", "/login"],
  ["/hakkimizda", "/login"],
  ["/%70anel", "/login"], // percent-encoded: compared as the parser gives it
  ["/panel%2Fpaket", "/login"],
];

test("every path of the panel origin is checked at load", async () => {
  const session = await openPage(browser);
  try {
    for (const [path, expected] of PATH_CASES) {
      await session.page.goto(`${PANEL}${path}?q=1`);
      const target = expected === path ? `${PANEL}${path}?q=1` : `${PANEL}${expected}`;
      await session.page.waitForURL(target);
      assert.equal(session.page.url(), target, path);
    }
  } finally {
    await session.close();
  }
});

test("pushState onto a blocked path becomes a full load without a history entry", async () => {
  const cases = [
    ["pushState", "/kayit", "/login"],
    ["pushState", "/panel/paket", "/panel"],
    ["replaceState", "../odeme", "/login"], // relative to /panel/hastalar
    ["pushState", `${PANEL}/moduller?x=1`, "/login"],
  ];
  const session = await openPage(browser);
  try {
    for (const [method, url, expected] of cases) {
      await session.page.goto(`${PANEL}/panel/hastalar`);
      const before = await session.page.evaluate(() => {
        window.marker = "same document";
        return history.length;
      });
      const returned = await session.page.evaluate(([m, u]) => String(history[m]({ s: 1 }, "", u)), [method, url]);
      assert.equal(returned, "undefined");
      await session.page.waitForURL(`${PANEL}${expected}`);
      assert.equal(await session.page.evaluate(() => window.marker), undefined, `${url}: a real load`);
      assert.equal(await session.page.evaluate(() => history.length), before, `${url}: no new entry`);
    }
  } finally {
    await session.close();
  }
});

test("history calls on allowed paths go through unchanged", async () => {
  const session = await openPage(browser);
  try {
    await session.page.goto(`${PANEL}/panel`);
    const result = await session.page.evaluate(() => {
      window.marker = "same document";
      const lengths = [history.length];
      history.pushState({ a: 1 }, "");
      lengths.push(history.length);
      history.pushState({ b: 2 }, "", "/panel/randevular");
      lengths.push(history.length);
      history.replaceState({ c: 3 }, "", "?sayfa=2");
      lengths.push(history.length);
      history.pushState({ d: 4 }, "", null);
      lengths.push(history.length);
      return { lengths, href: location.href, state: history.state, marker: window.marker };
    });
    assert.deepEqual(result.lengths, [2, 3, 4, 4, 5]);
    assert.equal(result.href, `${PANEL}/panel/randevular?sayfa=2`);
    assert.deepEqual(result.state, { d: 4 });
    assert.equal(result.marker, "same document");
  } finally {
    await session.close();
  }
});

test("an address that does not resolve goes through to the engine", async () => {
  const session = await openPage(browser);
  try {
    await session.page.goto(`${PANEL}/panel`);
    // The wrapper must hand it on, so the engine's own error reaches the page.
    const error = await session.page.evaluate(() => {
      try {
        history.pushState(null, "", "http://[bozuk");
        return "no error";
      } catch (e) {
        return e.name;
      }
    });
    assert.equal(error, "SecurityError");
    await settle();
    assert.equal(session.page.url(), `${PANEL}/panel`);
  } finally {
    await session.close();
  }
});

test("going back onto a blocked path reloads the redirect target", async () => {
  const session = await openPage(browser);
  try {
    await session.page.goto(`${PANEL}/panel`);
    // The native method (outside the wrapper) can still put a blocked path
    // into the history; popstate must catch the way back to it.
    await session.page.evaluate(() => {
      History.prototype.pushState.call(history, null, "", "/panel/paket/aylik");
      History.prototype.pushState.call(history, null, "", "/panel/hastalar");
      window.marker = "same document";
    });
    await session.page.evaluate(() => history.back());
    await session.page.waitForURL(`${PANEL}/panel`);
    assert.equal(await session.page.evaluate(() => window.marker), undefined);

    await session.page.evaluate(() => {
      History.prototype.pushState.call(history, null, "", "/kayit");
      History.prototype.pushState.call(history, null, "", "/ekip");
      window.marker = "same document";
    });
    await session.page.evaluate(() => history.back());
    await session.page.waitForURL(`${PANEL}/login`);
  } finally {
    await session.close();
  }
});
