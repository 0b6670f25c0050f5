// Build-time asset packer.
//
//   pelikent_pack_assets <page-folder> <icon.ico> <out.cpp>
//
// Writes a C++ source that defines the asset table of asset_table.hpp: every
// regular file below <page-folder>, keyed "/" + its relative path with forward
// slashes, each compressed as one brotli stream, sorted by key; and every
// image of <icon.ico> (PNGs, the first 16 pixels square) decoded to RGBA, in
// the file's order. Data that brotli cannot shrink much is stored in
// uncompressed meta-blocks.
#include <brotli/decode.h>
#include <brotli/encode.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "brotli_stored.hpp"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
template <class T>
using Result = std::expected<T, std::string>;

constexpr unsigned first_icon_side = 16;

Result<Bytes> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected("cannot read " + path.string());
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Result<Bytes> brotli_compress(const Bytes& input) {
  Bytes out(BrotliEncoderMaxCompressedSize(input.size()));
  std::size_t out_size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, input.size(), input.data(),
                             &out_size, out.data()))
    return std::unexpected(std::string("brotli compression failed"));
  out.resize(out_size);
  // Already compressed data (PNG) saves a percent or so, and costs a full
  // decode at every request; store it instead when it saves under 1/16.
  if (out.size() > input.size() - input.size() / 16) out = pelikent::brotli_stored(input);
  // A stream that does not give back its input would only show at run time.
  Bytes check(input.size() + 1);  // one spare byte: a longer output shows
  std::size_t check_size = check.size();
  if (BrotliDecoderDecompress(out.size(), out.data(), &check_size, check.data()) != BROTLI_DECODER_RESULT_SUCCESS ||
      check_size != input.size() || !std::equal(input.begin(), input.end(), check.begin()))
    return std::unexpected(std::string("brotli stream does not decode to its input"));
  return out;
}

std::uint32_t little_endian(const Bytes& b, std::size_t at, int width) {
  std::uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | b[at + i];
  return value;
}

struct IconImage {
  int width = 0;
  int height = 0;
  Bytes rgba;
};

// Every image of an ICO file, each stored as a PNG; the first must be
// 16 × 16, the default window icon.
Result<std::vector<IconImage>> icon_images(const Bytes& ico) {
  if (ico.size() < 6 || little_endian(ico, 0, 2) != 0 || little_endian(ico, 2, 2) != 1 || little_endian(ico, 4, 2) == 0)
    return std::unexpected(std::string("not an icon file"));
  const std::size_t count = little_endian(ico, 4, 2);
  if (ico.size() < 6 + 16 * count) return std::unexpected(std::string("icon directory outside the file"));
  std::vector<IconImage> images;
  for (std::size_t index = 0; index < count; ++index) {
    const std::size_t entry = 6 + 16 * index;
    const std::size_t size = little_endian(ico, entry + 8, 4);
    const std::size_t offset = little_endian(ico, entry + 12, 4);
    const std::string which = "icon image " + std::to_string(index + 1);
    if (offset > ico.size() || size > ico.size() - offset) return std::unexpected(which + " outside the file");

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, ico.data() + offset, size))
      return std::unexpected(which + " is not a PNG: " + std::string(image.message));
    // The directory gives 0 for 256; the PNG's own header is the size.
    const unsigned listed_width = ico[entry] == 0 ? 256 : ico[entry];
    const unsigned listed_height = ico[entry + 1] == 0 ? 256 : ico[entry + 1];
    if (image.width != listed_width || image.height != listed_height) {
      png_image_free(&image);
      return std::unexpected(which + " is not of the size its directory entry gives");
    }
    if (index == 0 && (image.width != first_icon_side || image.height != first_icon_side)) {
      png_image_free(&image);
      return std::unexpected(std::string("first icon image is not 16 x 16"));
    }
    image.format = PNG_FORMAT_RGBA;
    Bytes rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr))
      return std::unexpected("cannot decode " + which + ": " + std::string(image.message));
    images.push_back({static_cast<int>(image.width), static_cast<int>(image.height), std::move(rgba)});
  }
  return images;
}

void write_bytes(std::ostream& out, const std::string& name, const Bytes& bytes) {
  out << "alignas(16) const std::uint8_t " << name << "[] = {";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % 32 == 0) out << '\n';
    out << static_cast<unsigned>(bytes[i]) << ',';
  }
  if (bytes.empty()) out << '0';  // no zero-length arrays
  out << "\n};\n";
}

