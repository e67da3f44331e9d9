// Downloads of one URL into memory with progress, memory-mapped buffers in private cache files,
// and a network reachability test.
#pragma once

#include <QImage>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct ifaddrs;

namespace foundation {

// One object per request: concurrent downloads never share buffers or callbacks. http and https
// (certificates checked against the system's authorities), following up to eight redirects between
// the two. The progress and the completion run on the main queue: progress 0 at the response, received/expected
// as bytes arrive (negative while the length is unknown), 1 at the end, then the completion once.
class DownloadUtility {
public:
    struct Options {
        std::uint64_t maximumBytes = 512ull << 20;  // a larger body fails the download
        std::chrono::milliseconds timeout{30000};   // connecting, and each wait for data
        std::string certificateAuthorities;          // a PEM file trusted instead of the system's
    };
    // Data on success; otherwise no data and an error text.
    using Completion = std::function<void(std::optional<std::vector<std::uint8_t>> data, std::string error)>;
    using Progress = std::function<void(double fraction)>;

    static std::shared_ptr<DownloadUtility> downloadUrl(const std::string& url, Completion completion,
                                                        Progress progress);
    static std::shared_ptr<DownloadUtility> downloadUrl(const std::string& url, Completion completion,
                                                        Progress progress, Options options);
    // No callback runs after this (one already queued on the main queue is dropped).
    void cancel();

    struct State;

private:
    explicit DownloadUtility(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

// A buffer in its own file "cachedData<n>.txt" (n counts up from 1 in the process) inside a
// private folder (mode 0700) of the user's cache directory; the file is removed when the object
// goes. Sizes are 64-bit; every system call is checked.
class MemoryMappedData {
public:
    // Null when the folder or the file cannot be made at that size.
    static std::shared_ptr<MemoryMappedData> create(std::uint64_t size);
    ~MemoryMappedData();
    MemoryMappedData(const MemoryMappedData&) = delete;
    MemoryMappedData& operator=(const MemoryMappedData&) = delete;

    // The mapping of the whole file, shared and writable (the same address while mapped); null
    // when the file cannot be opened or mapped, or is empty.
    void* map();
    void unmap();
    const std::string& dataPath() const { return path_; }
    void* mappedData() const { return data_; }
    std::uint64_t mappedDataSize() const { return size_; }

    // The object whose mapping starts at that address (while registered), or null.
    static std::shared_ptr<MemoryMappedData> cachedMemoryMappedDataForData(const void* address);
    // The image's pixels copied into a new mapped buffer, and an image over that buffer with the
    // same size, format and row length; the buffer is unmapped and its file removed when the last
    // copy of the image lets go. A null image when any step fails.
    static QImage memoryMappedImageForImage(const QImage& image);

private:
    MemoryMappedData(std::string path, std::uint64_t size) : path_(std::move(path)), fileSize_(size) {}
    std::string path_;
    std::uint64_t fileSize_;
    void* data_ = nullptr;
    std::uint64_t size_ = 0;
};

struct NetworkUtility {
    // Whether the network is reachable: an interface of this process's network namespace other
    // than loopback is up and running and carries an internet address beyond its own link (an
    // IPv4 address outside 169.254/16, an IPv6 address outside fe80::/10).
    static bool hasNetworkConnectivity();
    // The same rule over a list of interface addresses as getifaddrs answers it.
    static bool hasNetworkConnectivity(const ::ifaddrs* interfaces);
};

}  // namespace foundation
