/*
 * Runs real downloads from loopback servers through a tab and checks the events, the files on disk
 * and the names chosen for them. Each tab test makes a downloads folder under `root`, opens a tab
 * whose spec names it, and turns the loop until the awaited events are recorded under the tab's
 * label. A download reports Started, then Progress, then a State such as completed, interrupted or
 * cancelled; the tests wait for a State before they judge the outcome. Controls go through the
 * factory by download id. Where a server thread waits on its client, the tabs must go before that
 * thread is joined.
 */
#include <chrono>
#include <fstream>
#include <sstream>

#include "gtk/tab_fixture.hpp"
#include "gtk/downloads.hpp"

namespace tarnix::test {
namespace {

using namespace platform;
namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty string,
// which differs from the contents expected here.
std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A tab whose user chose `folder` for downloads.
WebviewSpec downloading_to(WebviewSpec s, const fs::path& folder) {
    // The folder is captured by value, because the callback is kept in the spec and outlives this
    // call's argument.
    s.downloads_folder = [folder] { return folder.string(); };
    return s;
}

// Picks the State events out of the mixed list and skips Started and Progress. Order is kept, so a
// later index means a later change of state.
std::vector<download::State> states(const std::vector<page::Download>& all) {
    std::vector<download::State> out;
    for (auto& d : all) {
        if (auto* s = std::get_if<download::State>(&d.download)) out.push_back(*s);
    }
    return out;
}

// A loopback server that sends one endless download as fast as the connection takes it,
// until the client goes.
class EndlessDownload {
public:
    // Listens before the thread starts, so a client that connects ahead of accept4() waits in the
    // backlog instead of being refused.
    EndlessDownload() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener_, 4) != 0)
            throw std::runtime_error("no loopback listener");
        // The port was left at 0 in the bind, so the kernel picked a free one and it has to be
        // read back for url().
        socklen_t len = sizeof a;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] {
            // One connection is served. A negative result is how the thread learns that the
            // destructor shut the listener down before anyone came.
            int c = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) return;
            char buf[4096];
            (void)::recv(c, buf, sizeof buf, 0);
            // The announced length is 4 GiB, too large for 32 bits and far more than a test would
            // wait for, so the download is still running when it is cancelled.
            std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                               "Content-Length: 4294967296\r\nContent-Disposition: attachment; filename=huge.bin\r\n\r\n";
            (void)::send(c, head.data(), head.size(), MSG_NOSIGNAL);
            const std::string chunk(256 * 1024, 'f');
            // send() fails once the client has closed the connection. MSG_NOSIGNAL makes that an
            // error return, where SIGPIPE would otherwise end the test process.
            while (::send(c, chunk.data(), chunk.size(), MSG_NOSIGNAL) > 0) {
            }
            ::close(c);
        });
    }
    // Shutting the listener down wakes a thread still waiting in accept4(). A thread already
    // sending ends when its client goes, so the tab must be closed before this runs or the join
    // waits on.
    ~EndlessDownload() {
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/huge"; }

private:
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

TEST(UniqueDownloadPath, NumbersTheNameUntilItIsFree) {
    // mkdtemp() writes the final name into its argument, which therefore has to be a writable
    // array.
    char tmpl[] = "/tmp/tarnix-gtk-names-XXXXXX";
    fs::path dir = ::mkdtemp(tmpl);
    for (const char* taken : {"report.pdf", "report (1).pdf", "archive.tar.gz", "notes", ".env", "download"}) {
        std::ofstream(dir / taken) << "x";
    }
    // A folder occupies its name just as a file does.
    fs::create_directory(dir / "folder.d");
    // The number goes before the last extension, so archive.tar.gz becomes "archive.tar (1).gz",
    // while the leading dot of .env does not start one. Both report.pdf and "report (1).pdf"
    // exist, hence (2). An empty name, ".." and names with a slash fall back to "download", which
    // is taken here and so gets (1); this keeps the file inside the folder.
    struct Case {
        const char* name;
        const char* expected;
    } cases[] = {
        {"report.pdf", "report (2).pdf"},   {"archive.tar.gz", "archive.tar (1).gz"},
        {"notes", "notes (1)"},             {".env", ".env (1)"},
        {"fresh.txt", "fresh.txt"},         {"folder.d", "folder (1).d"},
        {"", "download (1)"},               {"..", "download (1)"},
        {"../escape.txt", "download (1)"},  {"a/b", "download (1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gtk::unique_download_path(dir, c.name), dir / c.expected);
    }
    fs::remove_all(dir);
}

// WebKit's temporary "<name>.wkdownload" must fit too, numbered or not.
TEST(UniqueDownloadPath, ShortensLongNamesOnACharacterBoundary) {
    char tmpl[] = "/tmp/tarnix-gtk-long-XXXXXX";
    fs::path dir = ::mkdtemp(tmpl);
    // 250 + 4 = 254 bytes: within the usual 255 byte limit for a name, but not once the 11 bytes
    // of ".wkdownload" are added.
    const std::string ascii = std::string(250, 'M') + ".txt";
    std::string accents;
    for (int i = 0; i < 122; ++i) accents += "\xc3\xa9";  // 244 bytes of "é"
    accents += ".txt";
    // The third name has 240 + 1 + 14 = 255 bytes and a long extension, so there the ending takes
    // a larger share of the room.
    for (const std::string& name : {ascii, accents, std::string(240, 'x') + "." + std::string(14, 'y')}) {
        std::string first = gtk::unique_download_path(dir, name).filename().string();
        EXPECT_LE(first.size(), gtk::kLongestName);
        // Creating the first file forces a number on the second, whose stem has to shrink further
        // to make room for it.
        std::ofstream(dir / first) << "x";
        std::string second = gtk::unique_download_path(dir, name).filename().string();
        EXPECT_LE(second.size(), gtk::kLongestName);
        EXPECT_NE(second, first);
        for (const std::string& got : {first, second}) {
            // Whole characters only: every lead byte keeps its continuation bytes.
            std::size_t at = 0;
            while (at < got.size()) {
                auto lead = static_cast<unsigned char>(got[at]);
                // These names hold one and two byte characters. If a cut left the lead byte 0xC3
                // of an é at the very end, a length of 2 would reach past the string and the
                // assertion would stop the test.
                std::size_t len = lead < 0x80 ? 1 : lead >= 0xE0 ? 3 : 2;
                ASSERT_LE(at + len, got.size()) << got;
                at += len;
            }
        }
    }
    // Shortening takes from the stem, so both the number and the extension survive.
    EXPECT_TRUE(gtk::unique_download_path(dir, ascii).filename().string().ends_with(" (1).txt"));
    EXPECT_EQ(gtk::unique_download_path(dir, "short.txt").filename(), "short.txt");
    fs::remove_all(dir);
}

TEST_F(TabTest, ADownloadWithALongNameStillArrives) {
    const std::string name = std::string(250, 'L') + ".bin";
    LoopbackServer server([&](const HttpRequest&) {
        return HttpResponse("long", "application/octet-stream", {"Content-Disposition: attachment; filename=\"" + name + "\""});
    });
    fs::path folder = root / "downloads";
    fs::create_directories(folder);
    open(downloading_to(spec("long", server.url("/long")), folder));
    ASSERT_TRUE(spin_until([&] { return !states(of_kind<page::Download>("tab-long")).empty(); }));
    auto s = states(of_kind<page::Download>("tab-long"));
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].state, "completed");
    // The path is taken from the event, because the shortened name differs from the one the server
    // sent.
    EXPECT_EQ(read(s[0].path), "long");
    EXPECT_TRUE(fs::path(s[0].path).filename().string().ends_with(".bin"));
}

