// The one bridge look-up every page script is built with (bridge-lookup.js):
// the internal object that the bridge script defines, never a public one a
// page could have put there, and no call at all without it, for each built
// script alike. (The panel shell's public-first look-up: popups.test.mjs.)
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launch, openPage, settle, PANEL, openerScript, notificationScript, coreEventsScript } from "./harness.mjs";

let browser;
before(async () => (browser = await launch()));
after(() => browser?.close());

const PAGE = `${PANEL}/panel`;
const LINK_PAGE = `<!doctype html><a id="out" target="_blank" href="https://example.org/">dış</a>`;

// Each script, and one call it makes when the page asks for it.
const scripts = [
  {
    name: "opener",
    script: openerScript,
    command: "opener|open_url",
    trigger: (page) => page.click("#out"),
  },
  {
    name: "notification",
    script: notificationScript,
    command: "notification|request_permission",
    trigger: (page) => page.evaluate(() => Notification.requestPermission().then(String, String)),
  },
  {
    name: "core-events",
    script: coreEventsScript,
    command: "core:event|emit",
    trigger: (page) =>
      page.evaluate(() => window.__PELIKENT_EVENTS__.emit("olay", 1).then(() => "ok", (error) => error.message)),
  },
];

// Which object took the call, for each shape of the bridge objects.
const shapes = [
  { bridge: "internal", via: ["internal"] },
  { bridge: "both", via: ["internal"] },
  { bridge: "hollow-public", via: ["internal"] },
  { bridge: "public", via: [] },
  { bridge: "none", via: [] },
];

for (const { name, script, command, trigger } of scripts) {
  for (const { bridge, via } of shapes) {
    test(`${name} with the bridge ${bridge}: ${via.length ? `called through the ${via[0]} object` : "no call"}`, async () => {
      const s = await openPage(browser, { bridge, scripts: [script()], fixtures: { [PAGE]: LINK_PAGE } });
      try {
        await s.page.goto(PAGE);
        await trigger(s.page);
        await settle();
        assert.deepEqual(s.callsOf(command).map((call) => call.via), via);
        if (name === "core-events" && via.length === 0) {
          // A missing bridge rejects the call; the page's own code goes on.
          assert.equal(await trigger(s.page), "no command bridge");
        }
      } finally {
        await s.close();
      }
    });
  }
}
