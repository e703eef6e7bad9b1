/*
 * Exercises the toolkit's small utilities on ordinary values and on the edges of their ranges.
 * Most checks call a function and compare the result directly. Expected exceptions pass through
 * one helper that turns them into text, and tracer output is captured from standard output. The
 * benchmark gets a scripted clock, which makes its result exact. The registry and the tracer keep
 * state beyond a single call, so their checks depend on the order of the steps.
 */
#include "SRVDToolKit/Benchmark.h"
#include "SRVDToolKit/CheckedConversions.h"
#include "SRVDToolKit/FloatFunctions.h"
#include "SRVDToolKit/InterfaceAddress.h"
#include "SRVDToolKit/LocalizationManager.h"
#include "SRVDToolKit/Registry.h"
#include "SRVDToolKit/SRVDTextEncoding.h"
#include "SRVDToolKit/SRVDTimeFormatter.h"
#include "SRVDToolKit/Tracer.h"
#include "SRVDToolKit/UUID.h"

#include "platform/Exception.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace SRVD;

namespace {
// Turns a platform exception into "name: reason" so that a test can compare it as text. A call
// that does not throw yields "nothing thrown", which then fails the comparison. Exceptions of
// other types are not caught here and fail the test themselves.
std::string exceptionName(const std::function<void()>& call)
{
    try {
        call();
    } catch (const platform::Exception& e) {
        return e.name() + ": " + e.reason();
    }
    return "nothing thrown";
}
} // namespace

TEST(Benchmark, MeasuresBetweenStartAndStop)
{
    std::vector<Benchmark::TimeValue> times{{10, 900000}, {12, 100000}, {20, 0}};
    std::size_t next = 0;
    // Each call hands out the next scripted time, so the test also pins how often the clock is
    // read. A fourth reading would make at() throw.
    Benchmark benchmark([&] { return times.at(next++); });
    EXPECT_EQ(benchmark.duration(), 0u); // never started
    benchmark.start();
    EXPECT_TRUE(benchmark.isRunning());
    benchmark.start(); // keeps the first start
    // rfind with position 0 is a prefix test: the text must begin with the exception's name.
    // Asking for the duration while the benchmark runs raises this error instead of giving a
    // number.
    EXPECT_EQ(exceptionName([&] { benchmark.duration(); }).rfind("SignedConversionError", 0), 0u);
    benchmark.stop();
    EXPECT_FALSE(benchmark.isRunning());
    // 12.1 s - 10.9 s = 1.2 s, or 1200 ms. Had the second start() or an earlier duration() taken a
    // reading, stop() would have got 20.0 s and the result would differ.
    EXPECT_EQ(benchmark.duration(), 1200u);
    EXPECT_DOUBLE_EQ(benchmark.seconds(), 1.2);

    Benchmark real;
    real.start();
    real.stop();
    EXPECT_LT(real.seconds(), 60.0);
}

