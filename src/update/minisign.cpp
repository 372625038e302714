/*
 * Checks a minisign signature over an update package and that the signed comment names the
 * expected version. Key and signature arrive as base64 of a whole minisign file, whose lines hold
 * base64 again, so both are decoded twice. Parsing and the key id comparison are shared by a quick
 * check that needs no package and by the full verification. The full one goes in order: package
 * signature, signature over the comment, then the version in that comment. The first mismatch ends
 * it with an error.
 */
#include "update/minisign.hpp"

#include <cstring>
#include <optional>
#include <vector>

#include <fmt/format.h>
#include <sodium.h>

#include "util/base64.hpp"
#include "util/try.hpp"

namespace tarnix::update {
namespace {

const std::string kFailed = "The signature verification failed";

// Key and signature files may wrap their base64 anywhere.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
    std::string compact;
    compact.reserve(text.size());
    for (char c : text) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') compact += c;
    }
    return base64_decode(compact);
}

std::vector<std::string_view> lines_of(std::string_view text) {
    // The views point into the caller's text, which must outlive them. Empty lines are dropped and
    // CRLF endings are accepted, so "a\r\n\r\nb" gives "a" and "b".
    std::vector<std::string_view> out;
    while (!text.empty()) {
        auto nl = text.find('\n');
        auto line = text.substr(0, nl);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (!line.empty()) out.push_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return out;
}

std::string as_text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Whether the trusted comment's fields (tab or space separated) name the version.
bool names_version(std::string_view comment, std::string_view version) {
    while (version.starts_with('v')) version.remove_prefix(1);
    // For "file:app.tar.gz\tversion:v1.4.2" the first field is passed over and the second is cut
    // to "1.4.2", which matches version "v1.4.2" because leading v's are dropped on both sides.
    // The comparison is exact: "1.4.2-beta" does not match.
    while (!comment.empty()) {
        auto end = comment.find_first_of("\t ");
        auto field = comment.substr(0, end);
        if (field.starts_with("version:")) {
            field.remove_prefix(8);
            while (field.starts_with('v')) field.remove_prefix(1);
            if (field == version) return true;
        }
        if (end == std::string_view::npos) break;
        comment.remove_prefix(end + 1);
    }
    return false;
}

}  // namespace

Outcome<MinisignKey> read_public_key(std::string_view base64_file) {
    // sodium_init may be called repeatedly; it returns 1 when the library is already set up, so
    // only a negative result is a failure.
    if (sodium_init() < 0) return std::unexpected(std::string("the signature library could not start"));
    std::string key_line;
    if (auto file = decode_base64(base64_file)) {
        const std::string text = as_text(*file);
        auto lines = lines_of(text);
        if (lines.empty()) return std::unexpected(std::string("the update public key is empty"));
        // The key is the last non-empty line, so a file with or without its comment line is
        // accepted. It is copied because the views end with `text`.
        key_line = std::string(lines.back());
    } else {
        return std::unexpected(std::string("the update public key is not base64"));
    }
    auto raw = decode_base64(key_line);
    // 42 bytes are the 2 letters of the algorithm, 8 of key id and 32 of Ed25519 public key; the
    // offsets 2 and 10 below follow from that. The size is tested first so that the indexing stays
    // in range.
    if (!raw || raw->size() != 42 || (*raw)[0] != 'E' || (*raw)[1] != 'd')
        return std::unexpected(std::string("the update public key is not a minisign Ed25519 key"));
    MinisignKey key;
    std::memcpy(key.key_id.data(), raw->data() + 2, 8);
    std::memcpy(key.public_key.data(), raw->data() + 10, 32);
    return key;
}

