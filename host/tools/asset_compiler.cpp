// murbo-asset-compiler: turns the page folder into the C++ source of the
// embedded asset store.
//
//   murbo-asset-compiler [--quality N] --root DIR --output FILE.cpp FILE...
//
// Every FILE (below DIR) is stored under its key "/path/below/DIR". The output
// is written only when everything succeeded.
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "page_compiler.hpp"

namespace {

std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
  if (in.bad()) throw std::runtime_error("cannot read " + path.string());
  return bytes;
}

void write_file_atomically(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::path temporary = path;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + temporary.string());
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) throw std::runtime_error("cannot write " + temporary.string());
  }
  std::filesystem::rename(temporary, path);
}

int parse_quality(const std::string& text) {
  std::size_t used = 0;
  int quality = -1;
  try {
    quality = std::stoi(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used != text.size() || quality < 0 || quality > 11) {
    throw std::runtime_error("--quality takes a number from 0 to 11, not \"" + text + "\"");
  }
  return quality;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    int quality = 11;
    std::filesystem::path root;
    std::filesystem::path output;
    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i) {
      const std::string arg = argv[i];
      auto value = [&]() -> std::string {
        if (i + 1 >= argc) throw std::runtime_error(arg + " needs a value");
        return argv[++i];
      };
      if (arg == "--quality") {
        quality = parse_quality(value());
      } else if (arg == "--root") {
        root = value();
      } else if (arg == "--output") {
        output = value();
      } else if (arg.starts_with("--")) {
        throw std::runtime_error("unknown option " + arg);
      } else {
        inputs.emplace_back(arg);
      }
    }
    if (root.empty() || output.empty() || inputs.empty()) {
      throw std::runtime_error(
          "usage: murbo-asset-compiler [--quality N] --root DIR --output FILE.cpp FILE...");
    }

    std::vector<murbo::tools::PageFile> files;
    files.reserve(inputs.size());
    for (const auto& input : inputs) {
      files.push_back({murbo::tools::key_for(root, input), read_file(input)});
    }
    const murbo::tools::CompiledStore store = murbo::tools::compile_store(files, quality);
    write_file_atomically(output, murbo::tools::emit_store_source(store));
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "murbo-asset-compiler: " << error.what() << "\n";
    return 1;
  }
}
