/*
 * Tests the two conversions needed to reach a page's local storage from outside the engine: an
 * origin into the name of its database file, and a UTF-8 text into the bytes of a stored value.
 * Both give nullopt for input they cannot convert.
 */
#include "core/local_storage.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace murbo {
namespace {

TEST(LocalStorage, NamesTheDatabaseOfAnOrigin) {
  // An origin without a port gets 0 in the name. A colon must be followed by a number that fits a
  // port, so an empty one, 70000 and 8x are refused.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"murbo://localhost", "murbo_localhost_0.localstorage"},
      {"http://murbo.localhost", "http_murbo.localhost_0.localstorage"},
      {"http://example.com:8080", "http_example.com_8080.localstorage"},
      {"murbo://", std::nullopt},
      {"localhost", std::nullopt},
      {"://localhost", std::nullopt},
      {"murbo://localhost/index.html", std::nullopt},
      {"murbo://localhost:", std::nullopt},
      {"murbo://localhost:70000", std::nullopt},
      {"murbo://localhost:8x", std::nullopt},
  };
  for (const auto& [origin, name] : cases) {
    EXPECT_EQ(local_storage_file_name(origin), name) << origin;
  }
}

TEST(LocalStorage, StoresTextAsUtf16LittleEndian) {
  using namespace std::string_literals;
  // The expected bytes need the s suffix, since a plain literal would end at its first zero byte.
  // For U+1F600, 0x1F600 - 0x10000 is 0xF600, which splits into D83D and DE00, stored low byte
  // first.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"", ""s},
      {R"({"drawn":[1]})", "{\0\"\0d\0r\0a\0w\0n\0\"\0:\0[\0001\0]\0}\0"s},
      // Two and three bytes (é, 自), and four: one pair of surrogates (U+1F600).
      {"\xC3\xA9", "\xE9\0"s},
      {"\xE8\x87\xAA", "\xEA\x81"s},
      {"\xF0\x9F\x98\x80", "\x3D\xD8\x00\xDE"s},
      // Not UTF-8: a lone continuation, a cut sequence, an overlong form, a surrogate.
      {"\x80", std::nullopt},
      {"\xE8\x87", std::nullopt},
      {"\xC0\xAF", std::nullopt},
      {"\xE0\x80\xAF", std::nullopt},
      {"\xED\xA0\x80", std::nullopt},
      {"\xF4\x90\x80\x80", std::nullopt},
  };
  for (const auto& [text, bytes] : cases) {
    EXPECT_EQ(local_storage_value_bytes(text), bytes) << text;
  }
}

}  // namespace
}  // namespace murbo
