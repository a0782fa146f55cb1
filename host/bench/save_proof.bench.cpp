// What the host's proof of one save costs, on this machine's disk: the
// synced write of a small file in a folder, and one read of the saved text
// from a database laid out as the engine's local storage (the proof reads
// it every 40 ms until the engine's commit, usually 13 to 18 times).
//   build/linux/bin/murbo-bench-save-proof [--benchmark_min_time=2s]
// The folder is $MURBO_BENCH_FOLDER, else the system's temporary folder.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "core/local_storage.hpp"
#include "core/save_watch.hpp"
#include "gtk/data_folder.hpp"
#include "gtk/stored_value.hpp"

namespace {

std::string bench_folder() {
  const char* named = std::getenv("MURBO_BENCH_FOLDER");
  std::string pattern = std::string(named ? named : "/var/tmp") + "/murbo-save-proof-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a folder");
  return pattern;
}

const std::string text = R"({"drawn":[12,5,70,33,41,2,67,18,29,54,8,71,45,60,23,9,38,50,14,66]})";

void SyncedWrite(benchmark::State& state) {
  const std::string folder = bench_folder();
  // The loop variable is the library's iteration marker, never read.
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    murbo::gtk::check_data_folder_writable(folder, murbo::proof_write_bytes);
  }
  ::rmdir(folder.c_str());
}
BENCHMARK(SyncedWrite)->Unit(benchmark::kMicrosecond)->UseRealTime();

void StoredValueRead(benchmark::State& state) {
  const std::string folder = bench_folder();
  const std::string path = folder + "/murbo_localhost_0.localstorage";
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db,
               "PRAGMA journal_mode=WAL; CREATE TABLE ItemTable (key TEXT UNIQUE ON CONFLICT "
               "REPLACE, value BLOB NOT NULL ON CONFLICT FAIL)",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO ItemTable VALUES ('web-bingo-v1', ?1)", -1, &insert, nullptr);
  const std::string bytes = murbo::local_storage_value_bytes(text).value();
  sqlite3_bind_blob(insert, 1, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
  sqlite3_step(insert);
  sqlite3_finalize(insert);
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    if (!murbo::gtk::wait_for_stored_value(path, "web-bingo-v1", text, {})) {
      state.SkipWithError("the stored text was not found");
      break;
    }
  }
  sqlite3_close(db);
  for (const char* suffix : {"", "-wal", "-shm"}) ::unlink((path + suffix).c_str());
  ::rmdir(folder.c_str());
}
BENCHMARK(StoredValueRead)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
