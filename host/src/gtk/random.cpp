#include "gtk/random.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace murbo::gtk {

std::array<std::uint8_t, bridge::BridgeToken::byte_count> draw_token_bytes() {
  std::array<std::uint8_t, bridge::BridgeToken::byte_count> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(std::string("cannot draw the bridge token: ") +
                               std::strerror(errno));
    }
    filled += static_cast<std::size_t>(got);
  }
  return bytes;
}

}  // namespace murbo::gtk
