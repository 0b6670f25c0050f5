// The shell's own pages (src/) in a real engine: the print page's document
// replacement and the splash page's markup and style.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { launch, openPage, PANEL } from "./harness.mjs";

const PAGES = fileURLToPath(new URL("../../src/", import.meta.url));
// The form the Windows web view serves local pages under.
const LOCAL = "http://pelikent.localhost";

let browser;
before(async () => (browser = await launch()));
after(() => browser?.close());

function localPages(url) {
  const { origin, pathname } = new URL(url);
  if (origin !== LOCAL) return undefined;
  const file = pathname.slice(1);
  const contentType = file.endsWith(".png") ? "image/png" : "text/html; charset=utf-8";
  return { contentType, body: readFileSync(PAGES + file) };
}

// What a print window runs before the page's own script.
function printGlobal(html) {
  return `window.__PRINT_HTML__ = ${JSON.stringify(html)};`;
}

async function openPrintPage(given) {
  const scripts = given === undefined ? [] : [printGlobal(given)];
  const opened = await openPage(browser, { bridge: "none", scripts, fixtures: localPages });
  await opened.page.goto(`${LOCAL}/print.html`, { waitUntil: "load" });
  const state = await opened.page.evaluate(() => ({
    title: document.title,
    lang: document.documentElement.lang,
    titleElements: document.querySelectorAll("title").length,
    bodyElements: [...document.body.children].map((e) => e.tagName.toLowerCase()),
    bodyText: document.body.innerText.trim(),
    baseURI: document.baseURI,
    ...(document.body.dataset.ran ? { scriptRan: document.body.dataset.ran } : {}),
  }));
  await opened.close();
  return state;
}

const EMPTY_PRINT_PAGE = {
  title: "Yazdır",
  lang: "tr",
  titleElements: 1,
  bodyElements: ["script"],
  bodyText: "",
  baseURI: `${LOCAL}/print.html`,
};

const PRINT_CASES = [
  { name: "no document given", given: undefined, expect: EMPTY_PRINT_PAGE },
  { name: "an empty document", given: "", expect: EMPTY_PRINT_PAGE },
  {
    name: "a document with title, base and awkward text",
    given:
      `<!doctype html><html lang="en"><head><base href="${PANEL}/"><title>Fatura "7"</title></head>` +
      `<body><p>a\\b</p>\n<p>ve ğüşİ</p><script>document.body.dataset.ran = "evet"</script></body></html>`,
    expect: {
      title: 'Fatura "7"',
      lang: "en",
      titleElements: 1,
      bodyElements: ["p", "p", "script"],
      bodyText: "a\\b\n\nve ğüşİ",
      scriptRan: "evet",
      baseURI: `${PANEL}/`,
    },
  },
  {
    name: "a document without a title",
    given: "<!doctype html><p>başlıksız</p>",
    expect: { title: "", lang: "", titleElements: 0, bodyElements: ["p"], bodyText: "başlıksız", baseURI: `${LOCAL}/print.html` },
  },
];

for (const { name, given, expect } of PRINT_CASES) {
  test(`print page: ${name}`, async () => {
    assert.deepEqual(await openPrintPage(given), expect);
  });
}

test("print page: the written document's images load from its base", async () => {
  let imageRequests = 0;
  const fixtures = (url) => {
    if (url === `${PANEL}/img/kase.png`) {
      imageRequests += 1;
      return { contentType: "image/png", body: readFileSync(PAGES + "logo.png") };
    }
    return localPages(url);
  };
  const html = `<!doctype html><html><head><base href="${PANEL}/"></head><body><img src="img/kase.png"></body></html>`;
  const opened = await openPage(browser, { bridge: "none", scripts: [printGlobal(html)], fixtures });
  await opened.page.goto(`${LOCAL}/print.html`, { waitUntil: "load" });
  const width = await opened.page.evaluate(async () => {
    const image = document.querySelector("img");
    await image.decode();
    return image.naturalWidth;
  });
  await opened.close();
  assert.equal(imageRequests, 1);
  assert.equal(width, 1024);
});

async function openSplash() {
  const opened = await openPage(browser, { bridge: "none", scripts: [], fixtures: localPages });
  await opened.page.setViewportSize({ width: 460, height: 340 });
  await opened.page.goto(`${LOCAL}/splashscreen.html`, { waitUntil: "load" });
  return opened;
}

