#pragma once
// A headless engine and a worker pool for the platform and webview tests.

#include <memory>
#include <string>

#include <asio/awaitable.hpp>

#include "headless/headless.hpp"
#include "platform/webview_ops.hpp"
#include "util/runtime.hpp"
#include "../util/test_async.hpp"

namespace tarnix::test {

struct HeadlessFixture {
    util::WorkerPool pool{2};
    std::shared_ptr<platform::headless::HeadlessPlatform> engine = platform::headless::HeadlessPlatform::create();

    // The window thread resumes coroutines on the pool: it ends before the pool does.
    ~HeadlessFixture() { engine->end_loop(); }

    platform::WindowHandle main() { return platform::WindowHandle(engine, "main"); }

    template <class T>
    T run(asio::awaitable<T> a) {
        return run_on(pool.executor(), std::move(a));
    }

    // A shown webview of the main window.
    platform::WebviewHandle make_view(const std::string& label) {
        platform::WebviewSpec spec;
        spec.label = label;
        auto made = run(platform::add_child_webview(main(), spec));
        if (!made) throw std::runtime_error(made.error().display());
        return *made;
    }
};

}  // namespace tarnix::test
