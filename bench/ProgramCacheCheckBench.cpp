// quillora-cache-check-bench: the start's check of the program cache on a cache of N entries made
// up for it (a temporary folder, removed at the end; entries of 6.5 KB, as 20,000 of the driver's
// came to 130 MB), timed with Google Benchmark:
//   FirstTime   no record of an earlier check: every entry read and its checksum verified
//   Remembered  the record of the check before: only the entries' names and stamps looked at
// The files are in the page cache after the first pass, so these are the check's own costs, not a
// cold disk's.
// Usage: quillora-cache-check-bench [--benchmark_filter=...] (the Google Benchmark options)
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <system_error>
#include <thread>

#include "platform/gl/ProgramCacheCheck.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kProgramBytes = 6500;

// A folder of `count` whole entries, laid out and written as the driver writes them.
struct Cache {
    fs::path root;
    fs::path folder;
    fs::path record;

    explicit Cache(int count) {
        std::string pattern = (fs::temp_directory_path() / "quillora-cache-check-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) return;
        root = pattern;
        folder = root / "mesa_shader_cache";
        record = folder / platform::kCheckedProgramsRecordName;
        std::mt19937_64 random(count);
        std::string head("\x01synthetic driver", 17);
        head += '\0';
        head += "synthetic gpu";
        head += '\0';
        head += '\x08';
        head += std::string(8, '\0');
        head += std::string(4, '\0');  // the item's type
        std::string program(kProgramBytes, '\0');
        for (int i = 0; i < count; ++i) {
            char name[41];
            std::snprintf(name, sizeof name, "%016llx%016llx%08x", static_cast<unsigned long long>(random()),
                          static_cast<unsigned long long>(random()), static_cast<unsigned>(random()));
            for (char& c : program) c = static_cast<char>(random());
            const std::uint32_t checksum = ~static_cast<std::uint32_t>(
                ::crc32(0L, reinterpret_cast<const unsigned char*>(program.data()), static_cast<uInt>(program.size())));
            const std::uint32_t size = 3 * kProgramBytes;
            std::string bytes = head;
            bytes.append(reinterpret_cast<const char*>(&checksum), 4);
            bytes.append(reinterpret_cast<const char*>(&size), 4);
            bytes += program;
            const fs::path sub = folder / std::string(name, 2);
            std::error_code error;
            fs::create_directories(sub, error);
            const int fd = ::open((sub / (name + 2)).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            struct stat st {};
            if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
                ::fstat(fd, &st) != 0) {
                std::fprintf(stderr, "quillora-cache-check-bench: cannot write in %s\n", sub.c_str());
                std::exit(1);
            }
            ::close(fd);
            last = st.st_ctim;
        }
        // The check remembers only entries older than its start by the file system's clock.
        const fs::path stamp = root / "clock";
        for (;; std::this_thread::yield()) {
            struct stat st {};
            const int fd = ::open(stamp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            const bool stamped = fd >= 0 && ::fstat(fd, &st) == 0;
            if (fd >= 0) ::close(fd);
            ::unlink(stamp.c_str());
            if (!stamped || st.st_ctim.tv_sec > last.tv_sec ||
                (st.st_ctim.tv_sec == last.tv_sec && st.st_ctim.tv_nsec > last.tv_nsec))
                break;
        }
    }
    ~Cache() {
        std::error_code error;
        if (!root.empty()) fs::remove_all(root, error);
    }
    Cache(const Cache&) = delete;
    Cache& operator=(const Cache&) = delete;

private:
    timespec last{};
};

// The cache of `count` entries, made once for the benchmarks that take it.
Cache& cacheOf(int count) {
    static std::map<int, std::unique_ptr<Cache>> caches;
    std::unique_ptr<Cache>& cache = caches[count];
    if (!cache) cache = std::make_unique<Cache>(count);
    return *cache;
}

void FirstTime(benchmark::State& state) {
    Cache& cache = cacheOf(static_cast<int>(state.range(0)));
    platform::ProgramCacheCheck check;
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code error;
        fs::remove(cache.record, error);
        state.ResumeTiming();
        check = platform::removeDamagedProgramCacheEntries(cache.folder, cache.record);
    }
    state.counters["entries"] = check.entries;
    state.counters["read"] = check.read;
    state.counters["damaged"] = check.damaged;
}

void Remembered(benchmark::State& state) {
    Cache& cache = cacheOf(static_cast<int>(state.range(0)));
    platform::removeDamagedProgramCacheEntries(cache.folder, cache.record);
    platform::ProgramCacheCheck check;
    for (auto _ : state) check = platform::removeDamagedProgramCacheEntries(cache.folder, cache.record);
    state.counters["entries"] = check.entries;
    state.counters["read"] = check.read;
    state.counters["damaged"] = check.damaged;
}

}  // namespace

BENCHMARK(FirstTime)->Arg(674)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Remembered)->Arg(674)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
