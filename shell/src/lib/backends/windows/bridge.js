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
// last, else 0>\n<part>". Lengths count UTF-16 units.
(() => {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__PELIKENT_INTERNALS__')) return;

  // Taken now, before the page's own scripts could replace them.
  const webview = window.chrome && window.chrome.webview;
  const post = webview ? webview.postMessage.bind(webview) : null;
  const stringify = JSON.stringify;
  const encode = encodeURIComponent;
  const hasOwn = Function.prototype.call.bind(Object.prototype.hasOwnProperty);
  const sliceOf = Function.prototype.call.bind(String.prototype.slice);
  const unitAt = Function.prototype.call.bind(String.prototype.charCodeAt);
  const thenOf = Function.prototype.call.bind(Promise.prototype.then);
  const PromiseOf = Promise;
  const smaller = Math.min;
  const PART_UNITS = 2 * 1024 * 1024;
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
  async function sendParts(id, name, body, call) {
    const head = 'pelikent-part:' + id + ':' + name + ':';
    for (let at = 0, part = 0; ; part += 1) {
      let end = smaller(at + PART_UNITS, body.length);
      // A surrogate pair stays in one part.
      const unit = unitAt(body, end - 1);
      if (end < body.length && unit >= 0xd800 && unit <= 0xdbff) end -= 1;
      const last = end === body.length;
      const answered = new PromiseOf((resolve) => {
        call.part = part;
        call.taken = resolve;
      });
      post(head + part + ':' + body.length + ':' + (last ? '1' : '0') + '\n' + sliceOf(body, at, end));
      if (!(await answered) || last) return;
      at = end;
    }
  }

  function invoke(cmd, args) {
    if (!post) return PromiseOf.reject(new Error('the command bridge is not available in this document'));
    let body;
    try {
      body = args === undefined || args === null ? '{}' : stringify(args);
    } catch (error) {
      return PromiseOf.reject(error);
    }
    if (body === undefined) body = '{}';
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
      if (body.length <= PART_UNITS) {
        try {
          post('pelikent:' + id + ':' + name + '\n' + body);
        } catch (error) {
          fail(error);
        }
        return;
      }
      const sent = thenOf(partedQueue, () => sendParts(id, name, body, call));
      partedQueue = thenOf(sent, nothing, nothing);
      thenOf(sent, nothing, fail);
    });
  }

  Object.defineProperty(window, '__PELIKENT_INTERNALS__', {
    value: Object.freeze({ invoke }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
