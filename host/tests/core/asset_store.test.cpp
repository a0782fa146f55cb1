#include "core/asset_store.hpp"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <stdexcept>

#include "core/perfect_hash.hpp"
#include "fixture_store.hpp"
#include "page_compiler.hpp"

namespace murbo {
namespace {

using test::bytes;
using test::FixtureStore;
using test::text;

std::vector<std::uint8_t> random_bytes(std::size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::vector<std::uint8_t> data(size);
  for (auto& b : data) b = static_cast<std::uint8_t>(generator());
  return data;
}

TEST(PerfectHash, PlacesEveryKeyInItsOwnSlot) {
  for (std::size_t count : {1u, 2u, 7u, 64u, 1000u}) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i) names.push_back("/dir/file-" + std::to_string(i));
    const std::vector<std::string_view> keys(names.begin(), names.end());
    const auto layout = build_perfect_hash(keys);
    ASSERT_TRUE(layout) << count;
    std::set<std::size_t> slots;
    for (std::size_t i = 0; i < count; ++i) {
      EXPECT_EQ(perfect_hash_slot(keys[i], layout->seeds, count), layout->slot_of[i]);
      slots.insert(layout->slot_of[i]);
    }
    EXPECT_EQ(slots.size(), count) << "slots collide for " << count << " keys";
    EXPECT_LT(*slots.rbegin(), count);
  }
}

TEST(PerfectHash, RefusesRepeatedKeysAndHandlesNone) {
  const std::vector<std::string_view> repeated = {"/a", "/b", "/a"};
  EXPECT_FALSE(build_perfect_hash(repeated));
  const auto empty = build_perfect_hash({});
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->slot_of.empty());
}

TEST(BrotliDecompress, AcceptsOnlyOneWholeStream) {
  const std::vector<std::uint8_t> plain = random_bytes(20000, 1);
  const std::vector<std::uint8_t> stored = tools::brotli_compress(plain, 5);
  ASSERT_EQ(brotli_decompress(stored), plain);

  std::vector<std::uint8_t> truncated(stored.begin(), stored.end() - 1);
  std::vector<std::uint8_t> trailing = stored;
  trailing.push_back(0);
  std::vector<std::uint8_t> flipped = tools::brotli_compress(bytes(std::string(5000, 'x')), 5);
  flipped[flipped.size() / 2] ^= 0xff;
  const struct {
    const char* what;
    std::vector<std::uint8_t> stored;
  } broken[] = {
      {"empty", {}},
      {"truncated", truncated},
      {"trailing byte", trailing},
      {"flipped byte", flipped},
      {"not brotli", bytes("plain text, not a stream")},
  };
  for (const auto& c : broken) EXPECT_FALSE(brotli_decompress(c.stored)) << c.what;
}

TEST(BrotliDecompress, RoundTripsAcrossChunkBoundaries) {
  // Sizes around the 4 KiB buffers, and output much larger than the input.
  for (std::size_t size : {0u, 1u, 4095u, 4096u, 4097u, 65536u, 300001u}) {
    const auto plain = random_bytes(size, static_cast<unsigned>(size));
    EXPECT_EQ(brotli_decompress(tools::brotli_compress(plain, 1)), plain) << size;
  }
  const std::vector<std::uint8_t> zeros(2 << 20, 0);
  const auto stored = tools::brotli_compress(zeros, 5);
  ASSERT_LT(stored.size(), 4096u);
  EXPECT_EQ(brotli_decompress(stored), zeros);
}

TEST(AssetStore, LookupGivesAFreshBufferEveryCall) {
  FixtureStore fixture;
  const AssetStore& store = fixture.add("/a.txt", "alpha").add("/b.txt", "beta").store();
  auto first = store.lookup("/a.txt");
  ASSERT_TRUE(first);
  EXPECT_EQ(text(*first), "alpha");
  (*first)[0] = 'X';  // the caller owns it; the store must not see this
  const auto second = store.lookup("/a.txt");
  ASSERT_TRUE(second);
  EXPECT_EQ(text(*second), "alpha");
  EXPECT_NE(first->data(), second->data());
  EXPECT_EQ(text(*store.lookup("/b.txt")), "beta");
}

