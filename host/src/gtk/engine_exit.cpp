#include "gtk/engine_exit.hpp"

#include <dirent.h>
#include <glib.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "gtk/main_loop_wait.hpp"

namespace murbo::gtk {
namespace {

// The parent and state of a process, from /proc; false once it is gone.
bool read_stat(pid_t pid, pid_t& parent, char& state) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(file, text)) return false;
  // The name in parentheses may hold anything, spaces and ')' included.
  const auto close = text.rfind(')');
  if (close == std::string::npos || close + 4 > text.size()) return false;
  state = text[close + 2];
  parent = static_cast<pid_t>(std::strtol(text.c_str() + close + 4, nullptr, 10));
  return true;
}

// Still running, and still ours: an ended child (a zombie until GLib reaps
// it) counts as ended, and a number reused by someone else's is not ours.
bool running_child(pid_t pid) {
  pid_t parent = 0;
  char state = 0;
  return read_stat(pid, parent, state) && parent == ::getpid() && state != 'Z' && state != 'X';
}

std::vector<pid_t> running_children() {
  std::vector<pid_t> found;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return found;
  while (const dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (pid > 0 && *end == '\0' && running_child(static_cast<pid_t>(pid))) {
      found.push_back(static_cast<pid_t>(pid));
    }
  }
  ::closedir(proc);
  return found;
}

std::vector<pid_t> still_running(const std::vector<pid_t>& pids) {
  std::vector<pid_t> left;
  for (const pid_t pid : pids) {
    if (running_child(pid)) left.push_back(pid);
  }
  return left;
}

// Waits until none of `pids` runs or `limit` has passed; returns those left.
std::vector<pid_t> wait_for(std::vector<pid_t> pids, std::chrono::milliseconds limit) {
  constexpr std::chrono::milliseconds step{10};
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!pids.empty() && std::chrono::steady_clock::now() < end) {
    run_main_loop_for(step);
    pids = still_running(pids);
  }
  return pids;
}

}  // namespace

EngineExit wait_for_engine_exit(std::chrono::milliseconds limit) {
  const auto start = std::chrono::steady_clock::now();
  const std::vector<pid_t> children = running_children();
  std::vector<pid_t> left = wait_for(children, limit);
  EngineExit result;
  result.killed = static_cast<int>(left.size());
  result.ended = static_cast<int>(children.size() - left.size());
  for (const pid_t pid : left) ::kill(pid, SIGKILL);
  // A process in the middle of a disk write goes once the write returns.
  wait_for(std::move(left), std::chrono::seconds(1));
  result.waited = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  return result;
}

}  // namespace murbo::gtk
