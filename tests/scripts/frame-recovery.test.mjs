// The Windows backend's recovery of frames whose renderer ended
// (backends/windows/frame_reload.js) in headless Chromium, the engine
// WebView2 is made of. Playwright's page model does not survive a frame's
// renderer crash, so this drives Chromium itself over the DevTools protocol
// (--remote-debugging-pipe): the top page's frames of other sites run in
// renderers other than the top document's (here one tab's other sites
// share one); one is crashed (Page.crash on its frame's target), which
// ends every frame that renderer held, frames in them too; those frames are
// named as the engine names them for FrameInfosForFailedProcess (the
// frame's window.name and its address); the script runs in the top
// document as the backend calls it; then the test reads which frame
// elements got a new document and what the others kept.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { chromiumPath, settle, waitUntil } from "./harness.mjs";

const SCRIPT = readFileSync(
  fileURLToPath(new URL("../../shell/src/backends/windows/frame_reload.js", import.meta.url)),
  "utf8"
);
// As process_failures.cpp puts it together: the function called with the list.
const reloadCall = (failed) => `(${SCRIPT})(${JSON.stringify(failed)})`;

// A frame's page: it says when it has loaded, takes a value into its field
// and tells it back, all by messages to its parent (which reach across
// origins); `ad` renames the frame (window.name), `ic` puts a frame in it.
function framePage(url) {
  const ad = url.searchParams.get("ad");
  const ic = url.searchParams.get("ic");
  return `<!doctype html><html><body><input id="alan"><p>${url.host}${url.pathname}</p>
${ic ? `<iframe src="${ic}"></iframe>` : ""}
<script>
${ad ? `window.name = ${JSON.stringify(ad)};` : ""}
addEventListener("message", (event) => {
  if (event.source !== parent) return;
  const field = document.getElementById("alan");
  if ("write" in event.data) field.value = event.data.write;
  if (event.data.read) parent.postMessage({ value: field.value }, "*");
});
parent.postMessage({ loaded: location.href }, "*");
</script></body></html>`;
}

// The top page: its frames, every load and answer they send, by element.
function topPage(frames) {
  const elements = frames
    .map(({ name, src }) => `<iframe${name ? ` name="${name}"` : ""} src="${src}"></iframe>`)
    .join("\n");
  return `<!doctype html><html><body>${elements}
<script>
window.__loads = [];
window.__answers = [];
const indexOf = (source) => [...document.querySelectorAll("iframe")].findIndex((f) => f.contentWindow === source);
addEventListener("message", (event) => {
  const index = indexOf(event.source);
  if (event.data.loaded) window.__loads.push([index, event.data.loaded]);
  if ("value" in event.data) window.__answers[index] = event.data.value;
});
</script></body></html>`;
}

let server;
let port;
const cases = new Map();
const at = (host, path = "/") => `http://${host}:${port}${path}`;

before(async () => {
  server = createServer((request, response) => {
    const url = new URL(request.url, `http://${request.headers.host}`);
    response.setHeader("content-type", "text/html; charset=utf-8");
    if (url.hostname === "panel.pelikent.test" && url.pathname === "/sayfa") {
      response.end(topPage(cases.get(url.searchParams.get("durum"))));
      return;
    }
    response.end(framePage(url));
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  port = server.address().port;
});
after(() => server?.close());

// Chromium over the DevTools pipe: fd 3 in, fd 4 out, messages ended by NUL.
class Chromium {
  static async start() {
    const profile = mkdtempSync(join(tmpdir(), "pelikent-frames-"));
    const child = spawn(
      chromiumPath(),
      [
        "--headless",
        "--no-sandbox",
        "--no-first-run",
        "--site-per-process",
        "--remote-debugging-pipe",
        `--user-data-dir=${profile}`,
        // Every host name is the fixture server: sites of their own.
        "--host-resolver-rules=MAP * 127.0.0.1",
        "about:blank",
      ],
      { stdio: ["ignore", "ignore", "ignore", "pipe", "pipe"] }
    );
    const chromium = new Chromium(child, profile);
    await chromium.send("Target.getTargets");
    return chromium;
  }

  constructor(child, profile) {
    this.child = child;
    this.profile = profile;
    this.next = 0;
    this.pending = new Map();
    this.listeners = new Set();
    let buffer = "";
    child.stdio[4].on("data", (chunk) => {
      buffer += chunk.toString("utf8");
      for (let end = buffer.indexOf("\0"); end >= 0; end = buffer.indexOf("\0")) {
        const message = JSON.parse(buffer.slice(0, end));
        buffer = buffer.slice(end + 1);
        const waiting = this.pending.get(message.id);
        if (waiting) {
          this.pending.delete(message.id);
          if (message.error) waiting.reject(new Error(`${waiting.method}: ${message.error.message}`));
          else waiting.resolve(message.result);
        } else {
          for (const listener of this.listeners) listener(message);
        }
      }
    });
    child.stdio[4].on("error", () => {});
    child.stdio[3].on("error", () => {});
  }

  send(method, params = {}, sessionId = undefined) {
    const id = ++this.next;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { method, resolve, reject });
      this.child.stdio[3].write(JSON.stringify({ id, method, params, ...(sessionId ? { sessionId } : {}) }) + "\0");
    });
  }

  async close() {
    const ended = new Promise((resolve) => this.child.once("exit", resolve));
    await this.send("Browser.close").catch(() => this.child.kill());
    await ended;
    // Its helper processes may still be writing into the profile.
    rmSync(this.profile, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
  }
}