// Keys go into a C++ string literal; escape everything but plain printable ASCII.
std::string string_literal(const std::string& text) {
  std::string out = "\"";
  char buffer[8];
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '?') {
      out += static_cast<char>(c);
    } else {
      std::snprintf(buffer, sizeof buffer, "\\%03o", c);
      out += buffer;
    }
  }
  return out + "\"";
}

struct Packed {
  std::string key;
  Bytes brotli;
  std::size_t size = 0;
};

Result<std::vector<Packed>> pack_folder(const fs::path& folder) {
  std::vector<Packed> packed;
  std::error_code error;
  fs::recursive_directory_iterator it(folder, error), end;
  if (error) return std::unexpected("cannot list " + folder.string() + ": " + error.message());
  for (; it != end; it.increment(error)) {
    if (error) return std::unexpected("cannot list " + folder.string() + ": " + error.message());
    if (!it->is_regular_file()) continue;
    auto bytes = read_file(it->path());
    if (!bytes) return std::unexpected(bytes.error());
    auto compressed = brotli_compress(*bytes);
    if (!compressed) return std::unexpected(compressed.error() + " for " + it->path().string());
    packed.push_back(
        {"/" + it->path().lexically_relative(folder).generic_string(), std::move(*compressed), bytes->size()});
  }
  std::sort(packed.begin(), packed.end(), [](const Packed& a, const Packed& b) { return a.key < b.key; });
  return packed;
}

std::string table_source(const std::vector<Packed>& packed, const std::vector<IconImage>& icons) {
  std::ostringstream out;
  out << "// Generated by pelikent_pack_assets; do not edit.\n"
         "#include \"asset_table.hpp\"\n\n"
         "namespace pelikent::asset_data {\nnamespace {\n\n";
  for (std::size_t i = 0; i < packed.size(); ++i) {
    out << "// " << packed[i].key << ": " << packed[i].size << " bytes, " << packed[i].brotli.size() << " stored\n";
    write_bytes(out, "entry_" + std::to_string(i), packed[i].brotli);
  }
  for (std::size_t i = 0; i < icons.size(); ++i) {
    out << "// icon image " << i + 1 << ": " << icons[i].width << " x " << icons[i].height << ", RGBA\n";
    write_bytes(out, "icon_" + std::to_string(i), icons[i].rgba);
  }
  out << "\nconstexpr Entry table[] = {\n";
  for (std::size_t i = 0; i < packed.size(); ++i)
    out << "  {" << string_literal(packed[i].key) << ", entry_" << i << ", " << packed[i].brotli.size() << ", "
        << packed[i].size << "},\n";
  if (packed.empty()) out << "  {},\n";
  out << "};\n\nconstexpr IconImage icons[] = {\n";
  for (std::size_t i = 0; i < icons.size(); ++i)
    out << "  {" << icons[i].width << ", " << icons[i].height << ", {icon_" << i << ", " << icons[i].rgba.size()
        << "}},\n";
  out << "};\n\n}  // namespace\n\n"
         "std::span<const Entry> entries() { return {table, "
      << packed.size()
      << "}; }\n\n"
         "std::span<const IconImage> icon_images() { return icons; }\n\n}  // namespace pelikent::asset_data\n";
  return out.str();
}

Result<void> write_file(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out.flush()) return std::unexpected("cannot write " + path.string());
  return {};
}

Result<void> pack(const fs::path& folder, const fs::path& icon, const fs::path& output) {
  auto packed = pack_folder(folder);
  if (!packed) return std::unexpected(packed.error());
  auto ico = read_file(icon);
  if (!ico) return std::unexpected(ico.error());
  auto icons = icon_images(*ico);
  if (!icons) return std::unexpected(icon.string() + ": " + icons.error());
  for (const auto& p : *packed)
    std::printf("asset %s: %zu bytes, %zu stored\n", p.key.c_str(), p.size, p.brotli.size());
  return write_file(output, table_source(*packed, *icons));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <page-folder> <icon.ico> <out.cpp>\n", argv[0]);
    return 2;
  }
  if (auto done = pack(argv[1], argv[2], argv[3]); !done) {
    std::fprintf(stderr, "pelikent_pack_assets: %s\n", done.error().c_str());
    return 1;
  }
  return 0;
}
