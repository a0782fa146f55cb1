#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace murbo {

// A system message text as the system's message table holds it (Windows'
// FormatMessage read with its inserts ignored), made into plain text:
// "%1" to "%99", with or without a "!format!" after the number, become
// inserts[0] to inserts[98], or "it" when the caller has none for it;
// "%%", "%.", "%!" become the character; "%n", "%r", "%t", "%b" a space; "%0"
// ends the text. Nothing of the insert syntax is left, so no raw "%1"
// reaches the user.
std::string fill_message_inserts(std::string_view text, const std::vector<std::string>& inserts);

}  // namespace murbo
