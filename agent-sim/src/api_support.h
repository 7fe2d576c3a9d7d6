#pragma once

// Building blocks of the handlers: replies, and reading query parameters and JSON bodies.

#include <cstddef>
#include <optional>
#include <string>

#include "http_types.h"
#include "json_util.h"
#include "request_target.h"
#include "result.h"

namespace velumo::sim {

inline constexpr const char* kPlainText = "text/plain; charset=utf-8";

Response text(int status, std::string message);
Response json(const Json& value, int status = 200);
// {"ok": true}, to which a reply adds its own members.
Json ok_body();

// The HTTP status of each kind of refusal.
int http_status(ErrorKind kind);
// A refusal as the plain-text reply the pages show.
Response error_reply(const Error& error);

// A whole number from a query parameter, `fallback` when absent; larger values are capped
// rather than refused.
Result<std::size_t> count_param(const RequestTarget& target, const char* name, std::size_t fallback,
                                std::size_t cap);

// Whether a Content-Type header names JSON (parameters allowed).
bool is_json_media_type(const std::optional<std::string>& content_type);

// The JSON object body of a control request.
Result<Json> json_body(const Request& request);

// An optional number member within [lo, hi].
Result<std::optional<double>> number_in(const Json& body, const char* key, double lo, double hi);

}  // namespace velumo::sim
