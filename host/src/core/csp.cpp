#include "core/csp.hpp"

#include <algorithm>
#include <vector>

#include "core/ascii.hpp"

namespace murbo {

namespace {

struct Directive {
  std::string name;
  std::vector<std::string> sources;
};

bool is_ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_ascii_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_ascii_space(text.back())) text.remove_suffix(1);
  return text;
}

std::vector<Directive> parse_policy(std::string_view configured) {
  std::vector<Directive> directives;
  while (true) {
    const std::size_t semicolon = configured.find(';');
    const std::string_view piece = trim(configured.substr(0, semicolon));
    std::vector<std::string> words;
    std::string_view rest = piece;
    while (!rest.empty()) {
      const std::size_t space = rest.find(' ');
      // Doubled spaces would give empty sources; they carry nothing.
      if (space != 0) words.emplace_back(rest.substr(0, space));
      if (space == std::string_view::npos) break;
      rest.remove_prefix(space + 1);
    }
    if (!words.empty()) {
      // A repeated directive is ignored, as browsers ignore it.
      const bool known = std::any_of(directives.begin(), directives.end(), [&](const Directive& d) {
        return equals_ignoring_case(d.name, words.front());
      });
      if (!known) {
        directives.push_back(
            {words.front(),
             {std::make_move_iterator(words.begin() + 1), std::make_move_iterator(words.end())}});
      }
    }
    if (semicolon == std::string_view::npos) break;
    configured.remove_prefix(semicolon + 1);
  }
  return directives;
}

void add_hashes(std::vector<Directive>& directives, std::string_view name,
                const std::vector<std::string_view>& hashes) {
  if (hashes.empty()) return;
  auto it = std::find_if(directives.begin(), directives.end(),
                         [&](const Directive& d) { return equals_ignoring_case(d.name, name); });
  if (it == directives.end()) {
    directives.push_back({std::string(name), {}});
    it = directives.end() - 1;
  }
  auto& sources = it->sources;
  if (std::none_of(sources.begin(), sources.end(),
                   [](const std::string& s) { return equals_ignoring_case(s, "'self'"); })) {
    sources.emplace_back("'self'");
  }
  for (std::string_view hash : hashes) {
    if (std::find(sources.begin(), sources.end(), hash) == sources.end())
      sources.emplace_back(hash);
  }
}

}  // namespace

std::string compose_csp(std::string_view configured, std::span<const HashSource> hashes) {
  std::vector<Directive> directives = parse_policy(configured);
  std::vector<std::string_view> script_hashes;
  std::vector<std::string_view> style_hashes;
  for (const HashSource& source : hashes) {
    (source.kind == HashKind::script ? script_hashes : style_hashes).push_back(source.text);
  }
  add_hashes(directives, "script-src", script_hashes);
  add_hashes(directives, "style-src", style_hashes);

  std::string header;
  for (const Directive& directive : directives) {
    if (!header.empty()) header += "; ";
    header += directive.name;
    for (const std::string& source : directive.sources) {
      header += ' ';
      header += source;
    }
  }
  return header;
}

}  // namespace murbo
