#pragma once

// The event handlers a fake WebView2 object keeps, by event name
// ("WebResourceRequested", …), as the runtime does: each add_X gets a token
// of its own, and remove_X drops the handler of that token. Shared by both
// fake runtimes.

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "win/com_ptr.hpp"

namespace murbo::win::fake {

class EventHandlers {
 public:
  // Keeps a reference to `handler` under `token`.
  void add(const std::string& event, IUnknown* handler, std::int64_t token) {
    handlers_[event].emplace_back(token, ComPtr<IUnknown>::retain(handler));
  }
  // Drops the handler of `token`; as the engine, an unknown token is no error.
  void remove(const std::string& event, std::int64_t token) {
    auto& list = handlers_[event];
    for (auto at = list.begin(); at != list.end(); ++at) {
      if (at->first == token) {
        list.erase(at);
        return;
      }
    }
  }
  // The handlers of `event`, in the order they came; a copy, so a handler
  // may remove itself while it runs. `H` is the interface it was added as.
  template <class H>
  std::vector<ComPtr<H>> of(const std::string& event) const {
    std::vector<ComPtr<H>> out;
    const auto found = handlers_.find(event);
    if (found == handlers_.end()) return out;
    for (const auto& entry : found->second) {
      out.push_back(ComPtr<H>::retain(static_cast<H*>(entry.second.get())));
    }
    return out;
  }
  bool has(const std::string& event) const {
    const auto found = handlers_.find(event);
    return found != handlers_.end() && !found->second.empty();
  }
  // Handlers of every event.
  std::size_t count() const {
    std::size_t n = 0;
    for (const auto& [event, list] : handlers_) n += list.size();
    return n;
  }
  void clear() { handlers_.clear(); }

 private:
  std::map<std::string, std::vector<std::pair<std::int64_t, ComPtr<IUnknown>>>> handlers_;
};

}  // namespace murbo::win::fake
