#pragma once
// Shared pieces of the online-service tests: the development server's services on loopback (no
// game, no map), a captured log, and a loop that polls an HTTP request the way the browser does.
#include "services.h"
#include "support/test_file_workdir.h"

#include "base/log.h"
#include "net/http.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace services_test {

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Calls step every millisecond until done() or the time is up; done()'s last answer.
inline bool poll_until(const std::function<bool()>& done, double timeout_s, const std::function<void()>& step = {}) {
    auto start = Clock::now();
    while (seconds_since(start) < timeout_s) {
        if (step)
            step();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

class ServicesFixture : public ::testing::Test {
protected:
    std::unique_ptr<TempWorkDir> dir;
    FILE* log = nullptr;
    DevServices* services = nullptr;
    DevServiceGame game{"Loopback test server", 0, "island", "ctf"};

    void SetUp() override {
        dir = std::make_unique<TempWorkDir>();
        log = fopen("test.log", "w+");
        ASSERT_NE(log, nullptr);
        log_file_set(log);
    }

    void TearDown() override {
        devservices_stop(services);
        services = nullptr;
        log_file_set(nullptr);
        fclose(log);
        dir.reset();
    }

    // HTTP on any free port, and UDP too when asked.
    void start(DevServiceOptions o = {}, int udp_sockets = 0) {
        if (o.http_port < 0)
            o.http_port = 0;
        for (int i = 0; i < udp_sockets; i++)
            o.udp_ports.push_back(0);
        services = devservices_start(o, game);
        ASSERT_NE(services, nullptr);
        ASSERT_GT(devservices_http_port(services), 0);
        ASSERT_EQ(int(devservices_udp_ports(services).size()), udp_sockets);
    }

    std::string base() const { return "http://127.0.0.1:" + std::to_string(devservices_http_port(services)); }
    std::string url(const std::string& path) const { return base() + path; }
    int udp_port(int i = 0) const { return devservices_udp_ports(services)[size_t(i)]; }

    std::string log_text() {
        fflush(log);
        return read_whole_file("test.log");
    }

    // Polls once a millisecond, like a frame loop, until the request is no longer pending.
    static int run(HttpRequest* r, double timeout_s = 10.0) {
        poll_until([r] { return http_process(r) != HTTP_PENDING; }, timeout_s);
        return r->state;
    }
};

} // namespace services_test
