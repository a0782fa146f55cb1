#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace murbo::gtk {

// Whether the engine's local-storage database at `database` holds `text`
// under `key` as committed on the disk: read from the file, read-only, as
// SQLite allows beside the engine's own connection, never from the engine's
// memory. Looks again every few milliseconds for up to `wait` (none: once),
// and stops early once `stop` (when given) says so. A database that cannot
// be opened or read holds nothing. Blocks: call it off the main thread.
bool wait_for_stored_value(const std::string& database, const std::string& key,
                           const std::string& text, std::chrono::milliseconds wait,
                           const std::function<bool()>& stop = {});

}  // namespace murbo::gtk