test("splash page: markup, texts and the logo", async () => {
  const opened = await openSplash();
  const found = await opened.page.evaluate(() => {
    const card = document.querySelector("body > div.card");
    return {
      title: document.title,
      lang: document.documentElement.lang,
      charset: document.characterSet,
      scripts: document.scripts.length,
      styles: document.querySelectorAll("style").length,
      bodyChildren: document.body.children.length,
      cardChildren: [...card.children].map((e) => `${e.tagName.toLowerCase()}.${e.className}`),
      wordmark: card.querySelector(".wordmark").innerHTML,
      tagline: card.querySelector(".tagline").textContent,
      taglineShown: card.querySelector(".tagline").innerText,
      status: card.querySelector(".status").textContent,
      logoSrc: card.querySelector("img").getAttribute("src"),
      logoAlt: card.querySelector("img").getAttribute("alt"),
      logoUrl: card.querySelector("img").src,
      logoNatural: [card.querySelector("img").naturalWidth, card.querySelector("img").naturalHeight],
      glowsEmpty: [...card.querySelectorAll(".glow, .loader")].every((e) => e.childNodes.length === 0),
    };
  });
  await opened.close();
  assert.deepEqual(found, {
    title: "Pelikent",
    lang: "tr",
    charset: "UTF-8",
    scripts: 0,
    styles: 1,
    bodyChildren: 1,
    cardChildren: ["div.glow", "div.glow two", "img.logo", "div.wordmark", "div.tagline", "div.loader", "div.status"],
    wordmark: "Peli<span>kent</span>",
    tagline: "Klinik Yönetimi",
    taglineShown: "KLİNİK YÖNETİMİ",
    status: "Panele bağlanılıyor\u2026",
    logoSrc: "logo.png",
    logoAlt: "",
    logoUrl: `${LOCAL}/logo.png`,
    logoNatural: [1024, 1024],
    glowsEmpty: true,
  });
});

// Computed values once every entrance animation has finished.
const STYLE_CASES = [
  ["html", null, { backgroundColor: "rgb(7, 27, 44)", overflowX: "hidden" }],
  ["body", null, { display: "flex", alignItems: "center", justifyContent: "center", userSelect: "none", cursor: "default", margin: "0px" }],
  [".card", null, { width: "460px", height: "340px", flexDirection: "column", rowGap: "20px", position: "relative", overflowY: "hidden",
    backgroundImage: "linear-gradient(160deg, rgb(7, 27, 44) 0%, rgb(14, 47, 76) 58%, rgb(10, 35, 56) 100%)" }],
  [".glow", null, { position: "absolute", width: "340px", height: "340px", top: "-140px", left: "-110px", pointerEvents: "none",
    backgroundImage: "radial-gradient(circle, rgba(30, 111, 217, 0.4) 0%, rgba(0, 0, 0, 0) 70%)" }],
  // top and left "auto" resolve to where bottom and right put the glow in the 460 × 340 card.
  [".glow.two", null, { top: "160px", left: "240px", bottom: "-160px", right: "-120px",
    backgroundImage: "radial-gradient(circle, rgba(23, 146, 127, 0.3) 0%, rgba(0, 0, 0, 0) 70%)" }],
  [".logo", null, { width: "84px", height: "84px", borderTopLeftRadius: "22px", boxShadow: "rgba(0, 0, 0, 0.35) 0px 12px 30px 0px",
    animationName: "rise", animationDuration: "0.7s", animationDelay: "0s", animationFillMode: "both",
    animationTimingFunction: "cubic-bezier(0.22, 1, 0.36, 1)", opacity: "1", transform: "matrix(1, 0, 0, 1, 0, 0)" }],
  [".wordmark", null, { fontSize: "26px", fontWeight: "700", color: "rgb(255, 255, 255)", letterSpacing: "0.52px", animationDelay: "0.12s" }],
  [".wordmark span", null, { color: "rgb(140, 200, 255)", fontWeight: "500" }],
  [".tagline", null, { fontSize: "11.5px", textTransform: "uppercase", color: "rgba(191, 224, 255, 0.85)", letterSpacing: "2.76px", animationDelay: "0.22s" }],
  [".loader", null, { width: "168px", height: "3px", borderTopLeftRadius: "999px", overflowX: "hidden", marginTop: "4px",
    backgroundColor: "rgba(140, 200, 255, 0.18)", animationDelay: "0.3s" }],
  [".loader", "::before", { display: "block", height: "3px", animationName: "slide", animationDuration: "1.15s",
    animationTimingFunction: "ease-in-out", animationIterationCount: "infinite",
    backgroundImage: "linear-gradient(90deg, rgb(30, 111, 217), rgb(140, 200, 255))" }],
  [".status", null, { fontSize: "11px", color: "rgba(191, 224, 255, 0.75)", animationName: "rise", animationDelay: "0.34s",
    animationTimingFunction: "ease", animationFillMode: "both" }],
];

test("splash page: the style rules", async () => {
  const opened = await openSplash();
  await opened.page.waitForTimeout(1200); // the last entrance ends at 1.04 s
  for (const [selector, pseudo, expected] of STYLE_CASES) {
    const actual = await opened.page.evaluate(
      ([selector, pseudo, keys]) => {
        const style = getComputedStyle(document.querySelector(selector), pseudo);
        return Object.fromEntries(keys.map((key) => [key, style[key]]));
      },
      [selector, pseudo, Object.keys(expected)]
    );
    assert.deepEqual(actual, expected, `${selector}${pseudo ?? ""}`);
  }
  // 40% of the 168 px track, to the engine's layout precision.
  const barWidth = await opened.page.evaluate(() =>
    parseFloat(getComputedStyle(document.querySelector(".loader"), "::before").width)
  );
  assert.ok(Math.abs(barWidth - 67.2) < 0.05, `bar width ${barWidth}`);
  await opened.close();
});
