#include "ClassicDatabaseReader.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>

// quenbar-ipoddb: reads a classic iPod's iTunesDB in a process of its own, so
// that a damaged database can end only this process, and writes its tracks
// and playlists on standard output for the program, as they are made.
//   quenbar-ipoddb --memory-mb N DATABASE
// Exit 0: the library was written whole. 2: libgpod refused the database, its
// reason on standard error. 64: a wrong command line. 70: the library could
// not be written.
namespace {

constexpr int kRefused = 2;
constexpr int kUsage = 64;
constexpr int kCannotWrite = 70;
// Written at a time: the pipe's size where the program has widened it.
constexpr std::size_t kPieceSize = 1024 * 1024;

// Address space in use now; a sanitizer build reserves terabytes at start.
bool addressSpaceInUse(unsigned long long& bytes)
{
    std::ifstream statm("/proc/self/statm");
    unsigned long long pages = 0;
    if (!(statm >> pages))
        return false;
    bytes = pages * static_cast<unsigned long long>(::sysconf(_SC_PAGESIZE));
    return true;
}

// Any allocation beyond `megabytes` more than now fails, however large a
// length the database claims.
bool boundMemory(unsigned long long megabytes)
{
    unsigned long long inUse = 0;
    if (!addressSpaceInUse(inUse))
        return false;
    const rlimit limit{inUse + megabytes * 1024 * 1024, inUse + megabytes * 1024 * 1024};
    return ::setrlimit(RLIMIT_AS, &limit) == 0;
}

bool writeAll(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4 || std::string(argv[1]) != "--memory-mb") {
        std::fprintf(stderr, "usage: quenbar-ipoddb --memory-mb N DATABASE\n");
        return kUsage;
    }
    char* end = nullptr;
    const unsigned long long megabytes = std::strtoull(argv[2], &end, 10);
    if (!end || *end != '\0' || megabytes == 0 || !boundMemory(megabytes)) {
        std::fprintf(stderr, "quenbar-ipoddb: cannot bound memory to %s MiB\n", argv[2]);
        return kUsage;
    }

    ClassicDatabaseReader reader;
    std::string error;
    if (!reader.read(argv[3], error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::fflush(stderr);
        // Nothing of libgpod's is cleaned up: its state after a refusal is not to be trusted.
        ::_exit(kRefused);
    }
    // A reader that has stopped listening makes a write fail, not this process end unheard.
    std::signal(SIGPIPE, SIG_IGN);
    if (!reader.writeRecords(writeAll, kPieceSize)) {
        std::fprintf(stderr, "quenbar-ipoddb: cannot write the library: %s\n", std::strerror(errno));
        return kCannotWrite;
    }
    return 0;
}
