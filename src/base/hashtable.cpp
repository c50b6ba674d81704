/*
 * Implements a chained hash table that holds its own byte copies of fixed-size keys and values.
 * Lookups, inserts and removals pick a bucket from the table's hash function modulo the bucket
 * count, then walk that bucket's list with the table's compare function. Initialisation has to
 * come first, since it allocates the buckets and installs both functions. An insert into a table
 * with as many entries as buckets doubles the buckets and relinks the existing nodes.
 */
#include "base/hashtable.h"

#include <cstdlib>
#include <cstring>

// Each node owns its key and value as separate heap blocks, so relinking it into another bucket
// leaves both addresses unchanged.
struct HashNode {
    HashNode* next;
    void* key;
    void* value;
};

namespace {

constexpr uint32_t HASHTABLE_MIN_BUCKETS = 8;

int hashtable_default_compare(const void* a, const void* b, int32_t key_size) {
    return memcmp(a, b, static_cast<size_t>(key_size));
}

uint32_t hashtable_bucket(const HashTable* table, const void* key) {
    return table->hash(key, table->key_size) % table->bucket_count;
}

HashNode* hashtable_find(const HashTable* table, const void* key) {
    for (HashNode* n = table->buckets[hashtable_bucket(table, key)]; n; n = n->next)
        if (table->compare(n->key, key, table->key_size) == 0)
            return n;
    return nullptr;
}

void hashtable_free_nodes(HashTable* table) {
    for (uint32_t i = 0; i < table->bucket_count; i++) {
        HashNode* n = table->buckets[i];
        while (n) {
            HashNode* next = n->next;
            free(n->key);
            free(n->value);
            free(n);
            n = next;
        }
        table->buckets[i] = nullptr;
    }
    table->count = 0;
}

// The new array is allocated before anything is touched, so a failure returns -1 with the old
// table still usable.
int hashtable_resize(HashTable* table, uint32_t bucket_count) {
    if (bucket_count < HASHTABLE_MIN_BUCKETS)
        bucket_count = HASHTABLE_MIN_BUCKETS;
    HashNode** buckets = static_cast<HashNode**>(calloc(bucket_count, sizeof(HashNode*)));
    if (!buckets)
        return -1;
    for (uint32_t i = 0; i < table->bucket_count; i++) {
        HashNode* n = table->buckets[i];
        while (n) {
            // Saved first because relinking overwrites n->next with the head of the new chain.
            HashNode* next = n->next;
            uint32_t b = table->hash(n->key, table->key_size) % bucket_count;
            n->next = buckets[b];
            buckets[b] = n;
            n = next;
        }
    }
    free(table->buckets);
    table->buckets = buckets;
    table->bucket_count = bucket_count;
    return 0;
}

} // namespace

// Bytes are sign-extended before the XOR, so values from 0x80 up also flip the high 24 bits. The
// single byte 97 gives 5381 * 33 = 177573, XOR 97 = 177604. Every byte of the key counts,
// including struct padding.
uint32_t hashtable_default_hash(const void* key, int32_t key_size) {
    const int8_t* bytes = static_cast<const int8_t*>(key);
    uint32_t h = 5381;
    for (int32_t i = 0; i < key_size; i++)
        h = (h * 33) ^ static_cast<uint32_t>(static_cast<int32_t>(bytes[i]));
    return h;
}

int hashtable_init(HashTable* table, int32_t key_size, int32_t value_size, uint32_t capacity) {
    if (!table)
        return -1;
    uint32_t bucket_count = capacity < HASHTABLE_MIN_BUCKETS ? HASHTABLE_MIN_BUCKETS : capacity;
    table->buckets = static_cast<HashNode**>(calloc(bucket_count, sizeof(HashNode*)));
    if (!table->buckets)
        return -1;
    table->bucket_count = bucket_count;
    table->count = 0;
    table->key_size = key_size;
    table->value_size = value_size;
    // Replacements for these two must agree: keys that compare equal need equal hashes, and
    // neither may change while entries exist.
    table->compare = hashtable_default_compare;
    table->hash = hashtable_default_hash;
    return 0;
}

