// quillora-bench: renders a photograph through the engine on an off-screen device and prints
// one line of timings per look:
//   look=<title> size=<W>x<H> frames=<n> first_ms=<ms> frame_ms=<median ms of later frames> peak_mb=<MiB>
//   textures_mb=<the most texture storage alive at once, MiB>
// Usage: quillora-bench --input PHOTO [--size N] [--mode 0-3] [--style TITLE[,TITLE...]|all]
//                       [--animation TITLE] [--frames N] [--out DIR] [--set "NAME=TEXT"]...
//                       [--gif FILE] [--movie FILE] [--live DIR] [--faces] [--view] [--profile]
// --style with several titles separated by commas applies the looks in turn to one engine (with
// --view, to one render view, as the app does when the user picks one look after another) and
// writes each turn's pictures; a look named again is titled by its turn ("Retro#2").
// --faces detects the faces of the input (upright, as shown) and hands them to the engine before
// rendering; each line then says faces=<n> and, when there are any, the picture searched
// (in=<W>x<H>) and each face found: face=<x>,<y>,<w>x<h>,eyes=<0-2>,mouth=<0|1>.
// --gif, --movie and --live write the boiling frames of the (last) look as the app shares them:
// a looping GIF, the five-second movie, and a Live Photo pair (the first frame as the still plus
// a two-second movie) named LivePhoto.jpg and LivePhoto.mov in DIR.
// --profile prints, after each frame, where its time went: the milliseconds of each stage and of
// each pass (every pass finished before and after it, so the sum is slower than a plain frame), the
// programs compiled and the time spent compiling them, heaviest first; its first line says how
// many passes the frame drew (passes=N). It renders at least two frames, so the second shows a
// frame whose programs are built.
// --warm N runs the application's warm-up first (styles::ProgramWarmer: every listed look drawn
// with the Noise animation, at the stills' frame sides when --size is given, else at a typical
// photograph's display sides, in N processes of its own as the app's, on N threads in this process
// for sides past a photograph's) and prints warm_ms=<ms>
// warmed=<looks>; with --style none it stops there. The looks' timings then show a first frame
// after the warm-up.
// Before a look's first frame, when the look is not marked warm in Mesa's disk cache for the
// frame's size, its code is generated on every core first (styles::warmLook at the frame's size,
// counted in first_ms; the line then ends in look_warm_ms=<ms>), as the app does: not where that
// does not pay (styles::lookWarmUpPays: llvmpipe taking draws one at a time), in the warm-up
// processes the app takes (styles::ProgramWarmer::warmUpProcesses) where it takes them; --look-warm
// N uses N threads instead, 0 none (the look's first frame alone).
// The curvature-limited walks are drawn in the form the app would draw them (styles::warmLook:
// written out where the background warm-up's markers say that form is warm, else the loop);
// --walk-form loop|written-out draws every look in that form instead (the same pictures).
// A still's line says generated=<files>: the entries Mesa's program cache gained from the look's
// picture going in (after its warm-up) to its last frame, so 0 when its frames made no code.
// Every line ends in renderer="<GL_RENDERER>, <GL_VERSION>", the driver drawn on; a still's line
// says before it whether programs read their target by framebuffer fetch or from a copy
// (reads_target=fetch|copy).
// quillora-bench --counts alone prints what bounds the warm-up processes here and how many a look's
// warm-up and the background warm-up take: counts cores=<affinity mask and CPU quota> load=<one
// minute> free_mb=<memory available> cache=<on|off> look_processes=<N> background_processes=<N>.
// --set (repeatable) sets one parameter by name through its text form after the mode; an unknown
// name or a text that does not convert stops the run with a message.
// --view drives the render view instead of the engine, exactly as the app does: the display
// picture (longer side --size) goes in through the view, which builds the line-boil frame
// sequence; then the photograph is rendered at its own size and the display picture put back:
//   look=<title> size=<W>x<H> frames=<n> first_ms=<picture in, sequence built> frame_ms=<per frame of a
//   redrawn sequence> full=<W>x<H> full_ms=<ms> peak_mb=<MiB>
// With --out the sequence's frames are written as <title>-<i>.png and the full-size render as
// <title>-full.png.
// --video FILE takes a video instead of a photograph: every frame goes through the look (and the
// animation) in the render view's re-render, as the app re-renders a video for sharing; with
// --movie OUT the re-rendered movie (H.264 at 15 frames a second, 30 for a time-lapse, the sound
// copied) is kept there:
//   look=<title> video=<W>x<H> source_s=<seconds> frames=<n written> render_s=<s> fps=<frames
//   written per second of rendering> processes=<N> frames_hash=<hash of the frames handed to the
//   movie's writer, in order> peak_mb=<MiB> [segment_peak_mb=<MiB>]
// The video is re-rendered in segments, each by a process of its own (this program started again),
// joined into one movie (render_view/VideoSegments.h): in as many processes as a look's warm-up
// takes here (styles::ProgramWarmer::warmUpProcesses's rule; --video-processes N takes N, 1 one
// process); where it stays in one process, standard error says why once. processes=1 is one
// process; segment_peak_mb the most memory a segment's process took.
#include "bench/BenchArguments.h"
#include <sys/resource.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/FrameProfile.h"
#include "engine/MoxelGraphicsController.h"
#include "graphics/Graphics.h"
#include "media/Bitmap.h"
#include "media/Image.h"
#include "media/FileUtility.h"
#include "media/ImageFiles.h"
#include "media/ImageGeometry.h"
#include "media/LivePhoto.h"
#include "media/VideoSource.h"
#include "media/VideoUtility.h"
#include "parameters/AdjustmentAnimation.h"
#include "parameters/AdjustmentController.h"
#include "parameters/EngineAdjustmentTarget.h"
#include "parameters/ParameterAssignment.h"
#include "parameters/ParameterText.h"
#include "platform/dispatch/Queue.h"
#include "platform/gl/Context.h"
#include "render_view/FaceDetector.h"
#include "render_view/GraphicsView.h"
#include "render_view/VideoAssetController.h"
#include "render_view/VideoSegments.h"
#include "engine/SizeChain.h"
#include "styles/LookWarmUp.h"
#include "styles/ProgramWarmer.h"
#include "styles/StyleRegistry.h"

