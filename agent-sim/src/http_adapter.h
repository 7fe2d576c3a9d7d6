#pragma once

namespace httplib {
class Server;
}

namespace velumo::sim {

class Api;

// Serves `api` from `server`: every request, with or without a body, is converted to a plain
// Request and the Response converted back. Also sets the server's limits (threads, body size,
// keep-alive) and gives the replies the library makes itself a short text and CORS headers.
void serve_api(httplib::Server& server, Api& api);

}  // namespace velumo::sim