int hashtable_put(HashTable* table, const void* key, const void* value) {
    if (!table || !key || !table->buckets)
        return -1;
    // With 8 buckets the ninth put grows the table to 16, even if its key is already present. This
    // precedes the bucket computation below, which depends on bucket_count.
    if (table->count == table->bucket_count && hashtable_resize(table, table->count * 2) != 0)
        return -1;
    if (HashNode* existing = hashtable_find(table, key)) {
        memcpy(existing->value, value, static_cast<size_t>(table->value_size));
        return 1;
    }
    HashNode* node = static_cast<HashNode*>(malloc(sizeof(HashNode)));
    void* key_copy = malloc(static_cast<size_t>(table->key_size));
    // At least one byte, because malloc(0) may return null and would look like a failed
    // allocation.
    void* value_copy = malloc(table->value_size > 0 ? static_cast<size_t>(table->value_size) : 1);
    if (!node || !key_copy || !value_copy) {
        free(node);
        free(key_copy);
        free(value_copy);
        return -1;
    }
    memcpy(key_copy, key, static_cast<size_t>(table->key_size));
    if (table->value_size > 0)
        memcpy(value_copy, value, static_cast<size_t>(table->value_size));
    node->key = key_copy;
    node->value = value_copy;
    uint32_t b = hashtable_bucket(table, key);
    node->next = table->buckets[b];
    table->buckets[b] = node;
    table->count++;
    return 0;
}

// Invalid arguments give -1, which is also true in a condition, so compare the result with 1.
int hashtable_has(const HashTable* table, const void* key) {
    if (!table || !key || !table->buckets)
        return -1;
    return hashtable_find(table, key) ? 1 : 0;
}

// The pointer leads to the table's own copy: it survives growth, sees later puts to the same key,
// and dies with the entry.
void* hashtable_get(const HashTable* table, const void* key) {
    if (!table || !key || !table->buckets)
        return nullptr;
    HashNode* n = hashtable_find(table, key);
    return n ? n->value : nullptr;
}

int hashtable_remove(HashTable* table, const void* key) {
    if (!table || !key || !table->buckets)
        return -1;
    // link addresses whichever pointer leads to n, so unlinking the head needs no special case.
    HashNode** link = &table->buckets[hashtable_bucket(table, key)];
    for (HashNode* n = *link; n; link = &n->next, n = n->next) {
        if (table->compare(n->key, key, table->key_size) == 0) {
            *link = n->next;
            free(n->key);
            free(n->value);
            free(n);
            table->count--;
            return 1;
        }
    }
    return 0;
}

// The callback returns false to stop, which makes the result 1. It must not remove the current
// entry, as n->next is read afterwards.
int hashtable_each(const HashTable* table, void* user, bool (*callback)(const void* key, void* value, void* user)) {
    for (uint32_t i = 0; i < table->bucket_count; i++)
        for (HashNode* n = table->buckets[i]; n; n = n->next)
            if (!callback(n->key, n->value, user))
                return 1;
    return 0;
}

// Entries are gone even when -1 reports a failed allocation; the old bucket array then stays in
// place, empty.
int hashtable_reset(HashTable* table) {
    if (!table || !table->buckets)
        return -1;
    hashtable_free_nodes(table);
    HashNode** buckets = static_cast<HashNode**>(calloc(HASHTABLE_MIN_BUCKETS, sizeof(HashNode*)));
    if (!buckets)
        return -1;
    free(table->buckets);
    table->buckets = buckets;
    table->bucket_count = HASHTABLE_MIN_BUCKETS;
    return 0;
}

int hashtable_release(HashTable* table) {
    if (!table || !table->buckets)
        return -1;
    hashtable_free_nodes(table);
    free(table->buckets);
    table->buckets = nullptr;
    table->bucket_count = 0;
    return 0;
}
