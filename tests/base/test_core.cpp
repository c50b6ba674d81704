/*
 * Exercises the random number generator and the base containers through their C-style functions.
 * The containers are set up by an init call, handed pointers to elements, and checked by their
 * results and by their public fields, since growth and shrinking show up in capacity or
 * bucket_count. Success codes differ: hashtable_init returns 0, channel_init returns 1. Lists and
 * hash tables are used from one thread, while the channel tests also run producers against
 * consumers that block in channel_pop_wait until something is pushed.
 */
#include "base/channel.h"
#include "base/hashtable.h"
#include "base/lcg.h"
#include "base/list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

// The generator's state lasts for the whole process and is not seeded here, so a draw before this
// test would shift all three values.
TEST(Lcg, FirstValuesOfAFreshProcess) {
    // The sequence never changes between runs; these are its first three values.
    EXPECT_EQ(lcg_rand(), 41);
    EXPECT_EQ(lcg_rand(), 18467);
    EXPECT_EQ(lcg_rand(), 6334);
}

TEST(List, GrowsInStepsOf64) {
    List list;
    list_init(&list, sizeof(int));
    ASSERT_TRUE(list_is_initialised(&list));
    for (int i = 0; i < 64; i++)
        list_add(&list, &i);
    // capacity counts bytes, not elements: with a 4-byte int, 64 * 4 = 256 here and 512 after the
    // 65th element.
    EXPECT_EQ(list.capacity, 64 * static_cast<int>(sizeof(int)));
    int v = 64;
    list_add(&list, &v);
    EXPECT_EQ(list.capacity, 128 * static_cast<int>(sizeof(int)));
    for (int i = 0; i <= 64; i++)
        EXPECT_EQ(*static_cast<int*>(list_at(&list, i)), i);
    list_free(&list);
}

TEST(List, ShrinksOnlyWellBelowCapacity) {
    List list;
    list_init(&list, sizeof(int));
    for (int i = 0; i < 200; i++)
        list_add(&list, &i);
    ASSERT_EQ(list.capacity / 4, 256);
    std::vector<std::pair<int, int>> shrinks; // (count before removal, new capacity)
    int capacity = list.capacity / 4;
    while (list.count > 0) {
        int before = list.count;
        list_remove(&list, 0);
        if (list.capacity / 4 != capacity) {
            capacity = list.capacity / 4;
            shrinks.push_back({before, capacity});
        }
    }
    // Each shrink gives back 64 slots when 97 are free before the removal: 256 - 159, 192 - 95 and
    // 128 - 31 are all 97. After the first, 158 elements sit in 192 slots, so 34 adds fit before
    // the list must grow again. The last 64 slots stay even at count 0.
    std::vector<std::pair<int, int>> expected = {{159, 192}, {95, 128}, {31, 64}};
    EXPECT_EQ(shrinks, expected);
    EXPECT_EQ(list.capacity / 4, 64);
    list_free(&list);
}

TEST(List, ResetKeepsRoomFor64) {
    List list;
    list_init(&list, 8);
    for (int i = 0; i < 1000; i++)
        list_add(&list, nullptr);
    list_reset(&list);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.capacity, 64 * 8);
    list_free(&list);
}

TEST(List, RemoveKeepsOrder) {
    List list;
    list_init(&list, sizeof(int));
    for (int i = 0; i < 5; i++)
        list_add(&list, &i);
    list_remove(&list, 1);
    std::vector<int> got;
    for (int i = 0; i < list_count(&list); i++)
        got.push_back(*static_cast<int*>(list_at(&list, i)));
    // Later elements move down one place. Filling the gap with the last element would give 0, 4,
    // 2, 3 instead.
    EXPECT_EQ(got, (std::vector<int>{0, 2, 3, 4}));
    list_free(&list);
}

TEST(HashTable, PutTwiceReplaces) {
    HashTable t;
    ASSERT_EQ(hashtable_init(&t, 4, 4, 8), 0);
    int32_t key = 7, a = 1, b = 2;
    EXPECT_EQ(hashtable_put(&t, &key, &a), 0);
    // 1 reports that the key was present and its value overwritten, against 0 for a new key, so
    // the count stays at 1.
    EXPECT_EQ(hashtable_put(&t, &key, &b), 1);
    EXPECT_EQ(t.count, 1u);
    EXPECT_EQ(*static_cast<int32_t*>(hashtable_get(&t, &key)), 2);
    EXPECT_EQ(hashtable_has(&t, &key), 1);
    int32_t other = 8;
    EXPECT_EQ(hashtable_has(&t, &other), 0);
    EXPECT_EQ(hashtable_has(&t, nullptr), -1);
    hashtable_release(&t);
}

