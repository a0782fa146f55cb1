#include "bridge/save_status.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace murbo::bridge {
namespace {

TEST(SaveStatus, EachStatusIsOneJsonMessageWithThePagesName) {
  const std::pair<SaveStatus, const char*> cases[] = {
      {SaveStatus::saving, R"({"murboSaveStatus":"saving"})"},
      {SaveStatus::disk_full, R"({"murboSaveStatus":"full"})"},
      {SaveStatus::held_elsewhere, R"({"murboSaveStatus":"held"})"},
  };
  for (const auto& [status, message] : cases) {
    EXPECT_EQ(save_status_message(status), message);
    EXPECT_EQ(nlohmann::json::parse(save_status_message(status))[std::string(save_status_member)],
              std::string(save_status_name(status)));
  }
}

TEST(SaveStatus, TheScriptStartsFromTheGivenStatusAndListensWhereTheChannelIs) {
  const std::string held =
      save_status_script(SaveStatus::held_elsewhere, FallbackChannel::webkit_message_handler);
  EXPECT_NE(held.find(R"(let status = "held";)"), std::string::npos);
  EXPECT_EQ(held.find('@'), std::string::npos) << "every mark is filled in";
  const std::string webview2 =
      save_status_script(SaveStatus::saving, FallbackChannel::webview2_post_message);
  EXPECT_NE(webview2.find(R"(let status = "saving";)"), std::string::npos);
  EXPECT_NE(webview2.find(R"(const CHANNEL = "webview2";)"), std::string::npos);
}

TEST(SaveStatus, ReadsTheTextOfAWebView2SaveNoticeOnly) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {R"({"murboSaved":"{\"drawn\":[1]}"})", R"({"drawn":[1]})"},
      {R"({"murboSaved":""})", ""},
      // A bridge request (a string), a status message, other shapes: not a notice.
      {R"("{\"murboSaved\":\"x\"}")", std::nullopt},
      {R"({"murboSaveStatus":"full"})", std::nullopt},
      {R"({"murboSaved":7})", std::nullopt},
      {R"({"murboSaved":"x","more":1})", std::nullopt},
      {R"([{"murboSaved":"x"}])", std::nullopt},
      {"{", std::nullopt},
  };
  for (const auto& [json, text] : cases) EXPECT_EQ(save_notice_text(json), text) << json;
}

}  // namespace
}  // namespace murbo::bridge
