#pragma once
// Tests change the live settings the way the program does, through the config module: one field at
// a time, the rest kept.
#include "base/config.h"

template <typename T, typename V>
void test_settings_set(T Settings::*field, V value) {
    Settings changed = settings;
    changed.*field = static_cast<T>(value);
    config_settings_set(&changed);
}
