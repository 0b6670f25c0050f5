// Reads the compiled resource file (.res) the way the Windows linker does and
// checks what the executable will carry: the icon group and its images, the
// version block and the manifest document.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint16_t rt_icon = 3;
constexpr std::uint16_t rt_group_icon = 14;
constexpr std::uint16_t rt_version = 16;
constexpr std::uint16_t rt_manifest = 24;
constexpr std::uint16_t english_us = 1033;

Bytes read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << "cannot read " << path;
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Little-endian reads that fail the test instead of reading past the end.
struct Reader {
  const Bytes& bytes;
  std::size_t at = 0;
  bool ok = true;

  std::uint32_t take(int width) {
    if (at + width > bytes.size()) {
      ok = false;
      at = bytes.size();
      return 0;
    }
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) value = value << 8 | bytes[at + i];
    at += width;
    return value;
  }
  std::uint16_t u16() { return static_cast<std::uint16_t>(take(2)); }
  std::uint32_t u32() { return take(4); }
  void align4() { at = (at + 3) & ~std::size_t{3}; }
};

std::string utf8_from_utf16(const std::u16string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | c >> 18);
      out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// NUL-terminated UTF-16, as resource names and version keys are stored.
std::u16string take_utf16z(Reader& r) {
  std::u16string text;
  while (r.ok) {
    const char16_t c = r.u16();
    if (c == 0) break;
    text += c;
  }
  return text;
}

// A resource type or name: a number (0xFFFF followed by it) or a text.
using NameOrId = std::variant<std::uint16_t, std::string>;

NameOrId take_name_or_id(Reader& r) {
  const std::size_t start = r.at;
  if (r.u16() == 0xFFFF) return r.u16();
  r.at = start;
  return utf8_from_utf16(take_utf16z(r));
}

struct Resource {
  NameOrId type;
  NameOrId name;
  std::uint16_t language = 0;
  Bytes data;
};

// RESOURCEHEADER records one after the other, each and its data aligned to
// 32 bits; the file starts with an empty record that marks it as 32-bit.
std::optional<std::vector<Resource>> parse_res(const Bytes& file) {
  std::vector<Resource> resources;
  Reader r{file};
  while (r.ok && r.at < file.size()) {
    const std::size_t start = r.at;
    const std::uint32_t data_size = r.u32();
    const std::uint32_t header_size = r.u32();
    Resource res;
    res.type = take_name_or_id(r);
    res.name = take_name_or_id(r);
    r.align4();
    r.u32();  // data version
    r.u16();  // memory flags
    res.language = r.u16();
    r.u32();  // version
    r.u32();  // characteristics
    if (!r.ok || r.at != start + header_size || start + header_size + data_size > file.size()) return std::nullopt;
    res.data.assign(file.begin() + start + header_size, file.begin() + start + header_size + data_size);
    resources.push_back(std::move(res));
    r.at = start + header_size + data_size;
    r.align4();
  }
  return r.ok ? std::optional(std::move(resources)) : std::nullopt;
}

class WindowsResources : public testing::Test {
 protected:
  void SetUp() override {
    auto parsed = parse_res(read_file(PELIKENT_RES_FILE));
    ASSERT_TRUE(parsed.has_value()) << "malformed " << PELIKENT_RES_FILE;
    resources = std::move(*parsed);
  }

  const Resource* find(std::uint16_t type, std::uint16_t name) const {
    for (const auto& res : resources)
      if (res.type == NameOrId(type) && res.name == NameOrId(name)) return &res;
    return nullptr;
  }

  std::vector<Resource> resources;
};

TEST_F(WindowsResources, StartsWithTheEmptyRecordAndHoldsOnlyTheExpectedResources) {
  ASSERT_FALSE(resources.empty());
  EXPECT_EQ(resources[0].type, NameOrId(std::uint16_t{0}));
  EXPECT_TRUE(resources[0].data.empty());
  std::vector<std::pair<std::uint16_t, std::uint16_t>> found;
  for (std::size_t i = 1; i < resources.size(); ++i) {
    const auto& res = resources[i];
    ASSERT_TRUE(std::holds_alternative<std::uint16_t>(res.type));
    ASSERT_TRUE(std::holds_alternative<std::uint16_t>(res.name));
    EXPECT_EQ(res.language, english_us);
    found.emplace_back(std::get<std::uint16_t>(res.type), std::get<std::uint16_t>(res.name));
  }
  const std::vector<std::pair<std::uint16_t, std::uint16_t>> expected = {
      {rt_icon, 1}, {rt_icon, 2},           {rt_icon, 3},    {rt_icon, 4},    {rt_icon, 5},
      {rt_icon, 6}, {rt_group_icon, 32512}, {rt_version, 1}, {rt_manifest, 1}};
  EXPECT_EQ(found, expected);
}

