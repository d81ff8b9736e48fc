// What the live-sync tests need to play a sync editor: the wire's big-endian words, the
// editor's messages, and a listening socket on a free port of 127.0.0.1.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstdint>
#include <cstring>
#include <string>

inline std::string be32(uint32_t v)
{
    std::string s;
    for (int i = 3; i >= 0; i--)
        s += (char)(v >> (8 * i));
    return s;
}

inline std::string floatBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return be32(bits);
}

// SET_KEY and GET_TRACK as an editor writes them.
inline std::string setKey(uint32_t track, int32_t row, float value, uint8_t interpolation)
{
    return std::string(1, '\0') + be32(track) + be32((uint32_t)row) + floatBits(value) +
           std::string(1, (char)interpolation);
}

inline std::string getTrack(const std::string &name)
{
    return std::string(1, '\2') + be32((uint32_t)name.size()) + name;
}

// A listening socket on a free port of 127.0.0.1 (its port in *port), or -1.
inline int listenOnLoopback(int *port)
{
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (listener < 0 || bind(listener, (sockaddr *)&address, sizeof address) != 0 || listen(listener, 1) != 0)
        return -1;
    socklen_t length = sizeof address;
    getsockname(listener, (sockaddr *)&address, &length);
    *port = ntohs(address.sin_port);
    return listener;
}

inline bool readable(int fd, int ms)
{
    pollfd p = {fd, POLLIN, 0};
    return poll(&p, 1, ms) > 0;
}