TEST_F(TabTest, ADownloadLandsUnderAFreeNameWithItsProgress) {
    std::string payload(300000, 'z');
    LoopbackServer server([&](const HttpRequest& r) {
        // Just this path is sent as an attachment; any other request gets a page the tab can show
        // first.
        if (r.path == "/report") {
            return HttpResponse(payload, "application/octet-stream", {"Content-Disposition: attachment; filename=\"report.pdf\""});
        }
        return HttpResponse("<html><body>page</body></html>");
    });
    fs::path folder = root / "downloads";
    fs::create_directories(folder);
    // Occupies the offered name, so the download must go to "report (1).pdf" and leave this file's
    // contents alone.
    std::ofstream(folder / "report.pdf") << "older";

    Webview& view = open(downloading_to(spec("dl", server.url("/page")), folder));
    ASSERT_TRUE(spin_until([&] { return loaded("tab-dl", server.url("/page")); }));
    ASSERT_TRUE(view.navigate(server.url("/report")));
    // A State comes last, so once it is there the list fetched below also holds the start and the
    // progress.
    ASSERT_TRUE(spin_until([&] {
        auto s = states(of_kind<page::Download>("tab-dl"));
        return !s.empty();
    }));

    auto all = of_kind<page::Download>("tab-dl");
    ASSERT_FALSE(all.empty());
    auto* started = std::get_if<download::Started>(&all.front().download);
    ASSERT_NE(started, nullptr);
    EXPECT_EQ(started->url, server.url("/report"));
    EXPECT_EQ(started->path, (folder / "report (1).pdf").string());
    EXPECT_EQ(started->total_bytes, static_cast<std::int64_t>(payload.size()));
    // "dl_" and 32 hexadecimal digits make 35 characters. The search for other characters starts
    // at 3 to pass over the prefix.
    ASSERT_EQ(started->id.size(), 35u);
    EXPECT_TRUE(started->id.starts_with("dl_"));
    EXPECT_EQ(started->id.find_first_not_of("0123456789abcdef", 3), std::string::npos);

    // Points into `all`, which must stay unchanged while it is used. The last report has to carry
    // the full size, even if the download ended sooner than the next report was due.
    const download::Progress* last = nullptr;
    for (auto& d : all) {
        if (auto* p = std::get_if<download::Progress>(&d.download)) last = p;
    }
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->received_bytes, static_cast<std::int64_t>(payload.size()));
    auto s = states(all);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].state, "completed");
    EXPECT_EQ(s[0].id, started->id);
    EXPECT_EQ(read(folder / "report (1).pdf"), payload);
    EXPECT_EQ(read(folder / "report.pdf"), "older");
    // Done: no longer known, so no control reaches it.
    EXPECT_FALSE(factory->control_download(started->id, DownloadAction::Cancel));
}

