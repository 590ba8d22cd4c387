#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>

namespace quillmark::testing {

// A TCP socket listening on a free port of the loopback interface, as the stand-in servers of the
// tests open one.
struct LoopbackListener {
    int fd = -1;  // -1 when the system refused; the caller closes it
    std::uint16_t port = 0;

    static sockaddr_in address(std::uint16_t port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        return address;
    }

    static LoopbackListener open(int backlog) {
        LoopbackListener listener;
        listener.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in bound = address(0);
        socklen_t length = sizeof bound;
        if (listener.fd < 0 || ::bind(listener.fd, reinterpret_cast<const sockaddr*>(&bound), sizeof bound) != 0 ||
            ::listen(listener.fd, backlog) != 0 ||
            ::getsockname(listener.fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0)
            return listener;
        listener.port = ntohs(bound.sin_port);
        return listener;
    }
};

}  // namespace quillmark::testing