using engine::MoxelGraphicsController;

namespace {

// The driver the engine draws on, last on each line: renderer="RENDERER, VERSION".
void printRenderer() {
    std::printf(" renderer=\"%s\"", platform::GLContext::rendererDescription().c_str());
}

struct Options {
    std::filesystem::path input;
    int size = 768;
    bool sizeGiven = false;
    int mode = 0;
    std::optional<int> frames;
    std::optional<std::filesystem::path> out;
    std::optional<std::string> style;
    std::optional<std::string> animation;
    std::vector<parameters::ParameterAssignment> assignments;
    std::optional<std::filesystem::path> gif;
    std::optional<std::filesystem::path> movie;
    std::optional<std::filesystem::path> live;
    std::optional<std::filesystem::path> video;
    std::optional<int> videoProcesses;  // none: the warm-up's rule
    std::vector<std::string> arguments;  // after the program's name, as given
    int warmThreads = 0;
    int lookWarmThreads = -1;  // one per hardware thread where the warm-up pays
    std::optional<shaders::WalkForm> walkForm;  // none: as the app chooses
    bool faces = false;
    bool view = false;
    bool profile = false;
    bool sharing() const { return gif || movie || live; }
};

void usage() {
    std::fputs(
        "usage: quillora-bench --input PHOTO [--size N] [--mode 0-3] [--style TITLE[,TITLE...]|all]\n"
        "       quillora-bench --video FILE [--movie OUT] [--style TITLE] [--animation TITLE] [--set ...]\n"
        "                      [--video-processes N]\n"
        "                      [--animation TITLE] [--frames N] [--out DIR] [--set \"NAME=TEXT\"]...\n"
        "                      [--gif FILE] [--movie FILE] [--live DIR] [--faces] [--view] [--profile]\n"
        "                      [--warm THREADS] [--look-warm THREADS] [--walk-form loop|written-out]\n",
        stderr);
}

using bench::parseInt;

std::optional<Options> parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        if (name == "--faces") {
            options.faces = true;
            continue;
        }
        if (name == "--view") {
            options.view = true;
            continue;
        }
        if (name == "--profile") {
            options.profile = true;
            continue;
        }
        if (i + 1 >= argc) return std::nullopt;
        const std::string_view value = argv[++i];
        if (name == "--input") {
            options.input = std::string(value);
        } else if (name == "--size") {
            if (!parseInt(value, 1, 16384, options.size)) return std::nullopt;
            options.sizeGiven = true;
        } else if (name == "--mode") {
            if (!parseInt(value, 0, 3, options.mode)) return std::nullopt;
        } else if (name == "--frames") {
            int frames = 0;
            if (!parseInt(value, 1, 100000, frames)) return std::nullopt;
            options.frames = frames;
        } else if (name == "--out") {
            options.out = std::string(value);
        } else if (name == "--gif") {
            options.gif = std::string(value);
        } else if (name == "--movie") {
            options.movie = std::string(value);
        } else if (name == "--live") {
            options.live = std::string(value);
        } else if (name == "--video") {
            options.video = std::string(value);
        } else if (name == "--video-processes") {
            int processes = 0;
            if (!parseInt(value, 1, 1024, processes)) return std::nullopt;
            options.videoProcesses = processes;
        } else if (name == "--warm") {
            if (!parseInt(value, 1, 64, options.warmThreads)) return std::nullopt;
        } else if (name == "--look-warm") {
            if (!parseInt(value, 0, 64, options.lookWarmThreads)) return std::nullopt;
        } else if (name == "--walk-form") {
            if (value == "loop")
                options.walkForm = shaders::WalkForm::Loop;
            else if (value == "written-out")
                options.walkForm = shaders::WalkForm::WrittenOut;
            else
                return std::nullopt;
        } else if (name == "--style") {
            options.style = std::string(value);
        } else if (name == "--animation") {
            options.animation = std::string(value);
        } else if (name == "--set") {
            std::string error;
            std::optional<parameters::ParameterAssignment> assignment =
                parameters::parseParameterAssignment(value, error);
            if (!assignment) {
                std::fprintf(stderr, "quillora-bench: --set %.*s: %s\n", static_cast<int>(value.size()),
                             value.data(), error.c_str());
                return std::nullopt;
            }
            options.assignments.push_back(std::move(*assignment));
        } else {
            return std::nullopt;
        }
    }
    if (options.input.empty() && !options.video) return std::nullopt;
    options.arguments.assign(argv + 1, argv + argc);
    return options;
}

const char* modeTitle(int mode) {
    static const char* kTitles[4] = {"Moxel", "Squiggle Original", "None with Color Adjustments", "None"};
    return kTitles[std::clamp(mode, 0, 3)];
}

std::string number(double value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    return std::string(buffer, result.ptr);
}

// The faces found: faces=<n>, then for each face=<x>,<y>,<w>x<h>,eyes=<0-2>,mouth=<0|1> in pixels
// of the upright picture searched (in=<W>x<H>).
void printFaces(const render_view::FaceDetection& detection) {
    std::printf(" faces=%zu", detection.faces.size());
    if (detection.faces.empty()) return;
    std::printf(" in=%dx%d", detection.width, detection.height);
    for (const render_view::DetectedFace& face : detection.faces)
        std::printf(" face=%ld,%ld,%ldx%ld,eyes=%d,mouth=%d", std::lround(face.x), std::lround(face.y),
                    std::lround(face.width), std::lround(face.height),
                    static_cast<int>(face.hasLeftEye) + static_cast<int>(face.hasRightEye), face.hasMouth ? 1 : 0);
}

double peakMebibytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
}

media::ImageRef imageFromRendered(const RenderedImage& rendered) {
    // The engine's pixels are B, G, R and an unused byte (32-bit little-endian, alpha skipped).
    auto bitmap = std::make_shared<media::Bitmap>();
    bitmap->width = rendered.width;
    bitmap->height = rendered.height;
    bitmap->bytesPerRow = rendered.bytesPerRow;
    bitmap->format = {8, 32, media::AlphaInfo::NoneSkipFirst, media::ByteOrder::Little32, false};
    bitmap->data = rendered.pixels;
    return media::Image::create(bitmap);
}

