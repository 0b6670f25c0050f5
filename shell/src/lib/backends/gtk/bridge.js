// The page side of the command bridge. Runs first in every document of every
// frame, before any other page script. A call travels as a fetch POST to
// pelikent-ipc://app/<command> with the JSON argument record as its body; the
// engine adds the calling document's Origin header, which is all the shell
// believes about who calls.
(() => {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__PELIKENT_INTERNALS__')) return;

  // Taken now, before the page's own scripts could replace them.
  const post = window.fetch.bind(window);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const encode = encodeURIComponent;
  const textOf = Function.prototype.call.bind(Response.prototype.text);
  const okOf = Function.prototype.call.bind(Object.getOwnPropertyDescriptor(Response.prototype, 'ok').get);

  function invoke(cmd, args) {
    let body;
    try {
      body = args === undefined || args === null ? '{}' : stringify(args);
    } catch (error) {
      return Promise.reject(error);
    }
    if (body === undefined) body = '{}';
    // No headers of our own: the request stays a simple one, without a
    // preflight. The body's length in UTF-16 units lets the shell size its
    // buffer once (the engine sends no Content-Length with the body).
    return post('pelikent-ipc://app/' + encode(String(cmd)) + '?units=' + body.length, {
      method: 'POST',
      body,
      cache: 'no-store',
      credentials: 'omit',
    }).then((response) => textOf(response).then((text) => {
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
