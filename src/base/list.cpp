/*
 * Keeps fixed-size elements packed in one realloc'd block, so an element's address is the block's
 * start plus its index times element_size. Capacity is held in bytes and moves by 64 elements at a
 * time as elements come and go. list_init must come first, since it sets the size the others
 * multiply by, and callers must keep indexes below count.
 */
#include "base/list.h"

#include "base/log.h"

#include <cstdlib>
#include <cstring>

namespace {
constexpr int32_t LIST_STEP = 64; // elements per growth or shrink step
}

void list_init(List* list, int32_t element_size) {
    list->elements = nullptr;
    list->count = 0;
    list->capacity = 0;
    list->element_size = element_size;
}

bool list_is_initialised(const List* list) { return list->element_size != 0; }

void* list_add(List* list, const void* source) {
    const int32_t size = list->element_size;
    // With 12-byte elements the first add sees 0 < 12 and allocates 768 bytes; the 65th sees 768 <
    // 780 and grows to 1536.
    if (list->capacity < size * (list->count + 1)) {
        int32_t capacity = list->capacity + LIST_STEP * size;
        void* grown = realloc(list->elements, static_cast<size_t>(capacity));
        if (!grown)
            LOG_OUT_OF_MEMORY();
        list->elements = grown;
        list->capacity = capacity;
    }
    char* slot = static_cast<char*>(list->elements) + static_cast<size_t>(list->count) * size;
    if (source)
        memcpy(slot, source, static_cast<size_t>(size));
    else
        memset(slot, 0, static_cast<size_t>(size));
    list->count++;
    return slot;
}

void list_remove(List* list, int32_t index) {
    const int32_t size = list->element_size;
    const int32_t before = list->count;
    char* base = static_cast<char*>(list->elements);
    // The tail slides down one slot, which keeps the order; removing the last element moves zero
    // bytes.
    memmove(base + static_cast<size_t>(index) * size, base + static_cast<size_t>(index + 1) * size,
            static_cast<size_t>(before - index - 1) * size);
    list->count = before - 1;

    if (list->capacity == LIST_STEP * size)
        return;
    // Shrink only when more than a step and a half lies unused, so add/remove at a boundary does not thrash.
    if (static_cast<uint32_t>(size * before) >= static_cast<uint32_t>(list->capacity - 96 * size))
        return;
    // With 4-byte elements and 512 bytes allocated, this is reached when the count before the
    // removal was 31 or less, and 256 bytes remain.
    int32_t capacity = list->capacity - LIST_STEP * size;
    void* shrunk = realloc(list->elements, static_cast<size_t>(capacity));
    if (!shrunk)
        LOG_OUT_OF_MEMORY();
    list->elements = shrunk;
    list->capacity = capacity;
}

void* list_at(const List* list, int32_t index) {
    return static_cast<char*>(list->elements) + static_cast<size_t>(index) * list->element_size;
}

int32_t list_count(const List* list) { return list->count; }

void list_reset(List* list) {
    int32_t capacity = LIST_STEP * list->element_size;
    void* resized = realloc(list->elements, static_cast<size_t>(capacity));
    // If realloc fails, the old block is still valid and stays in use with its old capacity.
    if (resized) {
        list->elements = resized;
        list->capacity = capacity;
    }
    list->count = 0;
}

void list_sort(List* list, int (*compare)(const void*, const void*)) {
    // An empty list may have no block at all, so qsort is called only when there is something to
    // order. Equal elements may end up in either order.
    if (list->count > 1)
        qsort(list->elements, static_cast<size_t>(list->count), static_cast<size_t>(list->element_size), compare);
}

// element_size is kept, so the list can be added to again without list_init.
void list_free(List* list) {
    free(list->elements);
    list->elements = nullptr;
    list->count = 0;
    list->capacity = 0;
}
