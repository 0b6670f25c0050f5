// The demo pages' own script: what a real panel page does with pop-ups,
// printing, downloads, routing and notifications, plus the reports that let
// a test watch from outside (/__event, the load counter, the user agent).
import { pdfBytes } from "/static/pdf.mjs";

const LOAD_COUNT_KEY = "pelikent-demo-yukleme-sayisi";

function post(event) {
  fetch("/__event", {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(event),
    keepalive: true,
  }).catch(() => {});
}

function report(id, text) {
  document.getElementById("sonuc").textContent = text;
  post({ type: "result", id, text });
}

function showLocation() {
  document.getElementById("konum").textContent = location.pathname + location.search + location.hash;
}

function pdfBlob(lines) {
  return new Blob([pdfBytes(lines)], { type: "application/pdf" });
}

const INVOICE = `<html lang="tr"><head><meta charset="utf-8"><title>Fatura PK-2026-0042</title>
<link rel="stylesheet" href="/static/fatura.css"></head>
<body><img class="logo" src="/static/logo.svg" alt="">
<h1>Fatura</h1>
<p>Fatura no: <strong id="fatura-no">PK-2026-0042</strong> · Tarih: 20.01.2026</p>
<p>Sayın Ayşe Yılmaz, Çağlayan Mah. İstiklal Cad. No: 7, İstanbul</p>
<table><thead><tr><th>Hizmet</th><th>Tutar</th></tr></thead>
<tbody><tr><td>Diş taşı temizliği</td><td>750,00 ₺</td></tr>
<tr><td>Kontrol muayenesi</td><td>500,00 ₺</td></tr></tbody></table>
<p class="toplam">Toplam: 1.250,00 ₺</p></body></html>`;

const ACTIONS = {
  // An invoice written into an empty pop-up and printed from there.
  "ac-fatura"() {
    const popup = window.open("", "_blank");
    if (!popup) return report("ac-fatura", "Açılır pencere engellendi");
    popup.document.open();
    popup.document.write(INVOICE);
    popup.document.close();
    popup.focus();
    popup.print();
    report("ac-fatura", "Fatura yazdırmaya gönderildi");
  },
  "ac-sayfa-yazdir"() {
    window.print();
    report("ac-sayfa-yazdir", "Sayfa yazdırmaya gönderildi");
  },
  // A pop-up opened first, then sent to a PDF that the page made.
  "ac-pdf-ac"() {
    const popup = window.open();
    if (!popup) return report("ac-pdf-ac", "Açılır pencere engellendi");
    popup.location = URL.createObjectURL(pdfBlob(["Pelikent demo belgesi", "Sevk yazisi"]));
    report("ac-pdf-ac", "PDF belgesi açılıyor");
  },
  // What PDF libraries do: a link that never enters the document.
  "ac-pdf-kaydet"() {
    const link = document.createElement("a");
    link.href = URL.createObjectURL(pdfBlob(["Pelikent demo belgesi", "Kaydedilen belge"]));
    link.download = "belge.pdf";
    link.click();
    report("ac-pdf-kaydet", "PDF belgesi kaydediliyor");
  },
  // What FileSaver-style libraries do: a synthetic click event.
  "ac-csv-kaydet"() {
    const csv = "\ufeffAd Soyad;Telefon\nAyşe Yılmaz;0532 000 00 00\nÇağrı Öztürk;0533 000 00 00\n";
    const link = document.createElement("a");
    link.href = URL.createObjectURL(new Blob([csv], { type: "text/csv;charset=utf-8" }));
    link.download = "hastalar.csv";
    link.dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true }));
    report("ac-csv-kaydet", "Hasta listesi kaydediliyor");
  },
  async "ac-bildirim"() {
    if (!("Notification" in window)) return report("ac-bildirim", "Bildirimler desteklenmiyor");
    let permission = Notification.permission;
    if (permission !== "granted") permission = await Notification.requestPermission();
    post({ type: "notification", permission });
    if (permission !== "granted") return report("ac-bildirim", `Bildirim izni yok (${permission})`);
    new Notification("Randevu hatırlatması", { body: "Ayşe Yılmaz – bugün 14:30, Dr. Deniz Kaya" });
    report("ac-bildirim", "Bildirim gönderildi");
  },
  "ac-yonlendir-kayit"() {
    history.pushState({ sayfa: "kayit" }, "", "/kayit");
    showLocation();
    report("ac-yonlendir-kayit", "Kayıt sayfasına geçildi (sayfa yüklenmeden)");
  },
  "ac-yonlendir-paket"() {
    history.pushState({ sayfa: "paket" }, "", "/panel/paket");
    showLocation();
    report("ac-yonlendir-paket", "Paket sayfasına geçildi (sayfa yüklenmeden)");
  },
  "ac-yonlendir-izinli"() {
    history.pushState({ sayfa: "randevular" }, "", "/panel/randevular");
    showLocation();
    report("ac-yonlendir-izinli", "Randevulara geçildi (sayfa yüklenmeden)");
  },
  "ac-dis-pencere"() {
    const popup = window.open("https://example.org/", "_blank");
    report("ac-dis-pencere", popup ? "Pencere açıldı" : "Pencere açılmadı (aynı pencerede gidiliyor)");
  },
  "dis-konum"() {
    report("dis-konum", "Dış siteye gidiliyor");
    location.href = `${document.body.dataset.foreignOrigin}/dis/konum`;
  },
  "dis-form"() {
    report("dis-form", "Form gönderiliyor");
    document.getElementById("dis-formu").submit();
  },
  "dis-pencere"() {
    const popup = window.open(`${document.body.dataset.foreignOrigin}/dis/pencere`, "_blank");
    report("dis-pencere", popup ? "Pencere açıldı" : "Pencere açılmadı (aynı pencerede gidiliyor)");
  },
};

