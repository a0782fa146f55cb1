#pragma once

// The one test double of the platform's window operations
// (bridge/operations.hpp), for every test and the fuzzer: windows by label
// with their recorded state, and a log of what was asked of them.

#include <cstddef>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/operations.hpp"

namespace murbo::bridge::testing {

struct RecordingWindows final : WindowOps {
  explicit RecordingWindows(std::initializer_list<std::string_view> labels = {"main"}) {
    for (const std::string_view label : labels) fullscreen.emplace(label, false);
  }

  std::map<std::string, bool, std::less<>> fullscreen;
  // Every full-screen change, in order.
  std::vector<std::pair<std::string, bool>> changes;
  int queries = 0;
  // Operations on a label that has_window() refuses: the router must check
  // first, so these stay 0.
  int unchecked_calls = 0;

  bool has_window(std::string_view label) override { return fullscreen.contains(label); }
  bool is_fullscreen(std::string_view label) override {
    ++queries;
    const auto window = fullscreen.find(label);
    if (window == fullscreen.end()) return ++unchecked_calls, false;
    return window->second;
  }
  void set_fullscreen(std::string_view label, bool value) override {
    const auto window = fullscreen.find(label);
    if (window == fullscreen.end()) return void(++unchecked_calls);
    window->second = value;
    changes.emplace_back(label, value);
  }

  // The values of the changes alone, for a test of one window.
  std::vector<bool> values() const {
    std::vector<bool> out;
    for (const auto& change : changes) out.push_back(change.second);
    return out;
  }
};

}  // namespace murbo::bridge::testing
