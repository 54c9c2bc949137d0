// The other end of the instance socket, for the tests: a stranger that
// listens where we might connect, or a crowd of clients that never speak.
//
//   socket_peer listen PATH    binds PATH (mode 0777), prints "ready", then
//                              "got LINE" for each line a client sends, and
//                              answers "ok"
//   socket_peer crowd PATH N   opens up to N connections to PATH and sends
//                              nothing; prints "connected M" (as many as
//                              the listener took or queued)
// Both end when their standard input ends, closing everything.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

sockaddr_un address_of(const char* path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
    return address;
}

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

bool input_ended() {
    char chunk[64];
    return ::read(STDIN_FILENO, chunk, sizeof chunk) <= 0;
}

int listen_at(const char* path) {
    const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un address = address_of(path);
    if (server < 0 || ::bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) ||
        ::chmod(path, 0777) || ::listen(server, 16)) {
        say(std::string("error: ") + std::strerror(errno));
        return 1;
    }
    say("ready");
    std::vector<pollfd> watched{{STDIN_FILENO, POLLIN, 0}, {server, POLLIN, 0}};
    for (;;) {
        if (::poll(watched.data(), watched.size(), -1) < 0)
            return 1;
        if (watched[0].revents && input_ended())
            break;
        if (watched[1].revents & POLLIN) {
            const int client = ::accept(server, nullptr, nullptr);
            if (client >= 0)
                watched.push_back({client, POLLIN, 0});
        }
        for (std::size_t i = 2; i < watched.size(); ++i) {
            if (!watched[i].revents)
                continue;
            char chunk[4096];
            const ssize_t got = ::read(watched[i].fd, chunk, sizeof chunk - 1);
            if (got > 0) {
                std::string line(chunk, std::size_t(got));
                while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
                    line.pop_back();
                say("got " + line);
                [[maybe_unused]] const ssize_t sent = ::write(watched[i].fd, "ok\n", 3);
            }
            ::close(watched[i].fd);
            watched.erase(watched.begin() + std::ptrdiff_t(i));
            --i;
        }
    }
    ::unlink(path);
    return 0;
}

int crowd(const char* path, int count) {
    // As many descriptors as this user may have, whatever the parent kept.
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    const sockaddr_un address = address_of(path);
    std::vector<int> clients;
    // A full queue makes connect wait for room; a listener that takes no
    // more for this long has all it will take.
    const timeval patience{0, 300000};
    for (int i = 0; i < count; ++i) {
        const int client = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (client < 0)
            break;
        ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
        if (::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::close(client);
            break;
        }
        clients.push_back(client);
    }
    say("connected " + std::to_string(clients.size()));
    while (!input_ended()) {
    }
    for (const int client : clients)
        ::close(client);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 2 ? argv[1] : "";
    if (mode == "listen")
        return listen_at(argv[2]);
    if (mode == "crowd" && argc > 3)
        return crowd(argv[2], std::atoi(argv[3]));
    std::fprintf(stderr, "usage: socket_peer listen PATH | crowd PATH N\n");
    return 2;
}
