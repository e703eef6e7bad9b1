/*
 * Checks how reachability flags are turned into a status, and how objects made for a host, an
 * address or the local network answer. The flag rules are static functions and need no network;
 * the live queries use loopback targets or accept either result where the machine decides. The
 * last two tests cover an object without a target and the notification sent on a change.
 */
#include "SRVDToolKit/NetworkReachability.h"

#include "platform/Exception.h"
#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

using namespace SRVD;
using R = NetworkReachability;

TEST(NetworkReachability, StatusRules)
{
    struct Case {
        std::uint32_t flags;
        int network;
        int local;
    };
    // Without the reachable flag the network status is 0. With it, the status is 1 unless a
    // connection is required first; then an on-demand or on-traffic connection still gives 1, as
    // long as no intervention is needed. In these rows the local status is 1 exactly when the
    // target is both reachable and direct.
    const Case cases[] = {
        {0, 0, 0},
        {R::IsDirect, 0, 0},
        {R::Reachable, 1, 0},
        {R::Reachable | R::ConnectionRequired, 0, 0},
        {R::Reachable | R::ConnectionRequired | R::ConnectionOnDemand, 1, 0},
        {R::Reachable | R::ConnectionRequired | R::ConnectionOnTraffic, 1, 0},
        {R::Reachable | R::ConnectionRequired | R::ConnectionOnDemand | R::InterventionRequired, 0, 0},
        {R::Reachable | R::ConnectionRequired | R::ConnectionOnDemand | R::InterventionRequired | R::IsDirect, 2, 1},
        {R::Reachable | R::IsDirect, 1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(R::networkStatusForFlags(c.flags), c.network) << std::hex << c.flags;
        EXPECT_EQ(R::localWiFiStatusForFlags(c.flags), c.local) << std::hex << c.flags;
    }
}

TEST(NetworkReachability, JudgesLoopbackTargets)
{
    // Only this computer's own addresses: nothing leaves it.
    const auto host = R::networkReachabilityWithHostName("127.0.0.1");
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->currentReachabilityStatus(), 1);
    EXPECT_FALSE(host->connectionRequired());
    sockaddr_in loopback{};
    loopback.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &loopback.sin_addr);
    EXPECT_EQ(R::networkReachabilityWithAddress(loopback)->currentReachabilityStatus(), 1);
    // The same structure with another address family is refused with a null result, as is an empty
    // host name.
    loopback.sin_family = AF_INET6;
    EXPECT_EQ(R::networkReachabilityWithAddress(loopback), nullptr);
    EXPECT_EQ(R::networkReachabilityWithHostName(""), nullptr);
    // Whether this computer is online isn't known here, so both 0 and 1 are accepted, but not 2.
    const int internet = R::networkReachabilityForInternetConnection()->currentReachabilityStatus();
    EXPECT_TRUE(internet == 0 || internet == 1);
    const int local = R::networkReachabilityForLocalWiFi()->currentReachabilityStatus();
    EXPECT_TRUE(local == 0 || local == 1);
}

TEST(NetworkReachability, ObjectWithoutTargetThrows)
{
    const R empty;
    // std::function gives the two lambdas a common type, so one loop can run both.
    for (const auto& query : {std::function<void()>([&] { empty.currentReachabilityStatus(); }),
                              std::function<void()>([&] { empty.connectionRequired(); })}) {
        try {
            query();
            // Without this line a query that returned normally would pass unnoticed. It doesn't
            // end the test, so the second query is still tried.
            ADD_FAILURE() << "nothing thrown";
        } catch (const platform::Exception& e) {
            EXPECT_EQ(e.name(), "ExceptionInvalidNetworkReachabilityInstance");
            EXPECT_EQ(e.reason(), "SCNetworkReachabilityRef object is NULL");
        }
    }
}

TEST(NetworkReachability, ChangeCallbackPostsForTheExactClassOnly)
{
    // Derived has no Q_OBJECT, so its metaObject() is the one of its base class; only the dynamic
    // C++ type tells the two apart.
    class Derived : public R {};
    std::vector<QObject*> senders;
    platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
    const auto token = center.addObserver(R::changedNotification, nullptr,
                                          [&](const platform::PostedNotification& n) { senders.push_back(n.object); });
    const auto target = R::networkReachabilityWithHostName("localhost");
    Derived derived;
    R::changeCallback(target.get());
    R::changeCallback(&derived);
    R::changeCallback(nullptr);
    // The default center outlives this test and the observer refers to the local vector, so it has
    // to be removed before the vector is gone.
    center.removeObserver(token);
    EXPECT_EQ(senders, (std::vector<QObject*>{target.get()}));
}
