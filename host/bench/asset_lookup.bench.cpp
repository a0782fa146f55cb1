// Lookup-plus-decompress time of each embedded asset, and of whole requests.
//
//   cmake -S . -B build/linux -G Ninja -DCMAKE_BUILD_TYPE=Release
//   cmake --build build/linux --target murbo-bench-assets
//   build/linux/bin/murbo-bench-assets
//
// "bytes_per_second" is plain (decompressed) bytes produced.
#include <benchmark/benchmark.h>

#include <string>

#include "core/asset_handler.hpp"
#include "core/asset_store.hpp"
#include "core/csp.hpp"

namespace {

void lookup_asset(benchmark::State& state, const std::string& key) {
  const murbo::AssetStore& store = murbo::embedded_assets();
  std::size_t plain = 0;
  // The library's loop: its variable is never read, by design.
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    auto bytes = store.lookup(key);
    if (!bytes) {
      state.SkipWithError(("asset missing or corrupt: " + key).c_str());
      return;
    }
    plain = bytes->size();
    benchmark::DoNotOptimize(bytes->data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plain));
  state.counters["stored"] = static_cast<double>(store.find(key)->stored.size());
  state.counters["plain"] = static_cast<double>(plain);
}

void serve_request(benchmark::State& state, const std::string& url) {
  const murbo::AssetStore& store = murbo::embedded_assets();
  // The library's loop: its variable is never read, by design.
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    murbo::Response response =
        murbo::serve_asset(store, url, "murbo://localhost", murbo::page_policy);
    benchmark::DoNotOptimize(response.body.data());
  }
}

const bool registered = [] {
  for (const murbo::StoredAsset& asset : murbo::embedded_assets().assets()) {
    const std::string key(asset.key);
    benchmark::RegisterBenchmark(("lookup" + key).c_str(), lookup_asset, key)
        ->Unit(benchmark::kMicrosecond);
  }
  for (const char* url : {"murbo://localhost/index.html", "murbo://localhost/favicon.ico",
                          "murbo://localhost/app.js?v=1"}) {
    benchmark::RegisterBenchmark((std::string("serve ") + url).c_str(), serve_request,
                                 std::string(url))
        ->Unit(benchmark::kMicrosecond);
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
