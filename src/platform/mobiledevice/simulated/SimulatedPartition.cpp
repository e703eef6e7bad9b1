#include "SimulatedPartition.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <deque>
#include <string_view>
#include <vector>

namespace platform::mobiledevice {

namespace {
constexpr int kMaxLinks = 40;

// Splits on "/" and drops empty and "." components.
template <class Out>
void splitComponents(std::string_view path, Out& out)
{
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view part = path.substr(start, end - start);
        if (!part.empty() && part != ".")
            out.emplace_back(part);
        start = end + 1;
    }
}
} // namespace

SimulatedPartition::SimulatedPartition(const std::string& folder)
{
    char resolved[PATH_MAX];
    struct stat st {};
    if (::realpath(folder.c_str(), resolved) && ::stat(resolved, &st) == 0 && S_ISDIR(st.st_mode))
        m_root = resolved;
}

std::string SimulatedPartition::normalise(const std::string& devicePath)
{
    std::vector<std::string> parts;
    splitComponents(devicePath, parts);
    std::string out;
    for (const std::string& part : parts)
        out += "/" + part;
    return out.empty() ? "/" : out;
}

std::optional<std::string> SimulatedPartition::resolve(const std::string& devicePath, bool followLast) const
{
    if (!isValid() || devicePath.find('\0') != std::string::npos)
        return std::nullopt;
    std::deque<std::string> pending;
    splitComponents(devicePath, pending);
    for (const std::string& part : pending) {
        if (part == "..")
            return std::nullopt;
    }

    // The host path built so far, and where each component starts in it.
    std::string host = m_root;
    std::vector<std::size_t> starts;
    int links = 0;
    while (!pending.empty()) {
        std::string part = std::move(pending.front());
        pending.pop_front();
        if (part == "..") {
            // Only link targets get here.
            if (starts.empty())
                return std::nullopt;
            host.resize(starts.back());
            starts.pop_back();
            continue;
        }
        const bool last = pending.empty();
        starts.push_back(host.size());
        host += "/";
        host += part;
        if (last && !followLast)
            break;

        struct stat st {};
        if (::lstat(host.c_str(), &st) != 0) {
            if (last)
                break;
            return std::nullopt;
        }
        if (S_ISLNK(st.st_mode)) {
            if (++links > kMaxLinks)
                return std::nullopt;
            std::string target(static_cast<std::size_t>(st.st_size) + 1, '\0');
            const ssize_t length = ::readlink(host.c_str(), target.data(), target.size());
            if (length < 0 || static_cast<std::size_t>(length) >= target.size())
                return std::nullopt;
            target.resize(static_cast<std::size_t>(length));
            host.resize(starts.back());
            starts.pop_back();
            if (!target.empty() && target.front() == '/') {
                host = m_root;
                starts.clear();
            }
            std::deque<std::string> targetParts;
            splitComponents(target, targetParts);
            pending.insert(pending.begin(), targetParts.begin(), targetParts.end());
            continue;
        }
        if (!last && !S_ISDIR(st.st_mode))
            return std::nullopt;
    }
    return host;
}

} // namespace platform::mobiledevice
