#include "core/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "asset_table.hpp"
#include "codecs/url_host.hpp"

namespace pelikent {
namespace {

using asset_data::Entry;

// The request path as the table's keys are written, without the leading "/".
std::string normalized_path(std::string_view request_path) {
  if (request_path.ends_with('/')) request_path.remove_suffix(1);
  std::string path = url_detail::percent_decode(request_path);
  if (path.starts_with('/')) path.erase(0, 1);
  if (path.empty()) path = "index.html";
  return path;
}

const Entry* find_entry(std::string_view key) {
  const auto table = asset_data::entries();
  const auto it =
      std::lower_bound(table.begin(), table.end(), key, [](const Entry& e, std::string_view k) { return e.key < k; });
  if (it == table.end() || it->key != key) return nullptr;
  return &*it;
}

const Entry* find_with_fallbacks(const std::string& path) {
  const std::array<std::string, 4> candidates = {"/" + path, "/" + path + ".html", "/" + path + "/index.html",
                                                 std::string("/index.html")};
  for (const auto& key : candidates)
    if (const Entry* entry = find_entry(key)) return entry;
  return nullptr;
}

std::string content_type_for(std::string_view key) {
  static constexpr std::pair<std::string_view, std::string_view> types[] = {
      {".html", "text/html"},    {".png", "image/png"},         {".js", "text/javascript"}, {".css", "text/css"},
      {".svg", "image/svg+xml"}, {".json", "application/json"}, {".ico", "image/x-icon"},   {".txt", "text/plain"},
  };
  for (const auto& [extension, type] : types)
    if (key.ends_with(extension)) return std::string(type);
  return "application/octet-stream";
}

platform::Result<std::vector<std::uint8_t>> decompress(const Entry& entry) {
  std::vector<std::uint8_t> bytes(entry.size);
  std::size_t decoded = bytes.size();
  // A fixed-size output buffer also rejects a stream longer than recorded.
  if (BrotliDecoderDecompress(entry.brotli_size, entry.brotli, &decoded, bytes.data()) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      decoded != entry.size)
    return platform::failure("asset damaged: " + std::string(entry.key));
  return bytes;
}

}  // namespace

platform::Result<platform::Asset> lookup_asset(std::string_view request_path) {
  const std::string path = normalized_path(request_path);
  const Entry* entry = find_with_fallbacks(path);
  if (!entry) return platform::failure("asset not found: " + path);
  auto bytes = decompress(*entry);
  if (!bytes) return std::unexpected(bytes.error());
  return platform::Asset{std::move(*bytes), content_type_for(entry->key)};
}

platform::Icon default_window_icon() {
  const auto to_icon = [](const asset_data::IconImage& image) {
    return platform::Icon{image.width, image.height, std::vector<std::uint8_t>(image.rgba.begin(), image.rgba.end())};
  };
  const auto images = asset_data::icon_images();
  platform::Icon icon = to_icon(images.front());
  for (const asset_data::IconImage& image : images.subspan(1))
    if (image.width > icon.width) icon.larger.push_back(to_icon(image));
  std::sort(icon.larger.begin(), icon.larger.end(),
            [](const platform::Icon& a, const platform::Icon& b) { return a.width < b.width; });
  return icon;
}

}  // namespace pelikent
