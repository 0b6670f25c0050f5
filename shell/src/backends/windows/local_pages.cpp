#include "local_pages.hpp"

#include <shlwapi.h>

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

HRESULT respond(ICoreWebView2WebResourceRequestedEventArgs* args, ICoreWebView2Environment* environment,
                int status, std::wstring_view reason, const std::wstring& headers, const std::vector<std::uint8_t>& body) {
  ComPtr<IStream> stream =
      ComPtr<IStream>::adopt(SHCreateMemStream(body.data(), static_cast<UINT>(body.size())));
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

bool is_local_address(std::string_view address) {
  if (!address.starts_with(local_origin)) return false;
  const std::string_view rest = address.substr(local_origin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

std::string local_path(std::string_view address) {
  std::string_view rest = address.substr(local_origin.size());
  rest = rest.substr(0, rest.find_first_of("?#"));
  return rest.empty() ? std::string("/") : std::string(rest);
}

namespace {

HRESULT filter_local_requests(ICoreWebView2* view) {
  const std::wstring filter = wide(local_origin) + L"/*";
  // Requests of every source kind where the runtime offers it: the older
  // filter does not see those of an iframe of another origin nor of a
  // worker, and an unseen request for the local host goes to the network,
  // where *.localhost is the loopback address any local user may listen on.
  if (auto view22 = ComPtr<ICoreWebView2>(view).query<ICoreWebView2_22>(IID_ICoreWebView2_22))
    if (SUCCEEDED(view22->AddWebResourceRequestedFilterWithRequestSourceKinds(
            filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL)))
      return S_OK;
  return view->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
}

HRESULT refuse_local_frames(ICoreWebView2* view, EngineRegistration& registration) {
  // The local pages are top-level documents of the shell's own windows;
  // no page frames one (a frame of them would be the shell's own origin
  // inside a remote page). Decided before the frame's request is sent.
  return registration.add(
      view, &ICoreWebView2::add_FrameNavigationStarting, &ICoreWebView2::remove_FrameNavigationStarting,
      PELIKENT_CALLBACK(ICoreWebView2NavigationStartingEventHandler,
                        [](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) -> HRESULT {
                          EngineString uri;
                          if (FAILED(args->get_Uri(uri.put())) || is_local_address(uri.utf8()))
                            return args->put_Cancel(TRUE);
                          return S_OK;
                        })
          .get());
}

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
        if (!is_local_address(address)) return S_OK;  // not ours: the engine fetches it
        const std::wstring plain = L"Content-Type: text/plain; charset=utf-8";
        if (pages == LocalPages::refused) return respond(args, kept.get(), 403, L"Forbidden", plain, {});
        if (!manifest.assets) return respond(args, kept.get(), 404, L"Not Found", plain, {});
        platform::Result<platform::Asset> asset = manifest.assets(local_path(address));
        if (!asset) {
          const std::string text = asset.error();
          return respond(args, kept.get(), 404, L"Not Found", plain, std::vector<std::uint8_t>(text.begin(), text.end()));
        }
        std::wstring headers = L"Content-Type: " + wide(asset->content_type) + L"\r\nCache-Control: no-store";
        if (manifest.content_security_policy)
          headers += L"\r\nContent-Security-Policy: " + wide(*manifest.content_security_policy);
        return respond(args, kept.get(), 200, L"OK", headers, asset->bytes);
      });
  const HRESULT served = requests_.add(view, &ICoreWebView2::add_WebResourceRequested,
                                      &ICoreWebView2::remove_WebResourceRequested, handler.get());
  if (FAILED(served)) return platform::failure(registration_failure(context, "WebResourceRequested", served));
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
