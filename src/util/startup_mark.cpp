/*
 * Logs the phase as an argument, so braces in it stay literal.
 */
#include "util/startup_mark.hpp"

#include "util/log.hpp"

namespace tarnix::startup {

void mark(std::string_view phase) { log::get(log_target).debug("{}", phase); }

}  // namespace tarnix::startup
