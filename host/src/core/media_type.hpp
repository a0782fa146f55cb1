#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace murbo {

// The media type for a response: by the body's signature first (skipped for
// names ending ".svg"; a signature that gives only text/plain does not
// count), then by the extension of the requested name, text/html otherwise.
std::string_view media_type_for(std::string_view requested_name,
                                std::span<const std::uint8_t> body);

// Media type from the leading bytes alone, or empty if none is recognised.
std::string_view sniff_media_type(std::span<const std::uint8_t> body);

// Media type from the part of the name after its last "."; text/html for
// anything not in the table.
std::string_view media_type_for_extension(std::string_view name);

}  // namespace murbo
