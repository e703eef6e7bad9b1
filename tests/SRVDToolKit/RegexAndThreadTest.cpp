#include "SRVDToolKit/DefaultsFunctions.h"
#include "SRVDToolKit/RegexFunctions.h"
#include "SRVDToolKit/ThreadFunctions.h"
#include "SRVDToolKit/UrlFunctions.h"

#include "platform/UserDefaults.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace SRVD;

TEST(Regex, MatchesAndGroups)
{
    struct Case {
        QString subject;
        QString pattern;
        int flags;
        bool matched;
        QStringList groups;
    };
    const Case cases[] = {
        {"key=value", "([a-z]+)=([a-z]+)", REG_EXTENDED, true, {"key", "value"}},
        {"ac", "(a)(b)?(c)", REG_EXTENDED, true, {"a", "c"}}, // the optional group leaves no entry
        {"abc", "(", REG_EXTENDED, false, {}},                // does not compile: no match, no throw
        {"abc", "x", REG_EXTENDED, false, {}},
        {"ABC", "b", REG_EXTENDED | REG_ICASE, true, {}},
        {"a(b)", "a(b)", 0, true, {}}, // basic syntax: parentheses are literal
        {"key=value", "([a-z]+)=", REG_EXTENDED | REG_NOSUB, true, {"key"}},
        {QString::fromUtf8("née=été"),
         "(.+)=(.+)",
         REG_EXTENDED,
         true,
         {QString::fromUtf8("née"), QString::fromUtf8("été")}},
    };
    for (const Case& c : cases) {
        QStringList groups;
        EXPECT_EQ(regexMatch(c.subject, c.pattern, &groups, c.flags), c.matched) << c.pattern.toStdString();
        EXPECT_EQ(groups, c.groups) << c.pattern.toStdString();
    }
    EXPECT_TRUE(regexMatch("abc", "b"));
}

TEST(Regex, FillsTemplates)
{
    struct Case {
        QString subject;
        QString pattern;
        QString replacementTemplate;
        QString result;
    };
    const Case cases[] = {
        {"key=value", "([a-z]+)=([a-z]+)", "\\2-\\1", "value-key"},
        {"key=value", "([a-z]+)=([a-z]+)", "plain", "plain"},
        {"key=value", "([0-9]+)", "\\1", "key=value"},        // no match: the subject
        {"key=value", "(", "\\1", "key=value"},               // does not compile: the subject
        {"x", "(x)(y)?", "[\\2][\\0][\\1]", "[\\2][\\0][x]"}, // absent groups and \0 stay
        // Text taken from a group is not read as a reference again.
        {"\\2=b", "(.+)=(.+)", "\\1 \\2", "\\2 b"},
        // "\12" names group 1 followed by "2" when there is no group 12.
        {"ab", "(a)(b)", "\\12", "a2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(regexReplace(c.subject, c.pattern, c.replacementTemplate), c.result)
            << c.replacementTemplate.toStdString();
}

TEST(ThreadFunctions, RunOnNewThreads)
{
    const std::thread::id caller = std::this_thread::get_id();
    std::promise<std::thread::id> ran;
    detachBlock([&ran] { ran.set_value(std::this_thread::get_id()); }, -1);
    EXPECT_NE(ran.get_future().get(), caller);

    struct Target {
        std::promise<std::string> received;
        void take(const std::string& text) { received.set_value(text); }
    };
    auto target = std::make_shared<Target>();
    std::future<std::string> received = target->received.get_future();
    std::string argument = "argument";
    detachNewThreadSelector(&Target::take, target, argument, 0.01);
    argument.clear();
    target.reset(); // the thread keeps its own share
    EXPECT_EQ(received.get(), "argument");
    detachNewThreadSelector(&Target::take, std::shared_ptr<Target>(), std::string(), 0); // nothing happens
}

TEST(UrlFunctions, QueryParts)
{
    const auto parts = queryParts(QUrl("http://h/p?a=1&b&c=x=y&d=%26&a=2"));
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->value("a"), QVariant("2"));
    EXPECT_TRUE(parts->contains("b"));
    EXPECT_FALSE(parts->value("b").isValid());
    EXPECT_EQ(parts->value("c"), QVariant("x=y"));
    EXPECT_EQ(parts->value("d"), QVariant("%26"));
    EXPECT_FALSE(queryParts(QUrl("http://h/p")));
    EXPECT_FALSE(queryParts(QUrl("http://h/p?")));
}

TEST(DefaultsFunctions, RemoveAllObjects)
{
    testsupport::TempDir dir;
    platform::UserDefaults defaults(dir.file("defaults.plist"));
    defaults.setBool("a", true);
    defaults.setString("b", "text");
    removeAllObjects(defaults);
    EXPECT_TRUE(defaults.dictionaryRepresentation().isEmpty());
    EXPECT_TRUE(platform::UserDefaults(dir.file("defaults.plist")).dictionaryRepresentation().isEmpty());
}
