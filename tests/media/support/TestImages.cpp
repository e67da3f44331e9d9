/*
 * Supplies what the media tests share: bitmaps with known colours and checks on them, scratch
 * folders, and a way to run a program and read what it prints. Both pixel checks go through
 * convertedPixels, so they work on four bytes a pixel rather than on the bitmap's own layout. The
 * header times come from the text runProgram collects, where a line with a colon becomes one
 * entry.
 */
#include "tests/media/support/TestImages.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>

extern char** environ;

namespace media::test {

std::shared_ptr<Bitmap> patternBitmap(int w, int h) {
    auto bm = Bitmap::create(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = bm->row(y) + x * 4;
            p[0] = static_cast<std::uint8_t>(40 + 50 * y);  // blue follows the row
            p[1] = static_cast<std::uint8_t>(30 + 70 * x);  // green follows the column
            // Red falls with the running index, so it depends on both axes: with w = 3, pixel (2,
            // 1) gets blue 90, green 170 and red 200 - 20 * 5 = 100.
            p[2] = static_cast<std::uint8_t>(200 - 20 * (x + y * w));
            p[3] = 255;
        }
    return bm;
}

std::uint32_t pixelAt(const Bitmap& bitmap, int x, int y) {
    std::vector<std::uint8_t> bgra = convertedPixels(bitmap);
    const std::uint8_t* p = bgra.data() + (static_cast<std::size_t>(y) * bitmap.width + x) * 4;
    // Bytes 40, 100, 180, 255 in memory become 0xB46428FF.
    return (std::uint32_t(p[2]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[0]) << 8) | p[3];
}

bool samePixels(const Bitmap& a, const Bitmap& b, int tolerance) {
    if (a.width != b.width || a.height != b.height) return false;
    std::vector<std::uint8_t> pa = convertedPixels(a), pb = convertedPixels(b);
    // Conversions that gave no pixels count as different, so two of them cannot pass as equal.
    if (pa.size() != pb.size() || pa.empty()) return false;
    for (std::size_t i = 0; i < pa.size(); ++i)
        if (std::abs(int(pa[i]) - int(pb[i])) > tolerance) return false;
    return true;
}

std::filesystem::path makeTestFolder(const std::string& name) {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("quillora-test-" + name + "-" + std::to_string(::getpid()));
    // The process id keeps test programs running side by side apart; a folder left under the same
    // name is emptied first.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

std::string runProgram(const std::vector<std::string>& argv) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end has to be closed before the loop below, or read would never report
    // the end of the output.
    close(fds[1]);
    std::string out;
    if (rc == 0) {
        char buf[4096];
        ssize_t n;
        while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
        int status = 0;
        // Waits only once the output is drained, since a child blocked on a full pipe would not
        // exit. The status is not looked at, so a program that ends with an error still has its
        // output returned.
        waitpid(pid, &status, 0);
    }
    close(fds[0]);
    return out;
}

std::optional<std::vector<HeaderTime>> movieHeaderTimes(const std::filesystem::path& path) {
    if (!std::filesystem::exists("/usr/bin/exiftool")) return std::nullopt;
    // -a: every track's; QuickTime times are UTC.
    const std::string text = runProgram({"/usr/bin/exiftool", "-a", "-s", "-api", "QuickTimeUTC=1", "-d", "%s",
                                         "-CreateDate", "-ModifyDate", "-TrackCreateDate", "-TrackModifyDate",
                                         "-MediaCreateDate", "-MediaModifyDate", path.string()});
    std::vector<HeaderTime> times;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        HeaderTime time;
        time.tag = line.substr(0, line.find(' '));
        std::size_t value = line.find_first_not_of(' ', colon + 1);
        if (value == std::string::npos) value = line.size();
        const char* first = line.data() + value;
        const char* last = line.data() + line.size();
        std::int64_t seconds = 0;
        const auto [ptr, error] = std::from_chars(first, last, seconds);
        // The whole value must be a number: a text such as "0000:00:00 00:00:00" stops the parse
        // at its first colon and leaves -1, as does an empty value.
        if (error == std::errc() && ptr == last) time.seconds = seconds;
        times.push_back(time);
    }
    return times;
}

}  // namespace media::test
