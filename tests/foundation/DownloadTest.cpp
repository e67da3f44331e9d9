#include "foundation/Download.h"

#include "platform/dispatch/Group.h"
#include "platform/dispatch/Queue.h"
#include "tests/support/TemporaryFolder.h"

#include <QImage>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace {

using namespace foundation;
using namespace std::chrono_literals;
namespace dispatch = platform::dispatch;

// An HTTP server on 127.0.0.1 (a free port) that hands each connection, with its request head,
// to the handler. Stopped and joined on destruction.
class LoopbackServer {
public:
    using Handler = std::function<void(int fd, const std::string& request)>;

    explicit LoopbackServer(Handler handler) : handler_(std::move(handler)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(listener_, 8), 0);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~LoopbackServer() {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }
    int port() const { return port_; }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    std::string lastRequest() {
        std::lock_guard lock(mutex_);
        return request_;
    }

    static void send(int fd, const std::string& data) {
        ASSERT_EQ(::send(fd, data.data(), data.size(), MSG_NOSIGNAL), static_cast<ssize_t>(data.size()));
    }

private:
    void serve() {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) continue;
            std::string request;
            char buffer[1024];
            while (request.find("\r\n\r\n") == std::string::npos) {
                pollfd c{fd, POLLIN, 0};
                if (::poll(&c, 1, 2000) <= 0) break;
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                request.append(buffer, static_cast<std::size_t>(n));
            }
            {
                std::lock_guard lock(mutex_);
                request_ = request;
            }
            handler_(fd, request);
            ::close(fd);
        }
    }

    Handler handler_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::string request_;
};

struct Result {
    std::vector<double> progress;
    std::optional<std::vector<std::uint8_t>> data;
    std::string error;
    int completions = 0;
};

std::shared_ptr<DownloadUtility> start(const std::string& url, Result& result,
                                       DownloadUtility::Options options = {}) {
    return DownloadUtility::downloadUrl(
        url,
        [&result](std::optional<std::vector<std::uint8_t>> data, std::string error) {
            EXPECT_TRUE(dispatch::isMainThread());
            result.data = std::move(data);
            result.error = std::move(error);
            ++result.completions;
        },
        [&result](double fraction) { result.progress.push_back(fraction); }, options);
}

bool finish(Result& result) {
    return dispatch::mainQueue().runUntil([&] { return result.completions > 0; }, 20s);
}

