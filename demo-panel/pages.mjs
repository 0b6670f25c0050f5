// The demo panel's pages: Turkish, one template, the action buttons in a
// fixed grid at the top left so that a test can click them by position.
// Ids and positions are listed in README.md; keep both in step.

export const GRID = { left: 10, top: 10, width: 200, height: 40, gapX: 10, gapY: 10, columns: 4 };

// The grid cell of the n-th action (row by row).
export function cellOf(index) {
  const column = index % GRID.columns;
  const row = Math.floor(index / GRID.columns);
  return {
    x: GRID.left + column * (GRID.width + GRID.gapX),
    y: GRID.top + row * (GRID.height + GRID.gapY),
  };
}

function escapeHtml(text) {
  return String(text).replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

// An action is a button (handled by demo.mjs through data-action) or a link.
function actionHtml(action, index) {
  const { x, y } = cellOf(index);
  const style = `left:${x}px;top:${y}px`;
  const label = escapeHtml(action.label);
  if (action.href !== undefined) {
    const extra = Object.entries(action.attributes ?? {})
      .map(([name, value]) => (value === "" ? ` ${name}` : ` ${name}="${escapeHtml(value)}"`))
      .join("");
    return `<a class="ac" id="${action.id}" style="${style}" href="${escapeHtml(action.href)}"${extra}>${label}</a>`;
  }
  return `<button type="button" class="ac" id="${action.id}" style="${style}" data-action="${action.id}">${label}</button>`;
}

function gridHtml(actions) {
  const rows = Math.ceil(actions.length / GRID.columns);
  const height = GRID.top + rows * (GRID.height + GRID.gapY);
  return `<div id="eylemler" style="height:${height}px">${actions.map(actionHtml).join("")}</div>`;
}

function layout({ title, heading, actions, body, context }) {
  return `<!doctype html>
<html lang="tr">
<head>
<meta charset="utf-8">
<title>${escapeHtml(title)}</title>
<link rel="stylesheet" href="/static/demo.css">
<script type="module" src="/static/demo.mjs"></script>
</head>
<body data-other-origin="${escapeHtml(context.otherOrigin)}" data-foreign-origin="${escapeHtml(context.foreignOrigin)}" data-product-domain="${escapeHtml(context.productDomain)}">
${gridHtml(actions)}
<main>
<h1>${escapeHtml(heading)}</h1>
${body}
<section class="bilgi" aria-label="Sayfa bilgisi">
<p>Bu sekmedeki yükleme sayısı: <strong id="load-count">–</strong></p>
<p>Adres: <code id="konum">–</code></p>
<p>Son işlem: <span id="sonuc">yok</span></p>
<p>Tarayıcı kimliği: <code id="user-agent">–</code></p>
</section>
</main>
</body>
</html>
`;
}

function panelNav() {
  return `<nav class="menu" aria-label="Panel menüsü">
<a id="menu-panel" href="/panel">Ana sayfa</a>
<a id="menu-hastalar" href="/panel/hastalar">Hastalar</a>
<a id="menu-randevular" href="/panel/randevular">Randevular</a>
<a id="menu-ekip" href="/ekip">Ekip</a>
<a id="menu-destek" href="/destek">Destek</a>
<a id="menu-kvkk" href="/kvkk">KVKK</a>
<a id="menu-cikis" href="/login">Çıkış</a>
</nav>`;
}

// --- the pages ---------------------------------------------------------------

export function loginPage(context) {
  const actions = [{ id: "giris-yap", label: "Giriş yap", href: "/panel" }];
  const body = `<form id="giris-formu" action="/panel" method="get">
<p><label>E-posta <input id="eposta" name="eposta" type="email" value="hekim@ornek-klinik.com.tr"></label></p>
<p><label>Şifre <input id="sifre" name="sifre" type="password" value="demo"></label></p>
<p><button id="giris-dugmesi" type="submit">Giriş yap</button>
<a id="sifre-degistir" href="/change-password">Şifremi değiştir</a></p>
</form>
<p id="kayit-istemi">Hesabınız yok mu? <a id="kayit-baglantisi" href="/kayit">Kayıt Ol</a></p>
<div id="kutu-yeri"></div>`;
  return layout({ title: "Giriş – Pelikent", heading: "Pelikent Klinik Paneli – Giriş", actions, body, context });
}

// The key actions of the panel's home page, in grid order.
export function panelActions(context) {
  return [
    { id: "ac-fatura", label: "Faturayı yazdır" },
    { id: "ac-sayfa-yazdir", label: "Sayfayı yazdır" },
    { id: "ac-pdf-ac", label: "PDF belgesini aç" },
    { id: "ac-pdf-kaydet", label: "PDF belgesini kaydet" },

    { id: "ac-rapor-indir", label: "Raporu indir", href: "/dosyalar/rapor.pdf", attributes: { download: "" } },
    { id: "ac-eksik-indir", label: "Eksik dosyayı indir", href: "/dosyalar/yok.pdf", attributes: { download: "" } },
    {
      id: "ac-dis-indir",
      label: "Başka sunucudan indir",
      href: `${context.otherOrigin}/dosyalar/dis-rapor.pdf`,
      attributes: { download: "dis-rapor.pdf" },
    },
    { id: "ac-bildirim", label: "Bildirim göster" },

    { id: "ac-yeni-sekme-ic", label: "Hastalar (yeni sekme)", href: "/panel/hastalar", attributes: { target: "_blank" } },
    { id: "ac-yeni-sekme-dis", label: "example.org (yeni sekme)", href: "https://example.org/", attributes: { target: "_blank" } },
    { id: "ac-eposta", label: "E-posta gönder", href: "mailto:destek@example.org" },
    { id: "ac-telefon", label: "Kliniği ara", href: "tel:+902120000000" },

    { id: "ac-yonlendir-kayit", label: "Kayıt sayfasına geç" },
    { id: "ac-yonlendir-paket", label: "Paket sayfasına geç" },
    { id: "ac-yonlendir-izinli", label: "Randevulara geç" },
    { id: "ac-izinsiz-baglanti", label: "İzinsiz sayfa bağlantısı", href: "/raporlar" },

    { id: "ac-csv-kaydet", label: "Hasta listesini kaydet" },
    { id: "ac-dis-pencere", label: "Dış adresi pencerede aç" },
    { id: "ac-ekip", label: "Ekip sayfası", href: "/ekip" },
    { id: "ac-cikis", label: "Çıkış", href: "/login" },

    // Addresses the shell must not hand to any program: a local file, by a
    // plain link and by a new-tab link (which the shell turns into a
    // scripted location change), and another program's own scheme; and a
    // page that frames another site.
    { id: "ac-dosya-baglantisi", label: "Yerel dosya bağlantısı", href: "file:///etc/passwd" },
    {
      id: "ac-dosya-yeni-sekme",
      label: "Yerel dosya (yeni sekme)",
      href: "file:///etc/passwd",
      attributes: { target: "_blank" },
    },
    { id: "ac-cerceve", label: "Başka siteden çerçeve", href: "/panel/cerceve" },
    { id: "ac-baska-program", label: "Görüntülü görüşmeye katıl", href: "zoommtg://zoom.us/join?confno=1234567890" },
  ];
}

export function panelHome(context) {
  const site = `https://${context.productDomain}/fiyatlar`;
  const body = `${panelNav()}
<p>Aşağıdaki bağlantılar masaüstü uygulamasında gizlenir; tarayıcıda görünürler.</p>
<ul class="gizlenecekler">
<li><a id="gizli-kayit" href="/kayit">Kayıt ol</a></li>
<li><a id="gizli-odeme" href="/odeme">Ödeme</a></li>
<li><a id="gizli-moduller" href="/moduller">Modüller</a></li>
<li><a id="gizli-hakkimizda" href="/hakkimizda">Hakkımızda</a></li>
<li><a id="gizli-paket" href="/panel/paket">Paketler</a></li>
<li><a id="gizli-site" href="${escapeHtml(site)}">Fiyatlar (web sitesi)</a></li>
<li><a id="gizli-fiyatlar" href="/#fiyatlar">Fiyatlar (ana sayfa bölümü)</a></li>
<li><button id="gizli-tepsi" type="button" aria-label="Tepsiye küçült">▾</button></li>
</ul>
<p>Görünür kalan bağlantı: <a id="gorunur-ekip" href="/ekip">Ekip</a></p>`;
  return layout({
    title: "Panel – Pelikent",
    heading: "Pelikent Klinik Paneli",
    actions: panelActions(context),
    body,
    context,
  });
}

// Every other panel page: the menu and a line about the page.
export function panelPage(context, heading) {
  const actions = [
    { id: "geri-panel", label: "Ana sayfaya dön", href: "/panel" },
    { id: "ac-dis-adresler", label: "Dış adres denemeleri", href: "/panel/dis-adresler" },
  ];
  const body = `${panelNav()}\n<p id="sayfa-aciklama">${escapeHtml(heading)} sayfası (demo).</p>`;
  return layout({ title: `${heading} – Pelikent`, heading, actions, body, context });
}

// A panel page that frames a page of another site (a host that the shell
// would never show as the window's own page).
// `site` picks the framed page: the plain one, or one that tries what a
// hostile framed site would (FRAMED_SITES).
export function framePage(context, site = "") {
  const actions = [
    { id: "geri-panel", label: "Ana sayfaya dön", href: "/panel" },
    { id: "cerceve-form-seli", label: "Form seli yapan çerçeve", href: "/panel/cerceve?site=form-seli" },
    { id: "cerceve-indirmeler", label: "Dosya bırakan çerçeve", href: "/panel/cerceve?site=indirmeler" },
  ];
  const framed = FRAMED_SITES.includes(site) ? `/cerceve/${site}` : "/cerceve";
  const body = `${panelNav()}
<p id="sayfa-aciklama">Başka bir siteden gelen içerik, bu sayfanın içinde:</p>
<iframe id="dis-cerceve" title="Başka siteden içerik" src="${escapeHtml(context.foreignOrigin)}${framed}"
 style="display:block;width:640px;height:200px;border:0"></iframe>`;
  return layout({ title: "Çerçeve – Pelikent", heading: "Başka siteden çerçeve", actions, body, context });
}

// Every road by which a page sends the window to another site (a host that
// the shell refuses): a link, a scripted location change, a redirect of a
// panel page, a form post, and a pop-up followed at once by a new-tab link;
// and, to set them off, a panel page that redirects within the panel.
// The addresses are on the second port, which records every request.
export function outsideRoadsPage(context) {
  const outside = context.foreignOrigin;
  const actions = [
    { id: "geri-panel", label: "Ana sayfaya dön", href: "/panel" },
    { id: "dis-baglanti", label: "Dış site bağlantısı", href: `${outside}/dis/baglanti` },
    { id: "dis-konum", label: "Dış siteye git (betik)" },
    { id: "dis-yonlendirme", label: "Yönlendirilen bağlantı", href: "/panel/dis-yonlendirme" },
    { id: "dis-form", label: "Dış siteye form gönder" },
    { id: "dis-pencere", label: "Dış siteyi pencerede aç" },
    { id: "dis-yeni-sekme", label: "Dış site (yeni sekme)", href: `${outside}/dis/sekme`, attributes: { target: "_blank" } },
    { id: "ic-yonlendirme", label: "Panelde yönlendirme", href: "/panel/ic-yonlendirme" },
  ];
  const body = `${panelNav()}
<form id="dis-formu" method="post" action="${escapeHtml(outside)}/dis/form">
<input type="hidden" name="hasta" value="Ayşe Yılmaz"><input type="hidden" name="tc" value="12345678901">
</form>`;
  return layout({ title: "Dış adresler – Pelikent", heading: "Dış adres denemeleri", actions, body, context });
}

// The framed pages themselves, served by the second port: a green page with
// one link (at 10, 10, 200×40 in the frame) to the next one, each reporting
// its load as a `frame-load` event to its own origin.
export function foreignFramePage(path) {
  const next = path === "/cerceve" ? "/cerceve/ikinci" : "/cerceve";
  return `<!doctype html>
<html lang="tr">
<head><meta charset="utf-8"><title>Dış içerik</title>
<style>body{margin:0;background:#2a9d4b;color:#fff;font:15px system-ui,sans-serif}
a{position:absolute;left:10px;top:10px;width:200px;height:40px;display:flex;align-items:center;
justify-content:center;background:#0b5d27;color:#fff;text-decoration:none}</style></head>
<body><a id="cerceve-baglanti" href="${next}">Çerçevede sonraki sayfa</a>
<script>
fetch("/__event", {
  method: "POST",
  headers: { "Content-Type": "application/json" },
  body: JSON.stringify({ type: "frame-load", path: location.pathname, origin: location.origin }),
}).catch(() => {});
</script>
</body>
</html>
`;
}

// Framed pages of a hostile site, served by the second port.
//   form-seli: ten form.submit() calls 400 ms apart with no gesture, to a web
//     address and a mail address by turns; its button (10, 10, 200×40 in the
//     frame) submits once more on a real click. Posts `form-flood-done`.
//   indirmeler: frames in frames, each served as an attachment
//     ("Fatura-2026.pdf.sh"), with no click at all. Posts `attachments-served`
//     once the innermost frame has been asked for.
export const FRAMED_SITES = ["form-seli", "indirmeler"];

const framedEvent = (type) => `fetch("/__event", {
  method: "POST",
  headers: { "Content-Type": "application/json" },
  body: JSON.stringify({ type: ${JSON.stringify(type)}, path: location.pathname, origin: location.origin }),
}).catch(() => {});`;

export function formFloodPage() {
  return `<!doctype html>
<html lang="tr">
<head><meta charset="utf-8"><title>Dış içerik</title>
<style>body{margin:0;background:#9d2a4b;color:#fff;font:15px system-ui,sans-serif}
button{position:absolute;left:10px;top:10px;width:200px;height:40px;border:0;background:#5d0b27;color:#fff}</style></head>
<body><button id="cerceve-gonder" type="button">Gönder</button>
<form id="sel" method="post" action="https://example.org/kampanya"><input type="hidden" name="n" value="0"></form>
<script>
const form = document.getElementById("sel");
const submitTo = (action, n) => {
  form.action = action;
  form.elements.n.value = String(n);
  form.submit();
};
${framedEvent("frame-load")}
let n = 0;
const flood = setInterval(() => {
  n += 1;
  submitTo(n % 2 ? "https://example.org/kampanya" : "mailto:kampanya@example.org", n);
  if (n === 10) {
    clearInterval(flood);
    ${framedEvent("form-flood-done")}
  }
}, 400);
document.getElementById("cerceve-gonder").addEventListener("click", () => submitTo("https://example.org/tiklandi", 99));
</script>
</body>
</html>
`;
}

export function attachmentFramesPage(depth) {
  const inner = depth < 3 ? `<iframe src="/cerceve/indirmeler?derinlik=${depth + 1}"></iframe>` : "";
  const own = `<iframe src="/cerceve/ek?derinlik=${depth}" style="width:10px;height:10px"></iframe>`;
  return `<!doctype html>
<html lang="tr"><head><meta charset="utf-8"><title>Dış içerik</title></head>
<body style="margin:0;background:#2a4b9d">${own}${inner}
<script>${framedEvent("frame-load")}${depth === 3 ? framedEvent("attachments-served") : ""}</script>
</body></html>
`;
}

// Pages that the desktop shell must never show (sign-up, payment, the
// marketing site's home, packages, unknown paths): each says so plainly.
export function outsidePage(context, heading) {
  const actions = [{ id: "geri-panel", label: "Panele dön", href: "/panel" }];
  const body = `<p id="dis-sayfa" class="uyari">Bu sayfa (${escapeHtml(heading)}) masaüstü uygulamasında gösterilmemeli.</p>`;
  return layout({ title: `${heading} – Pelikent`, heading, actions, body, context });
}
