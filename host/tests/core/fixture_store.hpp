#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "core/asset_store.hpp"

namespace murbo::test {

// A store built in the test from plain texts (compressed here) or raw stored
// bytes, laid out with the same perfect hash as the generated one.
class FixtureStore {
 public:
  FixtureStore& add(std::string key, std::string_view plain);
  FixtureStore& add_stored(std::string key, std::vector<std::uint8_t> stored);
  FixtureStore& add_script_hash(std::string text);
  FixtureStore& add_document(std::string key, std::vector<std::string> inline_hashes);

  // Valid until the next add.
  const AssetStore& store();

 private:
  struct Entry {
    std::string key;
    std::vector<std::uint8_t> stored;
  };
  std::deque<Entry> entries_;
  std::deque<std::string> texts_;
  std::vector<HashSource> global_;
  std::deque<std::vector<HashSource>> document_sources_;
  std::vector<DocumentHashes> documents_;
  std::vector<StoredAsset> slots_;
  std::vector<std::uint32_t> seeds_;
  std::vector<AssetStore> built_;
};

std::vector<std::uint8_t> bytes(std::string_view text);
std::string text(const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> read_page_file(std::string_view name);

}  // namespace murbo::test
