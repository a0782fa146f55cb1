// Prints {"script": …, "messages": {status: message}} for the save-status
// script's tests. Arguments: the channel ("webkit" or "webview2") and the
// initial status ("saving", "full" or "held").
#include <exception>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string_view>

#include "bridge/save_status.hpp"

int main(int argc, char** argv) try {
  using namespace murbo;
  const std::string_view channel = argc > 1 ? argv[1] : "webkit";
  const std::string_view initial = argc > 2 ? argv[2] : "saving";
  const SaveStatus all[] = {SaveStatus::saving, SaveStatus::disk_full, SaveStatus::held_elsewhere};
  SaveStatus start = SaveStatus::saving;
  nlohmann::json messages = nlohmann::json::object();
  for (const SaveStatus status : all) {
    const std::string name(bridge::save_status_name(status));
    if (name == initial) start = status;
    messages[name] = bridge::save_status_message(status);
  }
  const auto fallback = channel == "webview2" ? bridge::FallbackChannel::webview2_post_message
                                              : bridge::FallbackChannel::webkit_message_handler;
  std::cout << nlohmann::json{{"script", bridge::save_status_script(start, fallback)},
                              {"messages", messages}}
                   .dump()
            << '\n';
} catch (const std::exception& error) {
  std::cerr << "murbo-print-save-status: " << error.what() << '\n';
  return 1;
}
