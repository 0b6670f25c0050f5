// The page side of the command bridge. Runs first in every document of every
// frame, before any other page script. A call travels as a fetch POST to
// pelikent-ipc://app/<command> with the JSON argument record as its body; the
// engine adds the calling document's Origin header, which is all the shell
// believes about who calls. The shell reads only bodies that carry the key
// below, so that nothing but this script's string bodies reaches it: the key
// never leaves this closure except in a request header. A record too long
// for one request goes in parts (record_parts.js, built in ahead of this
// script, with the builtins both take before any page script runs).
//
// Nothing the page can reach ever holds a function that sends: the steps of
// a call are closures called only by this script, through what it took at
// the start, and a request's body is always a string this script made.
/* global PART_UNITS, textOfPieces, recordOf, unitsOf, wholeOf, eachPart, oneAfterAnother,
          apply, uncurry, whenSettled, PromiseOf, TypeErrorOf, StringOf -- record_parts.js */
(() => {
  'use strict';
  // The web process lets only requests with a ticket of its own reach the
  // bridge address, and hands tickets out for the key alone. Taken now: a
  // page may replace the global, never this copy.
  const ticketFor = window.__PELIKENT_BRIDGE_TICKET__;
  if (apply(Object.prototype.hasOwnProperty, window, ['__PELIKENT_INTERNALS__'])) return;

  const fetchOf = window.fetch;
  const parse = JSON.parse;
  const encode = encodeURIComponent;
  const textOf = uncurry(Response.prototype.text);
  const okOf = uncurry(Object.getOwnPropertyDescriptor(Response.prototype, 'ok').get);
  const defineProperty = Object.defineProperty;
  const freeze = Object.freeze;
  const KEY = '__PELIKENT_BRIDGE_KEY__';

  const random = new Uint8Array(8);
  crypto.getRandomValues(random);
  let documentId = '';
  for (let index = 0; index < random.length; index += 1) documentId += (random[index] < 16 ? '0' : '') + random[index].toString(16);
  let partedCalls = 0;

  // The body's length in UTF-16 units lets the shell size its buffer once
  // (the engine sends no Content-Length with the body). The options have no
  // prototype: the engine looks up every option it knows, and a getter that
  // a page put on Object.prototype would be handed these, key and all. The
  // address holds only the command's encoded name and numbers made here.
  function request(address, body, query, done, fail) {
    if (typeof body !== 'string') {
      fail(new TypeErrorOf('the bridge sends only a record it made'));
      return;
    }
    const given = typeof ticketFor === 'function' ? ticketFor(KEY) : '';
    const ticket = typeof given === 'string' ? encode(given) : '';
    let answer;
    try {
      answer = apply(fetchOf, window, [address + '?units=' + body.length + query + '&ticket=' + ticket, {
        __proto__: null,
        method: 'POST',
        body,
        headers: { __proto__: null, 'X-Pelikent-Bridge-Key': KEY },
        cache: 'no-store',
        credentials: 'omit',
      }]);
    } catch (error) {
      fail(error);
      return;
    }
    whenSettled(answer, done, fail);
  }

  // Calls in parts go one after the other (record_parts.js).
  const queuePartedCall = oneAfterAnother();

  function send(address, pieces, done, fail) {
    const units = unitsOf(pieces);
    if (units <= PART_UNITS) {
      wholeOf(pieces, (body) => request(address, body, '', done, fail), fail);
      return;
    }
    queuePartedCall((over, failed) => sendParts(address, pieces, units, over, failed), done, fail);
  }

  // Each part once the shell has answered the one before (202); the shell's
  // answer to the last part, or to a part it refused, is the call's.
  function sendParts(address, pieces, units, done, fail) {
    const call = '&whole=' + units + '&call=' + documentId + '-' + (partedCalls += 1) + '&part=';
    eachPart(pieces, units, (body, part, last, more) => {
      request(address, body, call + part + (last ? '&last=1' : ''), (response) => {
        if (last || !okOf(response)) done(response);
        else more();
      }, fail);
    }, fail);
  }

  // The shell's answer: its text read through what was taken at the start.
  function settleWith(response, resolve, reject) {
    const ok = okOf(response);
    whenSettled(textOf(response), (text) => {
      const value = text === '' ? null : parse(text);
      if (ok) resolve(value);
      else reject(value);
    }, reject);
  }

  function invoke(cmd, args) {
    let pieces;
    try {
      pieces = recordOf(args);
    } catch (error) {
      return new PromiseOf((resolve, reject) => reject(error));
    }
    const address = 'pelikent-ipc://app/' + encode(StringOf(cmd));
    return new PromiseOf((resolve, reject) => {
      send(address, pieces, (response) => {
        try {
          settleWith(response, resolve, reject);
        } catch (error) {
          reject(error);
        }
      }, reject);
    });
  }

  defineProperty(window, '__PELIKENT_INTERNALS__', {
    __proto__: null,
    value: freeze({ invoke, textOfPieces }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
