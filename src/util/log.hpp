#pragma once
// One text logger on standard output; each module logs under its target
// ("tarnix_browser::store"), filtered by directives such as "warn,tarnix_browser=info".

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/logger.h>

namespace tarnix::log {

inline constexpr std::string_view default_filter = "warn,tarnix_browser=info";

struct Directive {
    std::string target;  // empty: every target
    spdlog::level::level_enum level;
};

// Parses a filter; any invalid directive makes the whole filter invalid.
std::optional<std::vector<Directive>> parse_filter(std::string_view text);

// The level a record of `target` needs to be written under `filter`.
spdlog::level::level_enum level_for(const std::vector<Directive>& filter, std::string_view target);

// Installs the process-wide logger from TARNIX_LOG and NO_COLOR.
void init_from_env();
// Installs it with a given filter (invalid falls back to the default) and sink;
// without a sink, standard output with or without colour escapes.
void init(std::string_view filter, bool color, spdlog::sink_ptr sink = nullptr);

// The logger of one target; stays valid for the life of the process.
spdlog::logger& get(std::string_view target);

}  // namespace tarnix::log
