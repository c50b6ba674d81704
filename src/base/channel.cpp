/*
 * Passes fixed-size items between threads through a ring buffer guarded by one mutex. A push
 * copies in at write_index and a take copies out at read_index, both wrapping at capacity; count
 * tells a full ring from an empty one, as the indices are equal in both.
 */
#include "base/channel.h"

#include "base/log.h"

#include <cstdlib>
#include <cstring>

int channel_init(Channel* ch, int32_t item_size, int32_t capacity) {
    if (item_size <= 0 || capacity <= 0)
        return 0;
    ch->items = static_cast<uint8_t*>(malloc(static_cast<size_t>(item_size) * capacity));
    if (!ch->items)
        return 0;
    ch->item_size = item_size;
    ch->capacity = capacity;
    ch->count = 0;
    ch->write_index = 0;
    ch->read_index = 0;
    return 1;
}

void channel_push(Channel* ch, const void* item) {
    std::unique_lock guard(ch->lock);
    const size_t size = static_cast<size_t>(ch->item_size);
    if (ch->count == ch->capacity) {
        // Full ring: read_index == write_index, the oldest items run from read_index to the old end.
        int32_t old_capacity = ch->capacity;
        int32_t new_capacity = old_capacity * 2;
        uint8_t* grown = static_cast<uint8_t*>(realloc(ch->items, size * new_capacity));
        if (!grown)
            LOG_OUT_OF_MEMORY();
        int32_t tail = old_capacity - ch->read_index;
        // The oldest items move to the new end, opening the gap at write_index, which stays put.
        // Growing 4 to 8 with both indices at 1 moves slots 1-3 to 5-7: reads then go 5, 6, 7, 0
        // and the next write lands in slot 1.
        memmove(grown + size * (new_capacity - tail), grown + size * ch->read_index, size * tail);
        ch->items = grown;
        ch->read_index += new_capacity - old_capacity;
        ch->capacity = new_capacity;
    }
    memcpy(ch->items + size * ch->write_index, item, size);
    ch->count++;
    ch->write_index = (ch->write_index + 1) % ch->capacity;
    guard.unlock();
    ch->changed.notify_one();
}

namespace {
// The caller must hold the lock and have seen count above zero.
void channel_take(Channel* ch, void* out) {
    const size_t size = static_cast<size_t>(ch->item_size);
    memcpy(out, ch->items + size * ch->read_index, size);
    ch->count--;
    ch->read_index = (ch->read_index + 1) % ch->capacity;
}
} // namespace

void channel_pop_wait(Channel* ch, void* out) {
    std::unique_lock guard(ch->lock);
    // The condition is checked again on each wakeup, so one that finds the ring empty, as after
    // channel_reset, goes back to waiting.
    ch->changed.wait(guard, [ch] { return ch->count > 0; });
    channel_take(ch, out);
    guard.unlock();
    ch->changed.notify_one();
}

bool channel_try_pop(Channel* ch, void* out) {
    std::unique_lock guard(ch->lock);
    if (ch->count == 0)
        return false;
    channel_take(ch, out);
    guard.unlock();
    ch->changed.notify_one();
    return true;
}

int32_t channel_count(Channel* ch) {
    std::lock_guard guard(ch->lock);
    return ch->count;
}

void channel_reset(Channel* ch) {
    {
        std::lock_guard guard(ch->lock);
        // Queued items are dropped, but the ring keeps its memory and grown capacity.
        ch->count = 0;
        ch->read_index = 0;
        ch->write_index = 0;
    }
    ch->changed.notify_one();
}

void channel_free(Channel* ch) {
    free(ch->items);
    ch->items = nullptr;
    ch->capacity = ch->count = ch->read_index = ch->write_index = 0;
}
