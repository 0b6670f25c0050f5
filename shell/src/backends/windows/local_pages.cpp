#include "local_pages.hpp"

#include <shlwapi.h>

#include <optional>

#include "com_callback.hpp"
#include "text.hpp"

namespace pelikent::windows {
namespace {

bool has_scheme(std::string_view url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = url[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))) return false;
  }
  return true;
}

HRESULT respond(ICoreWebView2WebResourceRequestedEventArgs* args, ICoreWebView2Environment* environment, int status,
                std::wstring_view reason, const std::wstring& headers, const std::vector<std::uint8_t>& body) {
  ComPtr<IStream> stream = ComPtr<IStream>::adopt(SHCreateMemStream(body.data(), static_cast<UINT>(body.size())));
  if (!stream) return E_OUTOFMEMORY;
  ComPtr<ICoreWebView2WebResourceResponse> response;
  const std::wstring reason_text(reason);
  HRESULT made = environment->CreateWebResourceResponse(stream.get(), status, reason_text.c_str(), headers.c_str(),
                                                        response.put());
  if (FAILED(made)) return made;
  return args->put_Response(response.get());
}

}  // namespace

std::string web_view_address(std::string_view url) {
  if (has_scheme(url)) return std::string(url);
  while (!url.empty() && url.front() == '/') url.remove_prefix(1);
  return std::string(local_origin) + "/" + std::string(url);
}

OriginMatch match_local_origin(std::string_view address) {
  static const Url origin = *parse_url(local_origin);
  return match_origin(address, origin);
}

bool is_local_address(std::string_view address) { return match_local_origin(address) == OriginMatch::exact; }

std::string local_path(std::string_view address) {
  const platform::Result<Url> url = parse_url(address);
  if (!url || url->path.empty()) return "/";
  return url->path;
}

namespace {

// The engine matches a filter against the whole address as a glob: these
// reach the local host under any scheme and port, and with a user name.
constexpr const wchar_t* local_host_filters[] = {L"*://pelikent.localhost*", L"*@pelikent.localhost*"};

const auto worker_kinds = static_cast<COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS>(
    static_cast<int>(COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SHARED_WORKER) |
    static_cast<int>(COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SERVICE_WORKER));

HRESULT filter_local_requests(ICoreWebView2* view) {
  // Requests of the view's own documents, frames of another origin among
  // them, where the runtime tells source kinds apart: the older filter does
  // not see a frame of another origin, and an unseen request for the local
  // host goes to the network, where *.localhost is the loopback address any
  // local user may listen on. Workers' requests are one view's (WorkerRequests).
  auto view22 = ComPtr<ICoreWebView2>(view).query<ICoreWebView2_22>(IID_ICoreWebView2_22);
  for (const wchar_t* filter : local_host_filters) {
    HRESULT added = E_NOINTERFACE;
    if (view22)
      added = view22->AddWebResourceRequestedFilterWithRequestSourceKinds(
          filter, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT);
    if (FAILED(added)) added = view->AddWebResourceRequestedFilter(filter, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    if (FAILED(added)) return added;
  }
  return S_OK;
}

HRESULT filter_worker_requests(ICoreWebView2* view) {
  auto view22 = ComPtr<ICoreWebView2>(view).query<ICoreWebView2_22>(IID_ICoreWebView2_22);
  if (!view22) return E_NOINTERFACE;
  for (const wchar_t* filter : local_host_filters)
    if (const HRESULT added = view22->AddWebResourceRequestedFilterWithRequestSourceKinds(
            filter, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL, worker_kinds);
        FAILED(added))
      return added;
  return S_OK;
}

std::optional<std::string> header(ICoreWebView2WebResourceRequest* request, const wchar_t* name) {
  ComPtr<ICoreWebView2HttpRequestHeaders> headers;
  if (FAILED(request->get_Headers(headers.put())) || !headers) return std::nullopt;
  BOOL present = FALSE;
  if (FAILED(headers->Contains(name, &present)) || !present) return std::nullopt;
  EngineString value;
  if (FAILED(headers->GetHeader(name, value.put()))) return std::nullopt;
  return value.utf8();
}

// A worker's request names its origin where the engine sets Origin (a
// request across origins, any request but GET and HEAD) and, otherwise,
// in its Referer (the worker's address, or its origin across origins);
// page script can set neither. A request with neither names no one.
bool is_from_local_worker(ICoreWebView2WebResourceRequest* request) {
  if (std::optional<std::string> origin = header(request, L"Origin")) return is_local_address(*origin);
  if (std::optional<std::string> referrer = header(request, L"Referer")) return is_local_address(*referrer);
  return false;
}

COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS source_kind(ICoreWebView2WebResourceRequestedEventArgs* args) {
  COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kind = COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT;
  auto args2 =
      ComPtr<ICoreWebView2WebResourceRequestedEventArgs>(args).query<ICoreWebView2WebResourceRequestedEventArgs2>(
          IID_ICoreWebView2WebResourceRequestedEventArgs2);
  if (!args2 || FAILED(args2->get_RequestedSourceKind(&kind)))
    return COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT;
  return kind;
}

HRESULT refuse_local_frames(ICoreWebView2* view, EngineRegistration& registration) {
  // The local pages are top-level documents of the shell's own windows;
  // no page frames one (a frame of them would be the shell's own origin
  // inside a remote page), nor the local host in another form. Decided
  // before the frame's request is sent.
  return registration.add(
      view, &ICoreWebView2::add_FrameNavigationStarting, &ICoreWebView2::remove_FrameNavigationStarting,
      PELIKENT_CALLBACK(ICoreWebView2NavigationStartingEventHandler,
                        [](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) -> HRESULT {
                          EngineString uri;
                          if (FAILED(args->get_Uri(uri.put())) ||
                              match_local_origin(uri.utf8()) != OriginMatch::elsewhere)
                            return args->put_Cancel(TRUE);
                          return S_OK;
                        })
          .get());
}

}  // namespace

void WorkerRequests::view_ready(ICoreWebView2* view) {
  views_.push_back(view);
  if (holder_ == nullptr) hand_over();
}

void WorkerRequests::view_gone(ICoreWebView2* view) {
  std::erase(views_, view);
  if (holder_ != view) return;
  holder_ = nullptr;
  hand_over();
}

void WorkerRequests::hand_over() {
  // A view that refuses the filter (closed with its browser process, or a
  // runtime without source kinds) cannot hold it.
  for (ICoreWebView2* view : views_)
    if (SUCCEEDED(filter_worker_requests(view))) {
      holder_ = view;
      return;
    }
}

namespace {

class LocalPagesComponent final : public WindowComponent {
 public:
  platform::Result<> attach(const ViewContext& context, LocalPages pages);

