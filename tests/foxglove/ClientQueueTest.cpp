/*
 * Pins down what ClientQueue keeps, what it hands out first and what it counts as dropped.
 * Messages are pushed under a subscription number with a receive time, and a newer one replaces
 * the one still waiting for that subscription. Texts and messages share one byte limit, and pop()
 * empties the queue one item at a time until it returns false.
 */
#include "foxglove/ClientQueue.h"

#include <gtest/gtest.h>

namespace {

using foxglove::ClientQueue;

// A shared, immutable payload of `size` bytes, all equal to `fill`.
foxglove::Payload bytes(size_t size, uint8_t fill = 0) {
    return std::make_shared<const std::vector<uint8_t>>(size, fill);
}

TEST(ClientQueue, KeepsOnlyTheNewestMessagePerSubscriptionAndCountsTheRest) {
    ClientQueue queue(1 << 20);
    for (uint8_t i = 0; i < 5; ++i) {
        // The receive time tells the pushes apart: of 100 to 104 only 104 may remain, which makes
        // four drops.
        queue.pushMessage(7, 100 + i, bytes(10, i));
    }
    queue.pushMessage(8, 200, bytes(10, 9));
    EXPECT_EQ(queue.dropped(), 4u);
    // Replaced payloads no longer count: 10 bytes for each of the two subscriptions.
    EXPECT_EQ(queue.bytes(), 20u);

    ClientQueue::Item item;
    std::vector<std::pair<uint32_t, uint64_t>> sent;
    while (queue.pop(item)) {
        sent.emplace_back(item.subscription, item.receiveTimeNs);
    }
    EXPECT_EQ(sent, (std::vector<std::pair<uint32_t, uint64_t>>{{7, 104}, {8, 200}}));
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(queue.bytes(), 0u);
}

TEST(ClientQueue, TextsGoFirstInOrderAndSubscriptionsTakeTurns) {
    ClientQueue queue(1 << 20);
    queue.pushMessage(1, 1, bytes(4));
    queue.pushMessage(2, 2, bytes(4));
    // Pushed after both messages, yet popped before them.
    ASSERT_TRUE(queue.pushText("serverInfo"));
    ASSERT_TRUE(queue.pushText("advertise"));
    ClientQueue::Item item;
    ASSERT_TRUE(queue.pop(item));
    EXPECT_TRUE(item.isText);
    EXPECT_EQ(item.text, "serverInfo");
    ASSERT_TRUE(queue.pop(item));
    EXPECT_EQ(item.text, "advertise");
    ASSERT_TRUE(queue.pop(item));
    EXPECT_EQ(item.subscription, 1u);
    // Subscription 1 is refilled at once; 2 still gets its turn first.
    queue.pushMessage(1, 3, bytes(4));
    ASSERT_TRUE(queue.pop(item));
    EXPECT_EQ(item.subscription, 2u);
    ASSERT_TRUE(queue.pop(item));
    EXPECT_EQ(item.subscription, 1u);
    EXPECT_EQ(item.receiveTimeNs, 3u);
    EXPECT_FALSE(queue.pop(item));
}

TEST(ClientQueue, StaysWithinItsByteLimit) {
    ClientQueue queue(100);
    queue.pushMessage(1, 1, bytes(60));
    queue.pushMessage(2, 2, bytes(60));  // would exceed: dropped
    EXPECT_EQ(queue.dropped(), 1u);
    EXPECT_EQ(queue.bytes(), 60u);
    // The old 60 bytes are released before the limit is applied: 90 fits in 100, while 60 + 90
    // would not. The replaced message counts as the second drop.
    queue.pushMessage(1, 3, bytes(90));  // replaces the older of its own subscription
    EXPECT_EQ(queue.dropped(), 2u);
    EXPECT_EQ(queue.bytes(), 90u);
    // 90 + 20 exceeds 100. The refusal shows in the return value and leaves the drop counter at 2.
    EXPECT_FALSE(queue.pushText(std::string(20, 'x')));  // a text that does not fit is refused
    queue.removeSubscription(1);  // an ended subscription's message is not a drop
    EXPECT_EQ(queue.dropped(), 2u);
    EXPECT_TRUE(queue.empty());
    // The same text fits now that the removal has given its 90 bytes back.
    EXPECT_TRUE(queue.pushText(std::string(20, 'x')));
}

}  // namespace