// A tab on the case's top page, its frames of other sites attached as
// targets of their own (auto-attach), each with its frame's id, name and
// address as the engine keeps them.
async function openTab(chromium, durum, frames) {
  cases.set(durum, frames);
  const { targetId } = await chromium.send("Target.createTarget", { url: "about:blank" });
  const { sessionId: top } = await chromium.send("Target.attachToTarget", { targetId, flatten: true });
  const targets = new Map(); // sessionId → { frameId, crashed, name, source, element }
  const autoAttach = (sessionId) =>
    chromium.send("Target.setAutoAttach", { autoAttach: true, waitForDebuggerOnStart: false, flatten: true }, sessionId);
  const listener = (message) => {
    const ours = message.sessionId === top || targets.has(message.sessionId);
    if (ours && message.method === "Target.attachedToTarget" && message.params.targetInfo.type === "iframe") {
      targets.set(message.params.sessionId, { frameId: message.params.targetInfo.targetId, crashed: false });
      autoAttach(message.params.sessionId).catch(() => {}); // frames in frames
    }
    if (message.method === "Inspector.targetCrashed" && targets.has(message.sessionId)) {
      targets.get(message.sessionId).crashed = true;
    }
  };
  chromium.listeners.add(listener);
  await autoAttach(top);
  await chromium.send("DOM.enable", {}, top);
  await chromium.send("Page.navigate", { url: at("panel.pelikent.test", `/sayfa?durum=${durum}`) }, top);
  const evaluate = async (expression) => {
    const { result, exceptionDetails } = await chromium.send(
      "Runtime.evaluate",
      { expression, returnByValue: true, awaitPromise: true },
      top
    );
    if (exceptionDetails) throw new Error(exceptionDetails.exception?.description ?? exceptionDetails.text);
    return result.value;
  };
  await waitUntil(
    async () => (await evaluate("window.__loads?.length ?? 0").catch(() => 0)) === frames.length,
    "every frame of the top page loaded",
    15000
  );
  // The frames each target renders, as the engine keeps their names and
  // addresses: its own frame first, then any frames in it of the same
  // renderer; and the frame element (its index in the top page) of its own
  // frame, -1 for a frame in a frame.
  const describe = async () => {
    for (const [sessionId, target] of targets) {
      if (target.frames) continue;
      const { frameTree } = await chromium.send("Page.getFrameTree", {}, sessionId);
      if (!frameTree.frame.url || frameTree.frame.url === "about:blank") continue; // not committed yet
      const frames = [];
      const walk = (tree) => {
        frames.push({ name: tree.frame.name ?? "", source: tree.frame.url + (tree.frame.urlFragment ?? "") });
        (tree.childFrames ?? []).forEach(walk);
      };
      walk(frameTree);
      target.frames = frames;
      target.element = -1;
      const owner = await chromium.send("DOM.getFrameOwner", { frameId: target.frameId }, top).catch(() => null);
      if (!owner) continue;
      const { object } = await chromium.send("DOM.resolveNode", { backendNodeId: owner.backendNodeId }, top);
      const { result } = await chromium.send(
        "Runtime.callFunctionOn",
        {
          objectId: object.objectId,
          functionDeclaration: 'function () { return [...document.querySelectorAll("iframe")].indexOf(this); }',
          returnByValue: true,
        },
        top
      );
      target.element = result.value;
    }
    return targets;
  };
  const close = async () => {
    chromium.listeners.delete(listener);
    await chromium.send("Target.closeTarget", { targetId }).catch(() => {});
  };
  return { targets, describe, evaluate, close };
}

