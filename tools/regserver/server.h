// The receiver's HTTP side (cpp-httplib): the POST of a report at its path,
// the page at "/" (to this machine only), and the answers to everything else.
#pragma once
#include <string>

enum { DEFAULT_BODY_LIMIT = 64 * 1024 };

struct ServerSettings {
    std::string host;
    int port;
    std::string path;
    std::string database;
    size_t bodyLimit;
};

// A peer on this machine: 127.0.0.0/8, ::1, or an IPv4 loopback address
// mapped into IPv6.
bool IsLoopbackPeer(const std::string &peer);
// The sender as stored: what nginx names in X-Forwarded-For (its last
// address) when the request came from loopback, else the peer itself.
std::string SenderAddress(const std::string &peer, const std::string &forwardedFor);
// Serves until SIGTERM or SIGINT: 0 when it could not start.
int RunServer(const ServerSettings &settings);
