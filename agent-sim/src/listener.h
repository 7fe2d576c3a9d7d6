#pragma once

#include <thread>

namespace httplib {
class Server;
}

namespace velumo::sim {

// Makes a listening socket exclusive: the library's default also sets SO_REUSEPORT, which on
// Linux lets a second process bind a port that is in use, so "the first free port" would
// silently share 19400 with another agent.
void exclusive_socket_options(httplib::Server& server);

// Binds `server` to the first port of [first, last] on 127.0.0.1 that no one else holds.
// Returns the port, or -1 when all are taken.
int bind_first_free(httplib::Server& server, int first, int last);

// Runs `server`'s accept loop on a thread of its own and returns that thread once the loop
// answers a request on 127.0.0.1:`port`. A loop that ends at once (no listening socket) or does
// not answer ends the wait with a std::runtime_error, within seconds, instead of leaving the
// caller waiting for ever or reporting a listener that is not there.
std::thread start_listening(httplib::Server& server, int port);

// Closes the socket of a server that was bound but never served (the library closes it only
// from a running server).
void release_bound(httplib::Server& server, int port);

}  // namespace velumo::sim
