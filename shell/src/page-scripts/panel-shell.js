// The shell's half inside the page. It runs at document creation, before the
// page's own scripts, in every document of every window; it judges only its
// own document's location and acts only on pages of the panel. Everything
// lives inside this one function call: no global names are left behind.
/* global invokeBridge -- bridge-lookup.js, built in ahead of this script */
(function () {
  "use strict";

  // Build settings, written in when the shell is built. Compared exactly with
  // location.hostname, which the URL parser gives in lower case.
  var PANEL_HOST = "@PELIKENT_PANEL_HOST@";
  var PRODUCT_DOMAIN = "@PELIKENT_PRODUCT_DOMAIN@";

  // A copy of the panel served on this computer, at any port.
  var LOCAL_HOSTS = ["localhost", "127.0.0.1"];

  // The panel paths the desktop application shows; everything else of the
  // panel's origin goes to the login page.
  var PANEL = [
    "/login",
    "/change-password",
    "/panel",
    "/ekip",
    "/platform",
    "/imza",
    "/destek",
    "/gizlilik",
    "/kvkk",
    "/mesafeli-satis-sozlesmesi",
    "/teslimat-ve-iade",
  ];
  // Subscription purchase: tested before PANEL, sent to the panel's home.
  var BLOCKED = ["/panel/paket"];

  var LOGIN_PATH = "/login";
  var PANEL_PATH = "/panel";
  var DOCUMENT_NAME_PREFIX = "Pelikent-belge-";
  var PDF_EXTENSION = ".pdf";
  var FALLBACK_DOWNLOAD_NAME = "indirilen-dosya";
  var BASE64_SLICE_BYTES = 0x8000;
  // A file's bytes go to the bridge in pieces of this many: their Base64,
  // 2 Mi characters, is as long as a part of a large call, so that each
  // piece goes in a part of its own, no piece copied into a part with
  // another.
  var PIECE_BYTES = 3 * 512 * 1024;
  // A piece of a body that comes this slowly goes with what it has.
  var SLOW_PIECE_MS = 20 * 1000;
  var NO_BRIDGE = "kabuk bağlantısı yok";
  var HIDDEN_FRAME_STYLE =
    "position:fixed;right:0;bottom:0;width:0;height:0;border:0;visibility:hidden";
  var SIGNUP_MARK = "Hesabınız yok mu";
  var SIGNUP_LINK = 'a[href^="/kayit"]';

  var LOG_PREFIX = "[masaüstü] ";
  var DOCUMENT_FAILED = LOG_PREFIX + "belge açılamadı";
  var PRINT_FAILED = LOG_PREFIX + "yazdırılamadı";
  var DOWNLOAD_FAILED = LOG_PREFIX + "indirme başarısız";

  // Links out of the panel and the kiosk shell's own tray button. The prefix
  // selectors match the attribute as written, not the resolved address.
  var HIDDEN = [
    SIGNUP_LINK,
    'a[href^="/odeme"]',
    'a[href^="/moduller"]',
    'a[href^="/hakkimizda"]',
    'a[href^="/panel/paket"]',
    'a[href^="https://' + PRODUCT_DOMAIN + '"]',
    'a[href^="/#"]',
    'button[aria-label="Tepsiye küçült"]',
  ];
  var HIDING_STYLE =
    HIDDEN.join(",") +
    "{display:none!important}" +
    "p:has(> " + SIGNUP_LINK + "){display:none!important}";

  // --- start-up gate --------------------------------------------------------

  // Shell pages, blank frames, blob: and data: documents are not the panel's.
  if (location.protocol !== "http:" && location.protocol !== "https:") return;

  var host = location.hostname;
  var local = LOCAL_HOSTS.indexOf(host) !== -1;

  if (host === PRODUCT_DOMAIN || host === "www." + PRODUCT_DOMAIN) {
    // replace: the marketing page leaves no history entry to come back to.
    location.replace("https://" + PANEL_HOST + LOGIN_PATH);
    return;
  }
  if (host !== PANEL_HOST && !local) return;

  var startTarget = redirectFor(location.pathname);
  if (startTarget) {
    location.replace(startTarget);
    return;
  }

  // Saved before anything of the page can replace them.
  var nativePushState = history.pushState;
  var nativeReplaceState = history.replaceState;
  var nativePrint = window.print.bind(window);
  var nativeClick = HTMLAnchorElement.prototype.click;
  var nativeDispatchEvent = HTMLAnchorElement.prototype.dispatchEvent;
  // The engine's own Base64 of bytes, where it has one: the same text as the
  // slices and btoa below, without the string of one character per byte.
  var nativeToBase64 =
    typeof Uint8Array.prototype.toBase64 === "function" ? Uint8Array.prototype.toBase64 : null;
  // Frees a buffer's bytes at once (a transfer to nothing) where the engine
  // can, instead of at the next collection.
  var transferBuffer =
    typeof ArrayBuffer.prototype.transfer === "function" ? ArrayBuffer.prototype.transfer : null;
  // The bridge's text of pieces: a file's Base64 handed over as the pieces
  // it was made in, never joined into one text (without it, joined).
  var bridgeInternals = window.__PELIKENT_INTERNALS__;
  var textOfPieces =
    bridgeInternals && typeof bridgeInternals.textOfPieces === "function" ? bridgeInternals.textOfPieces : null;
  // The page's own blobs, read a piece at a time where the engine can: a
  // fetch of a blob: address has WebKitGTK hold about three times the file
  // while it is read, however the body is taken, a slice of the blob only
  // that slice.
  var nativeCreateObjectURL = URL.createObjectURL;
  var nativeRevokeObjectURL = URL.revokeObjectURL;
  var blobSizeOf = blobGetter("size");
  var blobTypeOf = blobGetter("type");
  var blobSlice = Blob.prototype.slice;
  var blobBytes = typeof Blob.prototype.arrayBuffer === "function" ? Blob.prototype.arrayBuffer : null;
  var readsBlobs =
    typeof nativeCreateObjectURL === "function" && typeof nativeRevokeObjectURL === "function" &&
    blobSizeOf !== null && blobTypeOf !== null && typeof blobSlice === "function" && blobBytes !== null &&
    typeof Map === "function";
  // blob: address made here → its blob, until the page revokes the address
  // (which keeps the blob alive until then anyway).
  var pageBlobs = readsBlobs ? new Map() : null;
  var blobsGet = readsBlobs ? Map.prototype.get : null;
  var blobsSet = readsBlobs ? Map.prototype.set : null;
  var blobsDelete = readsBlobs ? Map.prototype.delete : null;

  history.pushState = guardedHistoryMethod(nativePushState);
  history.replaceState = guardedHistoryMethod(nativeReplaceState);
  window.addEventListener("popstate", function () {
    var target = redirectFor(location.pathname);
    if (target) location.replace(target);
  });
  document.addEventListener("click", followLinkRule, true);
  window.print = printPage;
  window.open = openWindow;
  HTMLAnchorElement.prototype.click = clickLink;
  HTMLAnchorElement.prototype.dispatchEvent = dispatchLinkEvent;
  if (readsBlobs) {
    URL.createObjectURL = createObjectURL;
    URL.revokeObjectURL = revokeObjectURL;
  }
  document.addEventListener("click", catchDownloadClick, true);
  addHidingStyle();
  if (document.readyState === "loading") {
    document.addEventListener("DOMContentLoaded", onReady);
  } else {
    onReady();
  }

  // --- paths ------------------------------------------------------------------

  function under(path, prefix) {
    return path === prefix || path.indexOf(prefix + "/") === 0;
  }

  function underAny(path, prefixes) {
    for (var i = 0; i < prefixes.length; i++) {
      if (under(path, prefixes[i])) return true;
    }
    return false;
  }

  // Where a path of the panel's origin must go instead, or nothing.
  function redirectFor(path) {
    if (path === null || path === undefined) return undefined;
    if (underAny(path, BLOCKED)) return PANEL_PATH;
    if (underAny(path, PANEL)) return undefined;
    return LOGIN_PATH;
  }

  function pathOf(url) {
    try {
      return new URL(url, location.href).pathname;
    } catch (error) {
      return undefined;
    }
  }

  // --- history ------------------------------------------------------------------

  // The client-side router cannot move onto a path that is not allowed: the
  // attempt becomes a full load of the target instead.
  function guardedHistoryMethod(saved) {
    return function (state, title, url) {
      if (url !== null && url !== undefined) {
        var target = redirectFor(pathOf(url));
        if (target) {
          location.replace(target);
          return undefined;
        }
      }
      return saved.apply(this, arguments);
    };
  }

  // --- the command bridge -------------------------------------------------------

  // The shared look-up (bridge-lookup.js, built in ahead of this script).
  function invoke(cmd, args) {
    return invokeBridge(cmd, args, NO_BRIDGE, true);
  }

  // --- links --------------------------------------------------------------------

  function nearest(target, selector) {
    return target && typeof target.closest === "function" ? target.closest(selector) : null;
  }

  // New-window links stay in this window (the navigation policy sends outside
  // addresses to the browser); links to panel pages that are not allowed do
  // nothing at all.
  function followLinkRule(event) {
    var link = nearest(event.target, "a[href]");
    if (!link) return;
    if (link.origin === location.origin && redirectFor(link.pathname)) {
      event.preventDefault();
      event.stopPropagation();
      return;
    }
    if (link.target === "_blank" && !link.hasAttribute("download")) {
      event.preventDefault();
      location.href = link.href;
    }
  }

  // --- pop-ups and printing -------------------------------------------------------

  // Documents the page made (blob:, data:) go to the default application;
  // any other address becomes a navigation of this window.
  function navigateOut(address) {
    var absolute;
    try {
      absolute = new URL(address, location.href).href;
    } catch (error) {
      return;
    }
    if (absolute.indexOf("blob:") !== 0 && absolute.indexOf("data:") !== 0) {
      location.href = absolute;
      return;
    }
    var blob = pageBlobOf(absolute);
    var read = blob
      ? base64DataOfBlob(blob).then(function (data) {
          return { type: blobTypeOf.call(blob), data: data };
        })
      : fetch(absolute).then(function (response) {
          // A blob's or a data address's type is its answer's Content-Type.
          var type = response.headers.get("content-type") || "";
          return base64DataOf(response).then(function (data) {
            return { type: type, data: data };
          });
        });
    read
      .then(function (body) {
        var extension = body.type.indexOf("pdf") !== -1 ? PDF_EXTENSION : "";
        return invoke("open_document", { name: DOCUMENT_NAME_PREFIX + Date.now() + extension, data: body.data });
      })
      .then(null, function (error) {
        console.error(DOCUMENT_FAILED, error);
      });
  }

  function printPage() {
    invoke("print_page").then(null, function () {
      nativePrint();
    });
  }

  function openWindow(url) {
    if (url === null || url === undefined || url === "" || url === "about:blank") {
      return blankWindow();
    }
    navigateOut(url);
    return null;
  }

  // What the panel gets for an empty pop-up: enough of a window to write an
  // invoice into and print it, or to send it to a file's address. The writing
  // goes to a hidden frame of this page, made when first needed.
  function blankWindow() {
    var frame = null;
    var closed = false;

    function frameDocument() {
      if (closed) return null;
      if (!frame) {
        frame = document.createElement("iframe");
        frame.setAttribute("aria-hidden", "true");
        frame.setAttribute("style", HIDDEN_FRAME_STYLE);
        (document.body || document.documentElement).appendChild(frame);
        frame.contentDocument.open();
      }
      return frame.contentDocument;
    }

    function remove() {
      if (frame && frame.parentNode) frame.parentNode.removeChild(frame);
      frame = null;
      closed = true;
    }

    function leaveFor(address) {
      remove();
      navigateOut(address);
    }

    function print() {
      if (!frame) return;
      var doc = frame.contentDocument;
      // Images and style sheets must still resolve against the panel once the
      // document is printed from the shell's own print page.
      if (doc.head && !doc.querySelector("base")) {
        var base = doc.createElement("base");
        base.setAttribute("href", location.origin + "/");
        doc.head.insertBefore(base, doc.head.firstChild);
      }
      var root = doc.documentElement;
      var html = "<!doctype html>" + (root ? root.outerHTML : "");
      remove();
      invoke("print_html", { html: html }).then(null, function (error) {
        console.error(PRINT_FAILED, error);
      });
    }

    var shimLocation = {
      get href() {
        return "about:blank";
      },
      set href(address) {
        leaveFor(address);
      },
      assign: function (address) {
        leaveFor(address);
      },
      replace: function (address) {
        leaveFor(address);
      },
      toString: function () {
        return "about:blank";
      },
    };

    var shimDocument = {
      write: function () {
        var doc = frameDocument();
        if (doc) doc.write.apply(doc, arguments);
      },
      writeln: function () {
        var doc = frameDocument();
        if (doc) doc.writeln.apply(doc, arguments);
      },
      open: function () {
        frameDocument();
        return shimDocument;
      },
      close: function () {
        if (frame) frame.contentDocument.close();
      },
      get body() {
        var doc = frameDocument();
        return doc ? doc.body : null;
      },
      get head() {
        var doc = frameDocument();
        return doc ? doc.head : null;
      },
    };

    return {
      get closed() {
        return closed;
      },
      opener: null,
      document: shimDocument,
      focus: function () {},
      blur: function () {},
      print: print,
      close: remove,
      get location() {
        return shimLocation;
      },
      set location(address) {
        leaveFor(address);
      },
    };
  }

  // --- downloads ----------------------------------------------------------------

  // Links to other origins are not fetched here: see isOutsideDownload.
  function isDownloadable(link) {
    if (!link || typeof link.href !== "string" || link.href === "") return false;
    if (!link.hasAttribute("download")) return false;
    if (link.href.indexOf("blob:") === 0 || link.href.indexOf("data:") === 0) return true;
    try {
      return new URL(link.href, location.href).origin === location.origin;
    } catch (error) {
      return false;
    }
  }

  // A download link to another web origin takes the road of outside
  // addresses: a navigation, which the shell's navigation policy judges
  // before anything is requested. The engine's own handling of the click
  // would open a connection to that host before any judgement.
  function isOutsideDownload(link) {
    if (!link || typeof link.href !== "string" || link.href === "") return false;
    if (!link.hasAttribute("download") || isDownloadable(link)) return false;
    return link.protocol === "http:" || link.protocol === "https:";
  }

  function fileNameFor(link) {
    var given = link.getAttribute("download");
    if (given) return given;
    try {
      var path = new URL(link.href, location.href).pathname;
      var name = decodeURIComponent(path.slice(path.lastIndexOf("/") + 1));
      return name || FALLBACK_DOWNLOAD_NAME;
    } catch (error) {
      return FALLBACK_DOWNLOAD_NAME;
    }
  }

  // The shell writes the file and tells the user; the page hears nothing.
  // A blob that the page made here is taken at once, so that the page may
  // revoke its address or let it go straight after the click.
  function saveLink(link) {
    var name = fileNameFor(link);
    var blob = pageBlobOf(link.href);
    var read = blob
      ? base64DataOfBlob(blob)
      : fetch(link.href, { credentials: "include" }).then(function (response) {
          // Status 0 (an opaque answer) is not an error.
          if (!response.ok && response.status !== 0) throw new Error("HTTP " + response.status);
          return base64DataOf(response);
        });
    read
      .then(function (data) {
        return invoke("save_download", { name: name, data: data });
      })
      .then(null, function (error) {
        console.error(DOWNLOAD_FAILED, error);
      });
  }

  // A link that a library made and clicks without putting it into the
  // document: saved here, and no click event is dispatched.
  function clickLink() {
    if (isDownloadable(this)) {
      saveLink(this);
      return undefined;
    }
    if (isOutsideDownload(this)) {
      location.href = this.href;
      return undefined;
    }
    return nativeClick.apply(this, arguments);
  }

  function dispatchLinkEvent(event) {
    if (event && event.type === "click" && isDownloadable(this)) {
      saveLink(this);
      return false;
    }
    if (event && event.type === "click" && isOutsideDownload(this)) {
      location.href = this.href;
      return false;
    }
    return nativeDispatchEvent.apply(this, arguments);
  }

  function catchDownloadClick(event) {
    var link = nearest(event.target, "a[download]");
    if (isDownloadable(link)) {
      event.preventDefault();
      event.stopPropagation();
      saveLink(link);
    } else if (isOutsideDownload(link)) {
      // The engine must not start its download; the panel's own handlers
      // on the link still hear the click.
      event.preventDefault();
      location.href = link.href;
    }
  }

  // What a command is handed for a response's body: its standard Base64
  // (padding, no line breaks), read as the body comes, so that the body is
  // never held whole beside its text. The bytes are gathered into pieces of
  // PIECE_BYTES (the last one shorter), a whole number of three-byte groups,
  // so that the pieces joined are the Base64 of the body. Where the body's
  // length is known, the bridge is given the pieces as they come (the call
  // goes out while the body is still read, a piece read ahead of the one
  // sent); else once the body is read, as a text of its pieces; without the
  // bridge's text of pieces, as one string.
  function base64DataOf(response) {
    var length = bodyLength(response);
    var readPiece = pieceReaderOf(response);
    if (textOfPieces && length !== null && readPiece) {
      return Promise.resolve(textOfPieces(piecesAsTheyCome(readPiece), 4 * Math.ceil(length / 3)));
    }
    var whole = readPiece ? allPieces(readPiece) : wholeBodyPieces(response);
    return whole.then(textOf);
  }

  // The body's length in bytes where its answer says it and the bytes read
  // are those (no content coding between them), else null.
  function bodyLength(response) {
    var coding = response.headers.get("content-encoding");
    if (coding && coding.trim().toLowerCase() !== "identity") return null;
    var length = response.headers.get("content-length");
    return length !== null && /^\s*\d{1,15}\s*$/.test(length) ? Number(length) : null;
  }

  // Each next piece once the one before has been taken, and the one after
  // it read meanwhile.
  function piecesAsTheyCome(readPiece) {
    var ahead = readPiece();
    return function () {
      var piece = ahead;
      ahead = piece.then(function (text) {
        return text === null ? null : readPiece();
      });
      // A failure is the taker's, through the piece it waits for.
      ahead.then(null, function () {});
      return piece;
    };
  }

  function allPieces(readPiece) {
    var pieces = [];
    function next() {
      return readPiece().then(function (piece) {
        if (piece === null) return pieces;
        pieces.push(piece);
        return next();
      });
    }
    return next();
  }

  // An engine without body streams: the body whole, then its Base64.
  function wholeBodyPieces(response) {
    return response.arrayBuffer().then(function (buffer) {
      var text = base64Of(new Uint8Array(buffer));
      release(buffer);
      return [text];
    });
  }

  // A function that promises the body's next piece in Base64 (null after
  // the last), or null where the body is no stream.
  function pieceReaderOf(response) {
    var body = response.body;
    if (!body || typeof body.getReader !== "function") return null;
    var ownBuffer = null;
    try {
      ownBuffer = body.getReader({ mode: "byob" });
    } catch (error) {
      // Not a byte stream: its chunks, as the engine makes them.
    }
    return ownBuffer ? pieceReadIntoOneBuffer(ownBuffer) : pieceOfChunks(body.getReader());
  }

  // A byte stream reads into the one buffer of a piece: the engine fills it
  // and hands it back, and no chunk of the body is ever made apart from it.
  function pieceReadIntoOneBuffer(reader) {
    var buffer = new ArrayBuffer(PIECE_BYTES);
    var filled = 0;
    var done = false;
    return function () {
      var started = Date.now();
      function more() {
        if (done) return Promise.resolve(filled > 0 ? takeGathered(buffer, filled) : null);
        return reader.read(new Uint8Array(buffer, filled, PIECE_BYTES - filled)).then(function (step) {
          // The buffer comes back as a new one (a transfer), filled further.
          if (step.value) {
            buffer = step.value.buffer;
            filled += step.value.byteLength;
          }
          if (step.done) done = true;
          var ready = readyBytes(filled, started, done);
          return ready > 0 ? takeGathered(buffer, ready) : more();
        });
      }
      // The bytes after a piece taken slowly stay at the buffer's start.
      function takeGathered(from, count) {
        var text = base64Of(new Uint8Array(from, 0, count));
        new Uint8Array(from).copyWithin(0, count, filled);
        filled -= count;
        return text;
      }
      return more();
    };
  }

  // Chunks as they come, copied into the buffer of a piece (a chunk that
  // holds a whole piece gives it straight), each let go once used up.
  function pieceOfChunks(reader) {
    var gathered = new Uint8Array(PIECE_BYTES);
    var filled = 0;
    var chunk = null;
    var at = 0;
    var done = false;
    return function () {
      var started = Date.now();
      function more() {
        while (chunk && at < chunk.length) {
          if (filled === 0 && chunk.length - at >= PIECE_BYTES) {
            at += PIECE_BYTES;
            return Promise.resolve(base64Of(chunk.subarray(at - PIECE_BYTES, at)));
          }
          var taken = Math.min(PIECE_BYTES - filled, chunk.length - at);
          gathered.set(chunk.subarray(at, at + taken), filled);
          filled += taken;
          at += taken;
          if (filled === PIECE_BYTES) return Promise.resolve(takeGathered(filled));
        }
        if (chunk) {
          // A chunk's buffer is its own (the stream hands it over).
          if (chunk.byteOffset === 0 && chunk.byteLength === chunk.buffer.byteLength) release(chunk.buffer);
          chunk = null;
        }
        var ready = readyBytes(filled, started, done);
        if (ready > 0) return Promise.resolve(takeGathered(ready));
        if (done) return Promise.resolve(null);
        return reader.read().then(function (step) {
          if (step.done) done = true;
          else {
            chunk = step.value;
            at = 0;
          }
          return more();
        });
      }
      function takeGathered(count) {
        var text = base64Of(gathered.subarray(0, count));
        gathered.copyWithin(0, count, filled);
        filled -= count;
        return text;
      }
      return more();
    };
  }

  // --- the page's own blobs -------------------------------------------------------

  function blobGetter(member) {
    var described = Object.getOwnPropertyDescriptor(Blob.prototype, member);
    return described && typeof described.get === "function" ? described.get : null;
  }

  // The address is the page's own as it was made, and stays so: the
  // engine's own function makes and checks it, only the blob is noted.
  function createObjectURL(object) {
    var address = nativeCreateObjectURL.apply(this, arguments);
    if (typeof address === "string" && isBlob(object)) blobsSet.call(pageBlobs, address, object);
    return address;
  }

  // Taken by its text, as the engine takes it: revoked, the address is no
  // file here either, and the blob is not kept.
  function revokeObjectURL(address) {
    var result = nativeRevokeObjectURL.apply(this, arguments);
    blobsDelete.call(pageBlobs, String(address));
    return result;
  }

  // A blob or a file (a media source is no blob).
  function isBlob(object) {
    try {
      blobSizeOf.call(object);
      return true;
    } catch (error) {
      return false;
    }
  }

  // The blob whose address this is, made in this document and not revoked;
  // else null (the address is fetched). A fragment does not change which
  // blob an address names.
  function pageBlobOf(address) {
    if (!pageBlobs || typeof address !== "string" || address.indexOf("blob:") !== 0) return null;
    var hash = address.indexOf("#");
    return blobsGet.call(pageBlobs, hash === -1 ? address : address.slice(0, hash)) || null;
  }

  // What a command is handed for a blob's bytes: as for a body whose length
  // is known, the pieces as they are read, a slice of the blob each, each
  // slice's bytes let go once they are in Base64; so the page holds about
  // two pieces beside the blob, whatever its size.
  function base64DataOfBlob(blob) {
    var size = blobSizeOf.call(blob);
    var readPiece = pieceOfBlob(blob, size);
    if (textOfPieces) return Promise.resolve(textOfPieces(piecesAsTheyCome(readPiece), 4 * Math.ceil(size / 3)));
    return allPieces(readPiece).then(textOf);
  }

  function pieceOfBlob(blob, size) {
    var at = 0;
    return function () {
      if (at >= size) return Promise.resolve(null);
      var end = Math.min(at + PIECE_BYTES, size);
      var slice = blobSlice.call(blob, at, end);
      at = end;
      return blobBytes.call(slice).then(function (buffer) {
        var text = base64Of(new Uint8Array(buffer));
        release(buffer);
        return text;
      });
    };
  }

  // How many of the `filled` bytes of a piece go now: all of a full piece
  // or at the body's end; where the piece has been filling for
  // SLOW_PIECE_MS, its whole three-byte groups, so that a slow body still
  // reaches the shell well within the time the shell waits for a call's
  // next part; else none yet.
  function readyBytes(filled, started, done) {
    if (filled === PIECE_BYTES || (done && filled > 0)) return filled;
    if (Date.now() - started >= SLOW_PIECE_MS) return filled - (filled % 3);
    return 0;
  }

  // What the bridge is handed for pieces of a body read whole: its text of
  // them, or the string they make.
  function textOf(pieces) {
    if (textOfPieces) return textOfPieces(pieces);
    return pieces.length === 1 ? pieces[0] : pieces.join("");
  }

  // Without the engine's toBase64: one character per byte, a slice per call
  // (an argument list has a size limit), through the engine's btoa. Three
  // slices at a time, a whole number of three-byte groups, so that the
  // pieces joined are the Base64 of the whole: the string of one character
  // per byte is never made for more than those slices.
  function base64Of(bytes) {
    if (nativeToBase64) return nativeToBase64.call(bytes);
    var step = 3 * BASE64_SLICE_BYTES;
    var pieces = [];
    for (var offset = 0; offset < bytes.length; offset += step) {
      var binary = "";
      for (var at = offset; at < offset + step && at < bytes.length; at += BASE64_SLICE_BYTES) {
        binary += String.fromCharCode.apply(null, bytes.subarray(at, Math.min(at + BASE64_SLICE_BYTES, offset + step)));
      }
      pieces.push(btoa(binary));
    }
    return pieces.length === 1 ? pieces[0] : pieces.join("");
  }

  // The buffer is the caller's own and used up (bytes that are in Base64).
  function release(buffer) {
    if (!transferBuffer) return;
    try {
      transferBuffer.call(buffer, 0);
    } catch (error) {
      // A buffer that cannot be detached is left to the collector.
    }
  }

  // --- hiding -------------------------------------------------------------------

  // For engines without :has and for boxes that are not paragraphs: the
  // prompt's text would otherwise stay behind beside the hidden link.
  function hideSignupPrompt() {
    var links = document.querySelectorAll(SIGNUP_LINK);
    for (var i = 0; i < links.length; i++) {
      var box = links[i].parentElement;
      if (!box || box.style.display === "none") continue;
      if ((box.textContent || "").indexOf(SIGNUP_MARK) === -1) continue;
      box.style.setProperty("display", "none", "important");
    }
  }

  // The hiding style from the first frame on: an engine paints what it has
  // parsed before DOMContentLoaded (while the parser waits for a script, or
  // yields on a busy machine), and a link painted there can be clicked.
  // WebKit runs this script once the document element exists; WebView2
  // runs it before, so then the style goes in as soon as that element does.
  // Declared without a value: the first call comes before this line runs.
  var hidingStyle;
  function addHidingStyle() {
    if (hidingStyle) return;
    var root = document.head || document.documentElement;
    if (root) {
      hidingStyle = document.createElement("style");
      hidingStyle.textContent = HIDING_STYLE;
      root.appendChild(hidingStyle);
      return;
    }
    var waiting = new MutationObserver(function () {
      if (!document.documentElement) return;
      waiting.disconnect();
      addHidingStyle();
    });
    waiting.observe(document, { childList: true });
  }

  function onReady() {
    addHidingStyle();
    hideSignupPrompt();

    // A burst of changes costs one check: at most one waits at a time.
    var checkPending = false;
    var observer = new MutationObserver(function () {
      if (checkPending) return;
      checkPending = true;
      setTimeout(function () {
        checkPending = false;
        hideSignupPrompt();
      }, 0);
    });
    observer.observe(document.body || document.documentElement, { childList: true, subtree: true });
  }
})();
