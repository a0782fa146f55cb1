#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The pieces of murbo-asset-compiler, kept apart from its main so the tests
// can reach them.
namespace murbo::tools {

// One Brotli stream with a 22-bit window. Throws std::runtime_error on failure.
std::vector<std::uint8_t> brotli_compress(std::span<const std::uint8_t> plain, int quality);

// "'sha256-<standard Base64 with padding>'" of the bytes.
std::string sha256_hash_source(std::span<const std::uint8_t> plain);

// Contents of every <script> element without a src attribute, in document
// order, exactly as the bytes stand between the tags.
std::vector<std::string> inline_scripts(std::string_view html);

bool is_script_key(std::string_view key);
bool is_document_key(std::string_view key);

// "/dir/name" for a file below root. Throws std::runtime_error for a file
// outside root.
std::string key_for(const std::filesystem::path& root, const std::filesystem::path& file);

struct PageFile {
  std::string key;
  std::vector<std::uint8_t> plain;
};

struct CompiledAsset {
  std::string key;
  std::size_t plain_size = 0;
  std::vector<std::uint8_t> stored;
};

struct CompiledDocument {
  std::string key;
  std::vector<std::string> inline_hashes;
};

struct CompiledStore {
  std::vector<CompiledAsset> slots;  // in perfect-hash slot order
  std::vector<std::uint32_t> seeds;
  std::vector<std::string> script_hashes;  // global list, by key order
  std::vector<CompiledDocument> documents;
};

// Compresses every file (in parallel), hashes the scripts and the inline
// scripts of the documents, lays out the perfect hash. Throws
// std::runtime_error for repeated keys or a page without "/index.html".
CompiledStore compile_store(const std::vector<PageFile>& files, int quality);

// C++ source defining murbo::embedded_assets() over the compiled store.
std::string emit_store_source(const CompiledStore& store);

}  // namespace murbo::tools
