// Reading a property list from outside through platform::parsePlist, which
// measures its nesting and shared objects before libplist parses it, against
// libplist's own parse of the same bytes: a backup's Manifest.plist of the size
// a full device gives (a dictionary of 20,000 entries, each a small
// dictionary with a text, a number and data), in both forms, and a usbmuxd
// message.
#include "RunTimes.h"

#include "platform/Plist.h"

#include <benchmark/benchmark.h>

#include <plist/plist.h>

#include <string>

namespace {

constexpr int kEntries = 20000;

plist_t manifestLike()
{
    plist_t root = plist_new_dict();
    for (int i = 0; i < kEntries; ++i) {
        plist_t entry = plist_new_dict();
        plist_dict_set_item(entry, "Domain", plist_new_string("HomeDomain"));
        plist_dict_set_item(entry, "Size", plist_new_uint(std::uint64_t(i) * 4096));
        const std::string digest(20, char(i));
        plist_dict_set_item(entry, "Digest", plist_new_data(digest.data(), digest.size()));
        plist_dict_set_item(root, ("Library/Item " + std::to_string(i)).c_str(), entry);
    }
    return root;
}

plist_t deviceMessage()
{
    plist_t properties = plist_new_dict();
    plist_dict_set_item(properties, "SerialNumber", plist_new_string("0a1b2c3d4e5f60718293a4b5c6d7e8f901234567"));
    plist_dict_set_item(properties, "ConnectionType", plist_new_string("USB"));
    plist_dict_set_item(properties, "ProductID", plist_new_uint(4776));
    plist_t message = plist_new_dict();
    plist_dict_set_item(message, "MessageType", plist_new_string("Attached"));
    plist_dict_set_item(message, "DeviceID", plist_new_uint(7));
    plist_dict_set_item(message, "Properties", properties);
    return message;
}

const std::string& bytes(int which)
{
    static const std::string lists[] = {
        [] {
            const platform::PlistPtr list(manifestLike());
            return platform::plistToBinary(list.get());
        }(),
        [] {
            const platform::PlistPtr list(manifestLike());
            return platform::plistToXml(list.get());
        }(),
        [] {
            const platform::PlistPtr list(deviceMessage());
            return platform::plistToXml(list.get());
        }(),
    };
    return lists[which];
}

void label(benchmark::State& state)
{
    static const char* const names[] = {"manifest, binary", "manifest, XML", "usbmuxd message, XML"};
    state.SetLabel(names[state.range(0)]);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes(int(state.range(0))).size()));
}

// The baseline: libplist alone.
void libplistParse(benchmark::State& state)
{
    const std::string& list = bytes(int(state.range(0)));
    bench::RunTimes times(state);
    for (auto _ : state) {
        times.time([&] {
            plist_t node = nullptr;
            plist_from_memory(list.data(), uint32_t(list.size()), &node);
            if (!node)
                state.SkipWithError("the list did not parse");
            benchmark::DoNotOptimize(node);
            plist_free(node);
        });
    }
    label(state);
}

// The program's reading: measured, then parsed.
void measuredParse(benchmark::State& state)
{
    const std::string& list = bytes(int(state.range(0)));
    bench::RunTimes times(state);
    for (auto _ : state) {
        times.time([&] {
            platform::PlistPtr node = platform::parsePlist(list);
            if (!node)
                state.SkipWithError("the list was refused");
            benchmark::DoNotOptimize(node);
        });
    }
    label(state);
}

} // namespace

BENCHMARK(libplistParse)->DenseRange(0, 1)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(measuredParse)->DenseRange(0, 1)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(libplistParse)->Arg(2)->Iterations(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(measuredParse)->Arg(2)->Iterations(20000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
