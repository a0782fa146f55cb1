#pragma once

// The bridge's operations in one table: each its name, the window handle's
// method that the injected script gives the page for it, the arguments it
// takes and what it does through the platform's window operations. The
// router checks a request against its entry; the access list grants every
// entry.

#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

namespace murbo::bridge {

// What a platform does to its windows for the bridge: one function per
// operation, on the window's own thread, for a window that has_window()
// said exists.
struct WindowOps {
  virtual ~WindowOps() = default;
  virtual bool has_window(std::string_view label) = 0;
  // window.is_fullscreen
  virtual bool is_fullscreen(std::string_view label) = 0;
  // window.set_fullscreen: records the new state at once (a following query
  // sees it) and hands the change to the window.
  virtual void set_fullscreen(std::string_view label, bool value) = 0;
};

// The two operations the page uses.
inline constexpr std::string_view op_is_fullscreen = "window.is_fullscreen";
inline constexpr std::string_view op_set_fullscreen = "window.set_fullscreen";

enum class ArgumentType { string, boolean };

// One argument besides `label`, which every operation takes: the text of a
// window's label, the sending window when absent.
struct Argument {
  std::string_view name;
  ArgumentType type;
  bool required;
};

struct Operation {
  std::string_view name;         // "window.set_fullscreen"
  std::string_view page_method;  // "applyFullScreen", on the window handle
  // In the order of the page method's parameters.
  std::span<const Argument> arguments;
  // Carries it out on `label`'s window with arguments that passed the rules;
  // the answer's JSON text.
  std::string (*run)(WindowOps& windows, std::string_view label, const nlohmann::json& args);
};

std::span<const Operation> operations();
// nullptr for a name the host does not have.
const Operation* find_operation(std::string_view name);

// "a boolean", "a string": how a failure names what was expected.
std::string_view describe(ArgumentType type);
bool has_type(const nlohmann::json& value, ArgumentType type);

}  // namespace murbo::bridge
