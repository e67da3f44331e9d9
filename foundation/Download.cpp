#include "foundation/Download.h"

#include "platform/dispatch/Queue.h"

#include <QColorSpace>
#include <QImage>

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>
#include <thread>

namespace foundation {

// ---- downloads

struct DownloadUtility::State {
    std::string url;
    Completion completion;
    Progress progress;
    Options options;
    std::atomic<bool> cancelled{false};
};

namespace {

struct Url {
    std::string scheme, host, port, target;
};

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return s;
}

// Splits an absolute http or https URL. Control characters, blanks and non-ASCII bytes are refused
// (they would otherwise change the request line), as is user information in the authority.
std::optional<Url> parseUrl(const std::string& text, std::string& error) {
    for (unsigned char c : text)
        if (c <= 0x20 || c >= 0x7f) {
            error = "invalid character in URL";
            return std::nullopt;
        }
    const auto schemeEnd = text.find("://");
    if (schemeEnd == std::string::npos) {
        error = "not an absolute URL";
        return std::nullopt;
    }
    Url url;
    url.scheme = lower(text.substr(0, schemeEnd));
    if (url.scheme != "http" && url.scheme != "https") {
        error = "unsupported URL scheme: " + url.scheme;
        return std::nullopt;
    }
    const auto authorityStart = schemeEnd + 3;
    const auto authorityEnd = text.find_first_of("/?#", authorityStart);
    std::string authority = text.substr(authorityStart, authorityEnd - authorityStart);
    std::string rest = authorityEnd == std::string::npos ? std::string() : text.substr(authorityEnd);
    if (authority.find('@') != std::string::npos) {
        error = "user information in URLs is not supported";
        return std::nullopt;
    }
    std::string portText;
    if (!authority.empty() && authority[0] == '[') {
        const auto close = authority.find(']');
        if (close == std::string::npos) {
            error = "invalid host";
            return std::nullopt;
        }
        url.host = authority.substr(1, close - 1);
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':') {
                error = "invalid host";
                return std::nullopt;
            }
            portText = authority.substr(close + 2);
        }
    } else {
        const auto colon = authority.find(':');
        url.host = authority.substr(0, colon);
        if (colon != std::string::npos) portText = authority.substr(colon + 1);
    }
    if (url.host.empty()) {
        error = "no host in URL";
        return std::nullopt;
    }
    unsigned port = url.scheme == "https" ? 443 : 80;
    if (!portText.empty()) {
        auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
        if (ec != std::errc() || end != portText.data() + portText.size() || port == 0 || port > 65535) {
            error = "invalid port";
            return std::nullopt;
        }
    }
    url.port = std::to_string(port);
    if (auto hash = rest.find('#'); hash != std::string::npos) rest.resize(hash);
    if (rest.empty() || rest[0] != '/') rest = "/" + rest;
    url.target = rest;
    return url;
}

class Socket {
public:
    ~Socket() {
        if (fd >= 0) ::close(fd);
    }
    int fd = -1;
};

bool waitFor(int fd, short events, std::chrono::milliseconds timeout) {
    pollfd p{fd, events, 0};
    const int ms = static_cast<int>(std::min<std::int64_t>(timeout.count(), std::numeric_limits<int>::max()));
    for (;;) {
        const int r = ::poll(&p, 1, ms);
        if (r < 0 && errno == EINTR) continue;
        return r > 0;
    }
}

bool connectTo(Socket& socket, const Url& url, std::chrono::milliseconds timeout, std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (int r = ::getaddrinfo(url.host.c_str(), url.port.c_str(), &hints, &found); r != 0) {
        error = std::string("cannot resolve host: ") + ::gai_strerror(r);
        return false;
    }
    error = "cannot connect";
    for (addrinfo* a = found; a; a = a->ai_next) {
        int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0 && errno != EINPROGRESS) {
            error = std::string("cannot connect: ") + std::strerror(errno);
            ::close(fd);
            continue;
        }
        int socketError = 0;
        socklen_t length = sizeof socketError;
        if (!waitFor(fd, POLLOUT, timeout)) {
            error = "connection timed out";
            ::close(fd);
            continue;
        }
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &socketError, &length) != 0 || socketError != 0) {
            error = std::string("cannot connect: ") + std::strerror(socketError ? socketError : errno);
            ::close(fd);
            continue;
        }
        socket.fd = fd;
        break;
    }
    ::freeaddrinfo(found);
    return socket.fd >= 0;
}

