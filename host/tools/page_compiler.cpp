#include "page_compiler.hpp"

#include <brotli/encode.h>
#include <glib.h>

#include <algorithm>
#include <future>
#include <memory>
#include <stdexcept>

#include "core/ascii.hpp"
#include "core/perfect_hash.hpp"

namespace murbo::tools {

namespace {

struct ChecksumDeleter {
  void operator()(GChecksum* checksum) const { g_checksum_free(checksum); }
};
struct GFreeDeleter {
  void operator()(gchar* text) const { g_free(text); }
};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Does `text` at `pos` start with `word` (lower case), ignoring case?
bool at_word(std::string_view text, std::size_t pos, std::string_view word) {
  if (text.size() - pos < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (ascii_lower(text[pos + i]) != word[i]) return false;
  }
  return true;
}

// Position of the end tag "</name" (followed by space, "/" or ">"), or npos.
std::size_t find_end_tag(std::string_view html, std::size_t from, std::string_view name) {
  for (std::size_t pos = html.find("</", from); pos != std::string_view::npos;
       pos = html.find("</", pos + 1)) {
    const std::size_t after = pos + 2 + name.size();
    if (at_word(html, pos + 2, name) && (after >= html.size() || is_space(html[after]) ||
                                         html[after] == '/' || html[after] == '>')) {
      return pos;
    }
  }
  return std::string_view::npos;
}

struct Tag {
  std::string name;  // lower case
  bool has_src = false;
  std::size_t end = 0;  // just after ">"
};

// Reads the start tag at `pos` (html[pos] == '<', a letter follows).
Tag read_start_tag(std::string_view html, std::size_t pos) {
  Tag tag;
  std::size_t i = pos + 1;
  while (i < html.size() && !is_space(html[i]) && html[i] != '/' && html[i] != '>') {
    tag.name.push_back(ascii_lower(html[i++]));
  }
  while (i < html.size() && html[i] != '>') {
    if (is_space(html[i]) || html[i] == '/') {
      ++i;
      continue;
    }
    std::string attribute;
    while (i < html.size() && !is_space(html[i]) && html[i] != '/' && html[i] != '>' &&
           html[i] != '=') {
      attribute.push_back(ascii_lower(html[i++]));
    }
    if (attribute == "src") tag.has_src = true;
    while (i < html.size() && is_space(html[i])) ++i;
    if (i < html.size() && html[i] == '=') {
      ++i;
      while (i < html.size() && is_space(html[i])) ++i;
      if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
        const std::size_t close = html.find(html[i], i + 1);
        i = close == std::string_view::npos ? html.size() : close + 1;
      } else {
        while (i < html.size() && !is_space(html[i]) && html[i] != '>') ++i;
      }
    } else if (attribute.empty()) {
      ++i;  // a stray "=" or quote
    }
  }
  tag.end = i < html.size() ? i + 1 : html.size();
  return tag;
}

bool is_raw_text_element(std::string_view name) {
  static constexpr std::string_view names[] = {"script",   "style",    "textarea", "title",
                                               "xmp",      "iframe",   "noembed",  "noframes",
                                               "noscript", "plaintext"};
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

void append_literal_bytes(std::string& out, std::span<const std::uint8_t> bytes) {
  static constexpr char octal[] = "01234567";
  std::size_t column = 0;
  out += "    \"";
  for (std::uint8_t b : bytes) {
    if (column >= 96) {
      out += "\"\n    \"";
      column = 0;
    }
    if (b >= 0x20 && b < 0x7f && b != '"' && b != '\\' && b != '?') {
      out.push_back(static_cast<char>(b));
      column += 1;
    } else {
      // Always three digits, so a digit that follows cannot join the escape.
      out.push_back('\\');
      out.push_back(octal[(b >> 6) & 7]);
      out.push_back(octal[(b >> 3) & 7]);
      out.push_back(octal[b & 7]);
      column += 4;
    }
  }
  out += "\"";
}

std::string string_literal(std::string_view text) {
  std::string out;
  append_literal_bytes(out, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  return out.substr(4);  // no indentation inside an expression
}

}  // namespace

std::vector<std::uint8_t> brotli_compress(std::span<const std::uint8_t> plain, int quality) {
  std::vector<std::uint8_t> stored(BrotliEncoderMaxCompressedSize(plain.size()));
  if (stored.empty()) stored.resize(16);  // the bound is 0 for very large inputs
  std::size_t stored_size = stored.size();
  if (!BrotliEncoderCompress(quality, 22, BROTLI_MODE_GENERIC, plain.size(), plain.data(),
                             &stored_size, stored.data())) {
    throw std::runtime_error("Brotli compression failed");
  }
  stored.resize(stored_size);
  return stored;
}

std::string sha256_hash_source(std::span<const std::uint8_t> plain) {
  std::unique_ptr<GChecksum, ChecksumDeleter> checksum{g_checksum_new(G_CHECKSUM_SHA256)};
  if (!checksum) throw std::runtime_error("SHA-256 is not available");
  g_checksum_update(checksum.get(), plain.data(), static_cast<gssize>(plain.size()));
  guint8 digest[32];
  gsize digest_size = sizeof digest;
  g_checksum_get_digest(checksum.get(), digest, &digest_size);
  std::unique_ptr<gchar, GFreeDeleter> base64{g_base64_encode(digest, digest_size)};
  return "'sha256-" + std::string(base64.get()) + "'";
}

std::vector<std::string> inline_scripts(std::string_view html) {
  std::vector<std::string> scripts;
  std::size_t pos = 0;
  while ((pos = html.find('<', pos)) != std::string_view::npos) {
    if (html.substr(pos, 4) == "<!--") {
      const std::size_t close = html.find("-->", pos + 4);
      pos = close == std::string_view::npos ? html.size() : close + 3;
      continue;
    }
    if (pos + 1 >= html.size() || !is_letter(html[pos + 1])) {
      ++pos;
      continue;
    }
    const Tag tag = read_start_tag(html, pos);
    pos = tag.end;
    if (!is_raw_text_element(tag.name)) continue;
    if (tag.name == "plaintext") break;  // the rest of the document is text
    const std::size_t close = find_end_tag(html, pos, tag.name);
    const std::size_t content_end = close == std::string_view::npos ? html.size() : close;
    if (tag.name == "script" && !tag.has_src) {
      scripts.emplace_back(html.substr(pos, content_end - pos));
    }
    pos = content_end;
  }
  return scripts;
}

bool is_script_key(std::string_view key) { return key.ends_with(".js") || key.ends_with(".mjs"); }

bool is_document_key(std::string_view key) { return key.ends_with(".html"); }

std::string key_for(const std::filesystem::path& root, const std::filesystem::path& file) {
  const std::filesystem::path relative =
      std::filesystem::absolute(file).lexically_normal().lexically_relative(
          std::filesystem::absolute(root).lexically_normal());
  if (relative.empty() || relative == "." || *relative.begin() == "..") {
    throw std::runtime_error(file.string() + " is not inside " + root.string());
  }
  std::string key = relative.generic_string();
  key.insert(key.begin(), '/');
  return key;
}

CompiledStore compile_store(const std::vector<PageFile>& files, int quality) {
  std::vector<std::string_view> keys;
  keys.reserve(files.size());
  for (const PageFile& file : files) keys.push_back(file.key);
  if (std::find(keys.begin(), keys.end(), "/index.html") == keys.end()) {
    throw std::runtime_error("the page folder has no index.html");
  }
  const auto layout = build_perfect_hash(keys);
  if (!layout) throw std::runtime_error("repeated asset keys: no perfect hash exists");

  // The pictures dominate the build time; compress them side by side.
  std::vector<std::future<std::vector<std::uint8_t>>> compressed;
  compressed.reserve(files.size());
  for (const PageFile& file : files) {
    compressed.push_back(std::async(
        std::launch::async, [&file, quality] { return brotli_compress(file.plain, quality); }));
  }

  CompiledStore store;
  store.seeds = layout->seeds;
  store.slots.resize(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    CompiledAsset& slot = store.slots[layout->slot_of[i]];
    slot.key = files[i].key;
    slot.plain_size = files[i].plain.size();
    slot.stored = compressed[i].get();
  }

  std::vector<std::size_t> by_key(files.size());
  for (std::size_t i = 0; i < by_key.size(); ++i) by_key[i] = i;
  std::sort(by_key.begin(), by_key.end(),
            [&](std::size_t a, std::size_t b) { return files[a].key < files[b].key; });
  for (std::size_t i : by_key) {
    const PageFile& file = files[i];
    if (is_script_key(file.key)) store.script_hashes.push_back(sha256_hash_source(file.plain));
    if (is_document_key(file.key)) {
      CompiledDocument document{file.key, {}};
      const std::string_view text{reinterpret_cast<const char*>(file.plain.data()),
                                  file.plain.size()};
      for (const std::string& script : inline_scripts(text)) {
        document.inline_hashes.push_back(sha256_hash_source(
            {reinterpret_cast<const std::uint8_t*>(script.data()), script.size()}));
      }
      store.documents.push_back(std::move(document));
    }
  }
  return store;
}

std::string emit_store_source(const CompiledStore& store) {
  std::size_t stored_total = 0;
  for (const CompiledAsset& asset : store.slots) stored_total += asset.stored.size();
  std::string out;
  out.reserve(stored_total * 4 + 4096);
  out +=
      "// Generated by murbo-asset-compiler from the page folder. Do not edit: it is\n"
      "// rebuilt whenever a page file changes.\n"
      "#include <cstdint>\n#include <span>\n\n#include \"core/asset_store.hpp\"\n\n"
      "namespace murbo {\n\nnamespace {\n\n"
      "std::span<const std::uint8_t> bytes_of(const char* data, std::size_t size) {\n"
      "  return {reinterpret_cast<const std::uint8_t*>(data), size};\n}\n\n";
  for (std::size_t i = 0; i < store.slots.size(); ++i) {
    const CompiledAsset& asset = store.slots[i];
    out += "// " + string_literal(asset.key) + ": " + std::to_string(asset.plain_size) +
           " bytes, stored as " + std::to_string(asset.stored.size()) + "\n";
    out += "constexpr char stored_" + std::to_string(i) + "[] =\n";
    append_literal_bytes(out, asset.stored);
    out += ";\n\n";
  }
  out += "}  // namespace\n\nconst AssetStore& embedded_assets() {\n";

  out += "  static constexpr std::uint32_t seeds[] = {";
  for (std::size_t i = 0; i < store.seeds.size(); ++i) {
    out += (i ? ", " : "") + std::to_string(store.seeds[i]) + "u";
  }
  out += "};\n  static const StoredAsset slots[] = {\n";
  for (std::size_t i = 0; i < store.slots.size(); ++i) {
    const std::string name = "stored_" + std::to_string(i);
    out += "      {";
    out += string_literal(store.slots[i].key);
    out += ", bytes_of(";
    out += name;
    out += ", sizeof ";
    out += name;
    out += " - 1)},\n";
  }
  out += "  };\n";

  auto hash_array = [&out](const std::string& name, const std::vector<std::string>& hashes) {
    if (hashes.empty()) return std::string("std::span<const HashSource>{}");
    out += "  static constexpr HashSource " + name + "[] = {\n";
    for (const std::string& hash : hashes) {
      out += "      {HashKind::script, " + string_literal(hash) + "},\n";
    }
    out += "  };\n";
    return name;
  };
  const std::string global = hash_array("global_hashes", store.script_hashes);
  std::vector<std::string> document_arrays;
  for (std::size_t i = 0; i < store.documents.size(); ++i) {
    document_arrays.push_back(
        hash_array("document_" + std::to_string(i), store.documents[i].inline_hashes));
  }
  std::string documents = "std::span<const DocumentHashes>{}";
  if (!store.documents.empty()) {
    out += "  static const DocumentHashes documents[] = {\n";
    for (std::size_t i = 0; i < store.documents.size(); ++i) {
      out +=
          "      {" + string_literal(store.documents[i].key) + ", " + document_arrays[i] + "},\n";
    }
    out += "  };\n";
    documents = "documents";
  }
  out += "  static const AssetStore store{AssetTables{slots, seeds, " + global + ", " + documents +
         "}};\n  return store;\n}\n\n}  // namespace murbo\n";
  return out;
}

}  // namespace murbo::tools
