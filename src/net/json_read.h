#pragma once
// Field readers for the JSON documents of the online services. nlohmann's checked accessors throw;
// these never do: a missing key or a value of another type reads as empty or 0.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>

// The text of obj[key] cut to size - 1 bytes (always terminated); empty unless it is a string.
inline void json_read_text(const nlohmann::json& obj, const char* key, char* out, size_t size) {
    out[0] = 0;
    if (!obj.is_object())
        return;
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_string())
        return;
    const std::string* text = it->get_ptr<const std::string*>();
    snprintf(out, size, "%.*s", static_cast<int>(std::min(text->size(), size - 1)), text->c_str());
}

// A JSON number as a float; fallback for anything else.
inline double json_read_number(const nlohmann::json& obj, const char* key, double fallback) {
    if (!obj.is_object())
        return fallback;
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_number())
        return fallback;
    if (it->is_number_unsigned())
        return static_cast<double>(*it->get_ptr<const uint64_t*>());
    if (it->is_number_integer())
        return static_cast<double>(*it->get_ptr<const int64_t*>());
    return *it->get_ptr<const double*>();
}

// A JSON number truncated toward zero and held within the int range; 0 for anything else.
inline int32_t json_read_int(const nlohmann::json& obj, const char* key) {
    double v = json_read_number(obj, key, 0.0);
    if (std::isnan(v))
        return 0;
    if (v >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (v <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}
