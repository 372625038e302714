// Fuzz target for the CRX header check: no input may crash it, an accepted
// package's id is 32 letters a..p, and its key's digest names it.

#include <cstdint>
#include <cstdlib>

#include "crx/crx_format.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarnix::crx;
    auto pkg = parse_crx_header(ByteView(data, size));
    if (pkg) {
        if (pkg->id.size() != 32) std::abort();
        for (char c : pkg->id)
            if (c < 'a' || c > 'p') std::abort();
        if (extension_id_from_key(pkg->public_key) != pkg->id) std::abort();
        if (pkg->payload.size() > size) std::abort();
    }
    // The wire reader on its own, straight from the input.
    (void)read_crx3_header(ByteView(data, size));
    return 0;
}
