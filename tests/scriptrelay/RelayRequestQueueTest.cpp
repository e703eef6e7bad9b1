#include "scriptrelay/RelayRequestQueue.h"

#include <gtest/gtest.h>

namespace {

const QString kProgram = QStringLiteral(":1.7");
const QString kFlooder = QStringLiteral(":1.9");

QVariantMap request(const QString& id, int textLength = 0)
{
    return {{QStringLiteral("uniqueID"), id}, {QStringLiteral("arguments"), QVariantList{QString(textLength, 'x')}}};
}

// What comes out, in order, until nothing is left: request IDs, and "quit".
QStringList drain(RelayRequestQueue& queue)
{
    QStringList order;
    while (const auto next = queue.pop())
        order << (next->quit ? QStringLiteral("quit") : next->request.value(QStringLiteral("uniqueID")).toString());
    return order;
}

TEST(RelayRequestQueueTest, SendersTakeTurnsAndEachKeepsItsOrderWithItsQuitLast)
{
    RelayRequestQueue queue;
    for (const char* id : {"f1", "f2", "f3", "f4"})
        ASSERT_TRUE(queue.push(kFlooder, request(QString::fromLatin1(id))));
    ASSERT_TRUE(queue.push(kProgram, request(QStringLiteral("p1"))));
    ASSERT_TRUE(queue.push(kProgram, request(QStringLiteral("p2"))));
    queue.pushQuit(kProgram);
    EXPECT_EQ(drain(queue), (QStringList{"f1", "p1", "f2", "p2", "f3", "quit", "f4"}));
    EXPECT_TRUE(queue.empty());
}

TEST(RelayRequestQueueTest, ASendersRequestsAreBoundedInNumberWithoutTouchingAnothers)
{
    RelayRequestQueue queue;
    int taken = 0;
    for (int i = 0; i < 1000; ++i)
        taken += queue.push(kFlooder, request(QStringLiteral("f%1").arg(i))) ? 1 : 0;
    EXPECT_EQ(taken, int(RelayRequestQueue::kMaxRequestsPerSender));
    EXPECT_EQ(queue.waiting(kFlooder), RelayRequestQueue::kMaxRequestsPerSender);
    EXPECT_TRUE(queue.full(kFlooder));
    EXPECT_FALSE(queue.full(kProgram));
    // The program still gets in, and its quit is never dropped.
    EXPECT_TRUE(queue.push(kProgram, request(QStringLiteral("p1"))));
    queue.pushQuit(kFlooder);

    // Room made by one that ran is room for one more.
    EXPECT_EQ(queue.pop()->request.value(QStringLiteral("uniqueID")), QStringLiteral("f0"));
    EXPECT_TRUE(queue.push(kFlooder, request(QStringLiteral("late"))));
    EXPECT_FALSE(queue.push(kFlooder, request(QStringLiteral("later"))));
    const QStringList rest = drain(queue);
    EXPECT_EQ(rest.first(), QStringLiteral("p1"));
    EXPECT_EQ(rest.last(), QStringLiteral("late"));
    EXPECT_EQ(rest.at(rest.size() - 2), QStringLiteral("quit"));
}

TEST(RelayRequestQueueTest, ASendersRequestsAreBoundedInSizeButOneAloneIsAlwaysTaken)
{
    RelayRequestQueue queue;
    // Each a little over half the bound (two bytes a character).
    const int half = int(RelayRequestQueue::kMaxBytesPerSender / 4) + 1;
    EXPECT_TRUE(queue.push(kFlooder, request(QStringLiteral("big1"), half)));
    EXPECT_FALSE(queue.push(kFlooder, request(QStringLiteral("big2"), half)));
    EXPECT_TRUE(queue.push(kFlooder, request(QStringLiteral("small"))));
    EXPECT_TRUE(queue.push(kProgram, request(QStringLiteral("huge"), 2 * half)));
    EXPECT_EQ(drain(queue), (QStringList{"big1", "huge", "small"}));

    // Nothing waits: one larger than the whole bound is still taken, as a long playlist may be.
    EXPECT_TRUE(queue.push(kFlooder, request(QStringLiteral("huge"), 2 * half)));
    EXPECT_TRUE(queue.full(kFlooder));
    EXPECT_FALSE(queue.push(kFlooder, request(QStringLiteral("small"))));
}

} // namespace
