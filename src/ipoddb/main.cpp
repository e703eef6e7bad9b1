#include "ClassicDatabaseReader.h"

#include "iPodDatabaseRecords.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

// quenbar-ipoddb: reads a classic iPod's iTunesDB in a process of its own, so
// that a damaged database can end only this process, and writes its tracks
// and playlists to a file for the program.
//   quenbar-ipoddb --memory-mb N DATABASE RECORDS
// Exit 0: RECORDS holds the library. 2: libgpod refused the database, its
// reason on standard error. 64: a wrong command line. 70: RECORDS not written.
namespace {

constexpr int kRefused = 2;
constexpr int kUsage = 64;
constexpr int kCannotWrite = 70;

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

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5 || std::string(argv[1]) != "--memory-mb") {
        std::fprintf(stderr, "usage: quenbar-ipoddb --memory-mb N DATABASE RECORDS\n");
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
    std::ofstream out(argv[4], std::ios::binary | std::ios::trunc);
    out << iPodDatabaseRecords::encode(reader.tracks(), reader.playlists());
    out.close();
    if (!out) {
        std::fprintf(stderr, "quenbar-ipoddb: cannot write %s\n", argv[4]);
        return kCannotWrite;
    }
    return 0;
}
