#include "core/asset_store.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/perfect_hash.hpp"

namespace murbo {

namespace {

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};
using Decoder = std::unique_ptr<BrotliDecoderState, DecoderDeleter>;

constexpr std::size_t chunk_size = 4096;

}  // namespace

std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stored) {
  Decoder decoder{BrotliDecoderCreateInstance(nullptr, nullptr, nullptr)};
  if (!decoder) throw std::bad_alloc();

  std::vector<std::uint8_t> plain;
  plain.reserve(stored.size());
  std::array<std::uint8_t, chunk_size> out_chunk{};
  std::size_t fed = 0;
  const std::uint8_t* next_in = nullptr;
  std::size_t avail_in = 0;
  for (;;) {
    if (avail_in == 0 && fed < stored.size()) {
      avail_in = std::min(chunk_size, stored.size() - fed);
      next_in = stored.data() + fed;
      fed += avail_in;
    }
    std::uint8_t* next_out = out_chunk.data();
    std::size_t avail_out = out_chunk.size();
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    plain.insert(plain.end(), out_chunk.data(), next_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Bytes after the end of the stream mean the entry is not what the
        // build stored.
        if (avail_in != 0 || fed != stored.size()) return std::nullopt;
        return plain;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        if (avail_in == 0 && fed == stored.size()) return std::nullopt;  // truncated
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        break;
      case BROTLI_DECODER_RESULT_ERROR:
      default:
        return std::nullopt;
    }
  }
}

AssetStore::AssetStore(AssetTables tables) : tables_(tables) {
  const std::size_t n = tables_.slots.size();
  if (n != 0 && tables_.seeds.empty()) throw std::invalid_argument("asset store: no hash seeds");
  for (std::size_t i = 0; i < n; ++i) {
    const std::string_view key = tables_.slots[i].key;
    if (perfect_hash_slot(key, tables_.seeds, n) != i) {
      throw std::invalid_argument("asset store: key " + std::string(key) + " is not in its slot");
    }
  }
}

const StoredAsset* AssetStore::find(std::string_view key) const {
  const std::size_t n = tables_.slots.size();
  if (n == 0) return nullptr;
  const StoredAsset& candidate = tables_.slots[perfect_hash_slot(key, tables_.seeds, n)];
  return candidate.key == key ? &candidate : nullptr;
}

std::optional<std::vector<std::uint8_t>> AssetStore::lookup(std::string_view key) const {
  const StoredAsset* asset = find(key);
  if (asset == nullptr) return std::nullopt;
  return brotli_decompress(asset->stored);
}

std::vector<HashSource> AssetStore::hash_sources_for(std::string_view document_key) const {
  std::vector<HashSource> sources(tables_.global_hashes.begin(), tables_.global_hashes.end());
  for (const DocumentHashes& document : tables_.document_hashes) {
    if (document.document_key == document_key) {
      sources.insert(sources.end(), document.sources.begin(), document.sources.end());
      break;
    }
  }
  return sources;
}

}  // namespace murbo