// Writes the picture as PNG; a failure is said with its cause.
bool writePng(const media::Image& image, const std::filesystem::path& path) {
    const std::vector<std::uint8_t> bytes = media::pngRepresentationWithMetadata(image, nullptr);
    std::string error = "the picture could not be encoded";
    if (!bytes.empty() && media::writeFileAtomically(path, bytes, &error)) return true;
    std::fprintf(stderr, "quillora-bench: cannot write %s: %s\n", path.string().c_str(), error.c_str());
    return false;
}

bool writePng(const RenderedImage& rendered, const std::filesystem::path& path) {
    const media::ImageRef image = imageFromRendered(rendered);
    if (!image) std::fprintf(stderr, "quillora-bench: cannot write %s: no picture\n", path.string().c_str());
    return image != nullptr && writePng(*image, path);
}

// Puts files the media code wrote into its private folder where the user asked for them, over
// what was there: each whole, or (with its cause said) every one of them as it was.
bool deliver(const std::vector<std::pair<std::filesystem::path, std::filesystem::path>>& files) {
    std::error_code ec;
    for (const auto& [from, to] : files)
        if (to.has_parent_path()) std::filesystem::create_directories(to.parent_path(), ec);
    std::string error;
    const bool ok = media::copyFilesOver(files, &error);
    for (const auto& [from, to] : files) media::HMFileUtility::markUniqueFilenameForDelete(from.string());
    if (!ok) std::fprintf(stderr, "quillora-bench: %s\n", error.c_str());
    return ok;
}

// The boiling frames written as the app's sharing writes them: GIF, five-second movie, Live Photo.
bool share(const Options& options, const std::vector<media::ImageRef>& frames, double frameRate) {
    if (frames.empty()) return false;
    const double step = 1.0 / (frameRate > 0 ? frameRate : 8.0);
    const media::Size size{static_cast<double>(frames[0]->pixelWidth()), static_cast<double>(frames[0]->pixelHeight())};
    bool ok = true;
    if (options.gif) {
        media::ImageRef gif;
        media::gifFromImageBlock(
            [&](double seconds) -> media::BitmapRef {
                const auto index = static_cast<std::size_t>(std::llround(seconds / step));
                return index < frames.size() ? frames[index]->bitmap() : nullptr;
            },
            static_cast<float>(step), static_cast<double>(frames.size()), [&](media::ImageRef image) { gif = image; },
            true);
        std::error_code ec;
        if (options.gif->has_parent_path()) std::filesystem::create_directories(options.gif->parent_path(), ec);
        std::string error;
        bool written = false;
        if (!gif || !gif->hasAssociatedGifData())
            error = "the GIF could not be made";
        else
            written = media::writeFileAtomically(*options.gif, *gif->associatedGifData(), &error);
        if (!written)
            std::fprintf(stderr, "quillora-bench: cannot write %s: %s\n", options.gif->string().c_str(),
                         error.c_str());
        ok = written && ok;
    }
    if (options.movie) {
        const media::MovieResult movie = media::imagesToVideoFile(frames, size, 5.0, step);
        if (!movie.ok()) std::fprintf(stderr, "quillora-bench: the movie failed: %s\n", movie.error.c_str());
        ok = movie.ok() && deliver({{*movie.url, *options.movie}}) && ok;
    }
    if (options.live) {
        const media::MovieResult movie = media::imagesToVideoFile(frames, size, 2.0, step);
        media::VideoAssetRef asset = movie.ok() ? media::VideoAsset::open(*movie.url) : nullptr;
        media::Metadata metadata;
        metadata.autoPopulateMetadata(media::kAutoPopulateDateOriginal | media::kAutoPopulateDateDigitized |
                                      media::kAutoPopulateSoftware | media::kAutoPopulateOrientationUp);
        media::LivePhotoRef live;
        std::string error = movie.error;
        if (asset)
            media::livePhotoWithImage(*frames[0], *asset, &metadata,
                                      [&](media::LivePhotoRef l, const std::string& e) {
                                          live = l;
                                          error = e;
                                      },
                                      false);
        if (movie.ok()) media::HMFileUtility::markUniqueFilenameForDelete(movie.url->string());
        if (!live) std::fprintf(stderr, "quillora-bench: the Live Photo failed: %s\n", error.c_str());
        // The still and its movie go together: both new, or both as they were.
        ok = live &&
             deliver({{*live->livePhotoResourcePhotoURL(), *options.live / "LivePhoto.jpg"},
                      {*live->livePhotoResourceVideoURL(), *options.live / "LivePhoto.mov"}}) &&
             ok;
        if (live) std::printf("live identifier=%s\n", live->identifier().c_str());
    }
    return ok;
}

// The title of the look at `index` of the list: a look named again later in a list is told apart
// by its turn ("Retro#2"), so that each turn's pictures keep their own files.
std::string stepTitle(const std::vector<const styles::StylePreset*>& looks, std::size_t index) {
    const styles::StylePreset* look = looks[index];
    std::string title = look->title().empty() ? std::string(look->className()) : std::string(look->title());
    const auto turn = std::count(looks.begin(), looks.begin() + static_cast<std::ptrdiff_t>(index), look) + 1;
    if (turn > 1) title += "#" + std::to_string(turn);
    return title;
}

// The look's file-name stem: a title may hold a slash ("B/W"), which becomes a dash.
std::string fileStem(std::string title) {
    std::replace(title.begin(), title.end(), '/', '-');
    return title;
}

void pumpMainQueue() {
    while (platform::dispatch::mainQueue().runPending() > 0) {
    }
}

