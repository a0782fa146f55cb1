#include "gtk/stored_value.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/local_storage.hpp"

namespace murbo::gtk {
namespace {

using namespace std::chrono_literals;

struct CloseDatabase {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Database = std::unique_ptr<sqlite3, CloseDatabase>;

// A database laid out as the engine's local storage, with the engine's
// journal mode, in a folder of its own.
class StoredValue : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "stored-value-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    path_ = folder_ + "/murbo_localhost_0.localstorage";
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &raw), SQLITE_OK);
    writer_.reset(raw);
    run("PRAGMA journal_mode=WAL");
    run("CREATE TABLE ItemTable (key TEXT UNIQUE ON CONFLICT REPLACE, value BLOB NOT NULL ON "
        "CONFLICT FAIL)");
  }
  void TearDown() override {
    writer_.reset();
    for (const char* suffix : {"", "-wal", "-shm"}) ::unlink((path_ + suffix).c_str());
    ::rmdir(folder_.c_str());
  }
  void run(const char* sql) {
    ASSERT_EQ(sqlite3_exec(writer_.get(), sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  }
  // Stores `text` under `key` as the engine does: its UTF-16LE bytes as a blob.
  void store(const std::string& key, const std::string& text, bool as_blob = true) {
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(writer_.get(), "INSERT INTO ItemTable VALUES (?1, ?2)", -1,
                                 &statement, nullptr),
              SQLITE_OK);
    const std::string bytes = local_storage_value_bytes(text).value();
    sqlite3_bind_text(statement, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    if (as_blob) {
      sqlite3_bind_blob(statement, 2, bytes.data(), static_cast<int>(bytes.size()),
                        SQLITE_TRANSIENT);
    } else {
      sqlite3_bind_text(statement, 2, text.c_str(), -1, SQLITE_TRANSIENT);
    }
    EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
    sqlite3_finalize(statement);
  }
  bool holds(const std::string& text, std::chrono::milliseconds wait = 0ms) {
    return wait_for_stored_value(path_, "web-bingo-v1", text, wait);
  }

  std::string folder_;
  std::string path_;
  Database writer_;
};

TEST_F(StoredValue, FindsOnlyTheCommittedTextUnderTheKey) {
  store("web-bingo-v1", R"({"drawn":[12,5,70]})");
  store("web-bingo-v1-rejected", R"({"drawn":[3]})");
  EXPECT_TRUE(holds(R"({"drawn":[12,5,70]})"));
  // Another value, another key's value, a prefix, the text with a space more.
  EXPECT_FALSE(holds(R"({"drawn":[12,5]})"));
  EXPECT_FALSE(holds(R"({"drawn":[3]})"));
  EXPECT_FALSE(holds(R"({"drawn":[12,5,70]} )"));
  // Japanese text, as UTF-16 with its own bytes.
  store("web-bingo-v1", "自動保存");
  EXPECT_TRUE(holds("自動保存"));
  // A value stored as text rather than as the engine's blob still compares as text.
  store("web-bingo-v1", "plain", /*as_blob=*/false);
  EXPECT_TRUE(holds("plain"));
}

TEST_F(StoredValue, AWriteNotYetCommittedIsNotThereUntilItIs) {
  store("web-bingo-v1", R"({"drawn":[1]})");
  run("BEGIN");
  store("web-bingo-v1", R"({"drawn":[1,2]})");
  // The writer's open transaction: in its memory only.
  EXPECT_FALSE(holds(R"({"drawn":[1,2]})"));
  EXPECT_TRUE(holds(R"({"drawn":[1]})"));
  std::thread commit([this] {
    std::this_thread::sleep_for(150ms);
    run("COMMIT");
  });
  const auto began = std::chrono::steady_clock::now();
  EXPECT_TRUE(holds(R"({"drawn":[1,2]})", 3000ms));
  EXPECT_LT(std::chrono::steady_clock::now() - began, 2000ms) << "found soon after the commit";
  commit.join();
}

TEST_F(StoredValue, GivesUpAfterItsWaitAndOnWhatItCannotRead) {
  const auto began = std::chrono::steady_clock::now();
  EXPECT_FALSE(holds("never stored", 200ms));
  EXPECT_GE(std::chrono::steady_clock::now() - began, 200ms);
  EXPECT_FALSE(wait_for_stored_value(folder_ + "/missing.localstorage", "web-bingo-v1", "x", 0ms));
  // Nothing is made where the database is missing.
  EXPECT_NE(::access((folder_ + "/missing.localstorage").c_str(), F_OK), 0);
  // A folder in the database's place, and a file that is not a database.
  EXPECT_FALSE(wait_for_stored_value(folder_, "web-bingo-v1", "x", 0ms));
  // Text that is not UTF-8 was never stored by the engine.
  EXPECT_FALSE(holds("\xff"));
  // Told to stop (a later save, the window gone): ends soon, after one read at least.
  int asked = 0;
  const auto stopped_at = std::chrono::steady_clock::now();
  EXPECT_FALSE(wait_for_stored_value(path_, "web-bingo-v1", "never stored", 10s,
                                     [&asked] { return ++asked >= 3; }));
  EXPECT_EQ(asked, 3);
  EXPECT_LT(std::chrono::steady_clock::now() - stopped_at, 1s);
}

}  // namespace
}  // namespace murbo::gtk