TEST(AssetStore, KeysMatchExactly) {
  FixtureStore fixture;
  const AssetStore& store = fixture.add("/app.js", "js").add("/dir/x.css", "css").store();
  for (const char* absent : {"app.js", "/APP.JS", "/app.js/", "/app.j", "/app.jss", "", "/", "/dir",
                             "/x.css", "//app.js"}) {
    EXPECT_FALSE(store.lookup(absent)) << absent;
    EXPECT_EQ(store.find(absent), nullptr) << absent;
  }
  EXPECT_TRUE(store.lookup("/dir/x.css"));
}

TEST(AssetStore, CorruptAssetCountsAsAbsent) {
  FixtureStore fixture;
  const AssetStore& store =
      fixture.add("/good.txt", "fine").add_stored("/bad.txt", bytes("\x1b\xff garbage")).store();
  EXPECT_NE(store.find("/bad.txt"), nullptr);  // present in the table...
  EXPECT_FALSE(store.lookup("/bad.txt"));      // ...but not decodable
  EXPECT_EQ(text(*store.lookup("/good.txt")), "fine");
}

TEST(AssetStore, EmptyStoreFindsNothing) {
  const AssetStore store{AssetTables{}};
  EXPECT_FALSE(store.lookup("/index.html"));
  EXPECT_TRUE(store.hash_sources_for("/index.html").empty());
}

TEST(AssetStore, RefusesTablesNotLaidOutByTheHash) {
  const std::uint8_t stored[] = {0x3b};
  const StoredAsset assets[] = {{"/a", stored}, {"/b", stored}};
  const auto layout = build_perfect_hash(std::vector<std::string_view>{"/a", "/b"});
  ASSERT_TRUE(layout);
  // The right order is accepted, the swapped one refused, no seeds refused.
  const StoredAsset in_order[] = {assets[layout->slot_of[0] == 0 ? 0 : 1],
                                  assets[layout->slot_of[0] == 0 ? 1 : 0]};
  const StoredAsset swapped[] = {in_order[1], in_order[0]};
  EXPECT_NO_THROW(AssetStore(AssetTables{in_order, layout->seeds, {}, {}}));
  EXPECT_THROW(AssetStore(AssetTables{swapped, layout->seeds, {}, {}}), std::invalid_argument);
  EXPECT_THROW(AssetStore(AssetTables{in_order, {}, {}, {}}), std::invalid_argument);
}

TEST(AssetStore, HashSourcesAreGlobalThenTheDocumentsOwn) {
  FixtureStore fixture;
  const AssetStore& store = fixture.add("/index.html", "<p>")
                                .add("/other.html", "<p>")
                                .add_script_hash("'sha256-global1'")
                                .add_script_hash("'sha256-global2'")
                                .add_document("/index.html", {})
                                .add_document("/other.html", {"'sha256-inline'"})
                                .store();
  auto texts = [&](std::string_view key) {
    std::vector<std::string_view> out;
    for (const HashSource& s : store.hash_sources_for(key)) {
      EXPECT_EQ(s.kind, HashKind::script);
      out.push_back(s.text);
    }
    return out;
  };
  using V = std::vector<std::string_view>;
  EXPECT_EQ(texts("/index.html"), (V{"'sha256-global1'", "'sha256-global2'"}));
  EXPECT_EQ(texts("/other.html"), (V{"'sha256-global1'", "'sha256-global2'", "'sha256-inline'"}));
  EXPECT_EQ(texts("/unlisted.html"), (V{"'sha256-global1'", "'sha256-global2'"}));
}

}  // namespace
}  // namespace murbo