TEST_F(TabTest, AnInterruptedDownloadStaysKnownUntilCancelled) {
    // The connection ends long before the announced length.
    LoopbackServer server([](const HttpRequest&) {
        // The body stops after 1000 of the announced 100000 bytes, which makes the end an
        // interruption and not a completion.
        return HttpResponse(std::string(1000, 'p'), "application/octet-stream",
                            {"Content-Disposition: attachment; filename=cut.bin", "Content-Length: 100000"});
    });
    fs::path folder = root / "downloads";
    fs::create_directories(folder);
    open(downloading_to(spec("cut", server.url("/cut")), folder));
    ASSERT_TRUE(spin_until([&] { return !states(of_kind<page::Download>("tab-cut")).empty(); }));
    auto first = states(of_kind<page::Download>("tab-cut"));
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].state, "interrupted");
    // What arrived of it is not the file: nothing stays, and the next try gets the name.
    EXPECT_FALSE(fs::exists(first[0].path));
    EXPECT_TRUE(fs::is_empty(folder));
    // An interrupted download is still known by its id, so the cancel is accepted and adds a
    // second State. After that the id is forgotten and the same call is refused.
    EXPECT_TRUE(factory->control_download(first[0].id, DownloadAction::Cancel));
    ASSERT_TRUE(spin_until([&] { return states(of_kind<page::Download>("tab-cut")).size() == 2; }));
    auto after = states(of_kind<page::Download>("tab-cut"));
    EXPECT_EQ(after[1].state, "cancelled");
    EXPECT_FALSE(factory->control_download(first[0].id, DownloadAction::Cancel));
}

