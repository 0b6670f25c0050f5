// The page side of the command bridge. Runs first in every document of every
// frame, before any other page script. A call travels as a fetch POST to
// pelikent-ipc://app/<command> with the JSON argument record as its body; the
// engine adds the calling document's Origin header, which is all the shell
// believes about who calls. The shell reads only bodies that carry the key
// below, so that nothing but this script's string bodies reaches it: the key
// never leaves this closure except in a request header. A record too long
// for one request goes in parts (record_parts.js, built in ahead of this
// script).
/* global PART_UNITS, textOfPieces, recordOf, unitsOf, wholeOf, partsOf -- record_parts.js */
(() => {
  'use strict';
  // The web process lets only requests with a ticket of its own reach the
  // bridge address, and hands tickets out for the key alone. Taken now: a
  // page may replace the global, never this copy.
  const ticketFor = window.__PELIKENT_BRIDGE_TICKET__;
  if (Object.prototype.hasOwnProperty.call(window, '__PELIKENT_INTERNALS__')) return;

  // Taken now, before the page's own scripts could replace them (the
  // record's pieces and parts, record_parts.js, take theirs before this).
  const post = window.fetch.bind(window);
  const parse = JSON.parse;
  const encode = encodeURIComponent;
  const textOf = Function.prototype.call.bind(Response.prototype.text);
  const okOf = Function.prototype.call.bind(Object.getOwnPropertyDescriptor(Response.prototype, 'ok').get);
  const KEY = '__PELIKENT_BRIDGE_KEY__';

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

  function send(address, pieces) {
    const units = unitsOf(pieces);
    if (units <= PART_UNITS) return wholeOf(pieces).then((body) => request(address, body, ''));
    const sent = partedQueue.then(() => sendParts(address, pieces, units));
    partedQueue = sent.then(() => undefined, () => undefined);
    return sent;
  }

  // Each part once the shell has answered the one before (202); the shell's
  // answer to the last part, or to a part it refused, is the call's.
  async function sendParts(address, pieces, units) {
    const call = '&whole=' + units + '&call=' + documentId + '-' + (partedCalls += 1) + '&part=';
    const next = partsOf(pieces);
    for (let part = 0, sent = 0; ; part += 1) {
      const body = await next();
      sent += body.length;
      const last = sent === units;
      const response = await request(address, body, call + part + (last ? '&last=1' : ''));
      if (last || !okOf(response)) return response;
    }
  }

  function invoke(cmd, args) {
    let pieces;
    try {
      pieces = recordOf(args);
    } catch (error) {
      return Promise.reject(error);
    }
    return send('pelikent-ipc://app/' + encode(String(cmd)), pieces).then((response) => textOf(response).then((text) => {
      const value = text === '' ? null : parse(text);
      if (okOf(response)) return value;
      throw value;
    }));
  }

  Object.defineProperty(window, '__PELIKENT_INTERNALS__', {
    value: Object.freeze({ invoke, textOfPieces }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