// The table fills up to one entry per bucket before it doubles. Looking up all nine keys
// afterwards shows that the first eight can still be found under the new bucket count.
TEST(HashTable, NinthInsertDoublesBuckets) {
    HashTable t;
    ASSERT_EQ(hashtable_init(&t, 4, 4, 8), 0);
    for (int32_t k = 0; k < 8; k++)
        ASSERT_EQ(hashtable_put(&t, &k, &k), 0);
    EXPECT_EQ(t.bucket_count, 8u);
    int32_t k = 8;
    ASSERT_EQ(hashtable_put(&t, &k, &k), 0);
    EXPECT_EQ(t.bucket_count, 16u);
    for (int32_t i = 0; i <= 8; i++)
        EXPECT_EQ(*static_cast<int32_t*>(hashtable_get(&t, &i)), i);
    hashtable_release(&t);
}

TEST(HashTable, HashSignExtendsBytes) {
    uint8_t key = 0x80;
    // The byte is taken as signed, so 0x80 becomes 0xFFFFFF80 before the XOR. 5381 * 33 = 0x2B5A5,
    // which gives 0xFFFD4A25. Bytes below 0x80 keep their value: 0x41 gives 0x2B5E4.
    EXPECT_EQ(hashtable_default_hash(&key, 1), (5381u * 33u) ^ 0xFFFFFF80u);
    uint8_t low = 0x41;
    EXPECT_EQ(hashtable_default_hash(&low, 1), (5381u * 33u) ^ 0x41u);
}

TEST(HashTable, EachStopsEarlyAndResetEmpties) {
    HashTable t;
    ASSERT_EQ(hashtable_init(&t, 4, 4, 4), 0);
    EXPECT_EQ(t.bucket_count, 8u);
    for (int32_t k = 0; k < 20; k++)
        hashtable_put(&t, &k, &k);
    int visited = 0;
    auto count_all = [](const void*, void*, void* user) {
        ++*static_cast<int*>(user);
        return true;
    };
    EXPECT_EQ(hashtable_each(&t, &visited, count_all), 0);
    EXPECT_EQ(visited, 20);
    visited = 0;
    // Returning false ends the walk: the third call makes the counter 3, 3 < 3 fails, and
    // hashtable_each reports the early stop with 1.
    auto stop_at_three = [](const void*, void*, void* user) { return ++*static_cast<int*>(user) < 3; };
    EXPECT_EQ(hashtable_each(&t, &visited, stop_at_three), 1);
    EXPECT_EQ(visited, 3);
    EXPECT_EQ(hashtable_reset(&t), 0);
    EXPECT_EQ(t.count, 0u);
    EXPECT_EQ(t.bucket_count, 8u);
    int32_t k = 3;
    EXPECT_EQ(hashtable_has(&t, &k), 0);
    hashtable_release(&t);
}

TEST(HashTable, RemoveAndReplacedHash) {
    HashTable t;
    ASSERT_EQ(hashtable_init(&t, 4, 8, 8), 0);
    // An integer hash and equality test, as a user installs them after set-up.
    t.hash = [](const void* key, int32_t) {
        uint32_t x;
        memcpy(&x, key, sizeof x);
        x = ((x >> 16) ^ x) * 0x45d9f3bu;
        x = ((x >> 16) ^ x) * 0x45d9f3bu;
        return (x >> 16) ^ x;
    };
    // Both functions are swapped while the table is empty; entries already placed by another hash
    // could no longer be found.
    t.compare = [](const void* a, const void* b, int32_t) { return memcmp(a, b, 4); };
    for (int32_t k = 0; k < 100; k++) {
        int64_t v = k * 1000;
        ASSERT_EQ(hashtable_put(&t, &k, &v), 0);
    }
    EXPECT_EQ(t.count, 100u);
    EXPECT_GE(t.bucket_count, 100u);
    for (int32_t k = 0; k < 100; k += 2)
        EXPECT_EQ(hashtable_remove(&t, &k), 1);
    int32_t k = 0;
    EXPECT_EQ(hashtable_remove(&t, &k), 0);
    EXPECT_EQ(t.count, 50u);
    for (int32_t i = 0; i < 100; i++) {
        auto* v = static_cast<int64_t*>(hashtable_get(&t, &i));
        if (i % 2 == 0) {
            EXPECT_EQ(v, nullptr) << i;
        } else {
            ASSERT_NE(v, nullptr) << i;
            EXPECT_EQ(*v, i * 1000);
        }
    }
    EXPECT_EQ(hashtable_release(&t), 0);
    EXPECT_EQ(hashtable_put(&t, &k, &k), -1) << "a released table takes nothing";
}

TEST(Channel, TryPopNeverWaits) {
    Channel ch;
    ASSERT_EQ(channel_init(&ch, sizeof(int), 2), 1);
    int v = -1;
    EXPECT_FALSE(channel_try_pop(&ch, &v));
    EXPECT_EQ(v, -1);
    int a = 5, b = 6;
    channel_push(&ch, &a);
    channel_push(&ch, &b);
    EXPECT_TRUE(channel_try_pop(&ch, &v));
    EXPECT_EQ(v, 5);
    channel_reset(&ch);
    EXPECT_EQ(channel_count(&ch), 0);
    EXPECT_FALSE(channel_try_pop(&ch, &v));
    Channel bad;
    EXPECT_EQ(channel_init(&bad, 0, 4), 0);
    EXPECT_EQ(channel_init(&bad, 4, 0), 0);
}

