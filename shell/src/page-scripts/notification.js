// The standard web Notification interface, shown as desktop notifications
// through the platform's notification commands. The web view's own
// notifications would need a permission prompt the shell cannot show; this
// one asks the permission set instead: on pages it admits, the permission is
// "granted"; on every other page the calls fail quietly and the permission
// reads "denied". Self-contained: it leaves no global but Notification.
/* global invokeBridge -- bridge-lookup.js, built in ahead of this script */
(function () {
  "use strict";

  var NOTIFY = "notification|notify";
  var IS_GRANTED = "notification|is_permission_granted";
  var REQUEST = "notification|request_permission";
  var EVENTS = ["show", "error", "click", "close"];

  // "default" until the permission set has answered; the desktop side is
  // the judge either way, so a notification made meanwhile is still tried.
  var permission = "default";

  // Through the shared look-up (bridge-lookup.js, built in ahead of this script).
  function invoke(command, args) {
    return invokeBridge(command, args, "no command bridge");
  }

  function settle(granted) {
    permission = granted ? "granted" : "denied";
    return permission;
  }

  function text(value) {
    return value === undefined || value === null ? "" : String(value);
  }

  class Notification extends EventTarget {
    constructor(title, options) {
      if (arguments.length === 0) {
        throw new TypeError("Failed to construct 'Notification': 1 argument required, but only 0 present.");
      }
      super();
      var given = options === undefined || options === null ? {} : options;
      if (typeof given !== "object") {
        throw new TypeError("Failed to construct 'Notification': The provided value is not of type 'NotificationOptions'.");
      }
      var self = this;
      var fields = {
        title: String(title),
        body: text(given.body),
        tag: text(given.tag),
        icon: text(given.icon),
        lang: text(given.lang),
        dir: given.dir === "ltr" || given.dir === "rtl" ? given.dir : "auto",
        data: given.data === undefined ? null : given.data,
        silent: given.silent === undefined ? null : Boolean(given.silent),
        requireInteraction: Boolean(given.requireInteraction),
      };
      Object.keys(fields).forEach(function (name) {
        Object.defineProperty(self, name, { value: fields[name], enumerable: true });
      });
      EVENTS.forEach(function (type) {
        var handler = null;
        Object.defineProperty(self, "on" + type, {
          get: function () {
            return handler;
          },
          set: function (value) {
            handler = typeof value === "function" ? value : null;
          },
          enumerable: true,
        });
        self.addEventListener(type, function (event) {
          if (handler) handler.call(self, event);
        });
      });

      // Events fire after the constructor has returned, so handlers set
      // right after `new` still see them.
      if (permission === "denied") {
        setTimeout(function () {
          self.dispatchEvent(new Event("error"));
        }, 0);
        return;
      }
      invoke(NOTIFY, { title: fields.title, body: fields.body }).then(
        function () {
          self.dispatchEvent(new Event("show"));
        },
        function () {
          self.dispatchEvent(new Event("error"));
        }
      );
    }

    // A desktop notification cannot be taken back; closing only ends this
    // object's part.
    close() {
      this.dispatchEvent(new Event("close"));
    }

    static get permission() {
      return permission;
    }

    static get maxActions() {
      return 0;
    }

    static requestPermission(callback) {
      var answer = invoke(REQUEST, {}).then(
        function (state) {
          return settle(state === "granted");
        },
        function () {
          return settle(false);
        }
      );
      if (typeof callback === "function") {
        answer.then(function (state) {
          callback(state);
        });
      }
      return answer;
    }
  }

  Object.defineProperty(window, "Notification", {
    value: Notification,
    writable: true,
    configurable: true,
    enumerable: false,
  });

  invoke(IS_GRANTED, {}).then(
    function (granted) {
      // An answer that requestPermission already gave stands.
      if (permission === "default") settle(granted === true);
    },
    function () {
      if (permission === "default") settle(false);
    }
  );
})();
