#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace murbo {

// The address space the web engine reserves as it starts: its script engine
// sizes its reservations (the machine-code pool alone is 1 GiB) to what the
// process may map and aborts the process when that is too little. WebKitGTK
// 2.50 starts with a limit of 5,840,000 KiB and aborts at 5,820,000; the need
// is rounded up to leave room for the rest of the run.
inline constexpr std::uint64_t engine_address_space_bytes = std::uint64_t{6} << 30;

// Why the program cannot start under an address-space limit of
// `limit_bytes` (nullopt: no limit), or nullopt when it can. In KiB, the unit
// of `ulimit -v`, so the user can compare it with what they set.
std::optional<std::string> address_space_refusal(std::optional<std::uint64_t> limit_bytes);

}  // namespace murbo
