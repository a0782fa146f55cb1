#include "core/media_type.hpp"

#include <array>
#include <utility>

#include "core/ascii.hpp"

namespace murbo {

namespace {

bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         equals_ignoring_case(text.substr(text.size() - suffix.size()), suffix);
}

bool starts_with_bytes(std::span<const std::uint8_t> body, std::string_view signature) {
  if (body.size() < signature.size()) return false;
  for (std::size_t i = 0; i < signature.size(); ++i) {
    if (body[i] != static_cast<std::uint8_t>(signature[i])) return false;
  }
  return true;
}

bool is_html_whitespace(std::uint8_t b) {
  return b == 0x09 || b == 0x0a || b == 0x0c || b == 0x0d || b == 0x20;
}

// The HTML openings of the WHATWG sniffing rules, matched without regard to
// case after leading white space, each followed by a space or ">".
bool looks_like_html(std::span<const std::uint8_t> body) {
  static constexpr std::array<std::string_view, 17> openings = {"<!doctype html",
                                                                "<html",
                                                                "<head",
                                                                "<script",
                                                                "<iframe",
                                                                "<h1",
                                                                "<div",
                                                                "<font",
                                                                "<table",
                                                                "<a",
                                                                "<style",
                                                                "<title",
                                                                "<b",
                                                                "<body",
                                                                "<br",
                                                                "<p",
                                                                "<!--"};
  std::size_t start = 0;
  while (start < body.size() && is_html_whitespace(body[start])) ++start;
  const auto rest = body.subspan(start);
  for (std::string_view opening : openings) {
    if (rest.size() <= opening.size()) continue;
    bool match = true;
    for (std::size_t i = 0; i < opening.size() && match; ++i) {
      match = ascii_lower(static_cast<char>(rest[i])) == opening[i];
    }
    const std::uint8_t after = rest[opening.size()];
    if (match && (after == ' ' || after == '>')) return true;
  }
  return false;
}

}  // namespace

std::string_view sniff_media_type(std::span<const std::uint8_t> body) {
  using namespace std::string_view_literals;
  if (starts_with_bytes(body, "\x89PNG\r\n\x1a\n"sv)) return "image/png";
  if (starts_with_bytes(body, "\xff\xd8\xff"sv)) return "image/jpeg";
  if (starts_with_bytes(body, "GIF87a"sv) || starts_with_bytes(body, "GIF89a"sv))
    return "image/gif";
  if (starts_with_bytes(body, "RIFF"sv) && body.size() >= 12 &&
      starts_with_bytes(body.subspan(8), "WEBP"sv)) {
    return "image/webp";
  }
  // A byte-order mark says only "text"; the caller then goes by the name.
  if (starts_with_bytes(body, "\xef\xbb\xbf"sv) || starts_with_bytes(body, "\xfe\xff"sv) ||
      starts_with_bytes(body, "\xff\xfe"sv)) {
    return "text/plain";
  }
  if (looks_like_html(body)) return "text/html";
  return {};
}

std::string_view media_type_for_extension(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> table = {{
      {"css", "text/css"},
      {"less", "text/css"},
      {"sass", "text/css"},
      {"styl", "text/css"},
      {"csv", "text/csv"},
      {"html", "text/html"},
      {"ico", "image/vnd.microsoft.icon"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"json", "application/json"},
      {"jsonld", "application/ld+json"},
      {"mp4", "video/mp4"},
      {"bin", "application/octet-stream"},
      {"rtf", "application/rtf"},
      {"svg", "image/svg+xml"},
      {"txt", "text/plain"},
  }};
  const std::size_t dot = name.rfind('.');
  const std::string_view extension = dot == std::string_view::npos ? name : name.substr(dot + 1);
  for (const auto& [ext, type] : table) {
    if (equals_ignoring_case(extension, ext)) return type;
  }
  return "text/html";
}

std::string_view media_type_for(std::string_view requested_name,
                                std::span<const std::uint8_t> body) {
  if (!ends_with_ignoring_case(requested_name, ".svg")) {
    const std::string_view sniffed = sniff_media_type(body);
    if (!sniffed.empty() && sniffed != "text/plain") return sniffed;
  }
  return media_type_for_extension(requested_name);
}

}  // namespace murbo
