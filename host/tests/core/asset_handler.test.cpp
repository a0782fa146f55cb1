#include "core/asset_handler.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "core/csp.hpp"
#include "fixture_store.hpp"

namespace murbo {
namespace {

using test::bytes;
using test::FixtureStore;
using test::text;

constexpr std::string_view origin = "murbo://localhost";

const std::string* header(const Response& response, std::string_view name) {
  for (const auto& [key, value] : response.headers) {
    if (key == name) return &value;
  }
  return nullptr;
}

TEST(RequestSteps, PathFromTheAddress) {
  const struct {
    std::string_view url;
    std::string path;
  } cases[] = {
      {"murbo://localhost/index.html", "/index.html"},
      {"murbo://localhost", ""},
      {"murbo://localhost/", ""},
      {"murbo://localhost/?x=1", ""},
      {"murbo://localhost#top", ""},
      {"murbo://localhost/style.css?v=2#a", "/style.css"},
      {"murbo://localhost/a#b?c", "/a"},
      {"murbo://localhost/app.js/", "/app.js"},
      {"murbo://localhost/app.js//", "/app.js/"},  // only one "/" goes
      {"murbo://localhost/app%2Ejs", "/app.js"},
      {"murbo://localhost/app%2ejs", "/app.js"},
      {"murbo://localhost/a%20b", "/a b"},
      {"murbo://localhost/a%2Fb%2F", "/a/b/"},  // decoded after the "/" was cut
      {"murbo://localhost/%25", "/%"},
      {"murbo://localhost/%zz%4", "/%zz%4"},  // not an escape: kept
      {"murbo://localhost/%", "/%"},
      {"murbo://localhost/%E3%83%93", "/\xe3\x83\x93"},  // valid UTF-8 kept
      {"murbo://localhost/%FF", "/\xef\xbf\xbd"},
      {"murbo://localhost/%C3", "/\xef\xbf\xbd"},
      {"murbo://localhost/%C3%28", "/\xef\xbf\xbd("},
      {"murbo://localhost/%E3%83", "/\xef\xbf\xbd"},  // one maximal subpart, one mark
      {"murbo://localhost/%ED%A0%80", "/\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // surrogate
      {"murbo://localhost/%F4%90%80%80x", "/\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbdx"},
      {"murbo://localhost/%C0%AF", "/\xef\xbf\xbd\xef\xbf\xbd"},  // overlong
      {"murbo://localhost/\xff", "/\xef\xbf\xbd"},                // raw bytes too
      {"murbo://localhostx/app.js", "x/app.js"},
      {"http://murbo.localhost/app.js", ""},  // the glue rewrites these first
      {"MURBO://LOCALHOST/app.js", ""},
      {"", ""},
      {"?murbo://localhost/app.js", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(request_path(c.url), c.path) << c.url;
}

TEST(RequestSteps, NameAndKey) {
  EXPECT_EQ(request_name(""), "index.html");
  EXPECT_EQ(request_name("/app.js"), "app.js");
  EXPECT_EQ(request_name("/"), "");
  EXPECT_EQ(request_name("x/app.js"), "x/app.js");

  const struct {
    std::string_view name;
    std::string_view key;
  } keys[] = {
      {"index.html", "/index.html"},
      {"a/b/c.png", "/a/b/c.png"},
      {"a//b///c", "/a/b/c"},
      {"./a/./b/.", "/a/b"},
      {"a\\b\\c.css", "/a/b/c.css"},
      {"a\\/\\b", "/a/b"},
      {"../secret", "/../secret"},
      {"a/../b", "/a/../b"},
      {"...", "/..."},
      {".hidden", "/.hidden"},
      {"", "/"},
      {"/", "/"},
      {".", "/"},
  };
  for (const auto& c : keys) EXPECT_EQ(asset_key(c.name), c.key) << c.name;
}

// The embedded page, answered through the whole handler.
struct Expect {
  std::string_view url;
  std::string_view served;  // page file whose bytes form the body
  std::string_view type;
  bool policy;
};

TEST(ServeAsset, AnswersThePageRequests) {
  const Expect cases[] = {
      {"murbo://localhost/index.html", "index.html", "text/html", true},
      {"murbo://localhost", "index.html", "text/html", true},
      {"murbo://localhost/", "index.html", "text/html", true},
      {"murbo://localhost/?utm=1", "index.html", "text/html", true},
      {"murbo://localhost?x", "index.html", "text/html", true},
      {"murbo://localhost/index", "index.html", "text/html", true},
      {"murbo://localhost/app.js", "app.js", "text/javascript", false},
      {"murbo://localhost/app.js/", "app.js", "text/javascript", false},
      {"murbo://localhost/app%2Ejs", "app.js", "text/javascript", false},
      {"murbo://localhost/app.js#frag", "app.js", "text/javascript", false},
      {"murbo://localhost/style.css", "style.css", "text/css", false},
      {"murbo://localhost/style.css?v=3", "style.css", "text/css", false},
      {"murbo://localhost/./style.css", "style.css", "text/css", false},
      {"murbo://localhost//style.css", "style.css", "text/css", false},
      {"murbo://localhost/ribbon.png", "ribbon.png", "image/png", false},
      {"murbo://localhost/murbo.png", "murbo.png", "image/png", false},
      {"murbo://localhost/bingo-logo.png", "bingo-logo.png", "image/png", false},
      {"murbo://localhost/icon.png", "icon.png", "image/png", false},
      // Nothing matches: the document, typed by its own signature.
      {"murbo://localhost/favicon.ico", "index.html", "text/html", true},
      {"murbo://localhost/made/up/several/parts", "index.html", "text/html", true},
      {"murbo://localhost/made/up/app.js", "index.html", "text/html", true},
      {"murbo://localhost/../app.js", "index.html", "text/html", true},
      {"murbo://localhost/APP.JS", "index.html", "text/html", true},
      {"murbo://localhost/%FF%FE", "index.html", "text/html", true},
      {"murbo://localhost/drawing.svg", "index.html", "image/svg+xml", true},
      {"https://example.com/app.js", "index.html", "text/html", true},
      {"", "index.html", "text/html", true},
  };
  const AssetStore& store = embedded_assets();
  const std::string expected_policy =
      compose_csp(page_policy, store.hash_sources_for("/index.html"));
  for (const Expect& c : cases) {
    SCOPED_TRACE(std::string(c.url));
    const Response response = serve_asset(store, c.url, origin, page_policy);
    EXPECT_EQ(response.status, 200);
    EXPECT_TRUE(response.body == test::read_page_file(c.served));
    ASSERT_NE(header(response, "Content-Type"), nullptr);
    EXPECT_EQ(*header(response, "Content-Type"), c.type);
    ASSERT_NE(header(response, "Access-Control-Allow-Origin"), nullptr);
    EXPECT_EQ(*header(response, "Access-Control-Allow-Origin"), origin);
    const std::string* policy = header(response, "Content-Security-Policy");
    EXPECT_EQ(policy != nullptr, c.policy);
    if (policy) {
      EXPECT_EQ(*policy, expected_policy);
    }
    EXPECT_EQ(response.headers.size(), c.policy ? 3u : 2u);
  }
}

TEST(ServeAsset, StylesheetKeepsItsByteOrderMark) {
  const Response response =
      serve_asset(embedded_assets(), "murbo://localhost/style.css", origin, page_policy);
  ASSERT_GE(response.body.size(), 3u);
  EXPECT_EQ(text({response.body.begin(), response.body.begin() + 3}), "\xef\xbb\xbf");
}

TEST(ServeAsset, DocumentPolicyCarriesTheScriptHash) {
  const Response response =
      serve_asset(embedded_assets(), "murbo://localhost/index.html", origin, page_policy);
  const std::string* policy = header(response, "Content-Security-Policy");
  ASSERT_NE(policy, nullptr);
  const std::string app_hash = [] {
    const auto app = test::read_page_file("app.js");
    gchar* hex = nullptr;
    std::unique_ptr<GChecksum, decltype(&g_checksum_free)> sha{g_checksum_new(G_CHECKSUM_SHA256),
                                                               g_checksum_free};
    g_checksum_update(sha.get(), app.data(), static_cast<gssize>(app.size()));
    guint8 digest[32];
    gsize size = sizeof digest;
    g_checksum_get_digest(sha.get(), digest, &size);
    hex = g_base64_encode(digest, size);
    std::string hash = "'sha256-" + std::string(hex) + "'";
    g_free(hex);
    return hash;
  }();
  // Five directives; script-src is exactly 'self' and the hash; style-src as configured.
  std::vector<std::string> pieces;
  std::string_view rest = *policy;
  while (true) {
    const std::size_t end = rest.find("; ");
    pieces.emplace_back(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 2);
  }
  EXPECT_EQ(pieces.size(), 5u);
  auto directive = [&](std::string_view name) -> std::string {
    for (const auto& p : pieces) {
      if (p.starts_with(std::string(name) + " ")) return p;
    }
    return {};
  };
  EXPECT_EQ(directive("script-src"), "script-src 'self' " + app_hash);
  EXPECT_EQ(directive("style-src"), "style-src 'self' 'unsafe-inline'");
  EXPECT_EQ(directive("default-src"), "default-src 'self'");
  EXPECT_EQ(directive("img-src"), "img-src 'self' data:");
  EXPECT_EQ(directive("connect-src"), "connect-src ipc: http://ipc.localhost");
  std::size_t hashes = 0;
  for (std::size_t at = policy->find("'sha256-"); at != std::string::npos;
       at = policy->find("'sha256-", at + 1)) {
    ++hashes;
  }
  EXPECT_EQ(hashes, 1u);
}

TEST(ServeAsset, LooksUpNameThenHtmlThenFolderIndexThenDocument) {
  FixtureStore fixture;
  const AssetStore& store = fixture.add("/index.html", "<!DOCTYPE html>root")
                                .add("/about.html", "<!DOCTYPE html>about")
                                .add("/guide/index.html", "<!DOCTYPE html>guide")
                                .add("/both", "plain both")
                                .add("/both.html", "<!DOCTYPE html>both")
                                .add("/notes.txt", "words")
                                .add_script_hash("'sha256-app'")
                                .store();
  const struct {
    std::string_view url;
    std::string_view body;
    std::string_view type;
    bool policy;
  } cases[] = {
      {"murbo://localhost/about", "<!DOCTYPE html>about", "text/html", true},
      {"murbo://localhost/about/", "<!DOCTYPE html>about", "text/html", true},
      {"murbo://localhost/guide", "<!DOCTYPE html>guide", "text/html", true},
      {"murbo://localhost/guide/", "<!DOCTYPE html>guide", "text/html", true},
      {"murbo://localhost/guide\\index.html", "<!DOCTYPE html>guide", "text/html", true},
      {"murbo://localhost/both", "plain both", "text/html", false},  // exact key first
      {"murbo://localhost/notes.txt", "words", "text/plain", false},
      {"murbo://localhost/nothing", "<!DOCTYPE html>root", "text/html", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.url));
    const Response response =
        serve_asset(store, c.url, "http://murbo.localhost", "script-src 'self'");
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(text(response.body), c.body);
    EXPECT_EQ(*header(response, "Content-Type"), c.type);
    EXPECT_EQ(*header(response, "Access-Control-Allow-Origin"), "http://murbo.localhost");
    const std::string* policy = header(response, "Content-Security-Policy");
    ASSERT_EQ(policy != nullptr, c.policy);
    if (policy) {
      EXPECT_EQ(*policy, "script-src 'self' 'sha256-app'");
    }
  }
}

TEST(ServeAsset, CorruptAssetFallsBackToTheDocument) {
  FixtureStore fixture;
  const AssetStore& store = fixture.add("/index.html", "<!DOCTYPE html><p>doc")
                                .add_stored("/app.js", bytes("\x0b\x02\x80garbage"))
                                .store();
  const Response response = serve_asset(store, "murbo://localhost/app.js", origin, page_policy);
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(text(response.body), "<!DOCTYPE html><p>doc");
  EXPECT_EQ(*header(response, "Content-Type"), "text/html");
  EXPECT_NE(header(response, "Content-Security-Policy"), nullptr);
}

TEST(ServeAsset, NoDocumentGivesStatus500WithTheName) {
  FixtureStore broken_document;
  broken_document.add("/app.js", "js").add_stored("/index.html", bytes("not brotli"));
  FixtureStore no_document;
  no_document.add("/app.js", "js");
  const struct {
    FixtureStore* fixture;
    std::string_view url;
    std::string_view body;
  } cases[] = {
      {&no_document, "murbo://localhost/missing.png?x", "asset not found: missing.png"},
      {&no_document, "murbo://localhost/", "asset not found: index.html"},
      {&no_document, "murbo://localhost/a%2Fb%FF", "asset not found: a/b\xef\xbf\xbd"},
      {&broken_document, "murbo://localhost/index.html", "asset not found: index.html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.url));
    const Response response = serve_asset(c.fixture->store(), c.url, origin, page_policy);
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(text(response.body), c.body);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", std::string(origin)}};
    EXPECT_EQ(response.headers, expected);
  }
  // The script itself is still served.
  EXPECT_EQ(
      serve_asset(no_document.store(), "murbo://localhost/app.js", origin, page_policy).status,
      200);
}

TEST(ServeAsset, AnyBytesAsAddressGiveAWellFormedAnswer) {
  // Addresses built from the characters the steps treat specially, plus
  // arbitrary bytes; every answer must be the document or an asset.
  const std::string alphabet =
      std::string("%/\\.?#:2EeFfAa0Cc8x", 19) + std::string("\0\xff\xc3\xed", 4);
  std::mt19937 generator(7);
  const AssetStore& store = embedded_assets();
  for (int round = 0; round < 3000; ++round) {
    std::string url = round % 2 ? "murbo://localhost/" : "";
    const std::size_t length = generator() % 24;
    for (std::size_t i = 0; i < length; ++i) {
      url.push_back(round % 3 ? alphabet[generator() % alphabet.size()]
                              : static_cast<char>(generator()));
    }
    // GLib refuses NUL inside a checked length, though it is valid UTF-8;
    // spaces stand in for it.
    std::string path = request_path(url);
    std::replace(path.begin(), path.end(), '\0', ' ');
    ASSERT_TRUE(g_utf8_validate(path.data(), static_cast<gssize>(path.size()), nullptr)) << url;
    const Response response = serve_asset(store, url, origin, page_policy);
    ASSERT_EQ(response.status, 200) << url;
    ASSERT_FALSE(response.body.empty()) << url;
  }
}

}  // namespace
}  // namespace murbo
