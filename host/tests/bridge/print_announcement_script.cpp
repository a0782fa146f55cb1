// Prints {"script": …, "handler": …} for the announcement observer's tests.
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "bridge/announcement.hpp"

int main() {
  using namespace murbo::bridge;
  std::cout << nlohmann::json{{"script", announcement_script()},
                              {"handler", std::string(announcement_handler)}}
                   .dump()
            << '\n';
}