 private:
  EngineRegistration frames_;
  EngineRegistration requests_;
};

platform::Result<> LocalPagesComponent::attach(const ViewContext& context, LocalPages pages) {
  // Without the filter, the handler or the frames' refusal the local
  // origin's requests would go to the network: the window cannot go on.
  ICoreWebView2* view = context.view;
  if (const HRESULT added = filter_local_requests(view); FAILED(added))
    return platform::failure(registration_failure(context, "AddWebResourceRequestedFilter", added));
  if (const HRESULT refused = refuse_local_frames(view, frames_); FAILED(refused))
    return platform::failure(registration_failure(context, "FrameNavigationStarting", refused));
  ComPtr<ICoreWebView2Environment> kept(context.environment);
  const platform::Manifest& manifest = *context.manifest;
  auto handler = PELIKENT_CALLBACK(
      ICoreWebView2WebResourceRequestedEventHandler,
      [kept, &manifest, pages](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) -> HRESULT {
        ComPtr<ICoreWebView2WebResourceRequest> request;
        if (FAILED(args->get_Request(request.put())) || !request) return S_OK;
        EngineString uri;
        if (FAILED(request->get_Uri(uri.put()))) return S_OK;
        const std::string address = uri.utf8();
        const OriginMatch match = match_local_origin(address);
        if (match == OriginMatch::elsewhere) return S_OK;  // not ours: the engine fetches it
        const std::wstring plain = L"Content-Type: text/plain; charset=utf-8";
        if (match == OriginMatch::imitation) return respond(args, kept.get(), 403, L"Forbidden", plain, {});
        // A worker's request may come to this view from any window: it is
        // answered for the worker's own origin, not for this window.
        const bool from_worker = source_kind(args) != COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT;
        const bool served = from_worker ? is_from_local_worker(request.get()) : pages == LocalPages::served;
        if (!served) return respond(args, kept.get(), 403, L"Forbidden", plain, {});
        if (!manifest.assets) return respond(args, kept.get(), 404, L"Not Found", plain, {});
        platform::Result<platform::Asset> asset = manifest.assets(local_path(address));
        if (!asset) {
          const std::string text = asset.error();
          return respond(args, kept.get(), 404, L"Not Found", plain,
                         std::vector<std::uint8_t>(text.begin(), text.end()));
        }
        std::wstring headers = L"Content-Type: " + wide(asset->content_type) + L"\r\nCache-Control: no-store";
        if (manifest.content_security_policy)
          headers += L"\r\nContent-Security-Policy: " + wide(*manifest.content_security_policy);
        return respond(args, kept.get(), 200, L"OK", headers, asset->bytes);
      });
  const HRESULT served = requests_.add(view, &ICoreWebView2::add_WebResourceRequested,
                                       &ICoreWebView2::remove_WebResourceRequested, handler.get());
  if (FAILED(served)) return platform::failure(registration_failure(context, "WebResourceRequested", served));
  // The workers' filter, if no other view holds it (WorkerRequests).
  if (context.workers != nullptr) context.workers->view_ready(view);
  return {};
}

}  // namespace

platform::Result<std::unique_ptr<WindowComponent>> make_local_pages_component(const ViewContext& context) {
  auto component = std::make_unique<LocalPagesComponent>();
  const LocalPages pages =
      is_local_address(web_view_address(context.definition->url)) ? LocalPages::served : LocalPages::refused;
  if (platform::Result<> attached = component->attach(context, pages); !attached)
    return platform::failure(attached.error());
  return component;
}

}  // namespace pelikent::windows
