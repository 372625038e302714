/*
 * Rethrows a finished task's exception to tell a cancellation, which is passed over, from a
 * failure to log.
 */
#include "app/task_end.hpp"

#include <asio/error.hpp>
#include <asio/system_error.hpp>

#include "util/log.hpp"

namespace tarnix::app {

std::function<void(std::exception_ptr)> log_task_end(const char* what) {
    // Captures the bare pointer, so the text must outlive the task, as a string literal does.
    return [what](std::exception_ptr e) {
        if (!e) return;
        auto& logger = log::get("tarnix_browser::app");
        try {
            std::rethrow_exception(e);
        } catch (const asio::system_error& x) {
            if (x.code() != asio::error::operation_aborted) logger.warn("{} failed: {}", what, x.what());
        } catch (const std::exception& x) {
            logger.warn("{} failed: {}", what, x.what());
        }
    };
}

}  // namespace tarnix::app
