// The page side of the command bridge. Runs first in every document of every
// frame, before any other page script. A call travels as a fetch POST to
// pelikent-ipc://app/<command> with the JSON argument record as its body; the
// engine adds the calling document's Origin header, which is all the shell
// believes about who calls. The shell reads only bodies that carry the key
// below, so that nothing but this script's string bodies reaches it: the key
// never leaves this closure except in a request header.
(() => {
  'use strict';
  // The web process lets only requests with a ticket of its own reach the
  // bridge address, and hands tickets out for the key alone. Taken now: a
  // page may replace the global, never this copy.
  const ticketFor = window.__PELIKENT_BRIDGE_TICKET__;
  if (Object.prototype.hasOwnProperty.call(window, '__PELIKENT_INTERNALS__')) return;

  // Taken now, before the page's own scripts could replace them.
  const post = window.fetch.bind(window);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const encode = encodeURIComponent;
  const textOf = Function.prototype.call.bind(Response.prototype.text);
  const okOf = Function.prototype.call.bind(Object.getOwnPropertyDescriptor(Response.prototype, 'ok').get);
  const sliceOf = Function.prototype.call.bind(String.prototype.slice);
  const unitAt = Function.prototype.call.bind(String.prototype.charCodeAt);
  const smaller = Math.min;
  const KEY = '__PELIKENT_BRIDGE_KEY__';

  // Records longer than this many UTF-16 units go in parts of this size: the
  // engine copies a request body several times on its way to the shell, so
  // only a part should be copied, never the whole record.
  const PART_UNITS = 2 * 1024 * 1024;
  const random = new Uint8Array(8);
  crypto.getRandomValues(random);
  const documentId = Array.prototype.map.call(random, (b) => (b + 256).toString(16).slice(1)).join('');
  let partedCalls = 0;

  // The body's length in UTF-16 units lets the shell size its buffer once
  // (the engine sends no Content-Length with the body). The options have no
  // prototype: the engine looks up every option it knows, and a getter that
  // a page put on Object.prototype would be handed these, key and all.
  function request(address, body, query) {
    const ticket = typeof ticketFor === 'function' ? ticketFor(KEY) : '';
    return post(address + '?units=' + body.length + query + '&ticket=' + ticket, {
      __proto__: null,
      method: 'POST',
      body,
      headers: { __proto__: null, 'X-Pelikent-Bridge-Key': KEY },
      cache: 'no-store',
      credentials: 'omit',
    });
  }

  // Calls in parts go one after the other: the shell lets only a few wait
  // for their parts in a window, and a burst of large saves must not find
  // that door shut.
  let partedQueue = Promise.resolve();

  function send(address, body) {
    if (body.length <= PART_UNITS) return request(address, body, '');
    const sent = partedQueue.then(() => sendParts(address, body));
    partedQueue = sent.then(() => undefined, () => undefined);
    return sent;
  }

  async function sendParts(address, body) {
    const call = '&whole=' + body.length + '&call=' + documentId + '-' + (partedCalls += 1) + '&part=';
    for (let at = 0, part = 0; ; part += 1) {
      let end = smaller(at + PART_UNITS, body.length);
      // A surrogate pair stays in one part.
      const unit = unitAt(body, end - 1);
      if (end < body.length && unit >= 0xd800 && unit <= 0xdbff) end -= 1;
      const last = end === body.length;
      const response = await request(address, sliceOf(body, at, end), call + part + (last ? '&last=1' : ''));
      if (last || !okOf(response)) return response;
      at = end;
    }
  }

  function invoke(cmd, args) {
    let body;
    try {
      body = args === undefined || args === null ? '{}' : stringify(args);
    } catch (error) {
      return Promise.reject(error);
    }
    if (body === undefined) body = '{}';
    return send('pelikent-ipc://app/' + encode(String(cmd)), body).then((response) => textOf(response).then((text) => {
      const value = text === '' ? null : parse(text);
      if (okOf(response)) return value;
      throw value;
    }));
  }

  Object.defineProperty(window, '__PELIKENT_INTERNALS__', {
    value: Object.freeze({ invoke }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
