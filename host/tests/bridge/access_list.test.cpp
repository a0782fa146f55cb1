#include "bridge/access_list.hpp"

#include <gtest/gtest.h>

namespace murbo::bridge {
namespace {

TEST(GlobMatch, Table) {
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  };
  const Case cases[] = {
      {"main", "main", true},
      {"main", "Main", false},
      {"main", "main2", false},
      {"main", "mai", false},
      {"", "", true},
      {"", "main", false},
      {"*", "", true},
      {"*", "anything", true},
      {"ma*", "main", true},
      {"*in", "main", true},
      {"m*n", "main", true},
      {"m*n", "mainx", false},
      {"*a*i*", "main", true},
      {"m??n", "main", true},
      {"m?n", "main", false},
      {"[mn]ain", "nain", true},
      {"[!m]ain", "main", false},
      {"[!m]ain", "rain", true},
      {"w[0-9]", "w7", true},
      {"w[0-9]", "wx", false},
      {"[]]x", "]x", true},
      {"[a", "[a", true},  // an unclosed class is literal
      {"\\*", "*", true},
      {"\\*", "x", false},
      {"a*b*c*d", "aXbXcXd", true},
      {"a*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(glob_match(c.pattern, c.text), c.match) << c.pattern << " vs " << c.text;
  }
}

TEST(AccessList, DefaultGrantsFullScreenToMainLocallyOnly) {
  const AccessList list = default_access_list();
  for (const auto op : {op_is_fullscreen, op_set_fullscreen}) {
    EXPECT_TRUE(list.allows(op, true, "main")) << op;
    EXPECT_FALSE(list.allows(op, false, "main")) << op;
    EXPECT_FALSE(list.allows(op, true, "other")) << op;
    EXPECT_FALSE(list.allows(op, true, "")) << op;
  }
}

TEST(AccessList, DefaultOpensNoOtherWindowChange) {
  const AccessList list = default_access_list();
  for (const char* op :
       {"window.set_size", "window.set_position", "window.close", "window.destroy",
        "window.set_decorations", "window.set_always_on_top", "window.maximize", "window.minimize",
        "window.set_title", "window.hide", "window.start_dragging", "window.set_min_size"}) {
    EXPECT_FALSE(list.contains(op)) << op;
  }
  // Everything granted is a query or helper, or the one change.
  for (const auto& [op, grants] : list.entries()) {
    EXPECT_TRUE(op == op_set_fullscreen || op.find(".set_") == std::string::npos) << op;
    for (const Grant& grant : grants) {
      EXPECT_EQ(grant.context, ExecutionContext::local) << op;
      EXPECT_EQ(grant.windows, std::vector<std::string>{"main"}) << op;
      EXPECT_TRUE(grant.webviews.empty()) << op;
    }
  }
  EXPECT_TRUE(list.contains("window.is_maximized"));
  EXPECT_TRUE(list.contains("app.version"));
}

TEST(AccessList, AnyMatchingGrantAdmits) {
  AccessList list;
  list.add("op", {ExecutionContext::local, {"tool-*"}, {}});
  list.add("op", {ExecutionContext::local, {"main", "aux?"}, {}});
  EXPECT_TRUE(list.allows("op", true, "tool-1"));
  EXPECT_TRUE(list.allows("op", true, "aux2"));
  EXPECT_TRUE(list.allows("op", true, "main"));
  EXPECT_FALSE(list.allows("op", true, "aux22"));
  EXPECT_FALSE(list.allows("op", false, "main"));
  EXPECT_FALSE(list.allows("other", true, "main"));
}

}  // namespace
}  // namespace murbo::bridge