// Every chunk of a fast download is a notification; the page hears of it at most
// every quarter second, and a cancel ends it while the data still pours in.
TEST_F(TabTest, AFastDownloadReportsAtABoundedRateAndCancels) {
    fs::path folder = root / "downloads";
    fs::create_directories(folder);
    // Taken before the server and the tab exist, so the measured life can come out too long but
    // not too short, and the limit computed from it is not too strict.
    const auto began = std::chrono::steady_clock::now();
    // The optional builds the server in place, which matters as its thread captures `this`, and
    // lets the test choose when it is destroyed.
    std::optional<EndlessDownload> server(std::in_place);
    open(downloading_to(spec("fast", server->url()), folder));
    // Reads the recorded events anew on each call, so it can be polled and then asked again after
    // the cancel.
    auto progress = [&] {
        std::vector<download::Progress> out;
        for (auto& d : of_kind<page::Download>("tab-fast")) {
            if (auto* p = std::get_if<download::Progress>(&d.download)) out.push_back(*p);
        }
        return out;
    };
    // Enough progress to span more than half a second of data.
    ASSERT_TRUE(spin_until([&] { return progress().size() >= 3; }));
    const std::string id = progress().front().id;
    EXPECT_TRUE(factory->control_download(id, DownloadAction::Cancel));
    ASSERT_TRUE(spin_until([&] {
        auto s = states(of_kind<page::Download>("tab-fast"));
        return !s.empty();
    }));
    const auto seen_end = std::chrono::steady_clock::now();
    auto ended = states(of_kind<page::Download>("tab-fast"));
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].state, "cancelled");
    EXPECT_FALSE(fs::exists(ended[0].path));

    // One report per spacing of the download's life, the first and the last one besides.
    const auto lived_ms = std::chrono::duration_cast<std::chrono::milliseconds>(seen_end - began).count();
    const auto reports = progress();
    // With the quarter second spacing, a life of 1100 ms allows 1100 / 250 + 2 = 6 reports, the
    // division rounding down.
    EXPECT_LE(static_cast<long>(reports.size()), lived_ms / (gtk::kProgressSpacingUs / 1000) + 2) << "over " << lived_ms << " ms";
    for (std::size_t i = 1; i < reports.size(); ++i) EXPECT_GE(reports[i].received_bytes, reports[i - 1].received_bytes);
    EXPECT_GT(reports.back().received_bytes, 0);
    // The order matters: dropping the tabs and turning the loop for a moment lets the client's end
    // close, which stops the sending thread that reset() then joins.
    tabs.clear();
    spin_for(0.2);
    server.reset();
}

TEST_F(TabTest, ARunningDownloadCancelsButDoesNotPause) {
    // A body that never ends: the server keeps the connection until it is closed.
    int slow_port = 0;
    std::thread slow;
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ASSERT_EQ(::listen(listener, 4), 0);
        socklen_t len = sizeof a;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
        slow_port = ntohs(a.sin_port);
    }
    slow = std::thread([listener] {
        int c = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) return;
        char buf[4096];
        (void)::recv(c, buf, sizeof buf, 0);
        // Sends 64 KiB of an announced 100000000 bytes and then falls silent, so progress is
        // reported but the download cannot complete.
        std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 100000000\r\n"
                           "Content-Disposition: attachment; filename=big.bin\r\n\r\n" + std::string(65536, 'b');
        (void)::send(c, head.data(), head.size(), MSG_NOSIGNAL);
        // Waits without sending until recv() returns 0 or an error, which happens when the client
        // closes the connection.
        while (::recv(c, buf, sizeof buf, 0) > 0) {
        }
        ::close(c);
    });
    fs::path folder = root / "downloads";
    fs::create_directories(folder);
    open(downloading_to(spec("cancel", "http://127.0.0.1:" + std::to_string(slow_port) + "/big"), folder));
    std::string id;
    ASSERT_TRUE(spin_until([&] {
        for (auto& d : of_kind<page::Download>("tab-cancel")) {
            // Waiting for received bytes, and not merely for the start, makes sure that the
            // controls below meet a download in full run.
            if (auto* p = std::get_if<download::Progress>(&d.download); p && p->received_bytes > 0) id = p->id;
        }
        return !id.empty();
    }));
    // The refused pause and resume must leave the download as it was, which the accepted cancel
    // after them confirms.
    EXPECT_FALSE(factory->control_download(id, DownloadAction::Pause));
    EXPECT_FALSE(factory->control_download(id, DownloadAction::Resume));
    EXPECT_TRUE(factory->control_download(id, DownloadAction::Cancel));
    EXPECT_TRUE(spin_until([&] {
        auto s = states(of_kind<page::Download>("tab-cancel"));
        return !s.empty() && s.back().state == "cancelled";
    }));
    EXPECT_FALSE(factory->control_download(id, DownloadAction::Cancel));
    // An id that was not handed out is refused in the same way as one whose download is over.
    EXPECT_FALSE(factory->control_download("dl_00000000000000000000000000000000", DownloadAction::Cancel));
    ::shutdown(listener, SHUT_RDWR);
    // Closing the tab ends the connection, and with it the recv() loop, before the thread is
    // joined. The shutdown above covers a thread that is still waiting in accept4().
    tabs.clear();
    spin_for(0.2);
    slow.join();
    ::close(listener);
}

}  // namespace
}  // namespace tarnix::test
