/*
 * Keeps one hook table: setting copies it whole, reading returns a reference.
 */
#include "net/network_hooks.h"

namespace {
NetworkHooks hooks = {};
}

void network_hooks_set(const NetworkHooks& h) { hooks = h; }

const NetworkHooks& network_hooks(void) { return hooks; }
