// The table of hostile and damaged inputs. Each case runs in a child process under an
// address-space limit of a few hundred megabytes and an alarm: it must end with a clear error
// (or, where stated, a sound result), and never crash, hang, run out of memory or pass a damaged
// file as good.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "fuzz/AddressLimit.h"
#include "media/AnimatedGif.h"
#include "media/FileUtility.h"
#include "media/ImageFiles.h"
#include "media/MetadataCodec.h"
#include "media/QuickTimeBoxes.h"
#include "parameters/KeyedArchive.h"
#include "parameters/ParameterAssignment.h"
#include "styles/PresetLibrary.h"
#include "tests/fuzz/support/HostileInputs.h"
#include "tests/media/support/MovieProbe.h"
#include "tests/media/support/TestImages.h"


namespace {

namespace fs = std::filesystem;
using media::test::Bytes;

// What a case answers: whether it was refused, and the message.
struct Outcome {
    bool refused = true;
    std::string message;
};

// Runs the case in a child under the limits; the child reports through a pipe. Empty optional:
// the child crashed, hung or ran out of memory.
// With `headroom`, the child may take only that many bytes of address space beyond what it holds
// when it starts (a case that must be refused before its pictures are allocated).
std::optional<Outcome> runLimited(const std::function<Outcome()>& body, std::string& death,
                                  unsigned seconds = 60, std::size_t headroom = 0) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        if (headroom > 0) {
            std::size_t pages = 0;
            if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
                if (std::fscanf(statm, "%zu", &pages) != 1) pages = 0;
                std::fclose(statm);
            }
            fuzz::limitAddressSpace(pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) + headroom);
        } else {
            fuzz::limitAddressSpace();
        }
        ::alarm(seconds);
        Outcome outcome;
        try {
            outcome = body();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "uncaught exception: %s\n", e.what());
            ::_exit(3);
        }
        std::string report = (outcome.refused ? "R" : "A") + outcome.message;
        (void)!::write(pipeFds[1], report.data(), report.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string report;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, std::size_t(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || report.empty()) {
        death = WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status))
                : WIFEXITED(status) && WEXITSTATUS(status) == 3 ? std::string("an exception escaped")
                                                                 : "exit status " + std::to_string(WEXITSTATUS(status));
        return std::nullopt;
    }
    return Outcome{report[0] == 'R', report.substr(1)};
}

Outcome decode(const Bytes& bytes) {
    std::string error;
    media::ImageRef image = media::imageWithData(bytes.data(), bytes.size(), media::maximumHighResolutionImageSize(),
                                                 &error);
    return {image == nullptr, error};
}

// A movie through the box reader, as the re-render, the metadata of a video and the Live Photo
// pairing read it.
Outcome readMovie(const fs::path& path, const Bytes& bytes) {
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) return {false, "the movie could not be written"};
    }
    const bool read = media::qt::readMovieBoxInfo(path).has_value();
    return {!read, read ? "read" : "refused"};
}

// The time a movie case may take. Each of these once took minutes or hours; read as it should be,
// each takes a second or two on a quiet machine. The limit is wide enough for a loaded machine
// (and the sanitizers, which slow every read several times) and still far below those costs.
constexpr unsigned kMovieSeconds = fuzz::kAddressSanitizer ? 90 : 30;

Outcome decodeFile(const fs::path& path) {
    std::string error;
    media::ImageRef image =
        media::imageWithContentsOfFile(path, media::maximumHighResolutionImageSize(), &error);
    return {image == nullptr, error};
}

