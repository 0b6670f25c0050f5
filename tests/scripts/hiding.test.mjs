// Hiding: the style sheet, the sign-up prompt check and its observer.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launch, openPage, waitUntil, PANEL, PANEL_HOST, PRODUCT_DOMAIN } from "./harness.mjs";

let browser;
before(async () => (browser = await launch()));
after(() => browser?.close());

const LOGIN = `${PANEL}/login`;

// id, markup, hidden?
const ELEMENT_CASES = [
  ["signup", '<a id="signup" href="/kayit">Kayıt</a>', true],
  ["payment", '<a id="payment" href="/odeme/adim">Ödeme</a>', true],
  ["modules", '<a id="modules" href="/moduller">Modüller</a>', true],
  ["about", '<a id="about" href="/hakkimizda">Hakkımızda</a>', true],
  ["packages", '<a id="packages" href="/panel/paket">Paketler</a>', true],
  ["packages-longer", '<a id="packages-longer" href="/panel/paketler">Paketler</a>', true],
  ["site", `<a id="site" href="https://${PRODUCT_DOMAIN}/fiyatlar">Site</a>`, true],
  ["site-bare", `<a id="site-bare" href="https://${PRODUCT_DOMAIN}">Site</a>`, true],
  ["home-section", '<a id="home-section" href="/#fiyatlar">Fiyatlar</a>', true],
  ["tray", '<button id="tray" aria-label="Tepsiye küçült">▾</button>', true],
  ["panel", '<a id="panel" href="/panel">Panel</a>', false],
  ["panel-absolute-signup", `<a id="panel-absolute-signup" href="https://${PANEL_HOST}/kayit">Kayıt</a>`, false],
  ["www-site", `<a id="www-site" href="https://www.${PRODUCT_DOMAIN}/x">www</a>`, false],
  ["relative-signup", '<a id="relative-signup" href="kayit">kayıt</a>', false],
  ["fragment", '<a id="fragment" href="/panel#bolum">Bölüm</a>', false],
  ["other-button", '<button id="other-button" aria-label="Kapat">×</button>', false],
  // Sign-up prompts: a paragraph holding the link directly, or any box whose
  // text carries the mark (exact case).
  ["box-p", '<p id="box-p">Hesabınız yok mu? <a href="/kayit">Kayıt Ol</a></p>', true],
  ["box-div", '<div id="box-div">Hesabınız yok mu? <a href="/kayit">Kayıt Ol</a></div>', true],
  ["box-p-nested", '<p id="box-p-nested">Yeni misiniz? <span><a href="/kayit">Kayıt</a></span></p>', false],
  ["box-div-other", '<div id="box-div-other">Yeni misiniz? <a href="/kayit">Kayıt</a></div>', false],
  ["box-div-case", '<div id="box-div-case">hesabınız yok mu? <a href="/kayit">Kayıt</a></div>', false],
];

const PAGE = `<!doctype html><html><head><title>Giriş</title></head><body>
${ELEMENT_CASES.map(([, markup]) => markup).join("\n")}
<div id="pre-hidden" style="display:none">Hesabınız yok mu? <a href="/kayit">Kayıt Ol</a></div>
</body></html>`;

async function login() {
  const session = await openPage(browser, { fixtures: { [LOGIN]: PAGE } });
  await session.page.goto(LOGIN);
  return session;
}

function displays(page) {
  return page.evaluate((ids) => Object.fromEntries(ids.map((id) => [id, getComputedStyle(document.getElementById(id)).display])), ELEMENT_CASES.map(([id]) => id));
}

test("links out of the panel, the tray button and the sign-up prompts are hidden", async () => {
  const session = await login();
  try {
    const shown = await displays(session.page);
    for (const [id, , hidden] of ELEMENT_CASES) {
      assert.equal(shown[id] === "none", hidden, `${id}: display ${shown[id]}`);
    }
  } finally {
    await session.close();
  }
});

test("the style sheet is one element in the head with the fixed rules", async () => {
  const session = await login();
  try {
    const styles = await session.page.evaluate(() => [...document.querySelectorAll("style")].map((s) => [s.parentNode.nodeName, s.textContent]));
    const selectors = [
      'a[href^="/kayit"]',
      'a[href^="/odeme"]',
      'a[href^="/moduller"]',
      'a[href^="/hakkimizda"]',
      'a[href^="/panel/paket"]',
      `a[href^="https://${PRODUCT_DOMAIN}"]`,
      'a[href^="/#"]',
      'button[aria-label="Tepsiye küçült"]',
    ];
    assert.deepEqual(styles, [
      ["HEAD", `${selectors.join(",")}{display:none!important}p:has(> a[href^="/kayit"]){display:none!important}`],
    ]);
  } finally {
    await session.close();
  }
});

