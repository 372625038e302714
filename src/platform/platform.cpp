/*
 * Turns the shell page's numeric code into a tab action; 2 and unlisted codes, such as 9, mean
 * Reload.
 */
#include "platform/platform.hpp"

namespace tarnix::platform {

TabAction tab_action_from_code(std::int64_t code) {
    switch (code) {
    case 0: return TabAction::Back;
    case 1: return TabAction::Forward;
    case 3: return TabAction::HardReload;
    case 4: return TabAction::Stop;
    default: return TabAction::Reload;
    }
}

}  // namespace tarnix::platform
