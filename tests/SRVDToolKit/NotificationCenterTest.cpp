/*
 * Checks a notification center that calls observers by name, in the order they were added.
 * Recorder objects write what they receive into one shared log, so a single comparison covers who
 * was called, how often and in what order. The second test changes the registrations and posts
 * again while a delivery is still running.
 */
#include "SRVDToolKit/NotificationCenter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace SRVD;

namespace {
// Logs first and runs the optional callback afterwards, so anything posted from the callback
// appears later in the log. The log is held by reference and must outlive the recorder.
class Recorder : public Observer {
public:
    Recorder(std::string tag, std::vector<std::string>& log) : m_tag(std::move(tag)), m_log(log) {}
    void notify(const Notification& notification) override
    {
        m_log.push_back(m_tag + ":" + notification.name());
        if (onNotify)
            onNotify();
    }
    std::function<void()> onNotify;

private:
    std::string m_tag;
    std::vector<std::string>& m_log;
};
} // namespace

TEST(NotificationCenter, DeliversInRegistrationOrderPerName)
{
    NotificationCenter center;
    std::vector<std::string> log;
    Recorder a("a", log), b("b", log), other("other", log);
    center.postNotification("nobody listens");
    center.addObserver(&a, "n");
    center.addObserver(&b, "n");
    // The same observer is added twice for one name and is therefore called twice, once at each
    // position.
    center.addObserver(&a, "n");
    center.addObserver(&other, "m");
    center.postNotification("n");
    EXPECT_EQ(log, (std::vector<std::string>{"a:n", "b:n", "a:n"}));

    log.clear();
    center.removeObserver(&a, "n"); // both entries go
    center.postNotification("n", Object(), {{"key", Object()}});
    EXPECT_EQ(log, (std::vector<std::string>{"b:n"}));

    log.clear();
    center.removeObserver(&b, "n");
    // Removing an observer that was never added under that name has no effect.
    center.removeObserver(&b, "never added");
    center.postNotification("n");
    EXPECT_TRUE(log.empty());
}

TEST(NotificationCenter, ObserversUseTheCentreFromInsideNotify)
{
    NotificationCenter center;
    std::vector<std::string> log;
    Recorder first("first", log), second("second", log), late("late", log);
    // The first removes itself and the second, adds a newcomer and posts again.
    first.onNotify = [&] {
        // Delivery must cope with its own list changing. The second observer was registered when
        // the post began, yet it must not be called once removed, and the nested post is delivered
        // before postNotification returns.
        center.removeObserver(&first, "n");
        center.removeObserver(&second, "n");
        center.addObserver(&late, "other");
        center.postNotification("other");
    };
    center.addObserver(&first, "n");
    center.addObserver(&second, "n");
    center.postNotification("n");
    EXPECT_EQ(log, (std::vector<std::string>{"first:n", "late:other"}));
    EXPECT_EQ(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
}
