// The start-up gate: on which documents the panel shell script acts at all.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launch, openPage, PANEL, PANEL_HOST, PRODUCT_DOMAIN } from "./harness.mjs";

let browser;
before(async () => (browser = await launch()));
after(() => browser?.close());

// What the script has put in place in the current document.
function probe(page) {
  return page.evaluate(() => ({
    open: !String(window.open).includes("[native code]"),
    pushState: !String(history.pushState).includes("[native code]"),
    click: !String(HTMLAnchorElement.prototype.click).includes("[native code]"),
    hidingStyle: [...document.querySelectorAll("style")].some((style) =>
      style.textContent.includes('button[aria-label="Tepsiye küçült"]')
    ),
  }));
}

const TREATED = { open: true, pushState: true, click: true, hidingStyle: true };
const UNTOUCHED = { open: false, pushState: false, click: false, hidingStyle: false };

const GATE_CASES = [
  { url: `${PANEL}/login`, lands: `${PANEL}/login`, members: TREATED },
  { url: `http://${PANEL_HOST}/panel/hastalar`, lands: `http://${PANEL_HOST}/panel/hastalar`, members: TREATED },
  { url: "http://localhost:3001/panel", lands: "http://localhost:3001/panel", members: TREATED },
  { url: "https://localhost:8443/ekip", lands: "https://localhost:8443/ekip", members: TREATED },
  { url: "http://127.0.0.1:9000/destek", lands: "http://127.0.0.1:9000/destek", members: TREATED },
  { url: "http://localhost:3001/", lands: "http://localhost:3001/login", members: TREATED },
  { url: `https://${PRODUCT_DOMAIN}/fiyatlar`, lands: `${PANEL}/login`, members: TREATED },
  { url: `https://www.${PRODUCT_DOMAIN}/?kampanya=1#paketler`, lands: `${PANEL}/login`, members: TREATED },
  { url: `http://${PRODUCT_DOMAIN}/kayit`, lands: `${PANEL}/login`, members: TREATED },
  // Other hosts are left alone, even on paths the panel would refuse.
  { url: `https://depo.${PRODUCT_DOMAIN}/kayit`, lands: `https://depo.${PRODUCT_DOMAIN}/kayit`, members: UNTOUCHED },
  { url: "https://example.org/kayit", lands: "https://example.org/kayit", members: UNTOUCHED },
  { url: `https://${PRODUCT_DOMAIN}.example.org/kayit`, lands: `https://${PRODUCT_DOMAIN}.example.org/kayit`, members: UNTOUCHED },
  { url: `https://x${PRODUCT_DOMAIN}/kayit`, lands: `https://x${PRODUCT_DOMAIN}/kayit`, members: UNTOUCHED },
  { url: "http://[::1]:3001/kayit", lands: "http://[::1]:3001/kayit", members: UNTOUCHED },
];

test("the gate acts on panel, local and marketing hosts only", async () => {
  const session = await openPage(browser);
  try {
    for (const { url, lands, members } of GATE_CASES) {
      await session.page.goto(url);
      await session.page.waitForURL(lands);
      assert.equal(session.page.url(), lands, url);
      assert.deepEqual(await probe(session.page), members, url);
    }
  } finally {
    await session.close();
  }
});

test("documents outside http and https are left alone", async () => {
  const session = await openPage(browser);
  try {
    await session.page.goto("data:text/html,<title>veri</title><p>veri belgesi</p>");
    assert.deepEqual(await probe(session.page), UNTOUCHED);
    await session.page.goto("about:blank");
    assert.deepEqual(await probe(session.page), UNTOUCHED);
  } finally {
    await session.close();
  }
});

test("the marketing page leaves no history entry behind", async () => {
  const session = await openPage(browser);
  try {
    await session.page.goto(`${PANEL}/panel`);
    await session.page.goto(`https://www.${PRODUCT_DOMAIN}/hakkimizda`);
    await session.page.waitForURL(`${PANEL}/login`);
    await session.page.goBack();
    assert.equal(session.page.url(), `${PANEL}/panel`);
    assert.equal(await session.page.evaluate(() => history.length), 3); // about:blank, /panel, /login
  } finally {
    await session.close();
  }
});

test("the scripts leave no global names behind", async () => {
  const names = async (scripts) => {
    const session = await openPage(browser, scripts ? { scripts } : {});
    try {
      await session.page.goto(`${PANEL}/panel`);
      return await session.page.evaluate(() => Object.getOwnPropertyNames(window).sort());
    } finally {
      await session.close();
    }
  };
  const without = await names([]);
  const withScripts = await names(undefined);
  assert.deepEqual(withScripts, without);
  assert.ok(without.includes("__PELIKENT_INTERNALS__")); // the fake bridge is there in both
});
