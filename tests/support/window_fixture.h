#pragma once
// A real window of the window module on the test X server, with the built-in key bindings, for the
// tests of the window and of the input routing above it.
#include "support/test_window_x11.h"

#include "base/config.h"
#include "platform/window.h"

#include <chrono>
#include <string>
#include <thread>

class WindowX11 : public ::testing::Test {
protected:
    twx::XInputLock lock;
    unsigned long x_window = 0;

    void SetUp() override {
        config_settings_reset();
        config_reload();
        config_key_clear_states();
        window_create();
        x_window = twx::wait_for_window(getpid(), 20.0);
        ASSERT_NE(x_window, 0u);
        ASSERT_TRUE(twx::focus(x_window));
    }
    void TearDown() override {
        window_terminate();
        window_set_hooks({});
    }

    // Presents frames until cond holds or the time runs out; true when it held.
    template <typename Cond> bool pump_until(Cond cond, double timeout = 10.0) {
        auto start = std::chrono::steady_clock::now();
        while (twx::seconds_since(start) < timeout) {
            window_present();
            if (cond())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    void pump_for(double seconds) {
        pump_until([] { return false; }, seconds);
    }
    bool type(const std::string& verb, const char* keys) { return twx::type(verb, x_window, keys); }
};
