#pragma once
// The ids of the tabs whose page plays sound now: the page-event pump marks them,
// the idle-tab timer leaves them be.

#include <mutex>
#include <set>
#include <string>

namespace tarnix::app {

class AudibleTabs {
public:
    void set(const std::string& tab_id, bool playing) {
        std::lock_guard lock(mutex_);
        if (playing)
            ids_.insert(tab_id);
        else
            ids_.erase(tab_id);
    }
    std::set<std::string> ids() const {
        std::lock_guard lock(mutex_);
        return ids_;
    }

private:
    mutable std::mutex mutex_;
    std::set<std::string> ids_;
};

}  // namespace tarnix::app