bool sendAll(int fd, const std::string& data, std::chrono::milliseconds timeout, std::string& error) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        if (!waitFor(fd, POLLOUT, timeout)) {
            error = "timed out sending the request";
            return false;
        }
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            error = std::string("send failed: ") + std::strerror(errno);
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Runs `call` on the main queue unless the download was cancelled by then.
void onMain(const std::shared_ptr<DownloadUtility::State>& state, std::function<void()> call) {
    platform::dispatch::mainQueue().async([state, call = std::move(call)] {
        if (!state->cancelled) call();
    });
}

void reportProgress(const std::shared_ptr<DownloadUtility::State>& state, double fraction) {
    if (state->progress) onMain(state, [state, fraction] { state->progress(fraction); });
}

void fail(const std::shared_ptr<DownloadUtility::State>& state, std::string error) {
    onMain(state, [state, error = std::move(error)] {
        if (state->completion) state->completion(std::nullopt, error);
        state->cancelled = true;  // the completion runs once
    });
}

float asFloat(std::int64_t v) {
    return static_cast<float>(v);
}

void run(const std::shared_ptr<DownloadUtility::State>& state) {
    std::string error;
    auto url = parseUrl(state->url, error);
    if (!url) return fail(state, error);
    if (url->scheme == "https") return fail(state, "https is not available in this build");

    const auto timeout = state->options.timeout;
    Socket socket;
    if (!connectTo(socket, *url, timeout, error)) return fail(state, error);
    std::string host = url->host.find(':') != std::string::npos ? "[" + url->host + "]" : url->host;
    if (url->port != "80") host += ":" + url->port;
    // HTTP/1.0 with the connection closing at the end: the body runs to the end of the stream.
    const std::string request =
        "GET " + url->target + " HTTP/1.0\r\nHost: " + host + "\r\nAccept: */*\r\nConnection: close\r\n\r\n";
    if (!sendAll(socket.fd, request, timeout, error)) return fail(state, error);

    std::string head;
    std::vector<std::uint8_t> body;
    bool haveHeaders = false;
    std::int64_t expected = -1;
    char buffer[16384];
    for (;;) {
        if (state->cancelled) return;
        if (!waitFor(socket.fd, POLLIN, timeout)) return fail(state, "timed out waiting for data");
        const ssize_t n = ::recv(socket.fd, buffer, sizeof buffer, 0);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return fail(state, std::string("receive failed: ") + std::strerror(errno));
        }
        if (n == 0) break;
        const char* data = buffer;
        std::size_t size = static_cast<std::size_t>(n);
        if (!haveHeaders) {
            head.append(data, size);
            const auto end = head.find("\r\n\r\n");
            if (end == std::string::npos) {
                if (head.size() > 65536) return fail(state, "response headers too long");
                continue;
            }
            const std::string rest = head.substr(end + 4);
            head.resize(end + 2);
            // Status line: "HTTP/1.x NNN reason".
            int status = 0;
            if (head.rfind("HTTP/1.", 0) != 0 || head.size() < 12 ||
                std::from_chars(head.data() + 9, head.data() + 12, status).ec != std::errc())
                return fail(state, "malformed response");
            if (status < 200 || status > 299) return fail(state, "HTTP status " + std::to_string(status));
            std::size_t lineStart = head.find("\r\n") + 2;
            while (lineStart < head.size()) {
                const std::size_t lineEnd = head.find("\r\n", lineStart);
                const std::string line = head.substr(lineStart, lineEnd - lineStart);
                lineStart = lineEnd + 2;
                const auto colon = line.find(':');
                if (colon == std::string::npos) continue;
                const std::string name = lower(line.substr(0, colon));
                std::string value = line.substr(colon + 1);
                value.erase(0, value.find_first_not_of(" \t"));
                value.erase(value.find_last_not_of(" \t") + 1);
                if (name == "content-length") {
                    std::int64_t length = -1;
                    auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), length);
                    if (ec != std::errc() || p != value.data() + value.size() || length < 0 ||
                        (expected >= 0 && expected != length))
                        return fail(state, "malformed content length");
                    expected = length;
                } else if (name == "transfer-encoding" && lower(value) != "identity") {
                    return fail(state, "unsupported transfer encoding");
                }
            }
            if (expected >= 0 && static_cast<std::uint64_t>(expected) > state->options.maximumBytes)
                return fail(state, "download larger than the limit");
            haveHeaders = true;
            reportProgress(state, 0);
            if (rest.empty()) continue;
            body.insert(body.end(), rest.begin(), rest.end());
        } else {
            body.insert(body.end(), data, data + size);
        }
        if (expected >= 0 && body.size() > static_cast<std::uint64_t>(expected))
            body.resize(static_cast<std::size_t>(expected));  // bytes past the stated length are not the body
        if (body.size() > state->options.maximumBytes) return fail(state, "download larger than the limit");
        const auto received = static_cast<std::int64_t>(body.size());
        reportProgress(state, static_cast<double>(asFloat(received) / asFloat(expected)));
        if (expected >= 0 && received == expected) break;
    }
    if (!haveHeaders) return fail(state, "connection closed before a response");
    if (expected >= 0 && static_cast<std::int64_t>(body.size()) < expected)
        return fail(state, "connection closed before the whole body arrived");
    reportProgress(state, 1);
    onMain(state, [state, body = std::move(body)]() mutable {
        if (state->completion) state->completion(std::move(body), std::string());
        state->cancelled = true;
    });
}

}  // namespace

