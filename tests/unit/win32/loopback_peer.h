// A peer for the network tests on 127.0.0.1, in a thread of the test: it
// accepts one connection on a free port and answers as told: reads the
// request (up to the blank line after its header), replies and closes; or
// stays silent until released; or closes at once. It speaks Winsock 2 of its own.
#pragma once
#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

class LoopbackPeer
{
  public:
    enum Behaviour { REPLY_AND_CLOSE, STAY_SILENT, CLOSE_AT_ONCE };

    LoopbackPeer()
    {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener, (sockaddr *)&address, sizeof address);
        listen(listener, 4);
        int length = sizeof address;
        getsockname(listener, (sockaddr *)&address, &length);
        port = ntohs(address.sin_port);
    }

    ~LoopbackPeer()
    {
        Release();
        if (worker.joinable())
            worker.join();
        closesocket(listener);
        WSACleanup();
    }

    // A loopback port with nothing listening on it.
    static int RefusedPort()
    {
        LoopbackPeer probe;
        return probe.port;
    }

    std::string Url(const std::string &path) const
    {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }

    void Serve(Behaviour behaviour, const std::string &reply = "")
    {
        worker = std::thread([this, behaviour, reply] { Answer(behaviour, reply); });
    }

    // Ends a silent peer's wait; it then closes the connection.
    void Release() { released = true; }

    // The request's bytes, once the peer has answered.
    std::string Request()
    {
        if (worker.joinable())
            worker.join();
        return request;
    }

    int port = 0;

  private:
    void Answer(Behaviour behaviour, const std::string &reply)
    {
        SOCKET connection = accept(listener, NULL, NULL);
        if (connection == INVALID_SOCKET)
            return;
        if (behaviour == REPLY_AND_CLOSE) {
            char chunk[4096];
            int got;
            while (request.find("\r\n\r\n") == std::string::npos &&
                   (got = recv(connection, chunk, sizeof chunk, 0)) > 0)
                request.append(chunk, (size_t)got);
        }
        if (behaviour == REPLY_AND_CLOSE)
            send(connection, reply.data(), (int)reply.size(), 0);
        while (behaviour == STAY_SILENT && !released)
            Sleep(20);
        closesocket(connection);
    }

    SOCKET listener;
    std::thread worker;
    std::atomic<bool> released{false};
    std::string request;
};