TEST(Download, ReportsProgressAsTheBodyArrives) {
    dispatch::Semaphore firstPartSeen;
    LoopbackServer server([&](int fd, const std::string&) {
        LoopbackServer::send(fd, "HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(400, 'a'));
        firstPartSeen.waitFor(10s);  // the second part only after the client has reported the first
        LoopbackServer::send(fd, std::string(600, 'b'));
    });
    Result result;
    auto download = DownloadUtility::downloadUrl(
        server.url("/clip.mov?take=2#ignored"),
        [&](std::optional<std::vector<std::uint8_t>> data, std::string error) {
            result.data = std::move(data);
            result.error = std::move(error);
            ++result.completions;
        },
        [&](double fraction) {
            result.progress.push_back(fraction);
            if (fraction > 0.3 && fraction < 0.5) firstPartSeen.signal();
        });
    ASSERT_TRUE(finish(result));
    EXPECT_EQ(result.error, "");
    ASSERT_TRUE(result.data);
    ASSERT_EQ(result.data->size(), 1000u);
    EXPECT_EQ((*result.data)[399], 'a');
    EXPECT_EQ((*result.data)[400], 'b');
    EXPECT_EQ(result.progress, (std::vector<double>{0, static_cast<double>(0.4f), 1, 1}));
    const std::string request = server.lastRequest();
    EXPECT_EQ(request.rfind("GET /clip.mov?take=2 HTTP/1.", 0), 0u) << request;
    EXPECT_NE(request.find("Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n"), std::string::npos);

    dispatch::mainQueue().runPending();
    EXPECT_EQ(result.completions, 1) << "the completion runs once";
}

TEST(Download, ConcurrentRequestsKeepTheirOwnBodies) {
    LoopbackServer first([](int fd, const std::string&) {
        LoopbackServer::send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nfirst");
    });
    LoopbackServer second([](int fd, const std::string&) {
        LoopbackServer::send(fd, "HTTP/1.0 200 OK\r\n\r\nsecond body without a length");
    });
    Result a, b;
    auto da = start(first.url("/"), a);
    auto db = start(second.url("/"), b);
    ASSERT_TRUE(dispatch::mainQueue().runUntil([&] { return a.completions && b.completions; }, 20s));
    ASSERT_TRUE(a.data && b.data) << a.error << " / " << b.error;
    EXPECT_EQ(std::string(a.data->begin(), a.data->end()), "first");
    EXPECT_EQ(std::string(b.data->begin(), b.data->end()), "second body without a length");
    EXPECT_LT(b.progress[1], 0) << "an unknown length gives negative progress until the end";
    EXPECT_EQ(b.progress.back(), 1);
}

TEST(Download, FailuresReportAnErrorAndNoData) {
    struct Case {
        const char* name;
        std::string response;  // empty: the server says nothing
        std::string path;
        std::uint64_t limit;
        std::string errorPart;
    };
    const Case cases[] = {
        {"not found", "HTTP/1.0 404 Not Found\r\nContent-Length: 3\r\n\r\nno!", "/", 1 << 20, "404"},
        {"stated length over the limit", "HTTP/1.0 200 OK\r\nContent-Length: 2000\r\n\r\n", "/", 1000,
         "limit"},
        {"body over the limit", "HTTP/1.0 200 OK\r\n\r\n" + std::string(1500, 'x'), "/", 1000, "limit"},
        {"truncated body", "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nonly this", "/", 1 << 20, "closed"},
        {"garbage", "SSH-2.0-OpenSSH\r\n\r\n", "/", 1 << 20, "malformed"},
        {"compressed transfer", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\nxxxx", "/", 1 << 20,
         "transfer encoding"},
        {"chunked body over the limit",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5dc\r\n" + std::string(1500, 'x') + "\r\n0\r\n\r\n",
         "/", 1000, "limit"},
        // The server closes after each answer: saying so keeps the client from reusing the closed
        // connection for the next hop (a reset there would end the loop early with another error).
        {"redirect loop", "HTTP/1.1 302 Found\r\nLocation: /again\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
         "/", 1 << 20, "redirect"},
        {"silent server", "", "/", 1 << 20, "timed out"},
    };
    for (const Case& c : cases) {
        LoopbackServer server([&](int fd, const std::string&) {
            if (c.response.empty())
                std::this_thread::sleep_for(1000ms);  // well past the silence allowed below
            else
                LoopbackServer::send(fd, c.response);
        });
        Result result;
        DownloadUtility::Options options;
        options.maximumBytes = c.limit;
        // A short silence only where silence is the case: a loaded machine may take longer than
        // that to answer the others.
        options.timeout = c.response.empty() ? 150ms : 5000ms;
        auto download = start(server.url(c.path), result, options);
        ASSERT_TRUE(finish(result)) << c.name;
        EXPECT_FALSE(result.data) << c.name;
        EXPECT_NE(result.error.find(c.errorPart), std::string::npos) << c.name << ": " << result.error;
        EXPECT_TRUE(result.progress.empty() || result.progress.back() != 1) << c.name;
    }
}

TEST(Download, RefusesUrlsItCannotFetchSafely) {
    int closedPort;
    {
        LoopbackServer gone([](int, const std::string&) {});
        closedPort = gone.port();
    }
    const std::pair<std::string, std::string> cases[] = {
        {"ftp://127.0.0.1/file", "scheme"},
        {"gopher://127.0.0.1/file", "scheme"},
        {"file:///etc/passwd", "scheme"},
        {"http://127.0.0.1/a b", "invalid character"},
        {"http://127.0.0.1/a\r\nX-Injected: 1", "invalid character"},
        {"http://user@127.0.0.1/", "user information"},
        {"http://127.0.0.1:99999/", "port"},
        {"http:///path", "host"},
        {"http://127.0.0.1:" + std::to_string(closedPort) + "/", "connect"},
    };
    for (const auto& [url, errorPart] : cases) {
        Result result;
        auto download = start(url, result);
        ASSERT_TRUE(finish(result)) << url;
        EXPECT_FALSE(result.data) << url;
        EXPECT_NE(result.error.find(errorPart), std::string::npos) << url << ": " << result.error;
    }
}

TEST(Download, CancelledDownloadCallsNothing) {
    LoopbackServer server([](int fd, const std::string&) {
        LoopbackServer::send(fd, "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok");
    });
    Result result;
    auto download = start(server.url("/"), result);
    download->cancel();
    dispatch::mainQueue().runUntil([] { return false; }, 200ms);
    EXPECT_EQ(result.completions, 0);
    EXPECT_TRUE(result.progress.empty());
}

class MemoryMappedDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        static std::string root = [] {
            // Removed, with what is left in it, when the program ends.
            static const test_support::TemporaryFolder folder("quillora-cache");
            EXPECT_FALSE(folder.path.empty());
            ::setenv("XDG_CACHE_HOME", folder.path.c_str(), 1);  // before the first buffer decides its folder
            return folder.path.string();
        }();
        cacheRoot = root;
    }
    std::string cacheRoot;
};

