/*
 * Builds, parses and queries version blocks, which are trees of nodes with a length, a key, a
 * value and children. BuildVersionBlock describes the tree as NodeSpec values and WriteNode turns
 * it into bytes. Reading copies no tree: ParseNode views one node in place, FindChild walks its
 * siblings, and QueryVersionValue follows a path down from the root. ReadVersionStrings and
 * FixedFileVersionHigh are built on that query, and ReadVersionData joins them to the platform's
 * file reading.
 */
#include "core/about/versioninfo.h"

#include <cstdio>
#include <stdexcept>

#include "core/text/utf.h"
#include "platform/platform.h"

namespace marvetta {
namespace {

constexpr std::uint32_t kFixedInfoSignature = 0xFEEF04BD;
constexpr std::size_t kFixedInfoSize = 52;

// Rounds up to a multiple of four: 5 becomes 8, and 8 stays 8.
std::size_t Align4(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

std::uint16_t Word(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

std::uint32_t DWord(std::span<const std::uint8_t> b, std::size_t at) {
  return Word(b, at) | (std::uint32_t{Word(b, at + 2)} << 16);
}

// ---- writing ----

struct NodeSpec {
  std::string key;
  std::vector<std::uint8_t> value;
  std::uint16_t value_length = 0;  // as stored: units for text, bytes for binary
  // 1 marks a text value and 0 a binary one; ParseNode relies on this to size the value.
  std::uint16_t type = 1;
  std::vector<NodeSpec> children;
};

void PutWord(std::vector<std::uint8_t>& out, std::uint16_t w) {
  out.push_back(static_cast<std::uint8_t>(w & 0xFF));
  out.push_back(static_cast<std::uint8_t>(w >> 8));
}

void PutDWord(std::vector<std::uint8_t>& out, std::uint32_t d) {
  PutWord(out, static_cast<std::uint16_t>(d & 0xFFFF));
  PutWord(out, static_cast<std::uint16_t>(d >> 16));
}

void PutText(std::vector<std::uint8_t>& out, std::string_view text) {
  for (char16_t unit : Utf8ToUtf16(text)) PutWord(out, unit);
  PutWord(out, 0);
}

// Aligns against the start of the whole buffer. That agrees with the reader, which counts from
// each node's own start, because every node begins on a multiple of four.
void Pad(std::vector<std::uint8_t>& out) { out.resize(Align4(out.size()), 0); }

// Writes the node depth first. The length is known only once the children are out, so its two
// bytes start as zero and are filled in at the end. It covers the children and the padding between
// them, but not the padding that follows the node, which is why FindChild rounds it up.
void WriteNode(std::vector<std::uint8_t>& out, const NodeSpec& node) {
  std::size_t start = out.size();
  PutWord(out, 0);  // wLength, set below
  PutWord(out, node.value_length);
  PutWord(out, node.type);
  PutText(out, node.key);
  Pad(out);
  out.insert(out.end(), node.value.begin(), node.value.end());
  for (const NodeSpec& child : node.children) {
    Pad(out);
    WriteNode(out, child);
  }
  std::size_t length = out.size() - start;
  out[start] = static_cast<std::uint8_t>(length & 0xFF);
  out[start + 1] = static_cast<std::uint8_t>(length >> 8);
}

NodeSpec StringNode(const std::string& key, const std::string& value) {
  NodeSpec node{key, {}, 0, 1, {}};
  PutText(node.value, value);
  // The count is in 16-bit units and includes the closing zero: "1.0" takes 8 bytes and is stored
  // as 4.
  node.value_length = static_cast<std::uint16_t>(node.value.size() / 2);
  return node;
}

// ---- reading ----

struct Node {
  std::u16string key;
  VersionValue value;
  // Like the value, a view into the caller's block, so the block must outlive the node.
  std::span<const std::uint8_t> children;  // the bytes holding the child nodes
};

// Parses the node at the start of `bytes`; nothing when it does not fit.
std::optional<Node> ParseNode(std::span<const std::uint8_t> bytes) {
  // The three header words take 6 bytes, so anything shorter cannot be a node.
  if (bytes.size() < 6) return std::nullopt;
  std::size_t length = Word(bytes, 0);
  std::size_t value_length = Word(bytes, 2);
  std::uint16_t type = Word(bytes, 4);
  if (length < 6 || length > bytes.size()) return std::nullopt;
  // From here every bound is the node's own end, so a damaged key or value length cannot reach
  // into a sibling.
  bytes = bytes.first(length);
  Node node;
  std::size_t at = 6;
  for (;; at += 2) {
    // A key that meets the node's end before its zero unit makes the whole node invalid.
    if (at + 2 > bytes.size()) return std::nullopt;
    char16_t unit = Word(bytes, at);
    if (unit == 0) break;
    node.key.push_back(unit);
  }
  at = Align4(at + 2);
  std::size_t value_bytes = type == 1 ? value_length * 2 : value_length;
  // The first test must come before the subtraction, which would otherwise wrap round to a huge
  // unsigned number.
  if (at > bytes.size() || value_bytes > bytes.size() - at) return std::nullopt;
  node.value = {bytes.subspan(at, value_bytes), type == 1};
  at = Align4(at + value_bytes);
  // Rounding up can carry the position past the end of a last, unpadded value; the node then
  // simply has no children.
  node.children = at < bytes.size() ? bytes.subspan(at) : std::span<const std::uint8_t>();
  return node;
}

// Ignores case for ASCII letters only, so "OriginalFileName" also finds an entry spelled
// "OriginalFilename". The lengths compare UTF-16 units with bytes, which suits the ASCII keys used
// here.
bool SameKey(std::u16string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto lower = [](char32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

std::optional<Node> FindChild(const Node& parent, std::string_view key) {
  std::span<const std::uint8_t> rest = parent.children;
  while (rest.size() >= 6) {
    // A child that does not parse ends the search, since its length cannot be relied on to find
    // the next one.
    std::optional<Node> child = ParseNode(rest);
    if (!child) return std::nullopt;
    if (SameKey(child->key, key)) return child;
    // ParseNode has accepted a length of at least 6, so the step is at least 8 and the loop always
    // moves forward.
    std::size_t step = Align4(Word(rest, 0));
    if (step >= rest.size()) break;
    rest = rest.subspan(step);
  }
  return std::nullopt;
}

std::runtime_error LastOSError() {
  return std::runtime_error(SystemErrorMessage(platform::NoDataErrorCode()));
}

}  // namespace

std::vector<std::uint8_t> BuildVersionBlock(const VersionBlockContents& contents) {
  // The value length is in bytes because the type is 0; the thirteen double words put below make
  // up exactly these 52 bytes.
  NodeSpec root{"VS_VERSION_INFO", {}, kFixedInfoSize, 0, {}};
  auto ms = [](const std::array<std::uint16_t, 4>& v) {
    return (std::uint32_t{v[0]} << 16) | v[1];
  };
  auto ls = [](const std::array<std::uint16_t, 4>& v) {
    return (std::uint32_t{v[2]} << 16) | v[3];
  };
  PutDWord(root.value, kFixedInfoSignature);
  PutDWord(root.value, 0x00010000);  // structure version
  PutDWord(root.value, ms(contents.file_version));
  PutDWord(root.value, ls(contents.file_version));
  PutDWord(root.value, ms(contents.product_version));
  PutDWord(root.value, ls(contents.product_version));
  PutDWord(root.value, 0x3F);        // file flags mask
  PutDWord(root.value, 0);           // file flags
  PutDWord(root.value, 0x00040004);  // VOS_NT_WINDOWS32
  PutDWord(root.value, 1);           // VFT_APP
  PutDWord(root.value, 0);           // subtype
  PutDWord(root.value, 0);           // date, high
  PutDWord(root.value, 0);           // date, low

  if (!contents.tables.empty()) {
    NodeSpec string_info{"StringFileInfo", {}, 0, 1, {}};
    for (const auto& [key, strings] : contents.tables) {
      NodeSpec table{key, {}, 0, 1, {}};
      for (const auto& [name, value] : strings) table.children.push_back(StringNode(name, value));
      string_info.children.push_back(std::move(table));
    }
    root.children.push_back(std::move(string_info));
  }
  if (!contents.translations.empty()) {
    NodeSpec translation{"Translation", {}, 0, 0, {}};
    for (auto [language, code_page] : contents.translations) {
      PutWord(translation.value, language);
      PutWord(translation.value, code_page);
    }
    // Binary, so counted in bytes: four for each pair of language and code page.
    translation.value_length = static_cast<std::uint16_t>(translation.value.size());
    NodeSpec var_info{"VarFileInfo", {}, 0, 1, {}};
    var_info.children.push_back(std::move(translation));
    root.children.push_back(std::move(var_info));
  }
  std::vector<std::uint8_t> out;
  WriteNode(out, root);
  return out;
}

// Empty path parts are skipped, so a leading or trailing backslash does no harm and "\" alone
// gives the root's value. The result points into the block and is valid only as long as the block
// is.
std::optional<VersionValue> QueryVersionValue(std::span<const std::uint8_t> block,
                                              std::string_view path) {
  std::optional<Node> node = ParseNode(block);
  while (node && !path.empty()) {
    std::size_t cut = path.find('\\');
    std::string_view part = path.substr(0, cut);
    path = cut == std::string_view::npos ? std::string_view() : path.substr(cut + 1);
    if (!part.empty()) node = FindChild(*node, part);
  }
  if (!node) return std::nullopt;
  return node->value;
}

void ReadVersionStrings(std::span<const std::uint8_t> block, TEXEVersionData& data) {
  std::optional<VersionValue> translation =
      QueryVersionValue(block, "\\VarFileInfo\\Translation\\");
  // Only the first language and code page pair is used, and it needs four bytes.
  if (!translation || translation->bytes.size() < 4) throw LastOSError();
  char table[9];
  // The string table's key is the pair in hexadecimal: language 0x0409 with code page 0x04B0 gives
  // "040904B0", eight digits and the closing zero.
  std::snprintf(table, sizeof table, "%.4X%.4X", Word(translation->bytes, 0),
                Word(translation->bytes, 2));
  const std::string prefix = std::string("\\StringFileInfo\\") + table + "\\";

  const std::pair<const char*, std::string*> fields[] = {
      {"CompanyName", &data.CompanyName},           {"FileDescription", &data.FileDescription},
      {"FileVersion", &data.FileVersion},           {"InternalName", &data.InternalName},
      {"LegalCopyright", &data.LegalCopyright},     {"LegalTrademarks", &data.LegalTrademarks},
      {"OriginalFileName", &data.OriginalFileName}, {"ProductName", &data.ProductName},
      {"ProductVersion", &data.ProductVersion},     {"Comments", &data.Comments},
      {"PrivateBuild", &data.PrivateBuild},         {"SpecialBuild", &data.SpecialBuild},
  };
  for (const auto& [key, field] : fields) {
    std::optional<VersionValue> value = QueryVersionValue(block, prefix + key);
    // A missing entry leaves its field as the caller passed it in.
    if (!value) continue;
    std::u16string text;
    // The bound leaves out an odd last byte, and the text ends at the first zero unit even when
    // the stored length goes on.
    for (std::size_t i = 0; i + 1 < value->bytes.size(); i += 2) {
      char16_t unit = Word(value->bytes, i);
      if (unit == 0) break;
      text.push_back(unit);
    }
    *field = Utf16ToUtf8(text);
  }
}

std::optional<std::uint32_t> FixedFileVersionHigh(std::span<const std::uint8_t> block) {
  std::optional<VersionValue> fixed = QueryVersionValue(block, "\\");
  if (!fixed || fixed->bytes.size() < kFixedInfoSize ||
      DWord(fixed->bytes, 0) != kFixedInfoSignature)
    return std::nullopt;
  // Offset 8 follows the signature and the structure version, and holds the major number in its
  // upper half and the minor in its lower.
  return DWord(fixed->bytes, 8);
}

std::string FormatAppVersion(std::optional<std::uint32_t> file_version_high) {
  // Without a version every bit is set, which reads "65535.65535"; 0x00020005 reads "2.5".
  std::uint32_t v = file_version_high.value_or(0xFFFFFFFF);
  return std::to_string(v >> 16) + "." + std::to_string(v & 0xFFFF);
}

std::vector<std::uint8_t> ReadVersionData(const std::string& path, TEXEVersionData& data) {
  std::vector<std::uint8_t> block;
  try {
    block = platform::ReadVersionBlock(path);
  } catch (const platform::SystemError& e) {
    // Callers thus meet std::runtime_error both for a failed read and for a block without a
    // translation.
    throw std::runtime_error(SystemErrorMessage(e.code()));
  }
  ReadVersionStrings(block, data);
  return block;
}

std::string SystemErrorMessage(int code) {
  return "System Error.  Code: " + std::to_string(code) + ".\n" + platform::ErrorDescription(code);
}

}  // namespace marvetta
