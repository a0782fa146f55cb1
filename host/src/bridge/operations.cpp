#include "bridge/operations.hpp"

#include <algorithm>
#include <array>

namespace murbo::bridge {
namespace {

constexpr std::array<Argument, 1> set_fullscreen_arguments = {{
    {"value", ArgumentType::boolean, true},
}};

constexpr std::array<Operation, 2> table = {{
    {op_is_fullscreen,
     "queryFullScreen",
     {},
     [](WindowOps& windows, std::string_view label, const nlohmann::json&) -> std::string {
       return windows.is_fullscreen(label) ? "true" : "false";
     }},
    {op_set_fullscreen, "applyFullScreen", set_fullscreen_arguments,
     [](WindowOps& windows, std::string_view label, const nlohmann::json& args) -> std::string {
       windows.set_fullscreen(label, args.at("value").get<bool>());
       return "null";
     }},
}};

}  // namespace

std::span<const Operation> operations() { return table; }

const Operation* find_operation(std::string_view name) {
  const auto found = std::find_if(table.begin(), table.end(),
                                  [name](const Operation& entry) { return entry.name == name; });
  return found == table.end() ? nullptr : &*found;
}

std::string_view describe(ArgumentType type) {
  switch (type) {
    case ArgumentType::string:
      return "a string";
    case ArgumentType::boolean:
      return "a boolean";
  }
  return "a value";
}

bool has_type(const nlohmann::json& value, ArgumentType type) {
  switch (type) {
    case ArgumentType::string:
      return value.is_string();
    case ArgumentType::boolean:
      return value.is_boolean();
  }
  return false;
}

}  // namespace murbo::bridge