// The frames go through the render view as the app drives it: picture input, the line-boil
// sequence, the full-size render.
int runThroughView(const Options& options, const std::vector<const styles::StylePreset*>& looks,
                   const parameters::AdjustmentAnimation* animation, const media::ImageRef& photograph) {
    using Clock = std::chrono::steady_clock;
    const auto since = [](Clock::time_point start) {
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    const double longer = std::max(photograph->size().width, photograph->size().height);
    const double scale = std::min(1.0, static_cast<double>(options.size) / longer);
    const media::Size displaySize{std::max(1.0, std::round(photograph->size().width * scale)),
                                  std::max(1.0, std::round(photograph->size().height * scale))};
    const media::ImageRef display = media::highQualityResizedImage(*photograph, displaySize, false);
    if (!display) {
        std::fputs("quillora-bench: cannot resize the picture\n", stderr);
        return 1;
    }

    parameters::AdjustmentAnimationController& settings = parameters::AdjustmentAnimationController::shared();
    if (animation != nullptr) {
        settings.setSquiggleFrameCount(options.frames ? static_cast<unsigned>(*options.frames) : animation->frames);
        settings.setSquiggleFramerate(animation->framerate);
        settings.setSquiggleUseCache(animation->cacheEnabled);
    } else {
        settings.setSquiggleFrameCount(options.frames ? static_cast<unsigned>(*options.frames) : 1u);
    }
    render_view::GraphicsView::Options viewOptions;
    viewOptions.frame = {0, 0, displaySize.width, displaySize.height};
    viewOptions.contentScale = 1;
    render_view::GraphicsView view(viewOptions);
    if (!view.renderer().hasDevice()) {
        std::fputs("quillora-bench: no OpenGL ES 3 context\n", stderr);
        return 1;
    }
    if (animation != nullptr) {
        for (const parameters::AdjustmentAnimation::Setting& setting : animation->settings()) {
            if (setting.isNumber) {
                view.setAdjustment(setting.key, setting.number);
            } else {
                view.setAdjustmentWithDescription(setting.key, setting.text);
            }
        }
    }
    // Faces are found by the view itself, on its renderer queue, in the picture being set.
    auto found = std::make_shared<render_view::FaceDetection>();
    if (options.faces) {
        view.setDetectFeatures(true);
        view.setFaceDetector([found](const media::ImageRef& picture) {
            *found = render_view::DetectUtility::detectFaceFeaturesInImage(*picture);
            return *found;
        });
    }
    const parameters::AdjustmentNameSet excluded =
        parameters::AdjustmentController::adjustmentsToExcludeFromAdjustmentSets();
    std::vector<const styles::StylePreset*> todo = looks;
    if (todo.empty()) todo.push_back(nullptr);
    for (std::size_t step = 0; step < todo.size(); ++step) {
        const styles::StylePreset* look = todo[step];
        std::string title = modeTitle(options.mode);
        if (look != nullptr) {
            view.setAdjustments(look->dictionary(), &excluded, true);
            title = stepTitle(todo, step);
        } else {
            view.setAdjustmentWithDescription("Moxel Style", modeTitle(options.mode));
        }
        for (const parameters::ParameterAssignment& assignment : options.assignments)
            view.setAdjustment(assignment.key, assignment.value);

        // The picture goes in: the view draws it, which builds the whole sequence.
        auto start = Clock::now();
        view.squiggleCacheShouldUpdate();
        view.setImageWithImage(display);
        pumpMainQueue();
        const double first = since(start);
        // A redraw (what a parameter change does) builds the sequence again.
        start = Clock::now();
        view.reconstructAndDrawView(false);
        view.renderer().executeBlockAndWaitForCompletion([] {});
        pumpMainQueue();
        const double again = since(start);
        const std::vector<media::ImageRef> frames = view.lineBoil().squiggleImages();
        const media::ImageRef shown = frames.empty() ? view.renderOutputImageView()->image() : frames.front();
        const int frameCount = static_cast<int>(frames.size());

        // The full-size render, then the display picture back in the engine.
        start = Clock::now();
        const render_view::FullSizeResult full = view.drawImageToImage(photograph, display);
        const double fullMs = since(start);
        pumpMainQueue();
        if (!full.image) {
            std::fprintf(stderr, "quillora-bench: the full-size render failed: %s\n", full.error.c_str());
            return 1;
        }
        std::printf("look=%s size=%dx%d frames=%d first_ms=%s frame_ms=%s full=%dx%d full_ms=%s peak_mb=%s",
                    title.c_str(), shown ? shown->pixelWidth() : 0, shown ? shown->pixelHeight() : 0, frameCount,
                    number(first).c_str(), number(frameCount > 0 ? again / frameCount : again).c_str(),
                    full.image->pixelWidth(), full.image->pixelHeight(), number(fullMs).c_str(),
                    number(peakMebibytes()).c_str());
        if (options.faces) printFaces(*found);
        printRenderer();
        std::printf("\n");
        std::fflush(stdout);
        if (options.out) {
            std::vector<media::ImageRef> written = frames;
            if (written.empty() && shown) written.push_back(shown);
            for (std::size_t i = 0; i < written.size(); ++i) {
                const std::filesystem::path path = *options.out / (fileStem(title) + "-" + std::to_string(i) + ".png");
                if (!writePng(*written[i], path)) return 1;
            }
            const std::filesystem::path path = *options.out / (fileStem(title) + "-full.png");
            if (!writePng(*full.image, path)) return 1;
        }
        if (options.sharing() && step + 1 == todo.size() &&
            !share(options, frames, animation != nullptr ? animation->framerate : 8.0))
            return 1;
    }
    return 0;
}

// The hash of a movie's frames: of each frame's hash in turn.
std::string framesHash(const std::vector<std::uint64_t>& hashes) {
    std::vector<std::uint8_t> bytes;
    for (const std::uint64_t h : hashes)
        for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>(h >> (8 * i)));
    const std::uint64_t all = render_view::framePixelsHash(bytes.data(), bytes.size(), static_cast<int>(bytes.size() / 4), 1);
    char text[20];
    const auto [end, error] = std::to_chars(text, text + sizeof text, all, 16);
    return std::string(text, error == std::errc() ? end : text);
}