std::shared_ptr<DownloadUtility> DownloadUtility::downloadUrl(const std::string& url, Completion completion,
                                                              Progress progress) {
    return downloadUrl(url, std::move(completion), std::move(progress), Options{});
}

std::shared_ptr<DownloadUtility> DownloadUtility::downloadUrl(const std::string& url, Completion completion,
                                                              Progress progress, Options options) {
    auto state = std::make_shared<State>();
    state->url = url;
    state->completion = std::move(completion);
    state->progress = std::move(progress);
    state->options = options;
    // Its own thread: a slow server must not hold a thread of the shared pool.
    std::thread([state] { run(state); }).detach();
    return std::shared_ptr<DownloadUtility>(new DownloadUtility(state));
}

void DownloadUtility::cancel() {
    state_->cancelled = true;
}

// ---- memory-mapped buffers

namespace {

std::mutex gMappedMutex;
std::string gFolder;  // the process's private folder, made on first use
std::atomic<int> gFileCounter{0};
std::map<const void*, std::shared_ptr<MemoryMappedData>> gRegistry;

std::string cacheRoot() {
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/') return xdg;
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') return std::string(home) + "/.cache";
    return "/tmp";
}

// The private folder (mode 0700, a fresh name per process), or empty when it cannot be made.
std::string privateFolder() {
    std::lock_guard lock(gMappedMutex);
    struct stat st {};
    if (!gFolder.empty() && ::stat(gFolder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return gFolder;
    std::error_code ec;
    const std::string root = cacheRoot() + "/quillora";
    std::filesystem::create_directories(root, ec);
    std::string pattern = root + "/mapped-XXXXXX";
    if (!::mkdtemp(pattern.data())) return {};
    gFolder = pattern;
    return gFolder;
}

}  // namespace

std::shared_ptr<MemoryMappedData> MemoryMappedData::create(std::uint64_t size) {
    if (size > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return nullptr;
    const std::string folder = privateFolder();
    if (folder.empty()) return nullptr;
    const std::string path = folder + "/cachedData" + std::to_string(++gFileCounter) + ".txt";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    const bool sized = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
    ::close(fd);
    if (!sized) {
        ::unlink(path.c_str());
        return nullptr;
    }
    return std::shared_ptr<MemoryMappedData>(new MemoryMappedData(path, size));
}

MemoryMappedData::~MemoryMappedData() {
    if (data_) ::munmap(data_, static_cast<std::size_t>(size_));
    ::unlink(path_.c_str());
    // The folder goes with its last file; the next buffer makes a new one.
    std::lock_guard lock(gMappedMutex);
    if (!gFolder.empty() && ::rmdir(gFolder.c_str()) == 0) gFolder.clear();
}

void* MemoryMappedData::map() {
    if (data_) return data_;
    const int fd = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size <= 0 ||
        static_cast<std::uint64_t>(st.st_size) > std::numeric_limits<std::size_t>::max()) {
        ::close(fd);
        return nullptr;
    }
    // Exactly the file's length: never past its end.
    const auto length = static_cast<std::size_t>(st.st_size);
    void* address = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (address == MAP_FAILED) return nullptr;
    data_ = address;
    size_ = length;
    return data_;
}

void MemoryMappedData::unmap() {
    if (!data_) return;
    std::shared_ptr<MemoryMappedData> keep;  // a registered object outlives this call
    {
        std::lock_guard lock(gMappedMutex);
        auto it = gRegistry.find(data_);
        if (it != gRegistry.end()) {
            keep = std::move(it->second);
            gRegistry.erase(it);
        }
    }
    ::munmap(data_, static_cast<std::size_t>(size_));
    data_ = nullptr;
    size_ = 0;
}

std::shared_ptr<MemoryMappedData> MemoryMappedData::cachedMemoryMappedDataForData(const void* address) {
    std::lock_guard lock(gMappedMutex);
    auto it = gRegistry.find(address);
    return it == gRegistry.end() ? nullptr : it->second;
}

namespace {
void releaseMappedImage(void* address) {
    if (auto data = MemoryMappedData::cachedMemoryMappedDataForData(address)) data->unmap();
}
}  // namespace

QImage MemoryMappedData::memoryMappedImageForImage(const QImage& image) {
    if (image.isNull()) return {};
    const auto bytes = static_cast<std::uint64_t>(image.sizeInBytes());
    auto data = create(bytes);
    if (!data) return {};
    auto* address = static_cast<uchar*>(data->map());
    if (!address || data->mappedDataSize() < bytes) return {};
    std::memcpy(address, image.constBits(), static_cast<std::size_t>(bytes));
    {
        std::lock_guard lock(gMappedMutex);
        gRegistry[address] = data;
    }
    QImage mapped(address, image.width(), image.height(), image.bytesPerLine(), image.format(),
                  releaseMappedImage, address);
    mapped.setColorSpace(image.colorSpace());
    mapped.setDevicePixelRatio(image.devicePixelRatio());
    return mapped;
}

// ---- connectivity

namespace {
// An address that reaches beyond the interface's own link.
bool isRoutableAddress(const sockaddr* address) {
    if (address->sa_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(address);
        const std::uint32_t host = ntohl(in->sin_addr.s_addr);
        return (host >> 16) != 0xA9FE;  // 169.254/16
    }
    if (address->sa_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
        return !IN6_IS_ADDR_LINKLOCAL(&in6->sin6_addr) && !IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr);
    }
    return false;
}
}  // namespace

bool NetworkUtility::hasNetworkConnectivity(const ::ifaddrs* interfaces) {
    for (const ::ifaddrs* a = interfaces; a; a = a->ifa_next) {
        if (!a->ifa_addr) continue;
        const unsigned flags = a->ifa_flags;
        if (!(flags & IFF_UP) || !(flags & IFF_RUNNING) || (flags & IFF_LOOPBACK)) continue;
        if (isRoutableAddress(a->ifa_addr)) return true;
    }
    return false;
}

bool NetworkUtility::hasNetworkConnectivity() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return false;
    const bool reachable = hasNetworkConnectivity(list);
    ::freeifaddrs(list);
    return reachable;
}

}  // namespace foundation
