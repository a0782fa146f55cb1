#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace murbo {

enum class HashKind { script, style };

// One CSP source expression such as "'sha256-…='". The text points at
// static storage (the generated store) or at storage the caller keeps alive.
struct HashSource {
  HashKind kind;
  std::string_view text;

  bool operator==(const HashSource&) const = default;
};

// One asset: its key ("/name") and its bytes as one Brotli stream.
struct StoredAsset {
  std::string_view key;
  std::span<const std::uint8_t> stored;
};

struct DocumentHashes {
  std::string_view document_key;
  std::span<const HashSource> sources;  // inline scripts of that document
};

// The raw tables of a store. `slots` is laid out by the perfect hash of
// core/perfect_hash.hpp: the asset with key k sits at
// slots[perfect_hash_slot(k, seeds, slots.size())].
struct AssetTables {
  std::span<const StoredAsset> slots;
  std::span<const std::uint32_t> seeds;
  std::span<const HashSource> global_hashes;
  std::span<const DocumentHashes> document_hashes;
};

// Read-only store of compressed assets. Holds views only: whoever builds
// it keeps the tables alive. Safe to use from several threads at once.
class AssetStore {
 public:
  // Throws std::invalid_argument if the tables are inconsistent (an asset
  // not in the slot its key hashes to, or seeds missing for a non-empty store).
  explicit AssetStore(AssetTables tables);

  // Plain bytes of the asset, decompressed into a fresh buffer on every call.
  // nullopt when the key is absent or its stored bytes do not decompress.
  std::optional<std::vector<std::uint8_t>> lookup(std::string_view key) const;

  // The stored (compressed) entry for an exact key, or nullptr.
  const StoredAsset* find(std::string_view key) const;

  // Global hash sources followed by the document's own.
  std::vector<HashSource> hash_sources_for(std::string_view document_key) const;

  // Every asset, in slot order.
  std::span<const StoredAsset> assets() const { return tables_.slots; }

 private:
  AssetTables tables_;
};

// Decodes one complete Brotli stream; nullopt if it is corrupt, truncated or
// followed by extra bytes.
std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stored);

// The store generated from the page folder at build time (library
// murbo_embedded_assets).
const AssetStore& embedded_assets();

}  // namespace murbo
