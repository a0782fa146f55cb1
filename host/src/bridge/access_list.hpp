#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/operations.hpp"

namespace murbo::bridge {

// Where a grant admits requests from. Only local documents (served by the
// host itself) can be granted anything.
enum class ExecutionContext { local };

struct Grant {
  ExecutionContext context = ExecutionContext::local;
  std::vector<std::string> windows;   // glob patterns on window labels
  std::vector<std::string> webviews;  // glob patterns on web-view labels
};

// Glob match of a whole label: "*" any run, "?" any one character,
// "[abc]", "[a-z]", "[!x]" classes, "\" escapes the next character.
// Linear backtracking, so hostile patterns cannot blow up.
bool glob_match(std::string_view pattern, std::string_view text);

// Operation name -> grants, fixed at build time.
class AccessList {
 public:
  void add(std::string operation, Grant grant);

  // True when some grant of `operation` admits the origin kind and has a
  // window pattern matching `window_label`.
  bool allows(std::string_view operation, bool is_local_origin,
              std::string_view window_label) const;

  bool contains(std::string_view operation) const;
  const std::map<std::string, std::vector<Grant>, std::less<>>& entries() const { return entries_; }

 private:
  std::map<std::string, std::vector<Grant>, std::less<>> entries_;
};

// The read-only default set (window state and geometry queries, app
// metadata, events, path helpers, image/menu/tray helpers) plus the one
// window change, full screen; every grant for window "main", local only.
AccessList default_access_list();

}  // namespace murbo::bridge