// The images of icon.ico in file order, as stored (PNG).
std::vector<Bytes> ico_images(const Bytes& ico) {
  std::vector<Bytes> images;
  Reader r{ico};
  r.u16();
  if (r.u16() != 1) return images;
  const int count = r.u16();
  for (int i = 0; i < count; ++i) {
    r.at = 6 + 16 * i + 8;
    const std::uint32_t size = r.u32();
    const std::uint32_t offset = r.u32();
    if (!r.ok || offset + size > ico.size()) return {};
    images.emplace_back(ico.begin() + offset, ico.begin() + offset + size);
  }
  return images;
}

TEST_F(WindowsResources, IconGroupListsSixPngImagesFrom16To256) {
  const Resource* group = find(rt_group_icon, 32512);
  ASSERT_NE(group, nullptr);
  Reader r{group->data};
  EXPECT_EQ(r.u16(), 0);  // reserved
  EXPECT_EQ(r.u16(), 1);  // icons, not cursors
  ASSERT_EQ(r.u16(), 6);
  const std::vector<Bytes> originals = ico_images(read_file(PELIKENT_ICO_FILE));
  ASSERT_EQ(originals.size(), 6u);

  const int sides[] = {16, 24, 32, 48, 64, 256};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE("image " + std::to_string(i + 1));
    const int side = sides[i];
    const int width = r.take(1), height = r.take(1);
    EXPECT_EQ(width, side % 256);  // 0 stands for 256
    EXPECT_EQ(height, side % 256);
    EXPECT_EQ(r.take(1), 0u);  // no palette
    r.take(1);                 // reserved
    EXPECT_EQ(r.u16(), 1);     // planes
    EXPECT_EQ(r.u16(), 32);    // bits per pixel
    const std::uint32_t bytes_in_resource = r.u32();
    const std::uint16_t id = r.u16();
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(id, i + 1);

    const Resource* icon = find(rt_icon, id);
    ASSERT_NE(icon, nullptr);
    const Bytes& png = icon->data;
    EXPECT_EQ(png.size(), bytes_in_resource);
    EXPECT_EQ(png, originals[i]);
    ASSERT_GE(png.size(), 33u);
    const Bytes signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    EXPECT_TRUE(std::equal(signature.begin(), signature.end(), png.begin()));
    EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
    auto be32 = [&](std::size_t at) {
      return std::uint32_t(png[at]) << 24 | std::uint32_t(png[at + 1]) << 16 | std::uint32_t(png[at + 2]) << 8 |
             png[at + 3];
    };
    EXPECT_EQ(be32(16), static_cast<std::uint32_t>(side));
    EXPECT_EQ(be32(20), static_cast<std::uint32_t>(side));
    EXPECT_EQ(png[24], 8);  // bits per channel
    EXPECT_EQ(png[25], 6);  // RGBA
  }
}

// One node of the version block: a key, a value (text in UTF-16 or binary),
// and child nodes, each aligned to 32 bits.
struct VersionNode {
  std::string key;
  bool text = false;
  Bytes value;
  std::vector<VersionNode> children;
};

std::optional<VersionNode> parse_version_node(const Bytes& bytes, std::size_t start) {
  Reader r{bytes, start};
  const std::uint16_t length = r.u16();
  const std::uint16_t value_length = r.u16();
  const std::uint16_t type = r.u16();
  VersionNode node;
  node.key = utf8_from_utf16(take_utf16z(r));
  node.text = type == 1;
  r.align4();
  const std::size_t end = start + length;
  // A text's length counts 16-bit units, a binary value's counts bytes.
  const std::size_t value_bytes = node.text ? value_length * 2u : value_length;
  if (!r.ok || length < 6 || end > bytes.size() || r.at + value_bytes > end) return std::nullopt;
  node.value.assign(bytes.begin() + r.at, bytes.begin() + r.at + value_bytes);
  r.at += value_bytes;
  r.align4();
  while (r.at < end) {
    auto child = parse_version_node(bytes, r.at);
    if (!child) return std::nullopt;
    const std::size_t child_length = bytes[r.at] | bytes[r.at + 1] << 8;
    node.children.push_back(std::move(*child));
    r.at += child_length;
    r.align4();
  }
  return node;
}

