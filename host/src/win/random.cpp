/*
 * Fills a buffer of any size from the system generator, chunk by chunk, and throws on the first
 * failure.
 */
#include "win/random.hpp"

#include <windows.h>
// after windows.h, which it needs
#include <bcrypt.h>

#include "win/win_error.hpp"

namespace murbo::win {

void fill_system_random(std::uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    // The call takes a 32-bit count: 0x10000001 bytes need two rounds, the second for one byte.
    const ULONG chunk = count > 0x10000000 ? 0x10000000 : static_cast<ULONG>(count);
    const NTSTATUS status =
        ::BCryptGenRandom(nullptr, bytes, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (status < 0) {
      throw std::runtime_error(describe_win32_error("BCryptGenRandom", static_cast<DWORD>(status)));
    }
    bytes += chunk;
    count -= chunk;
  }
}

}  // namespace murbo::win