// Each case: the top page's frames (`src` with the fixture's port put in
// later), the frame whose renderer is crashed, and what the script answers.
const CASES = [
  {
    what: "named and unnamed frames of other sites, two of one address, one with a fragment, beside frames of the page's origin and site",
    frames: [
      { name: "onay", src: ["imza.example.test", "/form?id=3"] },
      { src: ["harita.example.test", "/"] },
      { name: "not", src: ["panel.pelikent.test", "/not"] },
      { src: ["harita.example.test", "/"] },
      { src: ["harita.example.test", "/yer#kat-2"] },
      { src: ["belge.pelikent.test", "/rapor"] },
    ],
    crash: 1,
    answer: 1,
  },
  {
    what: "a frame that renamed itself (its window.name is not its name attribute)",
    frames: [
      { name: "adres", src: ["adres.example.test", "/?ad=yeni-ad"] },
      { name: "not", src: ["panel.pelikent.test", "/not"] },
    ],
    crash: 0,
    answer: 1,
  },
  {
    what: "a failed frame in a frame of another site, out of the top document's reach",
    frames: [
      { src: ["kap.example.test", "/?ic=" + encodeURIComponent("http://ic.example.test:PORT/")] },
      { name: "not", src: ["panel.pelikent.test", "/not"] },
    ],
    crashNested: "ic.example.test",
    answer: 0,
  },
];

let chromium;
before(async () => (chromium = await Chromium.start()));
after(() => chromium?.close());

for (const [index, c] of CASES.entries()) {
  test(`a frame's renderer that ended: ${c.what}`, async () => {
    const frames = c.frames.map(({ name, src: [host, path] }) => ({
      name,
      src: at(host, path.replace("PORT", String(port))),
    }));
    const tab = await openTab(chromium, String(index), frames);
    try {
      // Something typed into every frame, to see who kept it.
      await tab.evaluate(`[...document.querySelectorAll("iframe")].forEach((f, i) => f.contentWindow.postMessage({ write: "yazı " + i }, "*"))`);
      await settle(200);

      const trigger = await waitUntil(
        async () =>
          [...(await tab.describe())].find(([, target]) =>
            c.crashNested
              ? target.frames?.some((frame) => new URL(frame.source).hostname === c.crashNested)
              : target.element === c.crash
          ),
        "the frame to crash in a renderer of its own",
        10000
      );
      chromium.send("Page.crash", {}, trigger[0]).catch(() => {}); // never answered
      await waitUntil(() => trigger[1].crashed, "the frame's renderer ended", 10000);
      await settle(300); // the other frames of that renderer report too
      const crashed = [...tab.targets.values()].filter((target) => target.crashed);
      const failed = crashed.flatMap((target) => target.frames.map(({ name, source }) => [name, source]));
      const failedElements = crashed.map((target) => target.element).filter((element) => element >= 0);
      const loadsBefore = await tab.evaluate("window.__loads.length");

      // As the engine names them: window.name and the document's address.
      const answer = await tab.evaluate(reloadCall(failed));
      assert.equal(answer, c.answer, `the script's answer for ${JSON.stringify(failed)}`);
      if (c.answer === 0) return; // the backend loads the page again

      // Every failed frame has a document again, on its address; nobody else loaded.
      const expected = crashed
        .filter((target) => target.element >= 0)
        .map((target) => [target.element, target.frames[0].source])
        .sort();
      await waitUntil(
        async () => (await tab.evaluate("window.__loads.length")) - loadsBefore >= expected.length,
        "the failed frames loaded again",
        5000
      ).catch(() => {});
      await settle(500);
      const reloaded = (await tab.evaluate(`window.__loads.slice(${loadsBefore})`)).sort();
      assert.deepEqual(reloaded, expected, "the frames loaded again, by element and address");

      // The frames the failure did not touch kept what was typed.
      await tab.evaluate(`window.__answers = []; [...document.querySelectorAll("iframe")].forEach((f) => f.contentWindow.postMessage({ read: true }, "*"))`);
      await settle(300);
      const answers = await tab.evaluate("window.__answers");
      frames.forEach((frame, element) => {
        const kept = failedElements.includes(element) ? "" : `yazı ${element}`;
        assert.equal(answers[element], kept, `frame ${element} (${frame.src})`);
      });
    } finally {
      await tab.close();
    }
  });
}
