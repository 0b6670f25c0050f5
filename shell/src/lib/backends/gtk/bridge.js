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
  // What JSON.stringify escapes in a string (a pair, too, where it stays).
  // eslint-disable-next-line no-control-regex
  const needsEscape = Function.prototype.call.bind(RegExp.prototype.test, /["\\\u0000-\u001f\ud800-\udfff]/);
  const keysOf = Object.keys;
  const prototypeOf = Object.getPrototypeOf;
  const isArray = Array.isArray;
  const objectPrototype = Object.prototype;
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

  // The end of a part of `text` from `at`: at most PART_UNITS units on, and
  // never between the two halves of a surrogate pair (each half alone
  // would reach the shell as U+FFFD).
  function cutAfter(text, at, room = PART_UNITS) {
    let end = smaller(at + room, text.length);
    if (end === at) return end;
    const unit = unitAt(text, end - 1);
    if (end < text.length && unit >= 0xd800 && unit <= 0xdbff) end -= 1;
    return end;
  }

  // The record's JSON text as pieces whose concatenation is exactly
  // JSON.stringify(args), without ever making that text: a plain object's
  // members each on their own, a long string member's text as it is where
  // it needs no escape (as Base64 never does: the parts are slices of it),
  // else escaped a slice at a time. Null
  // where args is no plain object: then the text is made whole.
  function recordPieces(args) {
    if (args === null || typeof args !== 'object' || isArray(args)) return null;
    const proto = prototypeOf(args);
    if ((proto !== objectPrototype && proto !== null) || typeof args.toJSON === 'function') return null;
    const pieces = ['{'];
    for (const key of keysOf(args)) {
      const value = args[key];
      const comma = pieces.length > 1 ? ',' : '';
      if (typeof value === 'string' && value.length > PART_UNITS) {
        pieces.push(comma + stringify(key) + ':"');
        if (!needsEscape(value)) {
          // Cut only where the parts end: each part a slice of it, no copy.
          pieces.push(value);
        } else {
          for (let at = 0; at < value.length;) {
            const end = cutAfter(value, at);
            pieces.push(sliceOf(stringify(sliceOf(value, at, end)), 1, -1));
            at = end;
          }
        }
        pieces.push('"');
      } else {
        // Written as JSON.stringify writes a member (toJSON gets the key,
        // members it gives nothing for are left out).
        const member = stringify({ __proto__: null, [key]: value });
        if (member.length > 2) pieces.push(comma + sliceOf(member, 1, -1));
      }
    }
    pieces.push('}');
    return pieces;
  }

  function send(address, pieces) {
    let units = 0;
    for (const piece of pieces) units += piece.length;
    if (units <= PART_UNITS) return request(address, pieces.length === 1 ? pieces[0] : pieces.join(''), '');
    const sent = partedQueue.then(() => sendParts(address, pieces, units));
    partedQueue = sent.then(() => undefined, () => undefined);
    return sent;
  }

  // Parts of PART_UNITS units (the last one shorter), filled from the
  // pieces in order, a piece cut where a part ends.
  async function sendParts(address, pieces, units) {
    const call = '&whole=' + units + '&call=' + documentId + '-' + (partedCalls += 1) + '&part=';
    let part = 0;
    let gathered = [];
    let size = 0;
    const flush = (last) => {
      const body = gathered.length === 1 ? gathered[0] : gathered.join('');
      gathered = [];
      size = 0;
      const sent = request(address, body, call + part + (last ? '&last=1' : ''));
      part += 1;
      return sent;
    };
    for (let index = 0; index < pieces.length; index += 1) {
      const piece = pieces[index];
      for (let at = 0; at < piece.length;) {
        const end = cutAfter(piece, at, PART_UNITS - size);
        // A full part, or room only for half a pair: the next part.
        if (end === at) {
          const response = await flush(false);
          if (!okOf(response)) return response;
          continue;
        }
        gathered.push(at === 0 && end === piece.length ? piece : sliceOf(piece, at, end));
        size += end - at;
        at = end;
      }
      pieces[index] = '';  // nothing of the record is held longer than needed
    }
    return flush(true);
  }

  function invoke(cmd, args) {
    let pieces;
    try {
      pieces = args === undefined || args === null ? null : recordPieces(args);
      if (pieces === null) {
        let body = args === undefined || args === null ? '{}' : stringify(args);
        if (body === undefined) body = '{}';
        pieces = [body];
      }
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
    value: Object.freeze({ invoke }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