class HostileInput : public ::testing::Test {
protected:
    void SetUp() override { dir = media::test::makeTestFolder("hostile"); }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(HostileInput, EveryCaseEndsWithAClearErrorWithinTheLimits) {
    const fs::path fifo = dir / "fifo.jpg";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path huge = dir / "huge.png";
    {
        const Bytes start = media::test::truncatedPng(1.0);
        media::writeFileAtomically(huge, start);
        fs::resize_file(huge, std::uintmax_t(300) << 20);  // sparse: no disk taken
    }
    struct Case {
        const char* name;
        std::function<Outcome()> run;
        const char* errorPart;  // what the message says
        unsigned seconds = 60;  // the time it may take
        std::size_t headroom =
            0;  // the memory it may take beyond what the process holds (0: the usual limit)
    };
    // A GIF of 1.5 KB whose 64 frames would each be a 5500 x 5500 picture, as opened and as its grid
    // thumbnail decodes it (the file at its own longer side): refused by its screen and frame count
    // before a single picture of that size is allocated.
    const fs::path vastGif = dir / "vast-screen.gif";
    media::writeFileAtomically(vastGif, media::test::gifOfTinyFrames(5500, 5500, 64));
    constexpr std::size_t kNoPictureRoom = std::size_t(64) << 20;
    const Case cases[] = {
        {"progressive JPEG claiming 44000 x 44000",
         [] { return decode(media::test::jpegClaimingSize(true, 44000, 44000)); }, "memory"},
        {"baseline JPEG claiming 44000 x 44000",
         [] { return decode(media::test::jpegClaimingSize(false, 44000, 44000)); }, "damaged JPEG"},
        {"JPEG claiming 65000 x 65000",
         [] { return decode(media::test::jpegClaimingSize(false, 65000, 65000)); },
         "too large to open (65000 x 65000 pixels)"},
        {"JPEG cut short", [] { return decode(media::test::truncatedJpeg(0.6)); }, "damaged JPEG"},
        {"PNG whose text chunk claims 1.9 GB",
         [] { return decode(media::test::pngWithHugeTextChunk(0x71000000)); }, "damaged PNG"},
        {"PNG cut short", [] { return decode(media::test::truncatedPng(0.7)); }, "damaged PNG"},
        {"TIFF whose strip lies beyond its end", [] { return decode(media::test::tiffWithMissingStrip()); },
         "TIFF"},
        {"GIF of 64 one-pixel frames on a 5500 x 5500 screen",
         [] { return decode(media::test::gifOfTinyFrames(5500, 5500, 64)); }, "memory limit"},
        {"the same GIF, opened with no room for one picture of its screen",
         [] { return decode(media::test::gifOfTinyFrames(5500, 5500, 64)); },
         "more frames than the memory limit", 60, kNoPictureRoom},
        {"the same GIF's file as the grid thumbnail decodes it, with no room for one picture of its screen",
         [&] {
             std::string error;
             const media::ImageRef image = media::imageWithContentsOfFile(vastGif, 5500, &error);
             return Outcome{image == nullptr, error};
         },
         "more frames than the memory limit", 60, kNoPictureRoom},
        {"GIF whose delays are 1 and 65535 hundredths",
         [] { return decode(media::test::gifWithDelays(400, 1, 65535)); }, "frame delays"},
        {"GIF cut after its first frame", [] { return decode(media::test::gifWithoutTrailer(1, false)); },
         "damaged GIF"},
        {"GIF cut inside its third frame", [] { return decode(media::test::gifWithoutTrailer(3, true)); },
         "damaged GIF"},
        {"/dev/zero as a picture", [] { return decodeFile("/dev/zero"); }, "not a regular file"},
        {"a FIFO as a picture", [&] { return decodeFile(fifo); }, "not a regular file"},
        {"a PNG file larger than its kind's cap", [&] { return decodeFile(huge); }, "larger than"},
        {"bytes of no picture kind", [] { return decode(Bytes(64, 'x')); }, "not a JPEG"},
        {"keyed archive of nested lists claiming the bytes remaining",
         [] {
             // Each level: a list tag and a count as large as the bytes that follow allow.
             Bytes bytes = {'Q', 'K', 'A', '1'};
             const std::size_t levels = 200000;
             for (std::size_t i = 0; i < levels; ++i) {
                 const std::uint32_t count = static_cast<std::uint32_t>((levels - i) * 5);
                 bytes.push_back(4);  // List
                 for (int shift = 0; shift < 32; shift += 8) bytes.push_back(std::uint8_t(count >> shift));
             }
             const bool decoded = parameters::archive::decode(bytes).has_value();
             return Outcome{!decoded, decoded ? "" : "refused"};
         },
         "refused"},
        {"parameter far outside its range",
         [] {
             std::string error;
             auto a = parameters::parseParameterAssignment("Sk High-pass Sigma=100000", error);
             return Outcome{!a, error};
         },
         "outside the range"},
        {"preset base chain thousands deep",
         [] {
             std::string table;
             for (int i = 0; i < 5000; ++i) {
                 table += "preset P" + std::to_string(i) + "\nbase " + (i == 0 ? std::string("none") : "P" + std::to_string(i - 1)) +
                          "\nend\n";
             }
             const styles::PresetSource source{"chain.txt", table};
             styles::PresetLibrary library({&source, 1});
             const bool found = library.find(std::string("P4999")) != nullptr;
             std::string message;
             for (const std::string& p : library.problems()) message += p + "\n";
             return Outcome{!found, message};
         },
         "deeper than"},
        // Movies: each once cost gigabytes, minutes or a read outside the movie's bytes.
        {"movie of 1 MiB whose 1000 timed samples of 1 MiB all lie at its start",
         [&] { return readMovie(dir / "overlapping.mov", media::test::movieWithOverlappingSamples(1000)); },
         "refused", kMovieSeconds},
        {"movie whose 1M chunks hold no samples and have 1M samples-to-chunk entries",
         [&] { return readMovie(dir / "stsc.mov", media::test::movieWithLongSampleToChunkTable(1u << 20)); },
         "refused", kMovieSeconds},
        {"movie box of 63 MB of empty 8-byte boxes",
         [&] { return readMovie(dir / "empty-boxes.mov", media::test::movieOfEmptyBoxes(63u << 20)); },
         "refused", kMovieSeconds},
        {"movie whose last box is a track header without payload (read, then edited)",
         [&] {
             // The read finds a track without a matrix; the edit refuses the short header.
             const fs::path path = dir / "short-tkhd.mov";
             const Outcome read = readMovie(path, media::test::movieWithEmptyTrackHeader());
             if (read.refused) return read;
             std::string error;
             media::qt::MovieBoxEdits edits;
             edits.videoTransform = media::AffineTransform{};
             const bool edited = media::qt::applyMovieBoxEdits(path, edits, &error);
             return Outcome{!edited, error};
         },
         "short track header", kMovieSeconds},
    };
    for (const Case& c : cases) {
        std::string death;
        const auto start = std::chrono::steady_clock::now();
        const std::optional<Outcome> outcome = runLimited(c.run, death, c.seconds, c.headroom);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!outcome) {
            ADD_FAILURE() << c.name << ": " << death << " after " << seconds << " s";
            continue;
        }
        std::printf("%s: %s (%.2f s)\n", c.name, outcome->message.c_str(), seconds);
        EXPECT_TRUE(outcome->refused) << c.name << " passed as good";
        EXPECT_NE(outcome->message.find(c.errorPart), std::string::npos) << c.name << ": " << outcome->message;
    }
}

