/*
 * Names the shield kinds; a value outside the enumeration leaves the switch and is written as
 * "Script".
 */
#include "platform/page_event.hpp"

namespace tarnix::platform {

const char* shield_kind_name(ShieldKind kind) {
    switch (kind) {
    case ShieldKind::Script: return "Script";
    case ShieldKind::Video: return "Video";
    case ShieldKind::ThirdPartyCookie: return "ThirdPartyCookie";
    case ShieldKind::HttpsUpgrade: return "HttpsUpgrade";
    }
    return "Script";
}

}  // namespace tarnix::platform