std::string text_value(const VersionNode& node) {
  std::u16string text;
  for (std::size_t i = 0; i + 1 < node.value.size(); i += 2)
    text += static_cast<char16_t>(node.value[i] | node.value[i + 1] << 8);
  while (!text.empty() && text.back() == u'\0') text.pop_back();
  return utf8_from_utf16(text);
}

const VersionNode* child(const VersionNode& node, const std::string& key) {
  for (const auto& c : node.children)
    if (c.key == key) return &c;
  return nullptr;
}

class VersionBlock : public WindowsResources {
 protected:
  void SetUp() override {
    WindowsResources::SetUp();
    const Resource* version = find(rt_version, 1);
    ASSERT_NE(version, nullptr);
    auto parsed = parse_version_node(version->data, 0);
    ASSERT_TRUE(parsed.has_value()) << "malformed version block";
    root = std::move(*parsed);
  }
  VersionNode root;
};

TEST_F(VersionBlock, FixedPartSaysVersion1000ApplicationForWindowsNt) {
  EXPECT_EQ(root.key, "VS_VERSION_INFO");
  ASSERT_EQ(root.value.size(), 52u);
  Reader r{root.value};
  const std::uint32_t expected[] = {
      0xFEEF04BD,              // signature
      0x00010000,              // structure version
      0x00010000, 0x00000000,  // file version 1.0.0.0
      0x00010000, 0x00000000,  // product version 1.0.0.0
      0x3F,                    // flags mask
      0,                       // flags
      0x40004,                 // Windows NT, 32-bit API
      1,                       // application
      0,                       // subtype
      0,          0,           // date
  };
  for (std::uint32_t field : expected) EXPECT_EQ(r.u32(), field);
}

TEST_F(VersionBlock, StringTableHoldsExactlyTheProductTexts) {
  const VersionNode* strings = child(root, "StringFileInfo");
  ASSERT_NE(strings, nullptr);
  ASSERT_EQ(strings->children.size(), 1u);
  const VersionNode& table = strings->children[0];
  EXPECT_EQ(table.key, "000004b0");
  std::map<std::string, std::string> values;
  for (const auto& entry : table.children) {
    EXPECT_TRUE(entry.text) << entry.key;
    values[entry.key] = text_value(entry);
  }
  const std::map<std::string, std::string> expected = {
      {"CompanyName", "Velmora Yazılım"}, {"FileDescription", "Pelikent"},
      {"FileVersion", "1.0.0"},           {"LegalCopyright", PELIKENT_EXPECTED_COPYRIGHT},
      {"ProductName", "Pelikent"},        {"ProductVersion", "1.0.0"},
  };
  EXPECT_EQ(values, expected);
}

TEST_F(VersionBlock, TranslationIsLanguageNeutralUnicode) {
  const VersionNode* vars = child(root, "VarFileInfo");
  ASSERT_NE(vars, nullptr);
  const VersionNode* translation = child(*vars, "Translation");
  ASSERT_NE(translation, nullptr);
  EXPECT_FALSE(translation->text);
  EXPECT_EQ(translation->value, (Bytes{0x00, 0x00, 0xB0, 0x04}));
}

TEST_F(WindowsResources, ManifestDeclaresOnlyTheCommonControlsDependency) {
  const Resource* manifest = find(rt_manifest, 1);
  ASSERT_NE(manifest, nullptr);
  EXPECT_EQ(manifest->data, read_file(PELIKENT_MANIFEST_FILE));
  const std::string text(manifest->data.begin(), manifest->data.end());
  for (const char* wanted : {"<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">",
                             "type=\"win32\"", "name=\"Microsoft.Windows.Common-Controls\"", "version=\"6.0.0.0\"",
                             "processorArchitecture=\"*\"", "publicKeyToken=\"6595b64144ccf1df\"", "language=\"*\""})
    EXPECT_NE(text.find(wanted), std::string::npos) << wanted;
  for (const char* unwanted :
       {"trustInfo", "requestedExecutionLevel", "dpiAware", "dpiAwareness", "compatibility", "windowsSettings"})
    EXPECT_EQ(text.find(unwanted), std::string::npos) << unwanted;
  auto count = [&](const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("<dependency>"), 1u);
  EXPECT_EQ(count("<assemblyIdentity"), 1u);
}

}  // namespace
