// One HTTP poll while a 1 MiB body drains from the development server on loopback: the time a
// browser frame spends in http_process. Only the polls are timed. Polls either follow each other
// at once (many small reads) or one frame apart (16 ms of data waiting for each poll).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/log.h"
#include "net/http.h"
#include "services.h"

namespace {

constexpr size_t BODY = 1u << 20;

void BM_HttpPollWhileBodyDrains(benchmark::State& state) {
    const auto frame = std::chrono::milliseconds(state.range(0));
    log_threshold_set(LOG_WARN);
    DevServiceOptions options;
    options.http_port = 0;
    DevServices* services = devservices_start(options, DevServiceGame{"bench", 32887, "map", "ctf"});
    std::string url = "http://127.0.0.1:" + std::to_string(devservices_http_port(services)) + "/bytes/" +
                      std::to_string(BODY);
    HttpRequest* request = nullptr;
    std::vector<double> took_all;
    int64_t polls = 0, bodies = 0;
    for (auto _ : state) {
        if (!request)
            request = http_get(url.c_str(), 0);
        auto start = std::chrono::steady_clock::now();
        int result = http_process(request);
        double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(took);
        took_all.push_back(took);
        polls++;
        if (result != HTTP_PENDING) {
            if (result != HTTP_DONE || size_t(request->content_length) != BODY) {
                state.SkipWithError("the body did not arrive whole");
                break;
            }
            http_release(request);
            request = nullptr;
            bodies++;
        }
        if (frame.count() > 0)
            std::this_thread::sleep_for(frame);
    }
    http_release(request);
    devservices_stop(services);
    // The tail, not only the mean: one slow poll is one slow frame. The longest also shows the
    // machine's own hiccups, the 99th percentile what the client does.
    std::sort(took_all.begin(), took_all.end());
    if (!took_all.empty()) {
        state.counters["median_poll_ms"] = took_all[took_all.size() / 2] * 1000.0;
        state.counters["p99_poll_ms"] = took_all[took_all.size() * 99 / 100] * 1000.0;
        state.counters["longest_poll_ms"] = took_all.back() * 1000.0;
    }
    state.counters["polls_per_body"] = bodies ? double(polls) / double(bodies) : 0.0;
}

} // namespace

BENCHMARK(BM_HttpPollWhileBodyDrains)->Arg(0)->Arg(16)->UseManualTime()->Unit(benchmark::kMicrosecond);
