/*
 * Renders one video as several runs of consecutive frames, each in a child process of this same
 * executable, and joins the movies they leave. The parent plans the frame times, cuts them into
 * segments and starts a child for each with five extra arguments at the end of its command line;
 * the child takes these off, renders its segment and reports on standard output in lines that
 * start with frame, progress, done or error. The parent reads the lines through one pipe per
 * child, compares the reported times with the plan, and only then joins the parts with the
 * source's sound and timed metadata. A video unsuited to splitting is turned down with a reason in
 * oneProcess before a process is started.
 */
#include "render_view/VideoSegments.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>

#include "media/FileUtility.h"
#include "media/MovieJoin.h"
#include "media/VideoSource.h"
#include "platform/dispatch/Queue.h"
#include "platform/process/ThisExecutable.h"
#include "render_view/GraphicsView.h"
#include "styles/ProgramWarmer.h"

extern char** environ;

namespace render_view {

namespace fs = std::filesystem;

namespace {

// Formats without a locale, so no grouping characters get into an argument or a reported line. 24
// characters hold the longest 64-bit value, which takes 20 with its sign.
std::string decimal(long long value) {
    char digits[24];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    return error == std::errc() ? std::string(digits, end) : std::string("0");
}

// True only when the whole text is the number: an empty text, "12x" and " 12" all fail. "12x"
// still leaves 12 in `value`, so callers use it only after a true answer.
template <typename Number>
bool parseNumber(std::string_view text, Number& value, int base = 10) {
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value, base);
    return error == std::errc() && ptr == end;
}

bool parseReal(std::string_view text, double& value) {
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && ptr == end;
}

// One line on standard output, at once (the parent reads it as it comes).
void say(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    // Standard output into a pipe is buffered in blocks; without the flush the parent would see no
    // progress until a block filled up or the process ended.
    std::fflush(stdout);
}

// The words of a line, split at spaces (the last one takes the rest when `most` is reached).
std::vector<std::string_view> words(std::string_view line, std::size_t most) {
    // The views point into `line` and live no longer than its characters. With `most` 4, "a b c d
    // e" gives "a", "b", "c" and "d e"; two spaces in a row give an empty word.
    std::vector<std::string_view> out;
    while (!line.empty() && out.size() + 1 < most) {
        const std::size_t space = line.find(' ');
        out.push_back(line.substr(0, space));
        if (space == std::string_view::npos) return out;
        line.remove_prefix(space + 1);
    }
    if (!line.empty()) out.push_back(line);
    return out;
}

// A segment's process as the parent follows it.
struct Running {
    VideoSegment segment;
    fs::path movie;
    pid_t pid = -1;
    int output = -1;  // the reading end of its standard output; -1 once it ended
    std::string pending;  // what it said after its last whole line
    // One entry in each of the two lists per readable frame line, so they stay the same length and
    // index.
    std::vector<MediaTime> times;
    std::vector<std::uint64_t> hashes;
    // From 0 to 1 over this segment's own frames, not over the whole video.
    double progress = 0;
    bool done = false;
    std::string error;  // what it said went wrong, or what went wrong with what it said
    // The raw status from waitpid, meaningful only once `reaped` is set.
    int status = 0;
    // Once set, the system may give the number in `pid` to another process, so it must not be
    // signalled or waited for again.
    bool reaped = false;
};

// Takes in one line the segment's process said.
void hear(Running& r, std::string_view line) {
    // A line that starts with none of the four known words is ignored. "frame 1 2 3 4" is split
    // into four words with "3 4" as the last, which then fails to parse as the hash.
    const std::vector<std::string_view> w = words(line, 4);
    if (w.empty()) return;
    if (w[0] == "frame" && w.size() == 4) {
        MediaTime time{0, 600, true};
        std::uint64_t hash = 0;
        if (parseNumber(w[1], time.value) && parseNumber(w[2], time.timescale) && time.timescale > 0 &&
            parseNumber(w[3], hash, 16)) {
            r.times.push_back(time);
            r.hashes.push_back(hash);
        } else if (r.error.empty()) {
            r.error = "a frame it told cannot be read";
        }
    } else if (w[0] == "progress" && w.size() == 2) {
        double value = 0;
        if (parseReal(w[1], value)) r.progress = std::clamp(value, 0.0, 1.0);
    } else if (w[0] == "done") {
        r.done = true;
    } else if (w[0] == "error") {
        // The reason is a sentence with spaces of its own, so it is taken from the line itself and
        // not from the split words.
        const std::size_t at = line.find(' ');
        if (r.error.empty()) r.error = at == std::string_view::npos ? "it failed" : std::string(line.substr(at + 1));
    }
}

std::string framesText(const VideoSegment& s) {
    // The last frame is included: first 10 and count 5 read "frames 10 to 14".
    return "frames " + decimal(s.first) + " to " + decimal(s.first + s.count - 1);
}

}  // namespace

