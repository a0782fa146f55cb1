#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace murbo {

// A semantic version: MAJOR.MINOR.PATCH[-PRE.RELEASE][+BUILD.TAGS].
// The tags are kept as their dot-separated text; empty means none.
struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;
  std::string build;

  bool operator==(const SemVer&) const = default;
};

// Strict parser: numeric parts without leading zeros, identifiers of
// [0-9A-Za-z-], numeric pre-release identifiers without leading zeros.
// Anything else (including surrounding spaces) gives nullopt.
std::optional<SemVer> parse_semver(std::string_view text);

// Precedence order; build tags do not take part.
std::strong_ordering compare_precedence(const SemVer& a, const SemVer& b);

std::string to_string(const SemVer& version);

// Who the application says it is. Fixed at build time.
struct Identity {
  std::string product_name;  // window title, version block
  std::string version_text;  // as written: MAJOR.MINOR.PATCH
  SemVer version;
  std::string identifier;  // names the per-user web-view data folder
  std::string package_name;
  std::string description;
  std::string company;
  // Build settings, relative to the host's source folder.
  std::string page_folder;
  std::string icon_ico;
  std::string icon_png;
};

// Throws std::runtime_error if the compiled-in version text does not parse.
Identity app_identity();

}  // namespace murbo