TEST(Channel, GrowsWhenFullAndKeepsOrder) {
    Channel ch;
    ASSERT_EQ(channel_init(&ch, sizeof(int), 1024), 1);
    for (int i = 0; i < 1025; i++)
        channel_push(&ch, &i);
    // Here capacity counts items, unlike List. The 1025th push finds all 1024 slots taken and
    // doubles them.
    EXPECT_EQ(ch.capacity, 2048);
    EXPECT_EQ(channel_count(&ch), 1025);
    for (int i = 0; i < 1025; i++) {
        int v;
        channel_pop_wait(&ch, &v);
        ASSERT_EQ(v, i);
    }
}

TEST(Channel, GrowthWithReadPositionInTheMiddle) {
    Channel ch;
    ASSERT_EQ(channel_init(&ch, sizeof(int), 4), 1);
    int next_in = 0, next_out = 0, v;
    for (int i = 0; i < 3; i++)
        channel_push(&ch, &next_in), next_in++;
    for (int i = 0; i < 2; i++) {
        channel_pop_wait(&ch, &v);
        EXPECT_EQ(v, next_out++);
    }
    while (channel_count(&ch) < 4)
        channel_push(&ch, &next_in), next_in++;
    // The ring has wrapped: slots 0 to 3 hold 4, 5, 2, 3 and reading starts at slot 2. If growth
    // kept that layout, the new slots would fall between 3 and 4, and the drain below would not
    // give 2 to 6 in order.
    ASSERT_EQ(ch.read_index, 2);
    channel_push(&ch, &next_in), next_in++; // full ring with read_index 2 grows
    EXPECT_EQ(ch.capacity, 8);
    while (channel_count(&ch) > 0) {
        channel_pop_wait(&ch, &v);
        EXPECT_EQ(v, next_out++);
    }
    EXPECT_EQ(next_out, next_in);
}

TEST(ChannelThreads, ManyProducersAndConsumersLoseNothing) {
    Channel ch;
    ASSERT_EQ(channel_init(&ch, sizeof(int64_t), 16), 1);
    constexpr int PRODUCERS = 4, CONSUMERS = 3, PER_PRODUCER = 5000;
    std::vector<std::vector<int64_t>> received(CONSUMERS);
    std::vector<std::thread> threads;
    for (int c = 0; c < CONSUMERS; c++)
        threads.emplace_back([&, c] {
            for (;;) {
                int64_t v;
                channel_pop_wait(&ch, &v);
                if (v < 0)
                    return;
                received[c].push_back(v);
            }
        });
    std::vector<std::thread> producers;
    for (int p = 0; p < PRODUCERS; p++)
        producers.emplace_back([&, p] {
            for (int i = 0; i < PER_PRODUCER; i++) {
                // Packs producer and sequence into one number: item 17 of producer 2 is 2000017.
                // PER_PRODUCER must stay below 1000000 or the ranges would overlap.
                int64_t v = static_cast<int64_t>(p) * 1000000 + i;
                channel_push(&ch, &v);
            }
        });
    for (auto& t : producers)
        t.join();
    // The stop marks go in after all producers have finished, so they queue behind the data. A
    // consumer takes one and returns, hence one per consumer; with fewer, a thread would wait
    // forever and the join would hang.
    for (int c = 0; c < CONSUMERS; c++) {
        int64_t stop = -1;
        channel_push(&ch, &stop);
    }
    for (auto& t : threads)
        t.join();
    // Nothing lost or duplicated, and each consumer saw each producer's items in push order.
    std::vector<int> seen(PRODUCERS, 0);
    for (auto& items : received) {
        // Starts at -1 so that item 0 passes the strict comparison, which also catches an item
        // received twice by one consumer.
        std::vector<int64_t> last(PRODUCERS, -1);
        for (int64_t v : items) {
            int p = static_cast<int>(v / 1000000);
            EXPECT_GT(v % 1000000, last[p]);
            last[p] = v % 1000000;
            seen[p]++;
        }
    }
    for (int p = 0; p < PRODUCERS; p++)
        EXPECT_EQ(seen[p], PER_PRODUCER);
}

TEST(ChannelThreads, BlockedConsumerWakesOnPushAfterReset) {
    Channel ch;
    ASSERT_EQ(channel_init(&ch, sizeof(int), 4), 1);
    int got = 0;
    std::thread consumer([&] { channel_pop_wait(&ch, &got); });
    channel_reset(&ch); // the consumer keeps waiting: nothing is queued
    // Gives the consumer time to reach its wait. Whether the reset ran before or after that, got
    // can change only after a push.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(got, 0);
    int v = 42;
    channel_push(&ch, &v);
    consumer.join();
    EXPECT_EQ(got, 42);
}
