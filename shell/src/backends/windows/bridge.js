// The page side of the command bridge on WebView2. Runs first in every
// document of every frame, before any other page script. A call travels as
// a web message to the host: "pelikent:<id>:<command>\n<JSON argument
// record>". The engine hands it to the host with the sending frame's
// document address, which is all the shell believes about who calls; the
// reply comes back to this document as a message of its own.
//
// The engine hands the host a message whole and as UTF-16, beside its own
// JSON form of it; a message of hundreds of megabytes is several times that
// in the host, and one of about 500 MB has taken the host down. A record
// longer than PART_UNITS goes in parts instead, one message each, the next
// once the host has taken the one before ({"pelikent_reply":<id>,"taken":
// <index>}): "pelikent-part:<id>:<command>:<index>:<whole length>:<1 on the
// last, else 0>\n<part>". Lengths count UTF-16 units. The parts are made
// from the record's members (record_parts.js, built in ahead of this
// script), so that the whole record's text is never made beside them.
/* global PART_UNITS, textOfPieces, recordOf, unitsOf, wholeOf, partsOf -- record_parts.js */
(() => {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__PELIKENT_INTERNALS__')) return;

  // Taken now, before the page's own scripts could replace them.
  const webview = window.chrome && window.chrome.webview;
  const post = webview ? webview.postMessage.bind(webview) : null;
  const encode = encodeURIComponent;
  const hasOwn = Function.prototype.call.bind(Object.prototype.hasOwnProperty);
  const thenOf = Function.prototype.call.bind(Promise.prototype.then);
  const PromiseOf = Promise;
  const pending = new Map();
  const remember = Map.prototype.set.bind(pending);
  const recall = Map.prototype.get.bind(pending);
  const forget = Map.prototype.delete.bind(pending);
  let calls = 0;
  // Calls in parts go one after the other: the host lets only a few wait
  // for their parts in a web view, and a burst of large saves must not find
  // that door shut.
  let partedQueue = PromiseOf.resolve();
  const nothing = () => undefined;

  if (webview) {
    webview.addEventListener('message', (event) => {
      const data = event.data;
      if (data === null || typeof data !== 'object' || !hasOwn(data, 'pelikent_reply')) return;
      const call = recall(data.pelikent_reply);
      if (!call) return;
      if (hasOwn(data, 'taken')) {
        if (call.taken && data.taken === call.part) call.taken(true);
        return;
      }
      forget(data.pelikent_reply);
      if (data.ok === true) call.resolve(data.value);
      else call.reject(data.value);
      // A refusal half-way stops the parts.
      if (call.taken) call.taken(false);
    });
  }

  // Each part once the host has taken the one before; ends when the call
  // is settled (the last part's reply, or a refusal on the way).
  async function sendParts(id, name, pieces, units, call) {
    const head = 'pelikent-part:' + id + ':' + name + ':';
    const next = partsOf(pieces);
    for (let part = 0, sent = 0; ; part += 1) {
      const body = await next();
      sent += body.length;
      const last = sent === units;
      const answered = new PromiseOf((resolve) => {
        call.part = part;
        call.taken = resolve;
      });
      post(head + part + ':' + units + ':' + (last ? '1' : '0') + '\n' + body);
      if (!(await answered) || last) return;
    }
  }

  function invoke(cmd, args) {
    if (!post) return PromiseOf.reject(new Error('the command bridge is not available in this document'));
    let pieces;
    try {
      pieces = recordOf(args);
    } catch (error) {
      return PromiseOf.reject(error);
    }
    const units = unitsOf(pieces);
    calls += 1;
    const id = String(calls);
    const name = encode(String(cmd));
    return new PromiseOf((resolve, reject) => {
      const call = { resolve, reject, taken: null, part: -1 };
      remember(id, call);
      const fail = (error) => {
        forget(id);
        reject(error);
      };
      if (units <= PART_UNITS) {
        thenOf(thenOf(wholeOf(pieces), (body) => post('pelikent:' + id + ':' + name + '\n' + body)), nothing, fail);
        return;
      }
      const sent = thenOf(partedQueue, () => sendParts(id, name, pieces, units, call));
      partedQueue = thenOf(sent, nothing, nothing);
      thenOf(sent, nothing, fail);
    });
  }

  Object.defineProperty(window, '__PELIKENT_INTERNALS__', {
    value: Object.freeze({ invoke, textOfPieces }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
