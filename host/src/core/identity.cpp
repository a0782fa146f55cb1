#include "core/identity.hpp"

#include <limits>
#include <stdexcept>
#include <vector>

#include "identity_values.h"

namespace murbo {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool all_digits(std::string_view text) {
  for (char c : text) {
    if (!is_digit(c)) return false;
  }
  return true;
}

std::optional<std::uint64_t> parse_number(std::string_view text) {
  if (text.empty() || !all_digits(text)) return std::nullopt;
  if (text.size() > 1 && text.front() == '0') return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  while (true) {
    const std::size_t dot = text.find('.');
    parts.push_back(text.substr(0, dot));
    if (dot == std::string_view::npos) return parts;
    text.remove_prefix(dot + 1);
  }
}

// Dot-separated, non-empty identifiers of [0-9A-Za-z-]; for pre-release tags
// numeric identifiers may not have leading zeros.
bool valid_tags(std::string_view text, bool pre_release) {
  for (std::string_view part : split_dots(text)) {
    if (part.empty()) return false;
    for (char c : part) {
      if (!is_identifier_char(c)) return false;
    }
    if (pre_release && all_digits(part) && part.size() > 1 && part.front() == '0') return false;
  }
  return true;
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
  SemVer version;
  const std::size_t plus = text.find('+');
  if (plus != std::string_view::npos) {
    version.build = std::string(text.substr(plus + 1));
    if (!valid_tags(version.build, false)) return std::nullopt;
    text = text.substr(0, plus);
  }
  const std::size_t dash = text.find('-');
  if (dash != std::string_view::npos) {
    version.pre_release = std::string(text.substr(dash + 1));
    if (!valid_tags(version.pre_release, true)) return std::nullopt;
    text = text.substr(0, dash);
  }
  const std::vector<std::string_view> core = split_dots(text);
  if (core.size() != 3) return std::nullopt;
  const auto major = parse_number(core[0]);
  const auto minor = parse_number(core[1]);
  const auto patch = parse_number(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

std::strong_ordering compare_precedence(const SemVer& a, const SemVer& b) {
  if (auto c = a.major <=> b.major; std::is_neq(c)) return c;
  if (auto c = a.minor <=> b.minor; std::is_neq(c)) return c;
  if (auto c = a.patch <=> b.patch; std::is_neq(c)) return c;
  // A version with a pre-release tag ranks below the same version without.
  if (a.pre_release.empty() || b.pre_release.empty()) {
    return a.pre_release.empty() <=> b.pre_release.empty();
  }
  const auto left = split_dots(a.pre_release);
  const auto right = split_dots(b.pre_release);
  for (std::size_t i = 0; i < left.size() && i < right.size(); ++i) {
    const bool left_numeric = all_digits(left[i]);
    const bool right_numeric = all_digits(right[i]);
    if (left_numeric && right_numeric) {
      // No leading zeros, so the longer number is the larger one.
      if (auto c = left[i].size() <=> right[i].size(); std::is_neq(c)) return c;
      if (auto c = left[i].compare(right[i]) <=> 0; std::is_neq(c)) return c;
    } else if (left_numeric != right_numeric) {
      return left_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
    } else if (auto c = left[i].compare(right[i]) <=> 0; std::is_neq(c)) {
      return c;
    }
  }
  return left.size() <=> right.size();
}

std::string to_string(const SemVer& version) {
  std::string text = std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                     std::to_string(version.patch);
  if (!version.pre_release.empty()) text += "-" + version.pre_release;
  if (!version.build.empty()) text += "+" + version.build;
  return text;
}

Identity app_identity() {
  Identity identity;
  identity.product_name = MURBO_PRODUCT_NAME;
  identity.version_text = MURBO_VERSION_TEXT;
  const std::optional<SemVer> version = parse_semver(identity.version_text);
  if (!version) throw std::runtime_error("invalid version " + identity.version_text);
  identity.version = *version;
  identity.identifier = MURBO_IDENTIFIER;
  identity.package_name = MURBO_PACKAGE_NAME;
  identity.description = MURBO_DESCRIPTION;
  identity.company = MURBO_PUBLISHER;
  identity.page_folder = "../dist";
  identity.icon_ico = "icons/icon.ico";
  identity.icon_png = "icons/icon.png";
  return identity;
}

}  // namespace murbo