namespace {

struct SignatureFile {
    // True for "ED", where the signature covers a hash of the package; false for "Ed", where it
    // covers the package itself.
    bool prehashed = false;
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, crypto_sign_BYTES> signature{};
    std::string trusted_comment;
    // The second signature, made over `signature` followed by the trusted comment.
    std::array<std::uint8_t, crypto_sign_BYTES> global{};
};

[[nodiscard]] Outcome<SignatureFile> read_signature(std::string_view base64_file) {
    auto file = decode_base64(base64_file);
    if (!file) return std::unexpected(std::string("the signature is not base64"));
    const std::string text = as_text(*file);
    auto lines = lines_of(text);
    // untrusted comment, signature, trusted comment, global signature
    if (lines.size() != 4 || !lines[0].starts_with("untrusted comment:") || !lines[2].starts_with("trusted comment: "))
        return std::unexpected(std::string("the signature is not a minisign signature"));
    auto sig = decode_base64(lines[1]);
    auto global = decode_base64(lines[3]);
    // 74 bytes are 2 of algorithm, 8 of key id and 64 of signature. These exact sizes are what
    // keep the copies below within both buffers.
    if (!sig || sig->size() != 74 || !global || global->size() != crypto_sign_BYTES)
        return std::unexpected(std::string("the signature is not a minisign signature"));
    SignatureFile out;
    out.prehashed = (*sig)[0] == 'E' && (*sig)[1] == 'D';
    if (!out.prehashed && !((*sig)[0] == 'E' && (*sig)[1] == 'd'))
        return std::unexpected(std::string("the signature uses an unknown algorithm"));
    std::memcpy(out.key_id.data(), sig->data() + 2, 8);
    std::memcpy(out.signature.data(), sig->data() + 10, crypto_sign_BYTES);
    // The prefix with its trailing space is not part of the signed text; one byte more or less
    // here would make the comment's signature fail.
    out.trusted_comment = std::string(lines[2].substr(std::strlen("trusted comment: ")));
    std::memcpy(out.global.data(), global->data(), crypto_sign_BYTES);
    return out;
}

struct KeyAndSignature {
    MinisignKey key;
    SignatureFile signature;
};

[[nodiscard]] Outcome<KeyAndSignature> read_both(std::string_view signature_base64, std::string_view public_key_base64) {
    // Fails closed: no key in the build means no update is ever installed.
    if (public_key_base64.empty()) return std::unexpected(std::string("updates are not configured"));
    // The key is read first, which also starts libsodium before any verification call.
    auto key = TRY(read_public_key(public_key_base64));
    auto sig = TRY(read_signature(signature_base64));
    // Comparing ids only gives a clearer error early on. The id is not proof of anything; the
    // signature check decides.
    if (sig.key_id != key.key_id)
        return std::unexpected(std::string("The signature was created with a different key than the one provided"));
    return KeyAndSignature{key, std::move(sig)};
}

}  // namespace

// Tells early whether a signature is well formed and made for this key id, for instance before a
// package is at hand. It verifies no signature, so verify_package is still needed.
Outcome<void> check_signature_key(std::string_view signature_base64, std::string_view public_key_base64) {
    TRY(read_both(signature_base64, public_key_base64));
    return {};
}

Outcome<void> verify_package(std::span<const std::uint8_t> data, std::string_view signature_base64,
                             std::string_view public_key_base64, std::string_view version) {
    auto both = TRY(read_both(signature_base64, public_key_base64));
    const auto& [key, sig] = both;
    int ok;
    if (sig.prehashed) {
        // The prehash is unkeyed BLAKE2b at its full 64 bytes; a shorter digest would be a
        // different hash and never match.
        std::uint8_t digest[crypto_generichash_BYTES_MAX];
        crypto_generichash(digest, sizeof digest, data.data(), data.size(), nullptr, 0);
        ok = crypto_sign_verify_detached(sig.signature.data(), digest, sizeof digest, key.public_key.data());
    } else {
        ok = crypto_sign_verify_detached(sig.signature.data(), data.data(), data.size(), key.public_key.data());
    }
    if (ok != 0) return std::unexpected(kFailed);

    // The trusted comment is signed together with the signature it follows.
    std::vector<std::uint8_t> signed_comment(sig.signature.begin(), sig.signature.end());
    // Signature bytes first, then the comment, exactly as they were signed. This ties the comment
    // to this one package signature, so it cannot be moved to another.
    signed_comment.insert(signed_comment.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
    if (crypto_sign_verify_detached(sig.global.data(), signed_comment.data(), signed_comment.size(),
                                    key.public_key.data()) != 0)
        return std::unexpected(std::string("The trusted comment's signature verification failed"));
    // Comes last because the comment can be relied on only once its signature holds. It keeps a
    // correctly signed package of one version from being installed as another.
    if (!names_version(sig.trusted_comment, version))
        return std::unexpected(fmt::format("The signature's trusted comment does not name version {}", version));
    return {};
}

}  // namespace tarnix::update
