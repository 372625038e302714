/*
 * Serves requests from a small brotli-compressed asset table and checks which path answers, the
 * decompressed body, the MIME type and the content security policy. Each test builds its own
 * Fixture, whose compressed buffers back the table entries, and passes its table with the shared
 * base policy to serve_shell_asset. Answers are compared with the text that went into the
 * compressor, so a body check covers decompression too. The last test shortens the table to reach
 * the error that the page fallback otherwise hides.
 */
#include <array>
#include <string>
#include <vector>

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include "config/app_context.hpp"
#include "config/shell_assets.hpp"

using namespace tarnix;
using namespace tarnix::config;

namespace {

std::vector<unsigned char> brotli(std::string_view text) {
    // The encoder writes into a buffer sized for its worst case. size goes in as the capacity and
    // comes back as the number of bytes written, so the resize below drops the unused tail.
    std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
    std::size_t size = out.size();
    EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                      reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()));
    out.resize(size);
    return out;
}

// A small table shaped like the real one: a page document with one inline script,
// two scripts, a style sheet, an image and a second page in a folder.
struct Fixture {
    std::vector<unsigned char> main_js = brotli("console.log('main')");
    std::vector<unsigned char> boot_js = brotli("import './main.js'");
    std::vector<unsigned char> css = brotli("body{}");
    // The explicit length fixes the image at 8 bytes, the size the body test expects back after
    // decompression.
    std::vector<unsigned char> png = brotli(std::string("\x89PNG\r\n\x1a\n", 8));
    std::vector<unsigned char> index = brotli("<!doctype html><title>Tarnix Browser</title>");
    std::vector<unsigned char> help = brotli("<p>help</p>");
    std::vector<unsigned char> broken{1, 2, 3, 4};
    std::array<std::string_view, 1> index_inline{"'sha256-inline='"};
    std::array<std::string_view, 2> hashes{"'sha256-boot='", "'sha256-main='"};
    // Members are initialised in declaration order, so the buffers and hash arrays above must stay
    // ahead of assets, and assets ahead of table. Entries are in ascending path order, which also
    // puts the page document last, where the final test removes it.
    std::vector<ShellAsset> assets{
        {"/assets/bootstrap.js", boot_js, {}},
        {"/assets/broken.js", broken, {}},
        {"/assets/icon.png", png, {}},
        {"/assets/main.css", css, {}},
        {"/assets/main.js", main_js, {}},
        {"/docs/index.html", help, {}},
        {"/index.html", index, index_inline},
    };
    ShellAssetTable table{assets, hashes};
};

const std::string csp = shell_csp();

}  // namespace

TEST(ShellAssets, PathsFallBackToThePageDocument) {
    Fixture f;
    struct Case {
        std::string_view request;
        std::string_view served;
    };
    for (auto [request, served] : {
             Case{"/", "/index.html"},
             Case{"", "/index.html"},
             Case{"index.html", "/index.html"},
             Case{"/assets/main.js", "/assets/main.js"},
             Case{"/assets/main.js/", "/assets/main.js"},    // one trailing slash dropped
             Case{"/assets/m%61in.js", "/assets/main.js"},   // percent-decoded
             Case{"/index", "/index.html"},                 // with ".html"
             Case{"/docs", "/docs/index.html"},             // with "/index.html"
             Case{"/docs/", "/docs/index.html"},
             Case{"/settings", "/index.html"},              // single-page fallback
             Case{"/assets/../../etc/passwd", "/index.html"},
             Case{"/assets/main.js//", "/index.html"},      // only one slash is dropped
         }) {
        // The ASSERT stops at the first request without an answer, because the next line
        // dereferences it.
        auto answer = serve_shell_asset(f.table, csp, request);
        ASSERT_TRUE(answer) << request;
        EXPECT_EQ(answer->path, served) << request;
    }
}

TEST(ShellAssets, BodiesTypesAndThePolicy) {
    Fixture f;
    auto script = serve_shell_asset(f.table, csp, "/assets/main.js");
    ASSERT_TRUE(script);
    EXPECT_EQ(script->body, "console.log('main')");
    EXPECT_EQ(script->mime_type, "text/javascript");
    EXPECT_FALSE(script->content_security_policy);
    EXPECT_EQ(serve_shell_asset(f.table, csp, "/assets/main.css")->mime_type, "text/css");
    auto image = serve_shell_asset(f.table, csp, "/assets/icon.png");
    EXPECT_EQ(image->mime_type, "image/png");
    EXPECT_EQ(image->body.size(), 8u);
    EXPECT_FALSE(image->content_security_policy);

    auto page = serve_shell_asset(f.table, csp, "/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->body, "<!doctype html><title>Tarnix Browser</title>");
    EXPECT_EQ(page->mime_type, "text/html");
    ASSERT_TRUE(page->content_security_policy);
    // The script directive lists 'self', then the table's script hashes in table order, then the
    // page's own inline hashes.
    EXPECT_EQ(*page->content_security_policy,
              csp + "; script-src 'self' 'sha256-boot=' 'sha256-main=' 'sha256-inline='");
    // Another page document gets the scripts' hashes but not the first page's inline ones.
    EXPECT_EQ(*serve_shell_asset(f.table, csp, "/docs")->content_security_policy,
              csp + "; script-src 'self' 'sha256-boot=' 'sha256-main='");
}

TEST(ShellAssets, MissingPageAndDamagedDataAreErrors) {
    Fixture f;
    // This path is in the table, so bytes that don't decompress give an error and not the fallback
    // page.
    auto damaged = serve_shell_asset(f.table, csp, "/assets/broken.js");
    ASSERT_FALSE(damaged);
    EXPECT_EQ(damaged.error().kind(), ErrorKind::Invalid);
    // Without the page document nothing falls back.
    f.assets.pop_back();
    // The table is given the list again after the removal, so that it holds the six remaining
    // entries and not the old seven.
    f.table.assets = f.assets;
    auto missing = serve_shell_asset(f.table, csp, "/nothing");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().display(), "Asset not found");
    // An exact match needs no page document, so it still succeeds.
    EXPECT_TRUE(serve_shell_asset(f.table, csp, "/assets/main.js"));
}
