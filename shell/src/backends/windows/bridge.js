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
// script, with the builtins both take before any page script runs), so that
// the whole record's text is never made beside them.
//
// Nothing the page can reach ever holds a function that posts: the steps of
// a call are closures called only by this script, through what it took at
// the start, and a message is always a string this script made.
/* global PART_UNITS, textOfPieces, recordOf, unitsOf, wholeOf, eachPart, oneAfterAnother,
          apply, uncurry, PromiseOf, TypeErrorOf, StringOf, ownValue -- record_parts.js */
(() => {
  'use strict';
  if (apply(Object.prototype.hasOwnProperty, window, ['__PELIKENT_INTERNALS__'])) return;

  // Taken now, before the page's own scripts could replace them.
  const webview = window.chrome && window.chrome.webview;
  const postOf = webview ? webview.postMessage : null;
  const post = (message) => apply(postOf, webview, [message]);
  const encode = encodeURIComponent;
  const hasOwn = uncurry(Object.prototype.hasOwnProperty);
  const defineProperty = Object.defineProperty;
  const freeze = Object.freeze;
  const ErrorOf = Error;
  const messageData = typeof MessageEvent === 'function'
    ? uncurry(Object.getOwnPropertyDescriptor(MessageEvent.prototype, 'data').get) : null;
  const pending = new Map();
  const remember = uncurry(Map.prototype.set);
  const recall = uncurry(Map.prototype.get);
  const forget = uncurry(Map.prototype.delete);
  let calls = 0;

  // The engine's messages are MessageEvents: their data through the getter
  // taken now (a page's replacement would forge replies); an event of
  // another kind only by its own member.
  function dataOf(event) {
    if (messageData !== null) {
      try {
        return messageData(event);
      } catch {
        // not a MessageEvent
      }
    }
    return event !== null && typeof event === 'object' ? ownValue(event, 'data') : undefined;
  }

  if (webview) {
    webview.addEventListener('message', (event) => {
      const data = dataOf(event);
      if (data === null || typeof data !== 'object' || !hasOwn(data, 'pelikent_reply')) return;
      const id = data.pelikent_reply;
      const call = recall(pending, id);
      if (!call) return;
      if (hasOwn(data, 'taken')) {
        if (call.taken && data.taken === call.part) call.taken(true);
        return;
      }
      forget(pending, id);
      call.over = true;
      if (ownValue(data, 'ok') === true) call.resolve(ownValue(data, 'value'));
      else call.reject(ownValue(data, 'value'));
      // A refusal half-way stops the parts.
      if (call.taken) call.taken(false);
    });
  }

  // Calls in parts go one after the other (record_parts.js).
  const queuePartedCall = oneAfterAnother();

  // Each part once the host has taken the one before; ends when the call
  // is settled (the last part's reply, or a refusal on the way).
  function sendParts(id, name, pieces, units, call, done, fail) {
    const head = 'pelikent-part:' + id + ':' + name + ':';
    eachPart(pieces, units, (body, part, last, more) => {
      // Settled on the way (refused while a piece was still to come): the
      // host has let the call go, and the parts after would wait for ever.
      if (call.over) {
        done();
        return;
      }
      call.part = part;
      call.taken = (taken) => {
        call.taken = null;
        if (!taken || last) done();
        else more();
      };
      try {
        post(head + part + ':' + units + ':' + (last ? '1' : '0') + '\n' + body);
      } catch (error) {
        fail(error);
      }
    }, fail);
  }

  function invoke(cmd, args) {
    if (!webview) {
      return new PromiseOf((resolve, reject) => reject(new ErrorOf('the command bridge is not available in this document')));
    }
    let pieces;
    try {
      pieces = recordOf(args);
    } catch (error) {
      return new PromiseOf((resolve, reject) => reject(error));
    }
    const units = unitsOf(pieces);
    calls += 1;
    const id = '' + calls;
    const name = encode(StringOf(cmd));
    return new PromiseOf((resolve, reject) => {
      const call = { __proto__: null, resolve, reject, taken: null, part: -1, over: false };
      remember(pending, id, call);
      const fail = (error) => {
        forget(pending, id);
        reject(error);
      };
      if (units <= PART_UNITS) {
        wholeOf(pieces, (body) => {
          if (typeof body !== 'string') {
            fail(new TypeErrorOf('the bridge sends only a record it made'));
            return;
          }
          try {
            post('pelikent:' + id + ':' + name + '\n' + body);
          } catch (error) {
            fail(error);
          }
        }, fail);
        return;
      }
      queuePartedCall((over, failed) => sendParts(id, name, pieces, units, call, over, failed), () => {}, fail);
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
