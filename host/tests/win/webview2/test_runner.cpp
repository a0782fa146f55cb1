#include "test_runner.hpp"

#include <cstdio>
#include <exception>
#include <vector>

namespace murbo::test {
namespace {

struct Case {
  const char* name;
  TestFunction function;
};

std::vector<Case>& cases() {
  static std::vector<Case> all;
  return all;
}

struct Run {
  const char* current = "";
  int failures_in_current = 0;
};

Run& run_state() {
  static Run state;
  return state;
}

}  // namespace

Registrar::Registrar(const char* name, TestFunction function) {
  cases().push_back({name, function});
}

void report_failure(const char* file, int line, const std::string& what) {
  Run& run = run_state();
  ++run.failures_in_current;
  std::printf("FAIL %s\n  %s:%d: %s\n", run.current, file, line, what.c_str());
}

int run_all_tests() {
  int passed = 0;
  int failed = 0;
  for (const Case& test : cases()) {
    Run& run = run_state();
    run.current = test.name;
    run.failures_in_current = 0;
    try {
      test.function();
    } catch (const AbortTest&) {
      // Already reported.
    } catch (const std::exception& error) {
      report_failure("(exception)", 0, error.what());
    } catch (...) {
      report_failure("(exception)", 0, "unknown exception");
    }
    if (run.failures_in_current == 0) {
      ++passed;
    } else {
      ++failed;
    }
  }
  std::printf("%d passed, %d failed\n", passed, failed);
  std::fflush(stdout);
  return failed == 0 ? 0 : 1;
}

}  // namespace murbo::test

int main() { return murbo::test::run_all_tests(); }
