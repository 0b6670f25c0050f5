// The page side of the command bridge on WebView2. Runs first in every
// document of every frame, before any other page script. A call travels as
// a web message to the host: "pelikent:<id>:<command>\n<JSON argument
// record>". The engine hands it to the host with the sending frame's
// document address, which is all the shell believes about who calls; the
// reply comes back to this document as a message of its own.
(() => {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__PELIKENT_INTERNALS__')) return;

  // Taken now, before the page's own scripts could replace them.
  const webview = window.chrome && window.chrome.webview;
  const post = webview ? webview.postMessage.bind(webview) : null;
  const stringify = JSON.stringify;
  const encode = encodeURIComponent;
  const hasOwn = Function.prototype.call.bind(Object.prototype.hasOwnProperty);
  const pending = new Map();
  const remember = Map.prototype.set.bind(pending);
  const recall = Map.prototype.get.bind(pending);
  const forget = Map.prototype.delete.bind(pending);
  let calls = 0;

  if (webview) {
    webview.addEventListener('message', (event) => {
      const data = event.data;
      if (data === null || typeof data !== 'object' || !hasOwn(data, 'pelikent_reply')) return;
      const call = recall(data.pelikent_reply);
      if (!call) return;
      forget(data.pelikent_reply);
      if (data.ok === true) call.resolve(data.value);
      else call.reject(data.value);
    });
  }

  function invoke(cmd, args) {
    if (!post) return Promise.reject(new Error('the command bridge is not available in this document'));
    let body;
    try {
      body = args === undefined || args === null ? '{}' : stringify(args);
    } catch (error) {
      return Promise.reject(error);
    }
    if (body === undefined) body = '{}';
    calls += 1;
    const id = String(calls);
    return new Promise((resolve, reject) => {
      remember(id, { resolve, reject });
      try {
        post('pelikent:' + id + ':' + encode(String(cmd)) + '\n' + body);
      } catch (error) {
        forget(id);
        reject(error);
      }
    });
  }

  Object.defineProperty(window, '__PELIKENT_INTERNALS__', {
    value: Object.freeze({ invoke }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
