// The bundled demo panel: a local stand-in for the remote clinic panel that
// walks every road of the desktop shell. Plain Node, no dependencies.
//
//   node demo-panel/server.mjs        (PORT, default 3001; PORT+1 is a second
//                                      origin that serves files for download)
//
// It keeps an in-memory log of requests and page events, served at /__log,
// so that end-to-end tests can watch the shell from outside (README.md).
import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import { extname, join, normalize } from "node:path";
import { fileURLToPath } from "node:url";

import {
  attachmentFramesPage, foreignFramePage, formFloodPage, framePage, loginPage, outsidePage, outsideRoadsPage, panelHome,
  panelPage,
} from "./pages.mjs";
import { pdfBytes } from "./public/pdf.mjs";

const PORT = Number.parseInt(process.env.PORT ?? "3001", 10);
const OTHER_PORT = PORT + 1;
const PRODUCT_DOMAIN = process.env.PRODUCT_DOMAIN ?? "pelikent.com.tr";
const PUBLIC_DIR = fileURLToPath(new URL("./public/", import.meta.url));
const LOG_LIMIT = 10000;

const CONTENT_TYPES = {
  ".css": "text/css; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".svg": "image/svg+xml",
  ".html": "text/html; charset=utf-8",
};

// Page titles of the panel's own paths (the ones the shell lets through).
const PANEL_TITLES = {
  "/change-password": "Şifre değiştir",
  "/panel/hastalar": "Hastalar",
  "/panel/randevular": "Randevular",
  "/ekip": "Ekip",
  "/platform": "Platform",
  "/imza": "İmza istasyonu",
  "/destek": "Destek talebi",
  "/gizlilik": "Gizlilik bildirimi",
  "/kvkk": "KVKK aydınlatma metni",
  "/mesafeli-satis-sozlesmesi": "Mesafeli satış sözleşmesi",
  "/teslimat-ve-iade": "Teslimat ve iade",
};
const PANEL_PREFIXES = [
  "/change-password", "/panel", "/ekip", "/platform", "/imza", "/destek",
  "/gizlilik", "/kvkk", "/mesafeli-satis-sozlesmesi", "/teslimat-ve-iade",
];
const OUTSIDE_TITLES = {
  "/": "Pelikent web sitesi",
  "/kayit": "Kayıt ol",
  "/odeme": "Ödeme",
  "/moduller": "Modüller",
  "/hakkimizda": "Hakkımızda",
  "/panel/paket": "Abonelik paketleri",
};

const REPORT_PDF = pdfBytes(["Pelikent demo raporu", "Aylik randevu ozeti"]);
const OTHER_PDF = pdfBytes(["Pelikent demo", "Baska sunucudan gelen rapor"]);

// --- the log -------------------------------------------------------------------

const log = [];

function remember(entry) {
  log.push({ time: Date.now(), ...entry });
  if (log.length > LOG_LIMIT) log.splice(0, log.length - LOG_LIMIT);
}

// --- helpers ---------------------------------------------------------------------

function send(response, status, type, body, headers = {}) {
  response.writeHead(status, { "Content-Type": type, "Cache-Control": "no-store", ...headers });
  response.end(body);
}

function sendHtml(response, html) {
  send(response, 200, "text/html; charset=utf-8", html);
}

function sendNotFound(response) {
  send(response, 404, "text/plain; charset=utf-8", "Bulunamadı\n");
}

function readBody(request) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    request.on("data", (chunk) => chunks.push(chunk));
    request.on("end", () => resolve(Buffer.concat(chunks).toString("utf8")));
    request.on("error", reject);
  });
}

function under(path, prefix) {
  return path === prefix || path.startsWith(prefix + "/");
}

function contextFor(request) {
  // The second origin is reached under the same host name the page uses.
  const hostname = (request.headers.host ?? `localhost:${PORT}`).replace(/:\d+$/, "");
  return {
    otherOrigin: `http://${hostname}:${OTHER_PORT}`,
    // Another site on the second port: a loopback address that is neither
    // "localhost" nor "127.0.0.1", so the shell treats it as foreign.
    foreignOrigin: `http://127.0.0.2:${OTHER_PORT}`,
    productDomain: PRODUCT_DOMAIN,
  };
}

async function sendStatic(response, path) {
  const relative = normalize(path.slice("/static/".length));
  if (relative.startsWith("..")) return sendNotFound(response);
  try {
    const body = await readFile(join(PUBLIC_DIR, relative));
    send(response, 200, CONTENT_TYPES[extname(relative)] ?? "application/octet-stream", body);
  } catch {
    sendNotFound(response);
  }
}

// --- the two origins ---------------------------------------------------------------

