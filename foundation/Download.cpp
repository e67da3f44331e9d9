#include "foundation/Download.h"

#include "foundation/ProcessLeftovers.h"

#include "platform/dispatch/Queue.h"
#include "platform/process/Starts.h"

#include <QColorSpace>
#include <QImage>

#include <curl/curl.h>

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

void initialiseCurl() {
    static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    (void)done;
}

// One transfer: what the library's callbacks fill in.
struct Transfer {
    std::shared_ptr<DownloadUtility::State> state;
    CURL* curl = nullptr;
    std::vector<std::uint8_t> body;
    bool responseStarted = false;  // the final response's head has arrived
    bool overLimit = false;
    std::string refusal;  // why a callback stopped the transfer
    std::chrono::steady_clock::time_point lastData = std::chrono::steady_clock::now();
};

long responseCode(CURL* curl) {
    long code = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    return code;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    t->lastData = std::chrono::steady_clock::now();
    const std::string line(data, n);
    // The blank line that ends a response's head: redirects and interim responses are followed by
    // the library; the final one's status decides.
    if (line == "\r\n" || line == "\n") {
        const long code = responseCode(t->curl);
        if (code < 200 || (code >= 300 && code < 400)) return n;
        if (code > 299) {
            t->refusal = "HTTP status " + std::to_string(code);
            return 0;
        }
        t->responseStarted = true;
        reportProgress(t->state, 0);
        return n;
    }
    const std::string lowered = lower(line);
    if (lowered.rfind("transfer-encoding:", 0) == 0 && lowered.find("chunked") == std::string::npos &&
        lowered.find("identity") == std::string::npos) {
        // The library decodes chunked bodies; other encodings were never asked for.
        t->refusal = "unsupported transfer encoding";
        return 0;
    }
    return n;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    t->lastData = std::chrono::steady_clock::now();
    if (t->state->cancelled) return 0;
    if (t->body.size() + n > t->state->options.maximumBytes) {
        t->overLimit = true;
        return 0;
    }
    t->body.insert(t->body.end(), data, data + n);
    curl_off_t expected = -1;
    curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
    const auto received = static_cast<std::int64_t>(t->body.size());
    reportProgress(t->state, static_cast<double>(asFloat(received) / asFloat(expected >= 0 ? expected : -1)));
    return n;
}

std::string describe(CURLcode code, const Transfer& t, const char* detail) {
    if (!t.refusal.empty()) return t.refusal;
    if (t.overLimit || code == CURLE_FILESIZE_EXCEEDED) return "download larger than the limit";
    const std::string more = detail[0] ? std::string(": ") + detail : std::string();
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
            return "cannot resolve host" + more;
        case CURLE_COULDNT_CONNECT:
            return "cannot connect" + more;
        case CURLE_OPERATION_TIMEDOUT:
            return "connection timed out" + more;
        case CURLE_PARTIAL_FILE:
            return "connection closed before the whole body arrived";
        case CURLE_GOT_NOTHING:
            return "connection closed before a response";
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_UNSUPPORTED_PROTOCOL:
            return "malformed response" + more;
        case CURLE_TOO_MANY_REDIRECTS:
            return "too many redirects";
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CACERT_BADFILE:
            return "secure connection failed" + more;
        default:
            return curl_easy_strerror(code) + more;
    }
}

void run(const std::shared_ptr<DownloadUtility::State>& state) {
    std::string error;
    if (!parseUrl(state->url, error)) return fail(state, error);
    initialiseCurl();
    Transfer t;
    t.state = state;
    t.curl = curl_easy_init();
    CURLM* multi = curl_multi_init();
    struct Cleanup {
        CURLM* multi;
        CURL* curl;
        ~Cleanup() {
            if (multi && curl) curl_multi_remove_handle(multi, curl);
            if (curl) curl_easy_cleanup(curl);
            if (multi) curl_multi_cleanup(multi);
        }
    } cleanup{multi, t.curl};
    if (!t.curl || !multi) return fail(state, "cannot start a transfer");
    char detail[CURL_ERROR_SIZE] = {};
    const auto timeout = state->options.timeout;
    CURL* c = t.curl;
    curl_easy_setopt(c, CURLOPT_URL, state->url.c_str());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, detail);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 8L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(state->options.maximumBytes));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!state->options.certificateAuthorities.empty())
        curl_easy_setopt(c, CURLOPT_CAINFO, state->options.certificateAuthorities.c_str());
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "Quillora");
    if (curl_multi_add_handle(multi, c) != CURLM_OK) {
        cleanup.curl = nullptr;  // never added: cleaned up below without removal
        curl_easy_cleanup(c);
        return fail(state, "cannot start a transfer");
    }

    // The transfer runs in short steps so that a cancel, or a silence longer than the time-out
    // (before the first byte and between later ones), ends it promptly.
    CURLcode result = CURLE_OK;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) return fail(state, "transfer failed");
        if (running == 0) {
            int left = 0;
            CURLMsg* message = curl_multi_info_read(multi, &left);
            result = message && message->msg == CURLMSG_DONE ? message->data.result : CURLE_RECV_ERROR;
            break;
        }
        if (state->cancelled) return;
        if (std::chrono::steady_clock::now() - t.lastData > timeout)
            return fail(state, "timed out waiting for data");
        curl_multi_poll(multi, nullptr, 0, 20, nullptr);
    }
    if (state->cancelled) return;
    if (result != CURLE_OK) return fail(state, describe(result, t, detail));
    if (!t.responseStarted) return fail(state, "connection closed before a response");
    reportProgress(state, 1);
    onMain(state, [state, body = std::move(t.body)]() mutable {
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
    if (std::thread thread = platform::startThread("a download's thread", [state] { run(state); });
        thread.joinable())
        thread.detach();
    else
        fail(state, "cannot start a transfer: the system could start no thread for it");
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
    std::string pattern = root + "/" + std::string(kMappedFolderPrefix) + processTag() + "-XXXXXX";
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