double childrenPeakMebibytes() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The movie's line, and the movie kept where --movie says.
int reportVideo(const Options& options, const std::string& title, const media::VideoSourceInfo& info,
                const std::filesystem::path& made, double seconds, int processes,
                const std::vector<std::uint64_t>& hashes) {
    media::VideoAssetRef movie = media::VideoAsset::open(made);
    const std::int64_t frames = movie ? movie->facts().frameCount : 0;
    std::printf("look=%s video=%dx%d source_s=%s frames=%lld render_s=%s fps=%s processes=%d frames_hash=%s peak_mb=%s",
                title.c_str(), info.width, info.height, number(info.duration).c_str(), static_cast<long long>(frames),
                number(seconds).c_str(), number(seconds > 0 ? static_cast<double>(frames) / seconds : 0.0).c_str(),
                processes, framesHash(hashes).c_str(), number(peakMebibytes()).c_str());
    if (processes > 1) std::printf(" segment_peak_mb=%s", number(childrenPeakMebibytes()).c_str());
    if (processes <= 1) printRenderer();
    std::printf("\n");
    std::fflush(stdout);
    std::error_code ec;
    std::string error;
    const bool kept = !options.movie || media::copyFileOver(made, *options.movie, &error);
    std::filesystem::remove(made, ec);
    if (!kept) {
        std::fprintf(stderr, "quillora-bench: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

// The look's title as the lines give it.
std::string videoTitle(const Options& options, const styles::StylePreset* look) {
    if (look == nullptr) return modeTitle(options.mode);
    return look->title().empty() ? std::string(look->className()) : std::string(look->title());
}

// A video through the look: the render view's re-render of the whole video into a movie, in
// segments over several processes where it can be; `segment`: this process renders that one.
int runVideo(const Options& options, const std::vector<const styles::StylePreset*>& looks,
             const parameters::AdjustmentAnimation* animation,
             const std::optional<render_view::VideoSegmentJob>& segment) {
    std::string error;
    std::unique_ptr<media::VideoSource> probe = media::VideoSource::open(*options.video, &error);
    media::VideoAssetRef asset = probe ? media::VideoAsset::open(*options.video) : nullptr;
    if (!asset) {
        std::fprintf(stderr, "quillora-bench: cannot read the video: %s\n", error.c_str());
        return 1;
    }
    const media::VideoSourceInfo info = probe->info();
    probe.reset();
    const styles::StylePreset* chosen = looks.empty() ? nullptr : looks.back();
    if (!segment) {
        const int processes = options.videoProcesses
                                  ? *options.videoProcesses
                                  : styles::ProgramWarmer::processCount(styles::ProgramWarmer::thisMachine());
        const auto start = std::chrono::steady_clock::now();
        const render_view::SegmentedVideoResult run =
            render_view::renderVideoInSegments({*options.video, processes, options.arguments, std::nullopt});
        if (run.segmented) {
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (!run.result.movie) {
                std::fprintf(stderr, "quillora-bench: the re-render failed: %s\n", run.result.error.c_str());
                return 1;
            }
            return reportVideo(options, videoTitle(options, chosen), info, *run.result.movie, seconds, run.processes,
                               run.frameHashes);
        }
        std::fprintf(stderr, "quillora-bench: the video is re-rendered in one process: %s\n", run.oneProcess.c_str());
    }
    parameters::AdjustmentAnimationController& settings = parameters::AdjustmentAnimationController::shared();
    if (animation != nullptr) {
        settings.setSquiggleFrameCount(options.frames ? static_cast<unsigned>(*options.frames) : animation->frames);
        settings.setSquiggleFramerate(animation->framerate);
        settings.setSquiggleUseCache(animation->cacheEnabled);
    }
    render_view::GraphicsView::Options viewOptions;
    // The view is as large as the frames the engine is given (as a window would be, at most).
    const auto [viewWidth, viewHeight] = media::sizeWithinBox(info.width, info.height, render_view::kEngineVideoWidth,
                                                              render_view::kEngineVideoHeight);
    viewOptions.frame = {0, 0, static_cast<double>(viewWidth), static_cast<double>(viewHeight)};
    render_view::GraphicsView view(viewOptions);
    if (!view.renderer().hasDevice()) {
        std::fputs("quillora-bench: no OpenGL ES 3 context\n", stderr);
        return 1;
    }
    if (animation != nullptr)
        for (const parameters::AdjustmentAnimation::Setting& setting : animation->settings()) {
            if (setting.isNumber) view.setAdjustment(setting.key, setting.number);
            else view.setAdjustmentWithDescription(setting.key, setting.text);
        }
    const styles::StylePreset* look = looks.empty() ? nullptr : looks.back();
    std::string title = modeTitle(options.mode);
    if (look != nullptr) {
        const parameters::AdjustmentNameSet excluded =
            parameters::AdjustmentController::adjustmentsToExcludeFromAdjustmentSets();
        view.setAdjustments(look->dictionary(), &excluded, true);
        title = look->title().empty() ? std::string(look->className()) : std::string(look->title());
    } else {
        view.setAdjustmentWithDescription("Moxel Style", modeTitle(options.mode));
    }
    for (const parameters::ParameterAssignment& assignment : options.assignments)
        view.setAdjustment(assignment.key, assignment.value);

    if (segment) return render_view::renderVideoSegment(view, asset, *segment);

    std::vector<std::uint64_t> hashes;
    view.videoAssetOutputController().setFrameObserver(
        [&](MediaTime, const void* pixels, std::size_t bytesPerRow, int width, int height) {
            hashes.push_back(render_view::framePixelsHash(pixels, bytesPerRow, width, height));
        });
    const auto start = std::chrono::steady_clock::now();
    bool done = false;
    render_view::VideoRenderResult result;
    view.videoAssetOutputController().processVideoAsset(asset, {}, std::nullopt,
                                                        [&](const render_view::VideoRenderResult& r) {
                                                            result = r;
                                                            done = true;
                                                        });
    platform::dispatch::mainQueue().runUntil([&] { return done; }, std::chrono::hours(24));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    pumpMainQueue();
    if (!result.movie) {
        std::fprintf(stderr, "quillora-bench: the re-render failed: %s\n", result.error.c_str());
        return 1;
    }
    view.videoAssetOutputController().setFrameObserver(nullptr);
    return reportVideo(options, title, info, *result.movie, seconds, 1, hashes);
}

// The profile of the frame just drawn: programs compiled for it, stages and passes, heaviest first.
void printProfile(const std::string& title, int frame, const HM::Graphics::ProgramLinkStatistics& before) {
    const HM::Graphics::ProgramLinkStatistics after = HM::Graphics::programLinkStatistics();
    const engine::profile::Report report = engine::profile::take();
    int passes = 0;
    for (const engine::profile::Line& line : report.passes) passes += line.count;
    std::printf("profile look=%s frame=%d passes=%d programs_compiled=%lld compile_ms=%s\n", title.c_str(),
                frame, passes, after.count - before.count,
                number(after.milliseconds - before.milliseconds).c_str());
    for (const engine::profile::Line& line : report.stages)
        std::printf("  stage %8s ms %4dx  %s\n", number(line.ms).c_str(), line.count, line.name.c_str());
    for (const engine::profile::Line& line : report.passes)
        std::printf("  pass  %8s ms %4dx  %s\n", number(line.ms).c_str(), line.count, line.name.c_str());
    std::printf("  programs built but not drawn with: %zu\n", report.undrawn.size());
    for (const std::string& name : report.undrawn) std::printf("    %s\n", name.c_str());
}

// The looks to render: one listed look or variant by title or class name, several separated by
// commas, every listed look ("all"), or none (the engine's defaults in the chosen mode); empty for
// an unknown title.
std::optional<std::vector<const styles::StylePreset*>> chosenLooks(const Options& options) {
    std::vector<const styles::StylePreset*> looks;
    if (options.style && *options.style == "none") {
        // Nothing to render (with --warm: the warm-up alone).
    } else if (options.style) {
        if (*options.style == "all") {
            for (const styles::ListedLook& listed : styles::listedLooks())
                looks.push_back(styles::findLook(listed.className));
        } else {
            // One look, or several separated by commas, applied in turn to the one engine.
            std::string_view rest = *options.style;
            while (true) {
                const std::size_t comma = rest.find(',');
                const std::string name(rest.substr(0, comma));
                const styles::StylePreset* look = styles::findLookByTitleOrClass(name);
                if (look == nullptr) {
                    std::fprintf(stderr, "quillora-bench: no look is called \"%s\"\n", name.c_str());
                    return std::nullopt;
                }
                looks.push_back(look);
                if (comma == std::string_view::npos) break;
                rest.remove_prefix(comma + 1);
            }
        }
    }
    return looks;
}

// The animation named by --animation: null without one; false for an unknown title.
bool chosenAnimation(const Options& options, const parameters::AdjustmentAnimation*& animation) {
    animation = nullptr;
    if (!options.animation) return true;
    for (const parameters::AdjustmentAnimation& candidate :
         parameters::AdjustmentAnimationController::shared().animations())
        if (candidate.title == *options.animation) animation = &candidate;
    if (animation == nullptr) {
        std::fprintf(stderr, "quillora-bench: no animation is called \"%s\"\n", options.animation->c_str());
        return false;
    }
    return true;
}

// The output folder is checked before any work: a path naming a file is an error, not an abort.
bool outputFolderReady(const Options& options) {
    if (!options.out) return true;
    std::error_code ec;
    std::filesystem::create_directories(*options.out, ec);
    if (ec || !std::filesystem::is_directory(*options.out)) {
        std::fprintf(stderr, "quillora-bench: --out %s is not a folder that can be made or written%s%s\n",
                     options.out->string().c_str(), ec ? ": " : "", ec ? ec.message().c_str() : "");
        return false;
    }
    return true;
}

// The sides of the stills run's output for a picture of these sides: the longer fitted to `size`.
std::pair<int, int> fittedOutput(int width, int height, int size) {
    const double scale = static_cast<double>(size) / static_cast<double>(std::max(width, height));
    const auto side = [scale](int picture) {
        const double fitted = std::min(static_cast<double>(picture) * scale, 16384.0);
        return std::max(1, static_cast<int>(std::lround(fitted)));
    };
    return {side(width), side(height)};
}

// Level 0 of the stills run's frames of the picture (read back: the output's, turned upright).
engine::LevelZero stillsLevelZero(int outputWidth, int outputHeight, int orientation) {
    return engine::levelZeroFor(outputWidth, outputHeight, orientation, {}, true);
}

// Every look's programs generated on the given number of threads on pictures of `sizes` (none:
// the application's typical sides), timed; false when one failed.
bool warmPrograms(int threads, const styles::WarmingSizes& sizes) {
    const auto start = std::chrono::steady_clock::now();
    styles::ProgramWarmer warmer(threads, "Noise", sizes);
    warmer.wait();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("warm_ms=%s warmed=%d failed=%d\n", number(ms).c_str(), warmer.warmedCount(), warmer.failedCount());
    std::fflush(stdout);
    return warmer.failedCount() == 0;
}

// The program cache's entries once Mesa's writer (a thread of its own) has added none for half a
// second, or after five.
long long settledCacheEntries() {
    using Clock = std::chrono::steady_clock;
    const auto limit = Clock::now() + std::chrono::seconds(5);
    long long entries = styles::programCacheEntries();
    auto changed = Clock::now();
    while (Clock::now() < limit && Clock::now() - changed < std::chrono::milliseconds(500)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const long long now = styles::programCacheEntries();
        if (now != entries) {
            entries = now;
            changed = Clock::now();
        }
    }
    return entries;
}

// What bounds the warm-up processes here, and how many each warm-up takes.
void printWarmUpCounts() {
    const styles::ProgramWarmer::Capacity capacity = styles::ProgramWarmer::thisMachine();
    std::printf("counts cores=%d load=%s free_mb=%lld cache=%s look_processes=%d background_processes=%d\n",
                capacity.cores, number(capacity.load).c_str(),
                capacity.freeBytes ? *capacity.freeBytes / 1048576 : -1LL,
                platform::GLContext::diskProgramCacheEnabled() ? "on" : "off",
                styles::ProgramWarmer::warmUpProcesses(), styles::ProgramWarmer::backgroundWarmUpProcesses());
    std::fflush(stdout);
}

// The pixel layout of the stills run's picture: R, G, B, A.
constexpr int kStillsLayout = 2;

// The stills run: the photograph through the engine alone, look by look, frame by frame.
class StillsRun {
public:
    StillsRun(const Options& options, const parameters::AdjustmentAnimation* animation)
        : options_(options), animation_(animation) {}

    // Converts the picture and fits it to the size asked for; false when it cannot be converted.
    bool takePicture(media::ImageRef image) {
        pixels_ = media::convertedPixels(*image->bitmap());
        // R, G, B, A, as the edit screen's display pictures come (and the background warm-up
        // draws): llvmpipe generates other code for the passes that read a B, G, R, A upload.
        for (std::size_t i = 0; i + 3 < pixels_.size(); i += 4) std::swap(pixels_[i], pixels_[i + 2]);
        width_ = image->pixelWidth();
        height_ = image->pixelHeight();
        if (pixels_.empty() || width_ < 1 || height_ < 1) {
            std::fprintf(stderr, "quillora-bench: cannot convert %s\n", options_.input.string().c_str());
            return false;
        }
        // Fit the longer side to the requested size (the output size is given before orientation).
        std::tie(outputWidth_, outputHeight_) = fittedOutput(width_, height_, options_.size);
        orientation_ = static_cast<int>(image->imageOrientation());
        if (options_.faces) faces_ = render_view::DetectUtility::detectFaceFeaturesInImage(*image);
        transposed_ = media::isTransposed(image->imageOrientation());
        return true;
    }

    // The context and the engine, with the animation's settings; false without a context.
    bool startEngine() {
        device_ = HM::Graphics::createDevice(nullptr, true, false, false, false);
        if (device_ == nullptr || !device_->makeCurrent()) {
            std::fputs("quillora-bench: no OpenGL ES 3 context\n", stderr);
            return false;
        }
        device_->setClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        engine_ = std::make_unique<MoxelGraphicsController>();
        if (options_.walkForm) engine_->setWalkForm(*options_.walkForm);
        // Faces are placed in viewport pixels: the viewport is the upright output, as a view showing it.
        if (faces_)
            engine_->setCameraViewport(0, 0, transposed_ ? outputHeight_ : outputWidth_,
                                       transposed_ ? outputWidth_ : outputHeight_);
        target_ = std::make_unique<parameters::EngineAdjustmentTarget>(engine_.get());
        if (animation_ != nullptr) {
            for (const parameters::AdjustmentAnimation::Setting& setting : animation_->settings()) {
                if (setting.isNumber) {
                    target_->setAdjustment(setting.key, setting.number);
                } else {
                    target_->setAdjustmentWithDescription(setting.key, setting.text);
                }
            }
        }
        frames_ = options_.frames ? *options_.frames
                                  : (animation_ != nullptr ? static_cast<int>(std::max(1u, animation_->frames)) : 1);
        if (options_.profile) {
            frames_ = std::max(frames_, 2);
            engine::profile::setEnabled(true);
        }
        return true;
    }

    // Each look (null: the chosen mode alone) with its line; false when a frame failed.
    bool run(std::vector<const styles::StylePreset*> looks) {
        if (looks.empty()) looks.push_back(nullptr);
        for (std::size_t step = 0; step < looks.size(); ++step)
            if (!renderLook(looks[step], looks[step] != nullptr ? stepTitle(looks, step) : std::string(),
                            step + 1 == looks.size()))
                return false;
        engine_.reset();
        device_.reset();
        return true;
    }

private:
    using Clock = std::chrono::steady_clock;

    // What one look's frames gave.
    struct LookFigures {
        std::string title;
        std::vector<double> later;
        std::vector<media::ImageRef> shared;
        double first = 0.0;
        std::optional<double> lookWarmMs;
        long long entriesBefore = 0;  // the program cache's entries as the look's picture went in
        int width = 0, height = 0;
    };

    bool renderLook(const styles::StylePreset* look, const std::string& title, bool last) {
        static const parameters::AdjustmentNameSet excluded =
            parameters::AdjustmentController::adjustmentsToExcludeFromAdjustmentSets();
        LookFigures figures;
        figures.title = modeTitle(options_.mode);
        if (look != nullptr) {
            // A look replaces everything but the names a look never touches (the animation's among them).
            target_->setAdjustments(look->dictionary(), &excluded, false);
            figures.title = title;
        } else {
            engine_->setStyleMode(styleModeOf(options_.mode));
        }
        for (const parameters::ParameterAssignment& assignment : options_.assignments)
            engine_->setAdjustment(assignment.key, true, assignment.value);
        for (int frame = 0; frame < frames_; ++frame)
            if (!renderFrame(look, last, frame, figures)) return false;
        printLookLine(figures);
        return !(options_.sharing() && last &&
                 !share(options_, figures.shared, animation_ != nullptr ? animation_->framerate : 8.0));
    }

    bool renderFrame(const styles::StylePreset* look, bool last, int frame, LookFigures& figures) {
        const HM::Graphics::ProgramLinkStatistics linked = HM::Graphics::programLinkStatistics();
        if (options_.profile) engine::profile::take();
        const auto start = Clock::now();
        // As the app: in warm-up processes of their own where it takes them.
        const int processes = options_.lookWarmThreads < 0 ? styles::ProgramWarmer::warmUpProcesses() : 0;
        if (frame == 0 && look != nullptr && options_.lookWarmThreads != 0 &&
            (options_.lookWarmThreads > 0 || processes > 0 || styles::lookWarmUpPays())) {
            // The profile is of this thread's frame: the workers' engines stay out of it.
            engine::profile::setEnabled(false);
            // At the sides the frame is drawn at (read back: the output's, turned upright).
            const engine::LevelZero level = stillsLevelZero(outputWidth_, outputHeight_, orientation_);
            const std::string_view title =
                animation_ != nullptr ? std::string_view(animation_->title) : std::string_view();
            std::function<bool(const styles::WarmingSizes&)> inProcesses;
            if (processes > 0)
                inProcesses = [look, title, processes](const styles::WarmingSizes& cold) {
                    return styles::ProgramWarmer::drawLookApart(*look, title, processes, kStillsLayout, cold).ok;
                };
            const styles::LookWarmUp warmUp =
                styles::warmLook(*look, title, std::max(0, options_.lookWarmThreads), kStillsLayout,
                                 {{level.width, level.height}}, {}, inProcesses, !options_.walkForm);
            // In the form the app would draw it (written out where the background warm-up left
            // that form's code), unless one was asked for.
            if (!options_.walkForm) engine_->setWalkForm(warmUp.walk);
            engine::profile::setEnabled(options_.profile);
            if (warmUp.ran) figures.lookWarmMs = warmUp.ms;
            if (!warmUp.ok) std::fputs("quillora-bench: the look's warm-up failed\n", stderr);
        }
        if (frame == 0) figures.entriesBefore = styles::programCacheEntries();
        // The picture goes in once per look; the later frames only advance the line boil.
        if (frame == 0 && !engine_->setInputPixels({.time = MediaTime{0, 60, true},
                                                    .bufferWidth = width_,
                                                    .bufferHeight = height_,
                                                    .cropWidth = width_,
                                                    .cropHeight = height_,
                                                    .outputWidth = outputWidth_,
                                                    .outputHeight = outputHeight_,
                                                    .orientation = orientation_,
                                                    .pixelLayout = kStillsLayout,
                                                    .pixels = pixels_.data()})) {
            std::fputs("quillora-bench: the engine refused the picture\n", stderr);
            return false;
        }
        // The engine keeps its own copy: the last look lets the converted picture go.
        if (frame == 0 && last) std::vector<std::uint8_t>().swap(pixels_);
        if (frame == 0 && faces_) render_view::setEngineFaceFeatures(*engine_, *faces_);
        // An animation that caches its frames is drawn as the render view draws it: the first frame
        // draws the layers and fills the line-boil cache, the later ones displace the cached layers.
        if (animation_ != nullptr && animation_->cacheEnabled)
            engine_->setLineBoilCache(frame == 0 ? LineBoilCache::Refresh : LineBoilCache::Reuse);
        engine_->setSquiggleFrameNumber(frame);
        const std::optional<RenderedImage> result = engine_->drawCurrentImageToImage();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (!result) {
            std::fputs("quillora-bench: rendering failed\n", stderr);
            return false;
        }
        if (options_.profile) printProfile(figures.title, frame, linked);
        figures.width = result->width;
        figures.height = result->height;
        if (options_.sharing()) figures.shared.push_back(imageFromRendered(*result));
        if (frame == 0) {
            figures.first = ms;
        } else {
            figures.later.push_back(ms);
        }
        if (options_.out) {
            // A title may hold a slash ("B/W"): the file name takes a dash in its place.
            std::string name = figures.title;
            std::replace(name.begin(), name.end(), '/', '-');
            const std::filesystem::path path = *options_.out / (name + "-" + std::to_string(frame) + ".png");
            if (!writePng(*result, path)) return false;
        }
        return true;
    }

    void printLookLine(const LookFigures& figures) const {
        std::printf("look=%s size=%dx%d frames=%d first_ms=%s frame_ms=%s peak_mb=%s textures_mb=%s",
                    figures.title.c_str(), figures.width, figures.height, frames_, number(figures.first).c_str(),
                    number(median(figures.later)).c_str(), number(peakMebibytes()).c_str(),
                    number(static_cast<double>(HM::Graphics::textureMemoryStatistics().peakBytes) / 1048576.0)
                        .c_str());
        if (faces_) printFaces(*faces_);
        if (figures.lookWarmMs) std::printf(" look_warm_ms=%s", number(*figures.lookWarmMs).c_str());
        std::printf(" generated=%lld", settledCacheEntries() - figures.entriesBefore);
        std::printf(" reads_target=%s", HM::Graphics::capabilitiesOf(*device_).readsTargetByCopy() ? "copy" : "fetch");
        printRenderer();
        std::printf("\n");
        std::fflush(stdout);
    }

    const Options& options_;
    const parameters::AdjustmentAnimation* animation_;
    std::vector<std::uint8_t> pixels_;
    int width_ = 0, height_ = 0, outputWidth_ = 0, outputHeight_ = 0, orientation_ = 0;
    bool transposed_ = false;
    std::optional<render_view::FaceDetection> faces_;
    std::unique_ptr<HM::Graphics::IDevice> device_;
    std::unique_ptr<MoxelGraphicsController> engine_;
    std::unique_ptr<parameters::EngineAdjustmentTarget> target_;
    int frames_ = 1;
};

}  // namespace

int main(int argc, char** argv) {
    // The warm-ups run in a process of their own, as the application's: this program.
    if (const std::optional<int> status = styles::ProgramWarmer::runsWarmUpsApart(argc, argv)) return *status;
    // A segment of a video, for the process that started this one (its arguments then end so).
    const std::optional<render_view::VideoSegmentJob> segment = render_view::takeVideoSegmentArguments(argc, argv);
    if (argc == 2 && std::string_view(argv[1]) == "--counts") {
        printWarmUpCounts();
        return 0;
    }
    const std::optional<Options> parsed = parse(argc, argv);
    if (!parsed) {
        usage();
        return 2;
    }
    const Options& options = *parsed;
    const std::optional<std::vector<const styles::StylePreset*>> looks = chosenLooks(options);
    const parameters::AdjustmentAnimation* animation = nullptr;
    if (!looks || !chosenAnimation(options, animation) || !outputFolderReady(options)) return 2;
    media::ImageRef image;
    if (!options.video) {
        std::string readError;
        image = media::imageWithContentsOfFile(options.input, media::maximumHighResolutionImageSize(),
                                               &readError);
        if (image == nullptr || image->bitmap() == nullptr) {
            std::fprintf(stderr, "quillora-bench: cannot read %s\n", readError.c_str());
            return 1;
        }
    }
    if (options.warmThreads > 0 && !segment) {
        // With --size, at the sides of the stills' frames, as a look's warm-up before its first frame.
        styles::WarmingSizes sizes;
        if (options.sizeGiven && image != nullptr && !options.view) {
            const auto [width, height] =
                fittedOutput(image->pixelWidth(), image->pixelHeight(), options.size);
            const engine::LevelZero level =
                stillsLevelZero(width, height, static_cast<int>(image->imageOrientation()));
            sizes.emplace_back(level.width, level.height);
        }
        const bool warmed = warmPrograms(options.warmThreads, sizes);
        if (options.style && *options.style == "none") return warmed ? 0 : 1;
    }
    if (options.video) return runVideo(options, *looks, animation, segment);
    if (options.view) return runThroughView(options, *looks, animation, image);
    StillsRun stills(options, animation);
    if (!stills.takePicture(image)) return 1;
    // The decoded picture is not needed once converted: at a full-size still it is as large as a
    // frame's texture, so it goes before the engine starts.
    image.reset();
    if (!stills.startEngine() || !stills.run(*looks)) return 1;
    return 0;
}