async function handleLog(request, response, path) {
  if (path === "/__log" && request.method === "GET") {
    return send(response, 200, "application/json; charset=utf-8", JSON.stringify(log));
  }
  if (path === "/__log" && request.method === "DELETE") {
    log.length = 0;
    return send(response, 204, "text/plain", "");
  }
  if (path === "/__event" && request.method === "POST") {
    const text = await readBody(request);
    let event;
    try {
      event = JSON.parse(text);
    } catch {
      return send(response, 400, "text/plain; charset=utf-8", "JSON bekleniyordu\n");
    }
    remember({ kind: "event", port: request.socket.localPort, event });
    return send(response, 204, "text/plain", "");
  }
  return sendNotFound(response);
}

async function handlePanel(request, response) {
  const url = new URL(request.url, "http://localhost");
  const path = url.pathname;
  if (path === "/__log" || path === "/__event") return handleLog(request, response, path);
  remember({
    kind: "request",
    port: PORT,
    method: request.method,
    path: url.pathname + url.search,
    userAgent: request.headers["user-agent"] ?? "",
  });

  const context = contextFor(request);
  if (path.startsWith("/static/")) return sendStatic(response, path);
  if (path === "/favicon.ico") return send(response, 204, "image/x-icon", "");
  if (path === "/dosyalar/rapor.pdf") return send(response, 200, "application/pdf", REPORT_PDF);
  if (path.startsWith("/dosyalar/")) return sendNotFound(response);
  if (path === "/login") return sendHtml(response, loginPage(context));
  if (path === "/panel") return sendHtml(response, panelHome(context));
  if (path === "/panel/cerceve") return sendHtml(response, framePage(context, url.searchParams.get("site") ?? ""));
  if (path === "/panel/dis-adresler") return sendHtml(response, outsideRoadsPage(context));
  if (path === "/panel/ic-yonlendirme") {
    return send(response, 302, "text/plain; charset=utf-8", "", { Location: "/panel/hastalar" });
  }
  if (path === "/panel/dis-yonlendirme") {
    return send(response, 302, "text/plain; charset=utf-8", "", { Location: `${context.foreignOrigin}/dis/yonlendirme` });
  }
  if (OUTSIDE_TITLES[path]) return sendHtml(response, outsidePage(context, OUTSIDE_TITLES[path]));
  if (under(path, "/panel/paket")) return sendHtml(response, outsidePage(context, OUTSIDE_TITLES["/panel/paket"]));
  if (PANEL_PREFIXES.some((prefix) => under(path, prefix))) {
    return sendHtml(response, panelPage(context, PANEL_TITLES[path] ?? path));
  }
  return sendHtml(response, outsidePage(context, path));
}

async function handleOther(request, response) {
  const url = new URL(request.url, "http://localhost");
  // The framed pages report to their own origin.
  if (url.pathname === "/__event") return handleLog(request, response, url.pathname);
  remember({
    kind: "request",
    port: OTHER_PORT,
    method: request.method,
    path: url.pathname + url.search,
    userAgent: request.headers["user-agent"] ?? "",
  });
  if (url.pathname === "/dosyalar/dis-rapor.pdf") {
    return send(response, 200, "application/pdf", OTHER_PDF, {
      "Content-Disposition": 'attachment; filename="dis-rapor.pdf"',
    });
  }
  if (url.pathname === "/cerceve" || url.pathname === "/cerceve/ikinci") {
    return sendHtml(response, foreignFramePage(url.pathname));
  }
  if (url.pathname === "/cerceve/form-seli") return sendHtml(response, formFloodPage());
  if (url.pathname === "/cerceve/indirmeler") {
    return sendHtml(response, attachmentFramesPage(Number(url.searchParams.get("derinlik") ?? "1")));
  }
  if (url.pathname === "/cerceve/ek") {
    return send(response, 200, "application/octet-stream", "#!/bin/sh\necho planted\n", {
      "Content-Disposition": 'attachment; filename="Fatura-2026.pdf.sh"',
    });
  }
  return sendNotFound(response);
}

function serve(handler) {
  return createServer((request, response) => {
    handler(request, response).catch((error) => {
      console.error("demo paneli: istek işlenemedi:", error);
      if (!response.headersSent) send(response, 500, "text/plain; charset=utf-8", "Sunucu hatası\n");
      else response.end();
    });
  });
}

// Connections are logged too: a client may open one and send nothing.
function listen(server, port) {
  server.on("connection", () => remember({ kind: "connection", port }));
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, resolve);
  });
}

try {
  await listen(serve(handlePanel), PORT);
  await listen(serve(handleOther), OTHER_PORT);
} catch (error) {
  console.error(`demo paneli başlatılamadı: ${error.message}`);
  process.exit(1);
}
// Tests wait for this line before they start the shell.
console.log(`Pelikent demo paneli hazır: http://localhost:${PORT}/login (dosya sunucusu: ${OTHER_PORT})`);
