#pragma once
// HashTable: a chained hash table with fixed-size byte keys and values, each node holding its own
// copies. Errors are returned as -1; nothing here exits the process.
#include <cstdint>

struct HashNode;

struct HashTable {
    uint32_t count;
    uint32_t bucket_count;
    int32_t key_size;
    int32_t value_size;
    int (*compare)(const void* a, const void* b, int32_t key_size); // 0 when equal
    uint32_t (*hash)(const void* key, int32_t key_size);
    HashNode** buckets;
};

// The default hash: djb2 with XOR, over the key bytes taken as signed.
uint32_t hashtable_default_hash(const void* key, int32_t key_size);

int hashtable_init(HashTable* table, int32_t key_size, int32_t value_size, uint32_t capacity);
int hashtable_put(HashTable* table, const void* key, const void* value); // 0 new, 1 replaced, -1 error
int hashtable_has(const HashTable* table, const void* key);              // 1, 0, or -1
// Returns the stored value (valid until the entry is replaced or removed), or nullptr.
void* hashtable_get(const HashTable* table, const void* key);
int hashtable_remove(HashTable* table, const void* key); // 1 removed, 0 absent, -1 error
// Visits every entry; a callback result of false stops the walk. Returns 1 when stopped early.
int hashtable_each(const HashTable* table, void* user, bool (*callback)(const void* key, void* value, void* user));
int hashtable_reset(HashTable* table);
int hashtable_release(HashTable* table);
