#include "core/csp.hpp"

#include <gtest/gtest.h>

#include <map>

namespace murbo {
namespace {

// Directive name -> sources; the header's directive order is not part of
// the contract.
std::map<std::string, std::vector<std::string>> directives(std::string_view header) {
  std::map<std::string, std::vector<std::string>> result;
  std::size_t count = 0;
  while (!header.empty()) {
    const std::size_t end = header.find("; ");
    std::string_view piece = header.substr(0, end);
    std::vector<std::string> words;
    while (true) {
      const std::size_t space = piece.find(' ');
      words.emplace_back(piece.substr(0, space));
      if (space == std::string_view::npos) break;
      piece.remove_prefix(space + 1);
    }
    result[words.front()] = {words.begin() + 1, words.end()};
    ++count;
    if (end == std::string_view::npos) break;
    header.remove_prefix(end + 2);
  }
  EXPECT_EQ(result.size(), count) << "a directive appears twice";
  return result;
}

using Sources = std::vector<std::string>;

TEST(Csp, NoHashesKeepsThePolicy) {
  const auto d = directives(compose_csp(page_policy, {}));
  EXPECT_EQ(d.size(), 5u);
  EXPECT_EQ(d.at("default-src"), Sources{"'self'"});
  EXPECT_EQ(d.at("script-src"), Sources{"'self'"});
  EXPECT_EQ(d.at("style-src"), (Sources{"'self'", "'unsafe-inline'"}));
  EXPECT_EQ(d.at("img-src"), (Sources{"'self'", "data:"}));
  EXPECT_EQ(d.at("connect-src"), (Sources{"ipc:", "http://ipc.localhost"}));
}

TEST(Csp, HashesGoToTheirDirectives) {
  const HashSource hashes[] = {{HashKind::script, "'sha256-s1'"},
                               {HashKind::style, "'sha256-t1'"},
                               {HashKind::script, "'sha256-s2'"}};
  const struct {
    std::string_view configured;
    std::map<std::string, std::vector<std::string>> expected;
  } cases[] = {
      {page_policy,
       {{"default-src", {"'self'"}},
        {"script-src", {"'self'", "'sha256-s1'", "'sha256-s2'"}},
        {"style-src", {"'self'", "'unsafe-inline'", "'sha256-t1'"}},
        {"img-src", {"'self'", "data:"}},
        {"connect-src", {"ipc:", "http://ipc.localhost"}}}},
      // Missing directives are made, with 'self' first.
      {"default-src 'none'",
       {{"default-src", {"'none'"}},
        {"script-src", {"'self'", "'sha256-s1'", "'sha256-s2'"}},
        {"style-src", {"'self'", "'sha256-t1'"}}}},
      // 'self' is added where it lacks, never doubled.
      {"script-src https://cdn.example; style-src 'SELF'",
       {{"script-src", {"https://cdn.example", "'self'", "'sha256-s1'", "'sha256-s2'"}},
        {"style-src", {"'SELF'", "'sha256-t1'"}}}},
      // Loose spacing and empty pieces are tidied; a repeated directive is
      // ignored the way browsers ignore it.
      {"  script-src  'self'   ;; img-src * ; script-src 'unsafe-eval';",
       {{"script-src", {"'self'", "'sha256-s1'", "'sha256-s2'"}},
        {"img-src", {"*"}},
        {"style-src", {"'self'", "'sha256-t1'"}}}},
      {"",
       {{"script-src", {"'self'", "'sha256-s1'", "'sha256-s2'"}},
        {"style-src", {"'self'", "'sha256-t1'"}}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(directives(compose_csp(c.configured, hashes)), c.expected) << c.configured;
  }
}

TEST(Csp, OnlyDirectivesThatReceiveHashesChange) {
  const HashSource script_only[] = {{HashKind::script, "'sha256-a'"}};
  EXPECT_EQ(compose_csp("style-src 'unsafe-inline'; script-src 'self'", script_only),
            "style-src 'unsafe-inline'; script-src 'self' 'sha256-a'");
  const HashSource repeated[] = {{HashKind::script, "'sha256-a'"},
                                 {HashKind::script, "'sha256-a'"}};
  EXPECT_EQ(compose_csp("script-src 'sha256-a'", repeated), "script-src 'sha256-a' 'self'");
}

}  // namespace
}  // namespace murbo
