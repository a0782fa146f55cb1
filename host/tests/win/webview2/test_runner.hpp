#pragma once

// A small test runner: the Windows test stage runs these programs under wine
// and reads their last line, "N passed, N failed", so the output stays plain.

#include <sstream>
#include <string>
#include <type_traits>

namespace murbo::test {

using TestFunction = void (*)();

struct Registrar {
  Registrar(const char* name, TestFunction function);
};

// Thrown by REQUIRE to end the current test; caught by the runner.
struct AbortTest {};

void report_failure(const char* file, int line, const std::string& what);
int run_all_tests();

template <class T>
concept Printable = requires(std::ostream& out, const T& value) {
  out << value;
};

template <class T>
std::string describe(const T& value) {
  if constexpr (Printable<T>) {
    std::ostringstream out;
    out << value;
    return out.str();
  } else {
    return "(value)";
  }
}

template <class A, class B>
bool check_equal(const A& actual, const B& expected, const char* actual_text,
                 const char* expected_text, const char* file, int line) {
  if (actual == expected) return true;
  report_failure(file, line,
                 std::string(actual_text) + " == " + expected_text + "\n    got:      " +
                     describe(actual) + "\n    expected: " + describe(expected));
  return false;
}

}  // namespace murbo::test

#define MURBO_TEST(name)                                                \
  static void name();                                                   \
  static const ::murbo::test::Registrar name##_registrar{#name, &name}; \
  static void name()

#define CHECK(condition) \
  ((condition) ? true : (::murbo::test::report_failure(__FILE__, __LINE__, #condition), false))

#define CHECK_EQ(actual, expected) \
  ::murbo::test::check_equal((actual), (expected), #actual, #expected, __FILE__, __LINE__)

#define REQUIRE(condition)                                           \
  do {                                                               \
    if (!(condition)) {                                              \
      ::murbo::test::report_failure(__FILE__, __LINE__, #condition); \
      throw ::murbo::test::AbortTest{};                              \
    }                                                                \
  } while (false)