TEST_F(HostileInput, SoundFilesStillDecodeWithinTheLimits) {
    // The limits hold back nothing a real file needs: our own files of each kind decode.
    struct Case {
        const char* name;
        std::function<Outcome()> run;
    };
    const Case cases[] = {
        {"a JPEG of ours", [] { return decode(media::test::truncatedJpeg(1.0)); }},
        {"a PNG of ours", [] { return decode(media::test::truncatedPng(1.0)); }},
        {"a progressive JPEG of ours", [] { return decode(media::test::jpegClaimingSize(true, 16, 16)); }},
        {"a GIF with long and short delays", [] { return decode(media::test::gifWithDelays(4, 2, 300)); }},
        {"a 2000 x 2000 GIF of 20 frames", [] { return decode(media::test::gifOfTinyFrames(2000, 2000, 20)); }},
        {"a movie of ours with metadata items and a timed-metadata track",
         [&] {
             const fs::path path = dir / "ours.mov";
             media::qt::MovieBoxEdits edits;
             edits.items = {{"mdta", media::kContentIdentifierKey, "ABC", media::qt::kDataTypeNameUTF8}};
             edits.metadataTracks.push_back(media::qt::stillImageTimeTrack());
             if (!media::test::makeTestMovie(path, 16, 16, 3, 15) || !media::qt::applyMovieBoxEdits(path, edits, nullptr))
                 return Outcome{true, "the movie could not be made"};
             const std::optional<media::qt::MovieBoxInfo> info = media::qt::readMovieBoxInfo(path);
             const bool complete = info && info->items.size() == 1 && info->tracks.size() == 2 &&
                                   info->tracks[1].samples.size() == 1;
             return Outcome{!complete, complete ? "" : "refused or incomplete"};
         }},
    };
    for (const Case& c : cases) {
        std::string death;
        const std::optional<Outcome> outcome = runLimited(c.run, death);
        ASSERT_TRUE(outcome) << c.name << ": " << death;
        EXPECT_FALSE(outcome->refused) << c.name << ": " << outcome->message;
    }
}

}  // namespace