std::vector<VideoSegment> splitIntoSegments(std::int64_t frames, int parts) {
    std::vector<VideoSegment> segments;
    if (frames <= 0) return segments;
    // At least one segment and never more than there are frames, so none is empty. 10 frames in 4
    // parts have base 2 and extra 2, and the first two segments take one more each: 0-2, 3-5, 6-7
    // and 8-9.
    const std::int64_t n = std::clamp<std::int64_t>(parts, 1, frames);
    const std::int64_t base = frames / n, extra = frames % n;
    std::int64_t first = 0;
    for (std::int64_t i = 0; i < n; ++i) {
        const std::int64_t count = base + (i < extra ? 1 : 0);
        segments.push_back({first, count});
        first += count;
    }
    return segments;
}

std::vector<std::string> videoSegmentArguments(const VideoSegmentJob& job) {
    // The order and the number of these five arguments must match what takeVideoSegmentArguments
    // reads from the end.
    return {std::string(kVideoSegmentArgument), decimal(job.parent), decimal(job.segment.first),
            decimal(job.segment.count), job.movie.string()};
}

std::optional<VideoSegmentJob> takeVideoSegmentArguments(int& argc, char** argv) {
    // Six is the program's name and the five arguments. They are looked for at the end only, since
    // the parent appends them after the caller's own arguments.
    if (argc < 6 || std::string_view(argv[argc - 5]) != kVideoSegmentArgument) return std::nullopt;
    VideoSegmentJob job;
    if (!parseNumber(std::string_view(argv[argc - 4]), job.parent) ||
        !parseNumber(std::string_view(argv[argc - 3]), job.segment.first) ||
        !parseNumber(std::string_view(argv[argc - 2]), job.segment.count))
        return std::nullopt;
    job.movie = argv[argc - 1];
    if (job.parent <= 0 || job.segment.first < 0 || job.segment.count <= 0 || job.movie.empty())
        return std::nullopt;
    // Only the count is shortened, so later argument parsing sees the command line without them. A
    // malformed set returns earlier and leaves the count as it was.
    argc -= 5;
    return job;
}

std::uint64_t framePixelsHash(const void* pixels, std::size_t bytesPerRow, int width, int height) {
    // FNV-1a over the rows' pixels (what lies past a row's pixels is no part of the frame).
    std::uint64_t hash = 1469598103934665603ull;
    const auto* bytes = static_cast<const std::uint8_t*>(pixels);
    // Null pixels give the bare starting value, the same as a frame of no rows.
    if (bytes == nullptr) return hash;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = bytes + static_cast<std::size_t>(y) * bytesPerRow;
        for (std::size_t x = 0; x < static_cast<std::size_t>(width) * 4; ++x) {
            hash ^= row[x];
            // The product wraps modulo 2 to the 64th, as the hash requires; the type has to stay
            // an unsigned 64-bit one.
            hash *= 1099511628211ull;
        }
    }
    return hash;
}

