// The link rule: blocked panel links do nothing, new-window links stay in the
// window, everything else takes its normal course.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launch, openPage, settle, waitUntil, PANEL } from "./harness.mjs";

let browser;
before(async () => (browser = await launch()));
after(() => browser?.close());

// A panel page whose own handlers report every click they see.
const LINK_PAGE = `<!doctype html><html><head><title>bağlantılar</title>
<style>#box a { display: inline !important }</style></head><body>
<div id="box"></div>
<script>
  const report = (who, event) => window.__pelikentTestBridge({
    via: "page", cmd: "seen", args: { who, defaultPrevented: event.defaultPrevented }, argumentCount: 2 });
  document.getElementById("box").addEventListener("click", (event) => report("box", event));
  window.addEventListener("click", (event) => report("window", event));
  window.makeLink = (attributes) => {
    const link = document.createElement("a");
    link.id = "link";
    for (let [name, value] of Object.entries(attributes)) {
      if (value === "BLOB") value = URL.createObjectURL(new Blob(["x"], { type: "text/plain" }));
      link.setAttribute(name, value);
    }
    link.append("bağlantı ");
    const inner = document.createElement("span");
    inner.id = "inner";
    inner.textContent = "iç";
    link.append(inner);
    link.addEventListener("click", (event) => report("link", event));
    document.getElementById("box").replaceChildren(link);
  };
</script></body></html>`;

const HOME = `${PANEL}/panel`;

// outcome: "nothing" — no navigation, no handler sees the click;
//          "here"    — the same window goes to `to`, handlers see it prevented;
//          "normal"  — handlers see it unprevented (the engine does the rest).
const LINK_CASES = [
  { name: "same-origin payment link", attributes: { href: "/odeme" }, outcome: "nothing" },
  { name: "blocked link with target _blank", attributes: { href: "/kayit", target: "_blank" }, outcome: "nothing" },
  { name: "absolute link to the packages", attributes: { href: `${PANEL}/panel/paket/yillik` }, outcome: "nothing" },
  { name: "click on an element inside a blocked link", attributes: { href: "/moduller" }, click: "#inner", outcome: "nothing" },
  { name: "blocked link clicked with Ctrl", attributes: { href: "/odeme" }, modifiers: ["Control"], outcome: "nothing" },
  { name: "page-made blob link without download", attributes: { href: "BLOB" }, outcome: "nothing" },
  { name: "new-window link out of the panel", attributes: { href: "https://example.org/", target: "_blank" }, outcome: "here", to: "https://example.org/" },
  { name: "new-window link to a panel page", attributes: { href: "/panel/hastalar", target: "_blank" }, outcome: "here", to: `${PANEL}/panel/hastalar` },
  { name: "new-window link clicked with Shift", attributes: { href: "https://example.org/a", target: "_blank" }, modifiers: ["Shift"], outcome: "here", to: "https://example.org/a" },
  { name: "plain panel link", attributes: { href: "/panel/hastalar" }, outcome: "normal", to: `${PANEL}/panel/hastalar` },
  { name: "other origin with a refused-looking path", attributes: { href: "https://example.org/kayit" }, outcome: "normal", to: "https://example.org/kayit" },
  // A download of another origin never reaches the engine: a navigation of
  // the window instead, and the panel's own handlers see the click
  // prevented (the opener's listener behind the script leaves it alone).
  { name: "new-window link with a download attribute", attributes: { href: "https://example.org/x.pdf", target: "_blank", download: "" }, outcome: "here", to: "https://example.org/x.pdf" },
];

for (const testCase of LINK_CASES) {
  test(`link rule: ${testCase.name}`, async () => {
    const session = await openPage(browser, { fixtures: { [HOME]: LINK_PAGE } });
    const popups = [];
    session.context.on("page", (page) => popups.push(page));
    try {
      const { page } = session;
      await page.goto(HOME);
      await page.evaluate((attributes) => window.makeLink(attributes), testCase.attributes);
      const seen = () => session.callsOf("seen").map((call) => call.args);
      if (testCase.to) {
        // The reports travel through a binding that is dropped once the page's
        // context is gone, so the navigation is answered only after all three
        // handlers have been heard from.
        await session.context.route(testCase.to, async (route) => {
          await waitUntil(() => seen().length === 3, "the page's handlers before the navigation");
          await route.fallback();
        });
      }
      await page.click(testCase.click ?? "#link", { modifiers: testCase.modifiers });

      if (testCase.outcome === "nothing") {
        await settle();
        assert.equal(page.url(), HOME);
        assert.deepEqual(seen(), []);
        assert.equal(session.requests.filter((request) => request.navigation).length, 1);
      } else if (testCase.outcome === "here") {
        await page.waitForURL(testCase.to);
        assert.deepEqual(seen(), [
          { who: "link", defaultPrevented: true },
          { who: "box", defaultPrevented: true },
          { who: "window", defaultPrevented: true },
        ]);
        assert.equal(popups.length, 0, "no new window");
      } else {
        await waitUntil(() => seen().length === 3, "the page's handlers");
        assert.deepEqual(seen().map((entry) => entry.defaultPrevented), [false, false, false]);
        if (testCase.to) {
          await page.waitForURL(testCase.to);
          assert.equal(popups.length, 0);
        }
      }
      assert.deepEqual(session.calls.filter((call) => call.via !== "page"), [], "no command");
    } finally {
      await session.close();
    }
  });
}
