#include "fixture_store.hpp"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "core/perfect_hash.hpp"
#include "page_compiler.hpp"

namespace murbo::test {

FixtureStore& FixtureStore::add(std::string key, std::string_view plain) {
  return add_stored(std::move(key), tools::brotli_compress(bytes(plain), 5));
}

FixtureStore& FixtureStore::add_stored(std::string key, std::vector<std::uint8_t> stored) {
  entries_.push_back({std::move(key), std::move(stored)});
  return *this;
}

FixtureStore& FixtureStore::add_script_hash(std::string text) {
  global_.push_back({HashKind::script, texts_.emplace_back(std::move(text))});
  return *this;
}

FixtureStore& FixtureStore::add_document(std::string key, std::vector<std::string> inline_hashes) {
  auto& sources = document_sources_.emplace_back();
  for (auto& hash : inline_hashes) {
    sources.push_back({HashKind::script, texts_.emplace_back(std::move(hash))});
  }
  documents_.push_back({texts_.emplace_back(std::move(key)), sources});
  return *this;
}

const AssetStore& FixtureStore::store() {
  std::vector<std::string_view> keys;
  for (const Entry& entry : entries_) keys.push_back(entry.key);
  const auto layout = build_perfect_hash(keys);
  if (!layout) throw std::logic_error("fixture keys repeat");
  seeds_ = layout->seeds;
  slots_.assign(entries_.size(), {});
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    slots_[layout->slot_of[i]] = {entries_[i].key, entries_[i].stored};
  }
  built_.clear();
  built_.emplace_back(AssetTables{slots_, seeds_, global_, documents_});
  return built_.back();
}

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

std::string text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

std::vector<std::uint8_t> read_page_file(std::string_view name) {
  const std::string path = std::string(MURBO_TEST_PAGE_DIR) + "/" + std::string(name);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace murbo::test
