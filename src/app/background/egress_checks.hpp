#pragma once
// The geolocation service of proxy checks and egress look-ups, and the workspaces
// whose proxy check is running (the re-check before showing leaves them to it).

#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "proxy/egress.hpp"

namespace tarnix::app {

class EgressChecks {
public:
    // Marks a workspace as being checked for as long as it lives.
    class Mark {
    public:
        Mark(EgressChecks& checks, std::string workspace_id);
        ~Mark();
        Mark(const Mark&) = delete;
        Mark& operator=(const Mark&) = delete;

    private:
        EgressChecks& checks_;
        std::string id_;
    };

    // Set once when the application is built; none makes no look-ups.
    void set_service(std::optional<proxy::LookupService> service) { service_ = std::move(service); }
    const std::optional<proxy::LookupService>& service() const { return service_; }

    bool running(const std::string& workspace_id) const;

private:
    std::optional<proxy::LookupService> service_;
    mutable std::mutex mutex_;
    std::multiset<std::string> running_;
};

}  // namespace tarnix::app
