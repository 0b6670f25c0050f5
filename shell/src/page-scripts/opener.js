// The system opener's click listener: a new-window or Ctrl/Shift click on a
// web, mail or telephone link is offered to the system's default handler
// instead of the web view. It listens on the window in the bubble phase, so
// every handler of the page (and the panel shell script's capture listeners)
// has had its say first, and it leaves alone a click whose default is already
// cancelled. Self-contained: no global names are left behind.
/* global invokeBridge -- bridge-lookup.js, built in ahead of this script */
(function () {
  "use strict";

  var SCHEMES = ["http:", "https:", "mailto:", "tel:"];
  var OPEN_URL = "opener|open_url";

  function schemeOf(address) {
    try {
      return new URL(address).protocol;
    } catch (error) {
      return "";
    }
  }

  window.addEventListener("click", function (event) {
    if (event.button !== 0 || event.defaultPrevented) return;
    if (event.metaKey || event.altKey) return;
    var start = event.target;
    var link = start && typeof start.closest === "function" ? start.closest("a[href]") : null;
    if (!link || typeof link.href !== "string" || link.href === "") return;
    if (link.target !== "_blank" && !event.ctrlKey && !event.shiftKey) return;
    if (SCHEMES.indexOf(schemeOf(link.href)) === -1) return;

    event.preventDefault();
    var address = link.href;
    // Through the shared look-up (bridge-lookup.js, built in ahead of this
    // script). The permission set decides which addresses the opener admits;
    // a refusal is expected and only logged.
    invokeBridge(OPEN_URL, { url: address }, "no command bridge").then(null, function (error) {
      console.warn("opener: not opened:", address, error);
    });
  });
})();
