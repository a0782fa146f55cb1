#include "bridge/announcement.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace murbo::bridge {
namespace {

constexpr std::string_view origin = "murbo://localhost";
constexpr std::string_view page = "murbo://localhost/index.html";

std::string repeat(std::string_view piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

TEST(Announcement, TakesShortTextsFromThePageAndDropsEverythingElse) {
  // The messages only view their texts: these live through the table.
  const std::string longest = repeat("番", max_announcement_chars);
  const std::string padded = "  " + longest + " \n";
  const std::string one_more = longest + "番";
  const std::string gap_too_many = longest.substr(3) + "  番";
  const std::string huge = repeat("a", 1 << 20);
  struct Case {
    const char* what = "";
    AnnouncementMessage message;
    std::optional<std::string> spoken;
  };
  const Case cases[] = {
      {"a call",
       {true, "13 の番号が出ました！（残り 74 個）", page},
       "13 の番号が出ました！（残り 74 個）"},
      {"from any document of the origin", {true, "抽選中…", "murbo://localhost/"}, "抽選中…"},
      {"white space folded and trimmed",
       {true, "\n  最初からやり直しますか？\t\r\n  キャンセル  ", page},
       "最初からやり直しますか？ キャンセル"},
      {"the ideographic space is text, not a gap", {true, "75　残り", page}, "75　残り"},
      {"as long as it may be", {true, longest, page}, longest},
      {"as long as it may be once folded", {true, padded, page}, longest},
      {"one character too long", {true, one_more, page}, std::nullopt},
      {"too long only by its folded gap", {true, gap_too_many, page}, std::nullopt},
      {"far too long", {true, huge, page}, std::nullopt},
      {"not a string", {false, "13", page}, std::nullopt},
      {"empty", {true, "", page}, std::nullopt},
      {"only white space", {true, " \n\t ", page}, std::nullopt},
      {"another host", {true, "13", "murbo://localhost.example/index.html"}, std::nullopt},
      {"a user part", {true, "13", "murbo://localhost@elsewhere/"}, std::nullopt},
      {"a port", {true, "13", "murbo://localhost:8080/"}, std::nullopt},
      {"another scheme", {true, "13", "https://localhost/index.html"}, std::nullopt},
      {"the origin without a path", {true, "13", "murbo://localhost"}, std::nullopt},
      {"a blank document", {true, "13", "about:blank"}, std::nullopt},
      {"no address", {true, "13", ""}, std::nullopt},
      {"a stray byte", {true, "13 \xff", page}, std::nullopt},
      {"a cut sequence", {true, "13 \xe3\x81", page}, std::nullopt},
      {"an overlong slash", {true, "\xc0\xaf", page}, std::nullopt},
      {"a surrogate", {true, "\xed\xa0\x80", page}, std::nullopt},
      {"past U+10FFFF", {true, "\xf4\x90\x80\x80", page}, std::nullopt},
      {"a bell", {true, "13\a", page}, std::nullopt},
      {"a terminal escape", {true, "\x1b[2J13", page}, std::nullopt},
      {"delete", {true, "13\x7f", page}, std::nullopt},
      {"a C1 control", {true, "13\xc2\x85", page}, std::nullopt},
      {"a NUL inside", {true, std::string_view("13\0 74", 6), page}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(accept_announcement(c.message, origin), c.spoken) << c.what;
  }
  EXPECT_EQ(accept_announcement({true, "13", page}, ""), std::nullopt) << "no origin admits none";
}

TEST(Announcement, TheObserverPostsOnItsOwnChannel) {
  const std::string script = announcement_script();
  EXPECT_NE(script.find(R"(const HANDLER = "murboAnnounce";)"), std::string::npos);
  EXPECT_EQ(script.find('@'), std::string::npos) << "every mark is filled in";
}

}  // namespace
}  // namespace murbo::bridge
