#pragma once

// What every HTTP answer of the host is made of, the page's files and the
// bridge's answers alike.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace murbo {

// Header names and values, in sending order.
using HeaderList = std::vector<std::pair<std::string, std::string>>;

// "OK", "Bad Request", … for the statuses the host sends; any other gets
// its class's phrase ("Client Error", …).
std::string_view reason_phrase(int status);

}  // namespace murbo