TEST(CheckedConversions, RefuseWhatTheOtherTypeCannotHold)
{
    EXPECT_EQ(checkedUnsignedFromNSInteger(0), 0u);
    EXPECT_EQ(checkedNSIntegerFromUnsigned(std::numeric_limits<std::int64_t>::max()),
              std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(
        exceptionName([] { checkedUnsignedFromNSInteger(-1); }),
        "SignedConversionError: Error converting a signed value to an unsigned value - 'NSInteger' (out of range).");
    // 1ull << 63 is one more than the largest std::int64_t, so this and the check of the maximum
    // above pin both sides of the limit.
    EXPECT_EQ(
        exceptionName([] { checkedNSIntegerFromUnsigned(1ull << 63); }),
        "UnsignedConversionError: Error converting an unsigned value to a signed value - 'NSInteger' (out of range).");
}

TEST(SRVDTimeFormatter, HoursMinutesSeconds)
{
    const SRVDTimeFormatter formatter;
    // 3725.9 is 1 h, 2 min and 5.9 s; the fraction is dropped, not rounded. From 360000 s on the
    // hours take a third digit instead of wrapping. Negative and NaN intervals read as zero.
    const std::pair<double, const char*> cases[] = {
        {3725.9, "01:02:05"},  {0, "00:00:00"},  {359999, "99:59:59"},
        {360000, "100:00:00"}, {-5, "00:00:00"}, {std::nan(""), "00:00:00"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(formatter.stringFromTimeInterval(seconds), text) << seconds;
}

TEST(SRVDTextEncoding, AvailableEncodingsAreUniqueAndSorted)
{
    const QList<SRVDTextEncoding> encodings = SRVDTextEncoding::availableEncodings();
    std::set<std::uint64_t> values;
    for (const SRVDTextEncoding& encoding : encodings)
        EXPECT_TRUE(values.insert(encoding.value()).second) << encoding.name().toStdString();
    EXPECT_TRUE(values.count(4) && values.count(10) && values.count(30));
    EXPECT_FALSE(values.count(2)); // no converter for NeXTSTEP
    for (const SRVDTextEncoding& encoding : encodings)
        EXPECT_NE(encoding.name(), "NSUnicodeStringEncoding");
    for (qsizetype i = 1; i < encodings.size(); ++i)
        EXPECT_LE(encodings[i - 1].localizedName().compare(encodings[i].localizedName(), Qt::CaseInsensitive), 0);
    EXPECT_TRUE(encodings.first().description().endsWith(" " + encodings.first().name()));
}

TEST(Registry, SharedEntriesFromManyThreads)
{
    Registry& registry = Registry::defaultRegistry();
    EXPECT_EQ(&registry, &Registry::defaultRegistry());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop changes it while the threads run. It is also
        // part of the key, so no two threads write the same entry.
        threads.emplace_back([&registry, t] {
            for (int i = 0; i < 200; ++i)
                registry.setObject(i, QString("k%1-%2").arg(t).arg(i));
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // 4 threads times 200 keys, with nothing lost to a race. The registry is shared by the whole
    // process, so entries left there by another test would break this count.
    EXPECT_EQ(registry.count(), 800);
    EXPECT_EQ(registry.objectForKey("k3-199").toInt(), 199);
    EXPECT_EQ(registry.keyEnumerator().size(), 800);
    registry.removeObjectForKey("k3-199");
    EXPECT_FALSE(registry.objectForKey("k3-199").isValid());
}

TEST(SmallFunctions, UuidGeometryAddressTracerAndStrings)
{
    const UUID one = UUID::uniqueIdentifier(), two;
    EXPECT_NE(one.identifier(), two.identifier());
    EXPECT_EQ(one.identifier(), one.identifier().toUpper());
    EXPECT_EQ(one.identifier().size(), 36);
    EXPECT_EQ(QUuid::fromString(one.identifier()), one.uuidRef());

    EXPECT_DOUBLE_EQ(distanceBetweenPoints(1, 1, 4, 5), 5.0);
    EXPECT_DOUBLE_EQ(angleBetweenPoints(0, 0, 0, 2), M_PI / 2);
    EXPECT_DOUBLE_EQ(angleBetweenPoints(0, 0, -1, 0), M_PI);

    char address[16];
    EXPECT_EQ(interfaceIPv4Address(AF_INET, "lo", address), 0);
    EXPECT_STREQ(address, "127.0.0.1");
    EXPECT_EQ(interfaceIPv4Address(AF_INET, "no-such-if0", address), 1);
    // A failed lookup clears all 16 bytes, so the loopback address from the call before must be
    // gone.
    EXPECT_EQ(std::string(address, 16), std::string(16, '\0'));

    testing::internal::CaptureStdout();
    // The address of a local variable serves as the caller. It lies in no function, so the trace
    // prints it as <unknown>.
    int dummy = 0;
    traceFunctionEnter(reinterpret_cast<void*>(&traceFunctionEnter), &dummy);
    traceFunctionEnter(reinterpret_cast<void*>(&traceFunctionExit), &dummy);
    traceFunctionEnter(reinterpret_cast<void*>(&traceFunctionExit), &dummy);
    // Three exits balance the three enters above.
    for (int i = 0; i < 3; ++i)
        traceFunctionExit(nullptr, nullptr);
    const std::string trace = testing::internal::GetCapturedStdout();
    EXPECT_NE(trace.find(": | ----> | "), std::string::npos) << trace;
    EXPECT_NE(trace.find(": |       | ----> | "), std::string::npos) << trace;
    EXPECT_NE(trace.find("[ @<unknown>:0x"), std::string::npos) << trace;

    EXPECT_EQ(localizedString("A key no table has"), "A key no table has");
}
