// Serves one simulated device folder over the wire until interrupted, so that
// the program (or any libimobiledevice tool) can be run against it by hand:
//   quenbar-wire-device /tmp/mux.sock <devices>/<udid> &
//   USBMUXD_SOCKET_ADDRESS=UNIX:/tmp/mux.sock quenbar
#include "WireDevice.h"

#include <csignal>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <socket path> <device folder>\n", argv[0]);
        return 2;
    }
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    // Blocked before any thread starts, so only the wait below takes them.
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    testsupport::WireDevice device(argv[1], argv[2]);
    if (!device.start()) {
        std::fprintf(stderr, "%s: cannot listen on %s\n", argv[0], argv[1]);
        return 1;
    }
    std::printf("USBMUXD_SOCKET_ADDRESS=%s\n", device.socketAddress().c_str());
    std::fflush(stdout);
    int received = 0;
    sigwait(&stop, &received);
    device.stop();
    return 0;
}
