// The page scripts' one look-up of the command bridge. The bridge script runs
// first in every frame (platform.hpp), so its objects are in place before any
// page script; they are still looked up at each call, so a frame without
// them gets a rejected promise instead of an exception.
//
// By default only the internal object is taken: the bridge script defines it
// so that no page can replace it. The panel shell asks for the public page
// API first (`publicFirst`), as a page of the panel would call; a public
// object without `core.invoke` then stands for no bridge at all.
//
// The build puts this text in front of each page script, both inside one
// function, so it leaves no global behind.
/* exported invokeBridge */
function invokeBridge(command, args, noBridgeText, publicFirst) {
  "use strict";
  var bridge = publicFirst ? window.__PELIKENT__ || window.__PELIKENT_INTERNALS__ : window.__PELIKENT_INTERNALS__;
  var target = null;
  var method = null;
  if (bridge && bridge.core && typeof bridge.core.invoke === "function") {
    target = bridge.core;
    method = bridge.core.invoke;
  } else if (bridge && typeof bridge.invoke === "function") {
    target = bridge;
    method = bridge.invoke;
  }
  if (!method) return Promise.reject(new Error(noBridgeText));
  try {
    // A command without arguments sends no argument record at all.
    return Promise.resolve(args === undefined ? method.call(target, command) : method.call(target, command, args));
  } catch (error) {
    return Promise.reject(error);
  }
}