// The child's side. Answers 0 only after "done" was said and 1 after an error line.
int renderVideoSegment(GraphicsView& view, const media::VideoAssetRef& asset, const VideoSegmentJob& job) {
    // The segment is the parent's: without it there is no one to hand the movie to.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Checked after the death signal is asked for: a parent that ended before that call sends no
    // signal, and only the changed parent number shows it.
    if (::getppid() != job.parent) {
        say("error the process that asked for the segment has gone");
        return 1;
    }
    if (!asset) {
        say("error no video to render");
        return 1;
    }
    VideoAssetOutputController& controller = view.videoAssetOutputController();
    // The segment and the observer are set before the run starts, because the first frame is
    // already rendered while it is being started.
    controller.setSegment(job.segment);
    controller.setFrameObserver([](MediaTime time, const void* pixels, std::size_t bytesPerRow, int width, int height) {
        // A 64-bit hash takes at most 16 hexadecimal digits.
        char hash[20];
        const auto [end, error] = std::to_chars(hash, hash + sizeof hash, framePixelsHash(pixels, bytesPerRow, width, height), 16);
        say("frame " + decimal(time.value) + " " + decimal(time.timescale) + " " +
            std::string(hash, error == std::errc() ? end : hash));
    });
    bool finished = false;
    VideoRenderResult result;
    controller.processVideoAsset(
        asset, {}, std::nullopt,
        [&](const VideoRenderResult& r) {
            result = r;
            finished = true;
        },
        [](double progress) {
            char text[32];
            const auto [end, error] = std::to_chars(text, text + sizeof text, progress);
            if (error == std::errc()) say("progress " + std::string(text, end));
        });
    // The completion arrives on the main queue, so this thread has to keep that queue turning. It
    // also writes to `finished` and `result` by reference, so the function has to stay here until
    // it came; the year is in effect no limit.
    platform::dispatch::mainQueue().runUntil([&] { return finished; }, std::chrono::hours(24 * 365));
    // Both settings would otherwise stay for the controller's next run, which would again render
    // only this part.
    controller.setSegment(std::nullopt);
    controller.setFrameObserver(nullptr);
    if (!result.movie) {
        say("error " + (result.error.empty() ? std::string("the segment could not be rendered") : result.error));
        return 1;
    }
    std::error_code ec;
    fs::rename(*result.movie, job.movie, ec);
    if (ec) {
        // Another file system: copied instead.
        ec.clear();
        fs::copy_file(*result.movie, job.movie, fs::copy_options::overwrite_existing, ec);
        // A separate code for the removal, so that it does not overwrite the outcome of the copy
        // tested next.
        std::error_code ignored;
        fs::remove(*result.movie, ignored);
        if (ec) {
            say("error the segment's movie cannot be kept: " + ec.message());
            return 1;
        }
    }
    // Said last, when the movie is in its final place: the parent takes a segment without this
    // line as failed.
    say("done");
    return 0;
}

