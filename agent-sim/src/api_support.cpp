/*
 * Shared steps between a handler and the wire: building replies, and reading counts, JSON bodies
 * and numbers out of a request. The readers report bad input as an Error in their Result, and
 * error_reply turns that into a plain-text reply with the status http_status picks.
 */
#include "api_support.h"

#include <algorithm>
#include <cctype>

#include "defaults.h"

namespace velumo::sim {

Response text(int status, std::string message) {
  return Response{status, kPlainText, std::move(message), {}};
}

Response json(const Json& value, int status) {
  return Response{status, "application/json", to_text(value), {}};
}

Json ok_body() {
  Json j;
  j["ok"] = true;
  return j;
}

int http_status(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::invalid:
      return 400;
    case ErrorKind::not_found:
      return 404;
    case ErrorKind::conflict:
      return 409;
    case ErrorKind::unsupported_media_type:
      return 415;
    case ErrorKind::failed:
      return 500;
  }
  return 500;
}

Response error_reply(const Error& error) { return text(http_status(error.kind), error.message); }

Result<std::size_t> count_param(const RequestTarget& target, const char* name, std::size_t fallback,
                                std::size_t cap) {
  const auto raw = target.param(name);
  if (!raw) return fallback;
  // stoull throws past 64 bits, so kMaxCountDigits must not exceed 19. With a cap of 500, "9999"
  // gives 500 and "007" gives 7, while "-1" and an empty value are refused; the fallback is not
  // capped.
  if (raw->empty() || raw->size() > kMaxCountDigits ||
      !std::all_of(raw->begin(), raw->end(),
                   [](unsigned char c) { return std::isdigit(c) != 0; })) {
    return invalid(std::string("Invalid ") + name + ": expected a whole number");
  }
  return std::min<std::size_t>(std::stoull(*raw), cap);
}

bool is_json_media_type(const std::optional<std::string>& content_type) {
  if (!content_type) return false;
  std::string media = content_type->substr(0, content_type->find(';'));
  // " application/json ; charset=utf-8" has lost its parameters above and loses its blanks here. A
  // value of blanks alone becomes empty, since npos + 1 is 0.
  media.erase(0, media.find_first_not_of(" \t"));
  media.erase(media.find_last_not_of(" \t") + 1);
  return iequals(media, "application/json");
}

Result<Json> json_body(const Request& request) {
  if (request.body.empty()) return invalid("A JSON body is required");
  if (!is_json_media_type(request.header("Content-Type"))) {
    return Error{ErrorKind::unsupported_media_type, "Content-Type must be application/json"};
  }
  std::string error;
  Json doc = parse_outside_json(request.body, error);
  if (doc.is_discarded()) return invalid("Invalid request: " + error);
  if (!doc.is_object()) return invalid("Invalid request: the body must be a JSON object");
  return doc;
}

Result<std::optional<double>> number_in(const Json& body, const char* key, double lo, double hi) {
  const auto it = body.find(key);
  if (it == body.end()) return std::optional<double>();
  // Both bounds are allowed: for 0 to 1, 1 passes and 1.5 is refused. A null member is refused
  // too, as it is present but not a number.
  if (!it->is_number() || it->get<double>() < lo || it->get<double>() > hi) {
    return invalid(std::string(key) + " must be a number from " + Json(lo).dump() + " to " +
                   Json(hi).dump());
  }
  return std::optional<double>(it->get<double>());
}

}  // namespace velumo::sim