test("the prompt check sets an important inline display, unless already hidden", async () => {
  const session = await login();
  try {
    const inline = await session.page.evaluate(() =>
      ["box-div", "box-p", "pre-hidden", "box-div-other"].map((id) => {
        const style = document.getElementById(id).style;
        return [id, style.getPropertyValue("display"), style.getPropertyPriority("display")];
      })
    );
    assert.deepEqual(inline, [
      ["box-div", "none", "important"],
      ["box-p", "none", "important"],
      ["pre-hidden", "none", ""],
      ["box-div-other", "", ""],
    ]);
  } finally {
    await session.close();
  }
});

test("a sign-up box added after load is hidden too", async () => {
  const session = await login();
  try {
    await session.page.evaluate(() => {
      const box = document.createElement("section");
      box.id = "late";
      box.innerHTML = 'Hesabınız yok mu? <a href="/kayit/yeni">Kayıt Ol</a>';
      document.body.lastElementChild.append(document.createElement("div"));
      document.body.lastElementChild.lastElementChild.append(box);
    });
    await waitUntil(
      () => session.page.evaluate(() => getComputedStyle(document.getElementById("late")).display === "none"),
      "the late box hidden"
    );
    // A link moved in later into a box that already has the text.
    await session.page.evaluate(() => {
      const box = document.createElement("div");
      box.id = "late-link";
      box.textContent = "Hesabınız yok mu? ";
      document.body.append(box);
    });
    await session.page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 50)));
    assert.equal(await session.page.evaluate(() => getComputedStyle(document.getElementById("late-link")).display), "block");
    await session.page.evaluate(() => {
      const link = document.createElement("a");
      link.href = "/kayit";
      link.textContent = "Kayıt Ol";
      document.getElementById("late-link").append(link);
    });
    await waitUntil(
      () => session.page.evaluate(() => getComputedStyle(document.getElementById("late-link")).display === "none"),
      "the box hidden once the link arrived"
    );
  } finally {
    await session.close();
  }
});

test("a burst of changes costs one prompt check", async () => {
  const session = await login();
  try {
    const checks = await session.page.evaluate(async () => {
      let count = 0;
      const native = Document.prototype.querySelectorAll;
      Document.prototype.querySelectorAll = function (selector) {
        if (selector === 'a[href^="/kayit"]') count++;
        return native.apply(this, arguments);
      };
      const tick = () => new Promise((resolve) => setTimeout(resolve, 20));
      const counts = [];
      for (let burst = 0; burst < 3; burst++) {
        // Changes in separate microtasks of one task: one observer report
        // each, all before the check's timer can run.
        for (let i = 0; i < 100; i++) {
          document.body.append(document.createElement("span"));
          await Promise.resolve();
        }
        document.body.lastElementChild.remove();
        await tick();
        counts.push(count);
      }
      Document.prototype.querySelectorAll = native;
      return counts;
    });
    assert.deepEqual(checks, [1, 2, 3]);
  } finally {
    await session.close();
  }
});

// A page whose parser waits for a script of its own, as a page that loads
// its scripts one after the other does: what was parsed before it is painted
// (and can be clicked) long before DOMContentLoaded. The style already holds.
test("links parsed before DOMContentLoaded are hidden from the first frame on", async () => {
  const SLOW_SCRIPT = `${PANEL}/yavas.js`;
  const session = await openPage(browser, {
    fixtures: {
      [LOGIN]: `<!doctype html><html><head><title>Giriş</title></head><body>
<a id="signup" href="/kayit">Kayıt</a><a id="panel" href="/panel">Panel</a>
<script src="/yavas.js"></script>
<p id="after">sonra</p>
</body></html>`,
    },
  });
  let release;
  const held = new Promise((resolve) => (release = resolve));
  await session.context.route(SLOW_SCRIPT, async (route) => {
    await held;
    await route.fulfill({ contentType: "text/javascript", body: "window.slowRan = true;" });
  });
  try {
    await session.page.goto(LOGIN, { waitUntil: "commit" });
    await session.page.waitForSelector("#panel", { state: "attached" });
    const early = await session.page.evaluate(() => ({
      state: document.readyState,
      signup: getComputedStyle(document.getElementById("signup")).display,
      panel: getComputedStyle(document.getElementById("panel")).display,
    }));
    assert.deepEqual(early, { state: "loading", signup: "none", panel: "inline" });
    release();
    await session.page.waitForFunction(() => document.readyState === "complete");
    const styles = await session.page.evaluate(() => document.querySelectorAll("style").length);
    assert.equal(styles, 1, "the style sheet is added once");
  } finally {
    release();
    await session.close();
  }
});
