/*
 * Tests the build step that turns the page's files into a compiled asset store. The small parts
 * come first: script hashes, the search for inline scripts and the keys made from paths. Then a
 * whole page goes through compile_store, its result is wired into an AssetStore, and the lookups
 * must return what went in.
 */
#include "page_compiler.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/asset_store.hpp"
#include "core/perfect_hash.hpp"
#include "fixture_store.hpp"

namespace murbo {
namespace {

using test::bytes;

TEST(PageCompiler, HashSourceIsSha256InBase64) {
  const struct {
    std::string_view input;
    std::string_view source;
  } cases[] = {
      {"", "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='"},
      {"abc", "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='"},
      {"'use strict';\n", "'sha256-5l88yppGN8NFk8W03FaY1jaLkc5D9tJic6cMQwpmtx8='"},
  };
  for (const auto& c : cases) {
    const std::string source = tools::sha256_hash_source(bytes(c.input));
    // A SHA-256 digest has 32 bytes, which base64 writes as 44 characters. With the 8 of 'sha256-
    // and the closing quote that makes 53.
    EXPECT_EQ(source.size(), 53u);
    EXPECT_EQ(source, c.source) << c.input;
  }
}

TEST(PageCompiler, FindsInlineScriptsOnly) {
  using V = std::vector<std::string>;
  // Any src attribute, even one without a value, makes a script external and leaves it out, but
  // data-src does not count. Markup inside comments, attribute values, style or textarea is no
  // script. An empty inline script still yields an entry.
  const struct {
    std::string_view html;
    V scripts;
  } cases[] = {
      {"<!DOCTYPE html><p>no script</p>", {}},
      {"<script src=\"app.js\"></script>", {}},
      {"<script src></script>", {}},
      {"<script type=module SRC='a.js'></script>", {}},
      {"<script>alert(1)</script>", {"alert(1)"}},
      {"<SCRIPT>a</SCRIPT >", {"a"}},
      {"<script data-src=\"x\">b</script>", {"b"}},
      {"<script type=\"module\">\n  import x from './x.js';\n</script>",
       {"\n  import x from './x.js';\n"}},
      {"<script title=\"a>b\">c</script>", {"c"}},
      {"<script>if (a </b) x()</script>", {"if (a </b) x()"}},
      {"<script>one</script><script src=two.js></script><script>three</script>", {"one", "three"}},
      {"<!-- <script>hidden</script> --><script>shown</script>", {"shown"}},
      {"<div title=\"<script>no</script>\"></div>", {}},
      {"<style>/* <script>no</script> */</style><textarea><script>no</script></textarea>", {}},
      {"<script></script>", {""}},
      {"<script>unterminated", {"unterminated"}},
      {"<scripts>not a script</scripts>", {}},
      {"<script/>x</script>", {"x"}},  // "/>" does not close a script in HTML
  };
  for (const auto& c : cases) EXPECT_EQ(tools::inline_scripts(c.html), c.scripts) << c.html;
}

// Paths are normalised before the root is taken off, so /page/./x/../y.css becomes /y.css. A path
// outside the root, or the root itself, has no key and throws.
TEST(PageCompiler, KeysAreRootedRelativePaths) {
  EXPECT_EQ(tools::key_for("/page", "/page/index.html"), "/index.html");
  EXPECT_EQ(tools::key_for("/page/", "/page/img/a b.png"), "/img/a b.png");
  EXPECT_EQ(tools::key_for("/page", "/page/./x/../y.css"), "/y.css");
  EXPECT_THROW(tools::key_for("/page", "/other/index.html"), std::runtime_error);
  EXPECT_THROW(tools::key_for("/page", "/page"), std::runtime_error);
}

TEST(PageCompiler, CompiledStoreServesWhatWentIn) {
  // The byte-order mark is a literal of its own because a hex escape takes in every hex digit that
  // follows, and the b of body is one.
  const std::vector<tools::PageFile> files = {
      {"/index.html", bytes("<!DOCTYPE html><script>inline()</script><script src=a.js></script>")},
      {"/a.js", bytes("a();")},
      {"/lib/b.mjs", bytes("export {};")},
      {"/style.css", bytes("\xef\xbb\xbf"
                           "body{}")},
  };
  const tools::CompiledStore compiled = tools::compile_store(files, 9);
  ASSERT_EQ(compiled.slots.size(), files.size());
  std::vector<StoredAsset> slots;
  for (const auto& asset : compiled.slots) slots.push_back({asset.key, asset.stored});
  std::vector<HashSource> global;
  for (const auto& hash : compiled.script_hashes) global.push_back({HashKind::script, hash});
  // own has its full size before the loop, and own[i] is filled before documents is given it, so
  // no list grows after it has been handed on.
  std::vector<std::vector<HashSource>> own(compiled.documents.size());
  std::vector<DocumentHashes> documents;
  for (std::size_t i = 0; i < compiled.documents.size(); ++i) {
    for (const auto& hash : compiled.documents[i].inline_hashes) {
      own[i].push_back({HashKind::script, hash});
    }
    documents.push_back({compiled.documents[i].key, own[i]});
  }
  const AssetStore store{AssetTables{slots, compiled.seeds, global, documents}};
  // The content must come back byte for byte, including the byte-order mark of the style sheet.
  for (const auto& file : files) EXPECT_EQ(store.lookup(file.key), file.plain) << file.key;

  // The hashes of the two script files come first, then the document's own inline hash. The style
  // sheet adds none, and neither does the script tag with src.
  const auto sources = store.hash_sources_for("/index.html");
  ASSERT_EQ(sources.size(), 3u);
  EXPECT_EQ(sources[0].text, tools::sha256_hash_source(bytes("a();")));
  EXPECT_EQ(sources[1].text, tools::sha256_hash_source(bytes("export {};")));
  EXPECT_EQ(sources[2].text, tools::sha256_hash_source(bytes("inline()")));

  // The generated source is only searched for the accessor and one quoted key; it is not compiled
  // here.
  const std::string source = tools::emit_store_source(compiled);
  EXPECT_NE(source.find("const AssetStore& embedded_assets()"), std::string::npos);
  EXPECT_NE(source.find("\"/lib/b.mjs\""), std::string::npos);
}

// The first set lacks /index.html and the second has the same key twice.
TEST(PageCompiler, RefusesPagesItCannotServe) {
  EXPECT_THROW(tools::compile_store({{"/app.js", bytes("x")}}, 5), std::runtime_error);
  EXPECT_THROW(tools::compile_store({{"/index.html", bytes("a")}, {"/index.html", bytes("b")}}, 5),
               std::runtime_error);
}

}  // namespace
}  // namespace murbo
