/*
 * Turns a raw request target into decoded path segments and query pairs. The one-argument parser
 * splits at the question mark and hands both halves to the two-argument one, which cuts them at
 * their separators and decodes each piece by itself. Cutting comes first, so an encoded separator
 * remains data. Any undecodable piece refuses the whole target.
 */
#include "request_target.h"

namespace velumo::sim {

namespace {

// Returns -1 for a character that is no hexadecimal digit, which percent_decode tests before
// combining the two digits.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> RequestTarget::param(std::string_view name) const {
  for (const auto& [key, value] : query) {
    if (key == name) return value;
  }
  return std::nullopt;
}

// An encoded slash is no longer distinguishable here: the single segment "a/b" and the two
// segments "a" and "b" both give "/a/b".
std::string RequestTarget::path() const {
  std::string out;
  for (const auto& segment : segments) {
    out += '/';
    out += segment;
  }
  return out.empty() ? "/" : out;
}

std::optional<std::string> percent_decode(std::string_view in, bool plus_is_space) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    const char c = in[i];
    if (c == '%') {
      // Two characters must follow the percent sign: "%4" is refused, while "%41" passes and gives
      // 4 * 16 + 1 = 65, the letter A.
      if (i + 2 >= in.size()) return std::nullopt;
      const int hi = hex_value(in[i + 1]);
      const int lo = hex_value(in[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else if (c == '+' && plus_is_space) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

Result<RequestTarget> parse_target(std::string_view raw) {
  // Splits at the first question mark; later ones belong to the query. Without one, substr takes
  // the whole text as the path.
  const auto question = raw.find('?');
  return parse_target(raw.substr(0, question), question == std::string_view::npos
                                                   ? std::string_view{}
                                                   : raw.substr(question + 1));
}

Result<RequestTarget> parse_target(std::string_view path, std::string_view query) {
  if (path.empty() || path.front() != '/') return invalid("Malformed request target");
  RequestTarget target;
  std::size_t start = 1;
  // Each slash ends a segment, even an empty one: "/a/" gives "a" and "", so it has one segment
  // more than "/a". In a path, a plus sign stays a plus sign.
  while (true) {
    const auto slash = path.find('/', start);
    const auto piece = path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
    auto decoded = percent_decode(piece, false);
    if (!decoded) return invalid("Malformed percent-encoding in the request path");
    target.segments.push_back(std::move(*decoded));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }

  std::size_t pos = 0;
  // For "a=1&&b" the empty pair is skipped and "b" gets an empty value. After a trailing "&", pos
  // equals the size, which substr accepts as an empty rest.
  while (pos <= query.size() && !query.empty()) {
    const auto amp = query.find('&', pos);
    const auto pair = query.substr(pos, amp == std::string_view::npos ? query.npos : amp - pos);
    if (!pair.empty()) {
      // Splits at the first equals sign, so "k=a=b" has the value "a=b".
      const auto eq = pair.find('=');
      auto key = percent_decode(pair.substr(0, eq), true);
      auto value = percent_decode(
          eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1), true);
      if (!key || !value) return invalid("Malformed percent-encoding in the query string");
      target.query.emplace_back(std::move(*key), std::move(*value));
    }
    if (amp == std::string_view::npos) break;
    pos = amp + 1;
  }
  return target;
}

}  // namespace velumo::sim
