// The opener's click listener, on its own: which clicks it hands to the
// system's default handler through the internal bridge.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launch, openPage, openerScript, settle, waitUntil } from "./harness.mjs";

let browser;
before(async () => (browser = await launch()));
after(() => browser?.close());

const PAGE_URL = "https://site.example.org/sayfa";

// The page's own window listener is added after the opener's, so it sees
// whether the opener cancelled the click.
const PAGE = `<!doctype html><html><head><title>açıcı</title></head><body><div id="box"></div>
<script>
  window.addEventListener("click", (event) => window.__pelikentTestBridge({
    via: "page", cmd: "seen", args: { defaultPrevented: event.defaultPrevented }, argumentCount: 2 }));
  window.makeLink = (attributes, cancelOnLink) => {
    const link = document.createElement("a");
    link.id = "link";
    for (const [name, value] of Object.entries(attributes)) link.setAttribute(name, value);
    link.innerHTML = 'bağlantı <span id="inner">iç</span>';
    if (cancelOnLink) link.addEventListener("click", (event) => event.preventDefault());
    document.getElementById("box").replaceChildren(link);
  };
</script></body></html>`;

// attributes, how it is clicked → the address asked for (null: not taken)
const OPENER_CASES = [
  { name: "target _blank, web address", attributes: { href: "https://example.org/", target: "_blank" }, asks: "https://example.org/" },
  { name: "Ctrl, no target", attributes: { href: "https://example.org/a" }, modifiers: ["Control"], asks: "https://example.org/a" },
  { name: "Shift, no target", attributes: { href: "http://example.org/b" }, modifiers: ["Shift"], asks: "http://example.org/b" },
  { name: "relative address", attributes: { href: "/yardim?x=1", target: "_blank" }, asks: "https://site.example.org/yardim?x=1" },
  { name: "click inside the link", attributes: { href: "https://example.org/c", target: "_blank" }, click: "#inner", asks: "https://example.org/c" },
  { name: "mail address", attributes: { href: "mailto:destek@example.org", target: "_blank" }, asks: "mailto:destek@example.org" },
  { name: "telephone with Ctrl", attributes: { href: "tel:+902120000000" }, modifiers: ["Control"], asks: "tel:+902120000000" },
  { name: "Meta held", attributes: { href: "https://example.org/", target: "_blank" }, modifiers: ["Meta"], asks: null },
  { name: "Alt held", attributes: { href: "https://example.org/", target: "_blank" }, modifiers: ["Alt"], asks: null },
  { name: "other scheme", attributes: { href: "ftp://example.org/dosya", target: "_blank" }, asks: null },
  { name: "plain click, no target", attributes: { href: "#bolum" }, asks: null },
  { name: "target other than _blank", attributes: { href: "https://example.org/", target: "_self" }, asks: null },
  { name: "already cancelled by the page", attributes: { href: "https://example.org/", target: "_blank" }, cancelOnLink: true, asks: null, prevented: true },
  { name: "anchor without an address", attributes: { target: "_blank" }, asks: null },
];

for (const testCase of OPENER_CASES) {
  test(`opener: ${testCase.name}`, async () => {
    const session = await openPage(browser, { scripts: [openerScript()], fixtures: { [PAGE_URL]: PAGE } });
    try {
      const { page } = session;
      await page.goto(PAGE_URL);
      await page.evaluate(([attributes, cancel]) => window.makeLink(attributes, cancel), [testCase.attributes, !!testCase.cancelOnLink]);
      await page.click(testCase.click ?? "#link", { modifiers: testCase.modifiers });
      await waitUntil(() => session.callsOf("seen").length === 1, "the page's listener");
      await settle(100);
      const prevented = session.callsOf("seen")[0].args.defaultPrevented;
      const asked = session.callsOf("opener|open_url");
      if (testCase.asks === null) {
        assert.deepEqual(asked, []);
        assert.equal(prevented, !!testCase.prevented);
      } else {
        assert.deepEqual(asked.map((call) => [call.via, call.args]), [["internal", { url: testCase.asks }]]);
        assert.equal(prevented, true);
      }
    } finally {
      await session.close();
    }
  });
}

test("opener: only the primary button counts", async () => {
  const session = await openPage(browser, { scripts: [openerScript()], fixtures: { [PAGE_URL]: PAGE } });
  try {
    await session.page.goto(PAGE_URL);
    const prevented = await session.page.evaluate(() => {
      window.makeLink({ href: "https://example.org/", target: "_blank" });
      const link = document.getElementById("link");
      // Synthetic events: a real middle click fires auxclick, not click.
      return [1, 2].map((button) => !link.dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true, button })));
    });
    assert.deepEqual(prevented, [false, false]);
    await settle(100);
    assert.deepEqual(session.callsOf("opener|open_url"), []);
  } finally {
    await session.close();
  }
});

for (const [bridge, reply] of [
  [
    "internal",
    (call) => {
      if (call.cmd === "opener|open_url") throw new Error("Command opener|open_url not allowed by ACL");
    },
  ],
  ["none", () => null],
  ["public", () => null], // the opener uses the internal object only
]) {
  test(`opener: a refused or missing bridge (${bridge}) is only logged`, async () => {
    const session = await openPage(browser, { bridge, reply, scripts: [openerScript()], fixtures: { [PAGE_URL]: PAGE } });
    const warnings = [];
    const pageErrors = [];
    session.page.on("console", (message) => message.type() === "warning" && warnings.push(message.text()));
    session.page.on("pageerror", (error) => pageErrors.push(error));
    try {
      await session.page.goto(PAGE_URL);
      await session.page.evaluate(() => window.makeLink({ href: "https://example.org/", target: "_blank" }));
      await session.page.click("#link");
      await waitUntil(() => warnings.length === 1, "the warning");
      assert.ok(warnings[0].includes("https://example.org/"), warnings[0]);
      assert.deepEqual(pageErrors, []);
      assert.equal(session.page.url(), PAGE_URL);
      assert.equal(session.callsOf("seen")[0].args.defaultPrevented, true);
    } finally {
      await session.close();
    }
  });
}
