#include "bridge/access_list.hpp"

#include <algorithm>
#include <optional>

namespace murbo::bridge {
namespace {

// Matches one pattern element at `p` against `c`. Returns the length of the
// element, or nullopt when it does not match `c`.
std::optional<std::size_t> match_element(std::string_view pattern, std::size_t p, char c) {
  const char head = pattern[p];
  if (head == '?') return 1;
  if (head == '\\' && p + 1 < pattern.size()) {
    return pattern[p + 1] == c ? std::optional<std::size_t>{2} : std::nullopt;
  }
  if (head == '[') {
    std::size_t i = p + 1;
    const bool negated = i < pattern.size() && pattern[i] == '!';
    if (negated) ++i;
    const std::size_t first = i;
    bool found = false;
    while (i < pattern.size() && (pattern[i] != ']' || i == first)) {
      char low = pattern[i];
      if (low == '\\' && i + 1 < pattern.size()) low = pattern[++i];
      char high = low;
      if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
        high = pattern[i + 2];
        if (high == '\\' && i + 3 < pattern.size()) high = pattern[++i + 2];
        i += 2;
      }
      const auto u = static_cast<unsigned char>(c);
      if (static_cast<unsigned char>(low) <= u && u <= static_cast<unsigned char>(high)) {
        found = true;
      }
      ++i;
    }
    if (i < pattern.size()) {  // a closed class
      return found != negated ? std::optional<std::size_t>{i + 1 - p} : std::nullopt;
    }
    // An unclosed "[" is an ordinary character.
  }
  return head == c ? std::optional<std::size_t>{1} : std::nullopt;
}

}  // namespace

bool glob_match(std::string_view pattern, std::string_view text) {
  std::size_t p = 0;
  std::size_t t = 0;
  // Where to resume after the most recent "*": only the last one matters,
  // which keeps the match linear in practice and never exponential.
  std::optional<std::size_t> star_p;
  std::size_t star_t = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star_p = ++p;
      star_t = t;
      continue;
    }
    if (p < pattern.size()) {
      if (const auto length = match_element(pattern, p, text[t])) {
        p += *length;
        ++t;
        continue;
      }
    }
    if (!star_p) return false;
    p = *star_p;
    t = ++star_t;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

void AccessList::add(std::string operation, Grant grant) {
  entries_[std::move(operation)].push_back(std::move(grant));
}

bool AccessList::allows(std::string_view operation, bool is_local_origin,
                        std::string_view window_label) const {
  const auto entry = entries_.find(operation);
  if (entry == entries_.end()) return false;
  return std::any_of(entry->second.begin(), entry->second.end(), [&](const Grant& grant) {
    const bool context_ok = grant.context == ExecutionContext::local && is_local_origin;
    return context_ok &&
           std::any_of(grant.windows.begin(), grant.windows.end(), [&](const std::string& pattern) {
             return glob_match(pattern, window_label);
           });
  });
}

bool AccessList::contains(std::string_view operation) const {
  return entries_.find(operation) != entries_.end();
}

AccessList default_access_list() {
  // The shell's default set of read-only queries and helpers. The host
  // carries none of them but the full-screen query (the others are answered
  // as unknown operations): they are granted only because the program's
  // definition of its access list holds them.
  static constexpr std::string_view read_only[] = {
      // window state
      "window.is_fullscreen", "window.is_maximized", "window.is_minimized", "window.is_focused",
      "window.is_decorated", "window.is_resizable", "window.is_maximizable",
      "window.is_minimizable", "window.is_closable", "window.is_visible", "window.title",
      "window.theme", "window.scale_factor", "window.inner_position", "window.outer_position",
      "window.inner_size", "window.outer_size", "window.current_monitor", "window.primary_monitor",
      "window.monitor_from_point", "window.available_monitors", "window.cursor_position",
      "window.internal_toggle_maximize",
      // application
      "app.name", "app.version", "app.identifier", "app.register_listener", "app.remove_listener",
      // events
      "event.listen", "event.unlisten", "event.emit", "event.emit_to",
      // paths
      "path.join", "path.resolve", "path.normalize", "path.dirname", "path.basename",
      "path.extname", "path.is_absolute", "path.separator", "path.delimiter",
      // images, menus, tray icons
      "image.from_bytes", "image.rgba", "image.size", "menu.items", "menu.get", "menu.is_enabled",
      "menu.is_checked", "menu.text", "tray.get_by_id"};
  AccessList list;
  const auto grant = [] {
    return Grant{.context = ExecutionContext::local, .windows = {"main"}, .webviews = {}};
  };
  for (const std::string_view operation : read_only) list.add(std::string(operation), grant());
  // Every operation the host carries (bridge/operations.hpp), the one window
  // change, full screen, among them.
  for (const Operation& operation : operations()) {
    if (!list.contains(operation.name)) list.add(std::string(operation.name), grant());
  }
  return list;
}

}  // namespace murbo::bridge
