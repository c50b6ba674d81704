#pragma once
// A record a module keeps behind a const view, as a test arranges it by hand (a particle aged, a
// slot freed, a grenade stopped, a picture without its size): states the module's own functions
// reach only through time and play. The records themselves are not const, so the write is defined.
template <typename T>
T& arranged(const T& record) {
    return const_cast<T&>(record);
}