// Blocks until every child it follows has ended, and calls `progress` on the calling thread. It
// ends with a reason in oneProcess (nothing was started), an error in the result, or the joined
// movie.
SegmentedVideoResult renderVideoInSegments(const SegmentedVideoRender& render,
                                           const std::function<void(double)>& progress) {
    SegmentedVideoResult out;
    auto fail = [&](std::string why) {
        out.result = {std::nullopt, false, std::move(why)};
        return out;
    };
    if (render.processes < 2) {
        out.oneProcess = "no more than one process to render it";
        return out;
    }
    const media::VideoAssetRef asset = media::VideoAsset::open(render.source);
    std::string error;
    std::unique_ptr<media::VideoSource> probe = media::VideoSource::open(render.source, &error);
    if (!asset || !probe) {
        out.oneProcess = "the video cannot be read: " + error;
        return out;
    }
    const double framerate = asset->defaultOutputFramerate();
    // The segments are numbered by positions in this plan, and its times are what the children's
    // frames are checked against later.
    const std::optional<std::vector<MediaTime>> plan =
        VideoAssetOutputController::drawnFrameTimes(render.source, framerate, &error);
    if (!plan) {
        out.oneProcess = "the video cannot be read: " + error;
        return out;
    }
    if (plan->size() < 2) {
        out.oneProcess = "it has one frame to draw";
        return out;
    }
    // Equal times count as not advancing: 0, 40, 40 at a timescale of 600 is left to one process.
    for (std::size_t i = 1; i < plan->size(); ++i)
        if (media::compareMediaTimes((*plan)[i - 1], (*plan)[i]) >= 0) {
            // The writer leaves out frames whose time does not advance, knowing the frames before
            // them: one writer must see them all.
            out.oneProcess = "its frames' times do not always advance";
            return out;
        }
    // From here on a problem is a failure of the render and no longer a reason to use one process.
    out.segmented = true;
    const std::vector<VideoSegment> segments =
        splitIntoSegments(static_cast<std::int64_t>(plan->size()), render.processes);

    // Sized once and never grown: the poll loop and failedFirst keep pointers to its elements.
    std::vector<Running> running(segments.size());
    for (std::size_t i = 0; i < segments.size(); ++i) {
        Running& r = running[i];
        r.segment = segments[i];
        r.movie = media::HMFileUtility::temporaryFilename("QuilloraVideoSegment.mov");
        if (r.movie.empty()) r.error = "no temporary name for a segment";
    }
    // Ends what was started (our own children, by their numbers) and gives the names back.
    auto cleanUp = [&] {
        // Serves success and failure alike. A killed child is waited for so that it does not
        // remain as a zombie and no longer writes to the movie removed below.
        for (Running& r : running) {
            if (r.pid > 0 && !r.reaped) {
                ::kill(r.pid, SIGKILL);
                ::waitpid(r.pid, &r.status, 0);
                r.reaped = true;
            }
            if (r.output >= 0) ::close(r.output);
            r.output = -1;
            if (!r.movie.empty()) {
                std::error_code ec;
                fs::remove(r.movie, ec);
                media::HMFileUtility::markUniqueFilenameForDelete(r.movie.string());
            }
        }
    };
    // The rasteriser's threads shared out: each process's context draws on its share of the cores
    // (a process drawing on every core spends much of its time keeping them in step on the small
    // passes); the pictures are the same whatever the threads. A count the caller set stands.
    std::vector<std::string> environment;
    for (char** variable = environ; variable != nullptr && *variable != nullptr; ++variable)
        environment.emplace_back(*variable);
    // 16 cores and 4 segments give 4 threads each; 2 cores and 4 segments would give 0, which is
    // raised to 1.
    if (std::getenv("LP_NUM_THREADS") == nullptr)
        environment.push_back("LP_NUM_THREADS=" +
                              decimal(std::max<long long>(1, styles::ProgramWarmer::usableCores() /
                                                                 static_cast<long long>(segments.size()))));
    for (Running& r : running) {
        if (!r.error.empty()) break;
        int pipe[2];
        // Close-on-exec keeps children started later from inheriting these ends. A stray copy of a
        // writing end would hold the pipe open after its own child had ended, and the end of its
        // output would not be seen.
        if (::pipe2(pipe, O_CLOEXEC) != 0) {
            r.error = "no pipe for a segment's process";
            break;
        }
        std::vector<std::string> arguments = render.arguments;
        const std::vector<std::string> hidden =
            videoSegmentArguments({static_cast<int>(::getpid()), r.segment, r.movie});
        arguments.insert(arguments.end(), hidden.begin(), hidden.end());
        // The parent closes its own copy of the writing end straight after, for the same reason:
        // while it is open, reading never comes to an end.
        const std::optional<pid_t> pid = platform::startThisExecutable(arguments, pipe[1], environment);
        ::close(pipe[1]);
        if (!pid) {
            ::close(pipe[0]);
            r.error = "a segment's process could not be started";
            break;
        }
        r.pid = *pid;
        r.output = pipe[0];
        ++out.processes;
    }
    // The segment that failed first: its cause is the render's (the others are ended after it).
    const Running* failedFirst = nullptr;
    // Keeps the first failure it meets. It is called after each read, so the order is that of
    // time; among failures found in the same call the earlier segment wins.
    const auto noteFailures = [&] {
        if (failedFirst != nullptr) return;
        for (const Running& r : running)
            if (!r.error.empty()) {
                failedFirst = &r;
                return;
            }
    };
    noteFailures();
    // When a start failed, the children already running are killed, but the loop below still runs
    // to read their pipes to the end and reap them.
    bool ending = failedFirst != nullptr;
    if (ending)
        for (Running& r : running)
            if (r.pid > 0) ::kill(r.pid, SIGKILL);
    double told = -1;
    const auto total = static_cast<double>(plan->size());
    for (;;) {
        std::vector<pollfd> fds;
        // Ended segments are left out of `fds`, so its indexes differ from those of `running`;
        // this list leads back to the segment.
        std::vector<Running*> whose;
        for (Running& r : running)
            if (r.output >= 0) {
                fds.push_back({r.output, POLLIN, 0});
                whose.push_back(&r);
            }
        if (fds.empty()) break;
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            // Any event counts, not only readable data: a child that has ended may show up as a
            // hang-up alone, and the read then returns 0.
            if (fds[i].revents == 0) continue;
            Running& r = *whose[i];
            char buffer[4096];
            // One read per wake-up, so it does not block; what is left over makes the next poll
            // return at once.
            const ssize_t n = ::read(r.output, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ::close(r.output);
                r.output = -1;
                ::waitpid(r.pid, &r.status, 0);
                r.reaped = true;
                // Success takes both a zero exit status and the "done" line. A reason the child
                // gave itself is kept, as it says more than the status.
                if (r.error.empty() && !(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0 && r.done)) {
                    if (WIFSIGNALED(r.status))
                        r.error = "its process was ended by signal " + decimal(WTERMSIG(r.status));
                    else if (WIFEXITED(r.status) && WEXITSTATUS(r.status) != 0)
                        r.error = "its process ended with status " + decimal(WEXITSTATUS(r.status));
                    else
                        r.error = "its process ended before it said it was done";
                }
                noteFailures();
                continue;
            }
            // A read can end in the middle of a line: "frame 40 6" stays here until "00 ab" and
            // its line break arrive.
            r.pending.append(buffer, static_cast<std::size_t>(n));
            std::size_t at;
            while ((at = r.pending.find('\n')) != std::string::npos) {
                hear(r, std::string_view(r.pending).substr(0, at));
                r.pending.erase(0, at + 1);
            }
            noteFailures();
        }
        // The killed children will report an end by signal, but failedFirst is already set, so
        // those errors do not hide the real cause.
        if (!ending && failedFirst != nullptr) {
            // One segment failed: the whole render has, and the others need not go on.
            ending = true;
            for (Running& r : running)
                if (r.pid > 0 && !r.reaped) ::kill(r.pid, SIGKILL);
        }
        if (!ending && progress) {
            double sum = 0;
            // Weighted by frames: segments of 3 and 1 frames at 0.5 and 1 give (1.5 + 1) / 4 =
            // 0.625.
            for (const Running& r : running) sum += r.progress * static_cast<double>(r.segment.count);
            const double value = std::min(sum / total, 1.0);
            // Starting from -1 lets a first report of 0 through; after that only rising values are
            // passed on.
            if (value > told) {
                told = value;
                progress(value);
            }
        }
    }
    noteFailures();
    if (const Running* failed = failedFirst) {
        const std::string why = "the segment of " + framesText(failed->segment) + " failed: " + failed->error;
        cleanUp();
        return fail(why);
    }
    // Each segment handed out exactly its frames, at the times the whole video has them.
    media::MovieJoin join;
    for (const Running& r : running) {
        const auto first = static_cast<std::size_t>(r.segment.first);
        // The count is compared first, which keeps first + k inside the plan in the loop below.
        bool same = r.times.size() == static_cast<std::size_t>(r.segment.count);
        for (std::size_t k = 0; same && k < r.times.size(); ++k)
            same = media::compareMediaTimes(r.times[k], (*plan)[first + k]) == 0;
        if (!same) {
            const std::string why = "the segment of " + framesText(r.segment) + " failed: it rendered " +
                                    decimal(static_cast<long long>(r.times.size())) +
                                    " frames other than its own";
            cleanUp();
            return fail(why);
        }
        // The segments are visited in order, so the joined parts, the times and the hashes all
        // follow the order of the whole video.
        join.parts.push_back({r.movie, r.times});
        out.frameTimes.insert(out.frameTimes.end(), r.times.begin(), r.times.end());
        out.frameHashes.insert(out.frameHashes.end(), r.hashes.begin(), r.hashes.end());
    }
    // The parts are rendered without sound, so the join takes it from the source itself.
    if (probe->info().hasAudio && probe->soundFormat() != nullptr) join.soundSource = render.source;
    join.metadataTrack = VideoAssetOutputController::sourceMetadataTrack(render.source);
    join.frameRate = static_cast<int>(framerate);
    join.transform = probe->info().preferredTransform;
    probe.reset();
    const fs::path destination = render.destination
                                     ? *render.destination
                                     : fs::path(media::HMFileUtility::temporaryFilename("QuilloraVideoRender.mov"));
    std::string joinError;
    const bool joined = !destination.empty() && media::joinMovies(join, destination, &joinError);
    // Removes the segments' movies, so it has to come after the join has read them; it runs
    // whether or not the join succeeded.
    cleanUp();
    if (!joined) return fail("the segments could not be joined: " + (joinError.empty() ? "no name for the movie" : joinError));
    out.result.movie = destination;
    if (progress && told < 1) progress(1);
    return out;
}

}  // namespace render_view
