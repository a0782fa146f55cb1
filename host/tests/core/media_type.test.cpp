#include "core/media_type.hpp"

#include <gtest/gtest.h>

#include "fixture_store.hpp"

namespace murbo {
namespace {

using test::bytes;

const std::string png_body = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
const std::string bom_css = "\xef\xbb\xbf@charset \"utf-8\";";

TEST(MediaType, SignatureThenExtensionThenHtml) {
  const struct {
    std::string name;
    std::string body;
    std::string_view type;
  } cases[] = {
      // The signature wins over the name.
      {"ribbon.png", png_body, "image/png"},
      {"picture", png_body, "image/png"},
      {"renamed.css", png_body, "image/png"},
      {"favicon.ico", "<!DOCTYPE html>\n<html>", "text/html"},
      {"app.js", "<!doctype html><p>", "text/html"},
      {"page.txt", "  \n<HTML lang=ja>", "text/html"},
      {"x.json", "<!-- note -->", "text/html"},
      {"x.json", "<p>hello", "text/html"},
      {"photo.bin", "\xff\xd8\xff\xe0", "image/jpeg"},
      {"anim.bin", "GIF89a....", "image/gif"},
      {"pic.bin", std::string("RIFF\0\0\0\0WEBPVP8 ", 16), "image/webp"},
      // A byte-order mark gives only text/plain, so the name decides.
      {"style.css", bom_css, "text/css"},
      {"notes", "\xef\xbb\xbfhello", "text/html"},
      // No signature: the extension table.
      {"style.css", "body{}", "text/css"},
      {"a.less", "", "text/css"},
      {"a.sass", "", "text/css"},
      {"a.styl", "", "text/css"},
      {"a.csv", "1,2", "text/csv"},
      {"a.html", "plain words", "text/html"},
      {"favicon.ico", std::string("\0\0\1\0", 4), "image/vnd.microsoft.icon"},
      {"app.js", "'use strict';", "text/javascript"},
      {"mod.mjs", "export {}", "text/javascript"},
      {"a.json", "{}", "application/json"},
      {"a.jsonld", "{}", "application/ld+json"},
      {"a.mp4", "", "video/mp4"},
      {"a.bin", "", "application/octet-stream"},
      {"a.rtf", "{\\rtf1", "application/rtf"},
      {"a.svg", "<svg/>", "image/svg+xml"},
      {"a.txt", "text", "text/plain"},
      {"APP.JS", "x", "text/javascript"},
      {"dir.d/name", "x", "text/html"},  // after the last ".": "d/name"
      {"README", "x", "text/html"},      // no ".": the whole name, not in the table
      {"archive.tar.gz", "x", "text/html"},
      {"a.png", "not really a png", "text/html"},  // no png row in the table
      {"", "", "text/html"},
      // Not HTML: an opening must end with a space or ">".
      {"a.txt", "<htmlish>", "text/plain"},
      {"a.txt", "<html", "text/plain"},
      {"a.txt", "<?xml version='1.0'?>", "text/plain"},
      {"a.txt", "\x89PNG", "text/plain"},  // a cut-off signature is none
  };
  for (const auto& c : cases) {
    EXPECT_EQ(media_type_for(c.name, bytes(c.body)), c.type) << c.name << " / " << c.body;
  }
}

TEST(MediaType, SvgNamesSkipSniffing) {
  // An SVG document often starts like HTML or XML; its name alone decides.
  EXPECT_EQ(media_type_for("logo.svg", bytes("<!DOCTYPE html><svg>")), "image/svg+xml");
  EXPECT_EQ(media_type_for("logo.svg", bytes(png_body)), "image/svg+xml");
  EXPECT_EQ(media_type_for("logo.SVG", bytes("<html>")), "image/svg+xml");
  EXPECT_EQ(media_type_for("logo.svgz", bytes(png_body)), "image/png");
}

TEST(MediaType, TypeFollowsTheRequestedNameNotTheServedFile) {
  // The same document body, asked for under different names.
  const auto document = bytes("<!DOCTYPE html>\n<html lang=\"ja\">");
  EXPECT_EQ(media_type_for("index.html", document), "text/html");
  EXPECT_EQ(media_type_for("missing.js", document), "text/html");
  EXPECT_EQ(media_type_for("drawing.svg", document), "image/svg+xml");
  const auto script = bytes("'use strict';");
  EXPECT_EQ(media_type_for("app.js", script), "text/javascript");
  EXPECT_EQ(media_type_for("app.js.txt", script), "text/plain");
}

}  // namespace
}  // namespace murbo
