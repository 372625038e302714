#include "url/origin.hpp"

namespace tarnix::url {

std::string Origin::serialize() const {
    if (opaque) return "null";
    std::string out = scheme;
    out += "://";
    out += host;
    if (port) {
        out.push_back(':');
        out += std::to_string(*port);
    }
    return out;
}

Origin origin_of(const Url& url) {
    const std::string_view s = url.scheme();
    if (s == "blob") {
        // A blob URL's origin is that of the URL in its path, for http and https.
        auto inner = Url::parse(url.path());
        if (inner && (inner->scheme() == "http" || inner->scheme() == "https")) return origin_of(*inner);
        return Origin{};
    }
    if (s == "ftp" || s == "http" || s == "https" || s == "ws" || s == "wss") {
        return Origin{false, std::string(s), std::string(url.host()), url.port()};
    }
    // file: and every other scheme get an opaque origin.
    return Origin{};
}

}  // namespace tarnix::url
