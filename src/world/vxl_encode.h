#pragma once
// Canonical VXL encoder: writes a store back as column records that decode to the same solidity and
// the same colour for every visible cell.
#include <cstddef>
#include <cstdint>

#include "world/map_store.h"

// Allocates *out_bytes (release with free) and sets *out_length. Returns 1 on success, 0 when the
// store cannot be expressed (a span longer than 255 words, only possible with very deep stores).
int vxl_encode(const MapStore* store, uint8_t** out_bytes, size_t* out_length);
