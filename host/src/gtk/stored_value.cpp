#include "gtk/stored_value.hpp"

#include <sqlite3.h>

#include <cstring>
#include <memory>
#include <optional>
#include <thread>

#include "core/local_storage.hpp"

namespace murbo::gtk {
namespace {

struct CloseDatabase {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct FinalizeStatement {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

// Between two reads of the file while the commit is awaited: the engine
// commits in batches, so a finer look finds it no sooner.
constexpr std::chrono::milliseconds read_interval{40};

bool holds(const std::string& database, const std::string& key, const std::string& text,
           const std::string& stored_bytes) {
  sqlite3* raw = nullptr;
  // Read-only and without creating anything: a missing database holds nothing.
  const int opened =
      sqlite3_open_v2(database.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  const std::unique_ptr<sqlite3, CloseDatabase> db(raw);
  if (opened != SQLITE_OK) return false;
  // The engine's writer holds its lock only for a moment.
  sqlite3_busy_timeout(db.get(), 50);
  sqlite3_stmt* prepared = nullptr;
  if (sqlite3_prepare_v2(db.get(), "SELECT value FROM ItemTable WHERE key = ?1", -1, &prepared,
                         nullptr) != SQLITE_OK) {
    sqlite3_finalize(prepared);
    return false;
  }
  const std::unique_ptr<sqlite3_stmt, FinalizeStatement> statement(prepared);
  sqlite3_bind_text(statement.get(), 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
  if (sqlite3_step(statement.get()) != SQLITE_ROW) return false;
  // The engine stores the UTF-16 bytes as a blob; a value stored as text is
  // compared as text.
  if (sqlite3_column_type(statement.get(), 0) == SQLITE_TEXT) {
    const auto* value = sqlite3_column_text(statement.get(), 0);
    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement.get(), 0));
    return value != nullptr && size == text.size() && std::memcmp(value, text.data(), size) == 0;
  }
  const void* value = sqlite3_column_blob(statement.get(), 0);
  const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement.get(), 0));
  if (size != stored_bytes.size()) return false;
  return size == 0 || (value != nullptr && std::memcmp(value, stored_bytes.data(), size) == 0);
}

}  // namespace

bool wait_for_stored_value(const std::string& database, const std::string& key,
                           const std::string& text, std::chrono::milliseconds wait,
                           const std::function<bool()>& stop) {
  const std::optional<std::string> bytes = local_storage_value_bytes(text);
  if (!bytes) return false;
  const auto until = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (holds(database, key, text, *bytes)) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    if (stop && stop()) return false;
    std::this_thread::sleep_for(read_interval);
  }
}

}  // namespace murbo::gtk
