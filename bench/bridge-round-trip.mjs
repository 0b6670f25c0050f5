#!/usr/bin/env node
// The page half of both bridges: a 1 KB call's round trip, in headless
// Chromium over an in-page stand-in for the shell (the GTK bridge's fetch
// answered at once, the Windows bridge's web message answered at once), for
// this tree and another one (`--before`, e.g. /work/main) in the same run.
// Each round is `--calls` calls one after the other; the median of a call's
// time over `--rounds` rounds is printed per tree and bridge, with the ratio.
//
//   node bench/bridge-round-trip.mjs [--before /work/main] [--calls 2000] [--rounds 7]
import { parseArgs } from 'node:util';
import { fileURLToPath } from 'node:url';
import { bridgeScript, launch, openPage } from '../tests/scripts/harness.mjs';

const options = parseArgs({
  options: {
    before: { type: 'string', default: '/work/main' },
    calls: { type: 'string', default: '2000' },
    rounds: { type: 'string', default: '7' },
  },
}).values;

const STAND_IN = {
  gtk: `(() => {
    const resolved = Promise.resolve.bind(Promise);
    window.fetch = (address, options) => resolved(new Response(JSON.stringify(options.body.length), { status: 200 }));
  })();`,
  windows: `(() => {
    const listeners = [];
    window.chrome = { webview: {
      addEventListener(type, listener) { if (type === 'message') listeners.push(listener); },
      postMessage(message) {
        const id = message.slice(9, message.indexOf(':', 9));
        queueMicrotask(() => { for (const l of listeners) l(new MessageEvent('message', { data: { pelikent_reply: id, ok: true, value: message.length } })); });
      },
    } };
  })();`,
};

const here = fileURLToPath(new URL('../', import.meta.url));
const trees = [['after', here], ['before', options.before]];
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const browser = await launch();
try {
  for (const backend of ['gtk', 'windows']) {
    const results = {};
    for (const [label, tree] of trees) {
      const s = await openPage(browser, { bridge: 'none', scripts: [STAND_IN[backend], bridgeScript(backend, tree)] });
      await s.page.goto('https://panel.pelikent.com.tr/panel');
      const perCall = await s.page.evaluate(async ({ calls, rounds }) => {
        const { invoke } = window.__PELIKENT_INTERNALS__;
        const args = { name: 'a.bin', data: 'QUJD'.repeat(256) };
        const out = [];
        for (let i = 0; i < 200; i += 1) await invoke('save_download', args);
        for (let r = 0; r < rounds; r += 1) {
          const start = performance.now();
          for (let i = 0; i < calls; i += 1) await invoke('save_download', args);
          out.push(((performance.now() - start) / calls) * 1000);
        }
        return out;
      }, { calls: Number(options.calls), rounds: Number(options.rounds) });
      results[label] = median(perCall);
      await s.close();
    }
    console.log(`${backend} bridge, 1 KB call round trip (median of ${options.rounds} rounds of ${options.calls} calls): ` +
                `after ${results.after.toFixed(1)} µs, before ${results.before.toFixed(1)} µs, ` +
                `after/before ${(results.after / results.before).toFixed(2)}`);
  }
} finally {
  await browser.close();
}
