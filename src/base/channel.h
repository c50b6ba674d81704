#pragma once
// Channel: the thread-safe first-in first-out queue of fixed-size items between threads. Items are
// copied in and out by value; a push never blocks and grows the ring when it is full.
#include <condition_variable>
#include <cstdint>
#include <mutex>

struct Channel {
    int32_t item_size;
    int32_t capacity;
    int32_t count;
    int32_t write_index;
    int32_t read_index;
    uint8_t* items;
    std::mutex lock;
    std::condition_variable changed;
};

int channel_init(Channel* ch, int32_t item_size, int32_t capacity); // 1 on success, 0 on failure
void channel_push(Channel* ch, const void* item);
void channel_pop_wait(Channel* ch, void* out);
// Takes the oldest item without waiting; false when the channel is empty.
bool channel_try_pop(Channel* ch, void* out);
int32_t channel_count(Channel* ch);
void channel_reset(Channel* ch);
// Frees the ring of a channel nobody uses any more (its owner's last act on it).
void channel_free(Channel* ch);
