// The public page API: window.__PELIKENT__.core.invoke, over the internal
// bridge. Added right after bridge.js when the manifest asks for it.
(() => {
  'use strict';
  const internals = window.__PELIKENT_INTERNALS__;
  if (!internals || Object.prototype.hasOwnProperty.call(window, '__PELIKENT__')) return;
  const api = {};
  // The object itself stays open: a plugin may hang its own page API on it.
  Object.defineProperty(api, 'core', {
    value: Object.freeze({ invoke: (cmd, args) => internals.invoke(cmd, args) }),
    writable: false,
    configurable: false,
    enumerable: true,
  });
  Object.defineProperty(window, '__PELIKENT__', {
    value: api,
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
