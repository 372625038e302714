/*
 * Hands out one spdlog logger per target, all writing to one shared sink, each with a level chosen
 * by a filter. The filter text is parsed into directives, and the most specific one that matches a
 * target sets its level. Filter, sink and loggers live in one registry behind a mutex. Installing
 * a new set-up reconfigures the loggers already handed out, so references from get stay usable.
 */
#include "util/log.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <mutex>

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/sinks/stdout_sinks.h>

namespace tarnix::log {
namespace {

// Accepts just the names in the table, in any case; others, such as "critical", give none.
std::optional<spdlog::level::level_enum> parse_level(std::string_view s) {
    std::string lower(s);
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
    using L = spdlog::level::level_enum;
    static const std::map<std::string, L, std::less<>> levels{
        {"trace", L::trace}, {"debug", L::debug}, {"info", L::info}, {"warn", L::warn},
        {"error", L::err},   {"off", L::off},
    };
    auto it = levels.find(lower);
    if (it == levels.end()) return std::nullopt;
    return it->second;
}

bool valid_target(std::string_view t) {
    if (t.empty()) return false;
    return std::ranges::all_of(t, [](unsigned char c) { return std::isalnum(c) || c == '_' || c == ':' || c == '-'; });
}

// Writes the level in capitals, padded to five like "INFO ".
class UpperLevel final : public spdlog::custom_flag_formatter {
public:
    void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
        // Indexed by spdlog's numeric level, so the order must follow its enum from trace to off.
        static constexpr std::string_view names[] = {"TRACE", "DEBUG", " INFO", " WARN", "ERROR", "CRITICAL", ""};
        auto name = names[static_cast<int>(msg.level)];
        dest.append(name.data(), name.data() + name.size());
    }
    std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<UpperLevel>(); }
};

// The mutex guards all the other fields. The transparent comparison lets loggers be looked up by
// string_view without building a string.
struct Registry {
    std::mutex mutex;
    std::vector<Directive> filter;
    spdlog::sink_ptr sink;
    std::map<std::string, std::shared_ptr<spdlog::logger>, std::less<>> loggers;
};

// Built on first use, so logging also works from code that runs during static initialisation.
Registry& registry() {
    static Registry r;
    return r;
}

// Needs the sink to be set and the registry's mutex held.
void configure(spdlog::logger& logger, const Registry& r) {
    logger.sinks().assign({r.sink});
    logger.set_level(level_for(r.filter, logger.name()));
}

}  // namespace

// Splits at commas, trims each piece and skips empty ones; a single bad piece rejects the whole
// text. Spaces around '=' are not trimmed, so "net = debug" is refused.
std::optional<std::vector<Directive>> parse_filter(std::string_view text) {
    std::vector<Directive> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        auto part = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        while (!part.empty() && std::isspace(static_cast<unsigned char>(part.front()))) part.remove_prefix(1);
        while (!part.empty() && std::isspace(static_cast<unsigned char>(part.back()))) part.remove_suffix(1);
        if (!part.empty()) {
            auto eq = part.find('=');
            if (eq == std::string_view::npos) {
                // A bare word is tried as a level first, so a target named like a level cannot be
                // given alone. Any other valid word is a target and gets trace.
                if (auto level = parse_level(part)) {
                    out.push_back({"", *level});
                } else if (valid_target(part)) {
                    out.push_back({std::string(part), spdlog::level::trace});
                } else {
                    return std::nullopt;
                }
            } else {
                auto target = part.substr(0, eq);
                auto level = parse_level(part.substr(eq + 1));
                if (!level || !valid_target(target)) return std::nullopt;
                out.push_back({std::string(target), *level});
            }
        }
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return out;
}

// The longest matching target wins, whatever the order. With "net=info,net::http=debug", the
// target "net::http" gets debug, "net::dns" gets info, and "network" does not match because "::"
// must follow the prefix. On equal length the later directive wins. No match means off.
spdlog::level::level_enum level_for(const std::vector<Directive>& filter, std::string_view target) {
    const Directive* best = nullptr;
    for (const auto& d : filter) {
        bool matches = d.target.empty() ||
                       (target.starts_with(d.target) &&
                        (target.size() == d.target.size() || target.substr(d.target.size()).starts_with("::")));
        if (matches && (!best || d.target.size() >= best->target.size())) best = &d;
    }
    return best ? best->level : spdlog::level::off;
}

namespace {

// The caller must hold the mutex. A filter that does not parse is replaced as a whole by the
// default, which must itself parse because its result is used unchecked.
void install(Registry& r, std::string_view filter, bool color, spdlog::sink_ptr sink) {
    auto parsed = parse_filter(filter);
    r.filter = parsed ? std::move(*parsed) : *parse_filter(default_filter);
    if (!sink) {
        if (color) {
            sink = std::make_shared<spdlog::sinks::stdout_color_sink_mt>(spdlog::color_mode::always);
        } else {
            sink = std::make_shared<spdlog::sinks::stdout_sink_mt>();
        }
    }
    // The pattern ends its time with a literal Z, so the formatter must be set to UTC. The '*'
    // flag stands for UpperLevel and has to be added before the pattern is set.
    auto formatter = std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::utc);
    formatter->add_flag<UpperLevel>('*').set_pattern("%Y-%m-%dT%H:%M:%S.%fZ %^%*%$ %n: %v");
    sink->set_formatter(std::move(formatter));
    r.sink = std::move(sink);
    // Loggers created earlier move to the new sink and get their level worked out again.
    for (auto& [name, logger] : r.loggers) configure(*logger, r);
}

}  // namespace

void init(std::string_view filter, bool color, spdlog::sink_ptr sink) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    install(r, filter, color, std::move(sink));
}

void init_from_env() {
    const char* filter = std::getenv("TARNIX_LOG");
    const char* no_color = std::getenv("NO_COLOR");
    // NO_COLOR turns colour off only when it is set and not empty.
    init(filter ? std::string_view(filter) : default_filter, !(no_color && *no_color));
}

// Creates the logger on first request and returns the same one afterwards. The map never erases
// entries, so callers may keep the reference. The fallback calls install, not init, because init
// would lock the mutex already held here.
spdlog::logger& get(std::string_view target) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    // Nothing installed yet (a test, or code running before start-up): the default
    // filter on plain standard output.
    if (!r.sink) install(r, default_filter, false, nullptr);
    auto it = r.loggers.find(target);
    if (it == r.loggers.end()) {
        auto logger = std::make_shared<spdlog::logger>(std::string(target));
        configure(*logger, r);
        it = r.loggers.emplace(std::string(target), std::move(logger)).first;
    }
    return *it->second;
}

}  // namespace tarnix::log
