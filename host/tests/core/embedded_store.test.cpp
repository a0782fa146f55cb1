// The store generated at build time, checked against the page folder itself.
#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <set>
#include <thread>

#include "core/asset_store.hpp"
#include "fixture_store.hpp"

namespace murbo {
namespace {

namespace fs = std::filesystem;

std::string expected_hash_source(const std::vector<std::uint8_t>& plain) {
  std::unique_ptr<GChecksum, decltype(&g_checksum_free)> sha{g_checksum_new(G_CHECKSUM_SHA256),
                                                             g_checksum_free};
  g_checksum_update(sha.get(), plain.data(), static_cast<gssize>(plain.size()));
  guint8 digest[32];
  gsize size = sizeof digest;
  g_checksum_get_digest(sha.get(), digest, &size);
  std::unique_ptr<gchar, decltype(&g_free)> base64{g_base64_encode(digest, size), g_free};
  return "'sha256-" + std::string(base64.get()) + "'";
}

std::set<std::string> page_keys() {
  std::set<std::string> keys;
  const fs::path root = MURBO_TEST_PAGE_DIR;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::string key = entry.path().lexically_relative(root).generic_string();
    key.insert(key.begin(), '/');
    keys.insert(std::move(key));
  }
  return keys;
}

TEST(EmbeddedStore, HoldsEveryPageFileByteForByte) {
  const AssetStore& store = embedded_assets();
  const std::set<std::string> keys = page_keys();
  for (const char* required : {"/index.html", "/style.css", "/app.js", "/ribbon.png", "/murbo.png",
                               "/bingo-logo.png", "/icon.png"}) {
    EXPECT_TRUE(keys.contains(required)) << required << " missing from the page folder";
  }
  std::set<std::string> stored;
  for (const StoredAsset& asset : store.assets()) stored.insert(std::string(asset.key));
  EXPECT_EQ(stored, keys);
  for (const std::string& key : keys) {
    const auto plain = store.lookup(key);
    ASSERT_TRUE(plain) << key;
    EXPECT_TRUE(*plain == test::read_page_file(key.substr(1))) << key << " differs from the file";
    EXPECT_LT(store.find(key)->stored.size(), plain->size() + 64) << key;
  }
}

TEST(EmbeddedStore, HashesEveryScriptAndNoStyle) {
  const AssetStore& store = embedded_assets();
  const auto sources = store.hash_sources_for("/index.html");
  std::vector<std::string> scripts;
  for (const std::string& key : page_keys()) {
    if (key.ends_with(".js") || key.ends_with(".mjs")) scripts.push_back(key);
  }
  // index.html's own inline scripts, found here independently of the compiler.
  const std::string html = test::text(test::read_page_file("index.html"));
  const std::regex inline_script(R"(<script(?![^>]*\ssrc\s*=)[^>]*>([\s\S]*?)</script)",
                                 std::regex::icase);
  std::vector<std::string> inline_hashes;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), inline_script);
       it != std::sregex_iterator(); ++it) {
    const std::string body = (*it)[1];
    inline_hashes.push_back(expected_hash_source(test::bytes(body)));
  }

  ASSERT_EQ(sources.size(), scripts.size() + inline_hashes.size());
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    EXPECT_EQ(sources[i].kind, HashKind::script);
    EXPECT_EQ(sources[i].text, expected_hash_source(test::read_page_file(scripts[i].substr(1))))
        << scripts[i];
    EXPECT_EQ(sources[i].text.size(), 53u);
  }
  for (std::size_t i = 0; i < inline_hashes.size(); ++i) {
    EXPECT_EQ(sources[scripts.size() + i].text, inline_hashes[i]);
  }
}

TEST(EmbeddedStore, ConcurrentLookupsDoNotInterfere) {
  const AssetStore& store = embedded_assets();
  const std::set<std::string> key_set = page_keys();
  const std::vector<std::string> keys(key_set.begin(), key_set.end());
  std::vector<std::vector<std::uint8_t>> expected;
  expected.reserve(keys.size());
  for (const std::string& key : keys) expected.push_back(test::read_page_file(key.substr(1)));
  std::vector<int> mismatches(4, 0);
  {
    std::vector<std::jthread> threads;
    for (std::size_t t = 0; t < mismatches.size(); ++t) {
      threads.emplace_back([&, t] {
        for (std::size_t round = 0; round < 20; ++round) {
          const std::size_t i = (t + round) % keys.size();
          const auto plain = store.lookup(keys[i]);
          if (!plain || *plain != expected[i]) ++mismatches[t];
        }
      });
    }
  }
  EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace murbo