// Every click that reaches the page's own handlers, so a test can tell a
// click that the shell swallowed from one that went through.
document.addEventListener("click", (event) => {
  const element = event.target instanceof Element ? event.target.closest("[id]") : null;
  if (!element) return;
  post({ type: "click", id: element.id, defaultPrevented: event.defaultPrevented });
  const action = element.dataset.action;
  if (action && ACTIONS[action]) ACTIONS[action]();
});

window.addEventListener("popstate", () => {
  showLocation();
  post({ type: "popstate", path: location.pathname });
});

// A second sign-up prompt that arrives after the page has loaded (a div).
function addLateSignupBox() {
  const place = document.getElementById("kutu-yeri");
  if (!place) return;
  setTimeout(() => {
    const box = document.createElement("div");
    box.id = "kayit-kutusu";
    box.className = "kutu";
    box.append("Hesabınız yok mu? ");
    const link = document.createElement("a");
    link.href = "/kayit";
    link.id = "kayit-kutusu-baglantisi";
    link.textContent = "Kayıt Ol";
    box.append(link, " – 14 gün ücretsiz deneyin.");
    place.append(box);
    post({ type: "signup-box-added" });
    setTimeout(() => postLayout("signup-box-added"), 50);
  }, 300);
}

const count = Number(sessionStorage.getItem(LOAD_COUNT_KEY) ?? "0") + 1;
sessionStorage.setItem(LOAD_COUNT_KEY, String(count));
document.getElementById("load-count").textContent = String(count);
document.getElementById("user-agent").textContent = navigator.userAgent;
showLocation();
post({ type: "load", path: location.pathname + location.search, count, userAgent: navigator.userAgent, title: document.title });
if (document.readyState === "complete") addLateSignupBox();
else window.addEventListener("load", addLateSignupBox);

// --- layout reports ------------------------------------------------------------
// How and where the elements that the shell hides, their visible neighbours
// and the framed site are drawn: posted once the page has loaded (the shell's
// style sheet is in place by then) and again after the late sign-up box.
const LAYOUT_WATCHED = "[id^='gizli-'], #gorunur-ekip, .gizlenecekler, #kayit-istemi, #kayit-baglantisi, " +
  "#kayit-kutusu, #sifre-degistir, #dis-cerceve";

function postLayout(reason) {
  const elements = {};
  for (const element of document.querySelectorAll(LAYOUT_WATCHED)) {
    const box = element.getBoundingClientRect();
    elements[element.id || element.className] = {
      display: getComputedStyle(element).display,
      x: box.x, y: box.y, width: box.width, height: box.height,
    };
  }
  post({ type: "layout", path: location.pathname, reason, elements });
}

if (document.readyState === "complete") setTimeout(() => postLayout("load"), 0);
else window.addEventListener("load", () => setTimeout(() => postLayout("load"), 0));
