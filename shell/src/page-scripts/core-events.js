// The page side of the core event commands: listen, unlisten, emit and
// emitTo on window.__PELIKENT_EVENTS__. The native side keeps which window
// listens to which event and delivers each emitted event by evaluating
// window.__PELIKENT_EVENTS__.deliver(event, payload) in the listening
// window's top document. Handler ids carry a random token of the document,
// so ids of an earlier document of the same window never collide with this
// one's. Delivery goes to the window, not to a handler id, so a listener
// that an earlier document left registered costs nothing but its entry: the
// new document hands an event only to listeners of its own. Leaves no
// global but __PELIKENT_EVENTS__.
/* global invokeBridge -- bridge-lookup.js, built in ahead of this script */
(function () {
  "use strict";

  if (window.__PELIKENT_EVENTS__) return;

  var listeners = new Map(); // handler id -> { event, callback }
  var bytes = new Uint8Array(8);
  crypto.getRandomValues(bytes);
  var token = Array.prototype.map
    .call(bytes, function (b) {
      return (b + 256).toString(16).slice(1);
    })
    .join("");
  var counter = 0;

  function invoke(command, args) {
    return invokeBridge(command, args, "no command bridge");
  }

  function unlisten(id) {
    var listener = listeners.get(id);
    if (!listener) return Promise.resolve();
    listeners.delete(id);
    return invoke("core:event|unlisten", { event: listener.event, handler: id });
  }

  var api = {
    // Resolves to a function that removes the listener again.
    listen: function (event, callback) {
      if (typeof callback !== "function") return Promise.reject(new TypeError("callback must be a function"));
      counter += 1;
      var id = token + "-" + counter;
      var name = String(event);
      listeners.set(id, { event: name, callback: callback });
      return invoke("core:event|listen", { event: name, handler: id }).then(
        function () {
          return function () {
            return unlisten(id);
          };
        },
        function (error) {
          listeners.delete(id);
          throw error;
        }
      );
    },
    emit: function (event, payload) {
      return invoke("core:event|emit", { event: String(event), payload: payload === undefined ? null : payload });
    },
    emitTo: function (target, event, payload) {
      return invoke("core:event|emit_to", {
        target: String(target),
        event: String(event),
        payload: payload === undefined ? null : payload,
      });
    },
    // Called by the native side only.
    deliver: function (event, payload) {
      listeners.forEach(function (listener) {
        if (listener.event !== event) return;
        try {
          listener.callback({ event: event, payload: payload });
        } catch (error) {
          console.error(error);
        }
      });
    },
  };

  Object.defineProperty(window, "__PELIKENT_EVENTS__", {
    value: Object.freeze(api),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