TEST_F(MemoryMappedDataTest, FilesAreNumberedPrivateAndRemoved) {
    auto first = MemoryMappedData::create(4096);
    auto second = MemoryMappedData::create(100);
    ASSERT_TRUE(first && second);
    const std::filesystem::path a = first->dataPath(), b = second->dataPath();
    EXPECT_EQ(a.parent_path(), b.parent_path());
    EXPECT_EQ(a.parent_path().parent_path(), std::filesystem::path(cacheRoot) / "quillora");
    const int n = std::atoi(a.filename().string().substr(10).c_str());
    EXPECT_EQ(a.filename().string(), "cachedData" + std::to_string(n) + ".txt");
    EXPECT_EQ(b.filename().string(), "cachedData" + std::to_string(n + 1) + ".txt");
    struct stat folder {};
    ASSERT_EQ(::stat(a.parent_path().c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(std::filesystem::file_size(a), 4096u);

    void* address = first->map();
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(first->map(), address) << "mapped once";
    EXPECT_EQ(first->mappedDataSize(), 4096u);
    std::memcpy(address, "hello", 5);
    first->unmap();
    EXPECT_EQ(first->mappedData(), nullptr);
    ASSERT_NE(first->map(), nullptr);
    EXPECT_EQ(std::memcmp(first->mappedData(), "hello", 5), 0) << "the buffer lives in the file";

    first.reset();
    second.reset();
    EXPECT_FALSE(std::filesystem::exists(a));
    EXPECT_FALSE(std::filesystem::exists(b));
    EXPECT_FALSE(std::filesystem::exists(a.parent_path())) << "the folder goes with its last file";
}

TEST_F(MemoryMappedDataTest, SizesBeyondFourGigabytesAndFailures) {
    const std::uint64_t big = (5ull << 30) + 3;  // sparse: takes no disk
    auto data = MemoryMappedData::create(big);
    ASSERT_TRUE(data);
    auto* bytes = static_cast<unsigned char*>(data->map());
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(data->mappedDataSize(), big);
    bytes[big - 1] = 7;  // the last byte is inside the mapping
    data->unmap();

    auto empty = MemoryMappedData::create(0);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->map(), nullptr) << "nothing to map";
    auto removed = MemoryMappedData::create(16);
    ASSERT_TRUE(removed);
    std::filesystem::remove(removed->dataPath());
    EXPECT_EQ(removed->map(), nullptr) << "a missing file is a clear failure";
}

TEST_F(MemoryMappedDataTest, ImageCopiedIntoAMappedBuffer) {
    QImage source(7, 5, QImage::Format_ARGB32);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) source.setPixel(x, y, qRgba(x * 30, y * 40, 7, 200));
    std::string path;
    const void* address = nullptr;
    {
        QImage mapped = MemoryMappedData::memoryMappedImageForImage(source);
        ASSERT_FALSE(mapped.isNull());
        EXPECT_EQ(mapped, source);
        address = mapped.constBits();
        auto data = MemoryMappedData::cachedMemoryMappedDataForData(address);
        ASSERT_TRUE(data);
        path = data->dataPath();
        EXPECT_TRUE(std::filesystem::exists(path));
    }
    EXPECT_EQ(MemoryMappedData::cachedMemoryMappedDataForData(address), nullptr);
    EXPECT_FALSE(std::filesystem::exists(path)) << "unmapped and removed with the image";
}

}  // namespace

