// Starts the command line held by MURBO_RUN_COMMAND_LINE exactly as written
// (no quoting added, as some programs need: an uninstaller's trailing
// "_?=C:\folder with spaces"), waits for it and prints "exit <code>".
#include <windows.h>

#include <cstdio>
#include <string>

int main() {
  std::wstring line(32768, L'\0');
  const DWORD length = ::GetEnvironmentVariableW(L"MURBO_RUN_COMMAND_LINE", line.data(),
                                                 static_cast<DWORD>(line.size()));
  if (length == 0 || length >= line.size()) {
    std::fprintf(stderr, "run-probe: MURBO_RUN_COMMAND_LINE is not set\n");
    return 2;
  }
  line.resize(length);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
    std::fprintf(stderr, "run-probe: CreateProcess failed: %lu\n", ::GetLastError());
    return 2;
  }
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(process.hProcess, &code);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  std::printf("exit %lu\n", code);
  return 0;
}
