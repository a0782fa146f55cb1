#pragma once

// What both fake WebView2 runtimes read back of what the glue hands them:
// the bytes of a stream and the header block of CreateWebResourceResponse.
// The unit tests' fake records them for GoogleTest; the runtime DLL logs
// them for the checks under wine.

#include <objidl.h>
#include <windows.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace murbo::win::fake {

// Every byte of `stream` from where it stands; none for no stream or a read
// that fails.
inline std::optional<std::string> read_stream(IStream* stream) {
  if (!stream) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  for (;;) {
    ULONG got = 0;
    const HRESULT result = stream->Read(buffer, sizeof buffer, &got);
    if (FAILED(result)) return std::nullopt;
    bytes.append(buffer, got);
    if (result != S_OK || got == 0) return bytes;
  }
}

using HeaderPairs = std::vector<std::pair<std::string, std::string>>;

// "Name: value" lines joined by CRLF, as CreateWebResourceResponse takes
// them, in order. A line without a colon, or with a stray CR or LF, is no
// header: it goes to `faults`.
inline HeaderPairs parse_header_block(std::string_view text, std::vector<std::string>* faults) {
  HeaderPairs out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    at = end + 2;
    if (line.empty()) continue;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || line.find_first_of("\r\n") != std::string_view::npos) {
      if (faults) faults->emplace_back(line);
      continue;
    }
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    out.emplace_back(line.substr(0, colon), value);
  }
  return out;
}

}  // namespace murbo::win::fake
