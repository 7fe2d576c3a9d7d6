#include "http_adapter.h"

#include <httplib.h>

#include <string>

#include "api.h"
#include "api_support.h"
#include "defaults.h"

namespace velumo::sim {

namespace {

std::string status_text(int status) {
  switch (status) {
    case 400:
      return "Bad request";
    case 404:
      return "Not found";
    case 405:
      return "Method not allowed";
    case 413:
      return "Request body too large (the limit is 1 MiB)";
    case 414:
      return "Request target too long";
    case 416:
      return "Range not satisfiable";
    case 500:
      return "Internal error in the agent";
    default:
      return "HTTP error " + std::to_string(status);
  }
}

// A request whose body the library reads before calling a handler.
bool carries_body(const httplib::Request& req) {
  if (req.method != "POST" && req.method != "PUT" && req.method != "PATCH" &&
      req.method != "DELETE") {
    return false;
  }
  if (req.has_header("Transfer-Encoding")) return true;
  const std::string length = req.get_header_value("Content-Length");
  return !length.empty() && length != "0";
}

void answer(Api& api, const httplib::Request& req, httplib::Response& res, std::string body,
            bool too_large) {
  Request request;
  request.method = req.method;
  request.set_target(req.target);
  for (const auto& [key, value] : req.headers) request.headers.emplace_back(key, value);
  request.body = std::move(body);
  request.body_too_large = too_large;
  const Response reply = api.handle(request);
  res.status = reply.status;
  for (const auto& [key, value] : reply.headers) res.set_header(key, value);
  if (reply.status != 204) res.set_content(reply.body, reply.content_type);
}

// Reads a body with a cap that also holds for chunked bodies, which the library's own limit
// does not cover.
void answer_with_body(Api& api, const httplib::Request& req, httplib::Response& res,
                      const httplib::ContentReader& reader) {
  std::string body;
  bool too_large = false;
  const bool read = reader([&](const char* data, std::size_t length) {
    if (body.size() + length > kMaxBodyBytes) {
      too_large = true;
      return false;
    }
    body.append(data, length);
    return true;
  });
  if (res.status == 413) too_large = true;
  if (!read && !too_large) {
    res.status = 400;
    res.set_content("Malformed request body", kPlainText);
    return;
  }
  if (too_large) body.clear();
  answer(api, req, res, std::move(body), too_large);
}

}  // namespace

void serve_api(httplib::Server& server, Api& api) {
  server.new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
  server.set_payload_max_length(kMaxBodyBytes);
  server.set_keep_alive_timeout(kKeepAliveTimeoutSecs);

  // Requests without a body are answered before the library's routing; among other things
  // this spares a body-less POST without Content-Length (as curl -X POST sends it) from the
  // library waiting for a body until the connection closes.
  server.set_pre_routing_handler([&api](const httplib::Request& req, httplib::Response& res) {
    if (carries_body(req)) return httplib::Server::HandlerResponse::Unhandled;
    answer(api, req, res, std::string(), false);
    return httplib::Server::HandlerResponse::Handled;
  });
  auto with_body = [&api](const httplib::Request& req, httplib::Response& res,
                          const httplib::ContentReader& reader) {
    answer_with_body(api, req, res, reader);
  };
  server.Post(".*", with_body);
  server.Put(".*", with_body);
  server.Patch(".*", with_body);
  server.Delete(".*", with_body);

  // Replies the library makes itself (malformed requests and the like) still get a short text
  // and, for an allowed origin, the CORS headers that let the page read it.
  server.set_error_handler(httplib::Server::HandlerWithResponse(
      [&api](const httplib::Request& req, httplib::Response& res) {
        // The agent's own replies always carry "Vary" and are left exactly as made (a test may
        // inject a failure with an empty body on purpose).
        if (res.has_header("Vary")) return httplib::Server::HandlerResponse::Unhandled;
        if (res.body.empty()) res.set_content(status_text(res.status), kPlainText);
        std::optional<std::string> origin;
        if (req.has_header("Origin")) origin = req.get_header_value("Origin");
        for (const auto& [key, value] : api.cors_headers(origin)) res.set_header(key, value);
        return httplib::Server::HandlerResponse::Unhandled;
      }));
  server.set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        res.status = 500;
        res.set_content(status_text(500), kPlainText);
      });
}

}  // namespace velumo::sim