// An https server on 127.0.0.1 with a certificate made for this test: python's http.server behind
// TLS, serving /file and a chain /one -> /two -> /file. It answers a fixed number of connections
// and stops by itself (after 30 s at the latest).
class TlsServer {
public:
    explicit TlsServer(int connections) {
        char pattern[] = "/tmp/quillora-tls-XXXXXX";
        if (!::mkdtemp(pattern)) return;
        dir_ = pattern;
        const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1"
                                 " -addext subjectAltName=IP:127.0.0.1 -keyout " + dir_ + "/key.pem -out " + dir_ +
                                 "/cert.pem >/dev/null 2>&1";
        if (std::system(make.c_str()) != 0) return;
        const std::string script = dir_ + "/server.py";
        FILE* f = std::fopen(script.c_str(), "w");
        if (!f) return;
        std::fputs(R"PY(
import http.server, ssl, sys, time
folder, connections = sys.argv[1], int(sys.argv[2])
class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"
    def do_GET(self):
        if self.path == "/file":
            body = b"payload over tls"
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
        elif self.path in ("/one", "/two"):
            self.send_response(302)
            self.send_header("Location", "/two" if self.path == "/one" else "/file")
            self.send_header("Content-Length", "0")
            self.end_headers()
        else:
            self.send_error(404)
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(folder + "/cert.pem", folder + "/key.pem")
server.socket = context.wrap_socket(server.socket, server_side=True)
server.timeout = 1
print(server.server_address[1], flush=True)
deadline = time.time() + 30
served = 0
while served < connections and time.time() < deadline:
    before = time.time()
    server.handle_request()
    if time.time() - before < server.timeout:
        served += 1
)PY",
                   f);
        std::fclose(f);
        const std::string run = "python3 " + script + " " + dir_ + " " + std::to_string(connections);
        pipe_ = ::popen(run.c_str(), "r");
        if (!pipe_) return;
        char line[32] = {};
        if (std::fgets(line, sizeof line, pipe_)) port_ = std::atoi(line);
    }
    ~TlsServer() {
        if (pipe_) ::pclose(pipe_);
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }
    int port() const { return port_; }
    std::string url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }
    std::string certificate() const { return dir_ + "/cert.pem"; }

private:
    std::string dir_;
    FILE* pipe_ = nullptr;
    int port_ = 0;
};

TEST(Download, HttpsWithTheTrustedCertificateAndThroughTwoRedirects) {
    TlsServer server(5);  // the refused handshake, the direct request and the three of the chain
    ASSERT_GT(server.port(), 0) << "the test server did not start (openssl and python3 are needed)";
    DownloadUtility::Options trusted;
    trusted.certificateAuthorities = server.certificate();
    trusted.timeout = 10s;

    Result untrusted;
    auto refused = start(server.url("/file"), untrusted);
    ASSERT_TRUE(finish(untrusted));
    EXPECT_FALSE(untrusted.data) << "a certificate nobody vouches for is refused";
    EXPECT_NE(untrusted.error.find("secure connection failed"), std::string::npos) << untrusted.error;

    Result direct;
    auto first = start(server.url("/file"), direct, trusted);
    ASSERT_TRUE(finish(direct));
    ASSERT_TRUE(direct.data) << direct.error;
    EXPECT_EQ(std::string(direct.data->begin(), direct.data->end()), "payload over tls");
    EXPECT_EQ(direct.progress.back(), 1);

    Result redirected;
    auto second = start(server.url("/one"), redirected, trusted);
    ASSERT_TRUE(finish(redirected));
    ASSERT_TRUE(redirected.data) << redirected.error;
    EXPECT_EQ(std::string(redirected.data->begin(), redirected.data->end()), "payload over tls");
    EXPECT_EQ(redirected.progress.front(), 0) << "progress starts at the final response, not a redirect";
}
