#pragma once
// List: a growable array of fixed-size elements, growing and shrinking in steps of 64 elements.
#include <cstdint>

struct List {
    void* elements;
    int32_t count;
    int32_t element_size; // 0: never initialised
    int32_t capacity;     // bytes allocated, not elements
};

void list_init(List* list, int32_t element_size);
bool list_is_initialised(const List* list);
// Appends a copy of source (zero-filled when source is nullptr) and returns the new element; the
// address is valid until the next add, remove or reset.
void* list_add(List* list, const void* source);
void list_remove(List* list, int32_t index);
void* list_at(const List* list, int32_t index);
int32_t list_count(const List* list);
void list_reset(List* list);
void list_sort(List* list, int (*compare)(const void*, const void*));
// Frees the storage; the list is empty and initialised afterwards.
void list_free(List* list);
