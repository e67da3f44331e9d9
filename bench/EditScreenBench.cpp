// quillora-edit-bench: the edit screen off screen, timed as a user sees it. The application's root
// and edit screens are made as the program makes them (without the background warm-up), a photograph
// is opened from the root screen, and then the looks are picked on the style picker one after the
// other, as a tap on the carousel picks them; the times are taken on the main thread from what the
// render view hands its output view (what the edit screen paints):
//   open size=<W>x<H> original_ms=<the photograph shown unstyled> busy_ms=<the busy indicator shown>
//        first_ms=<the first drawing shown> boil_ms=<the boil playing> generated=<files, as a look's>
//   look=<title> size=<W>x<H> shown_ms=<tap to the new look's first frame on screen>
//        boil_ms=<from then to its boil playing> busy=<passes in which the busy indicator showed>/<passes>
//        stall_ms=<the longest the main thread's event loop went without turning, over the passes>
//        (with --verbose each pass's line adds sign_ms=<the sign that the looks are being prepared shown>)
//   wave swipes=<N> stall_ms=<the same while the wave screen opens and its settings are swiped>
//        swipe_first_ms=<the first swipe's, from its release to its new boil playing>
//        swipe_ms=<the median of those over the swipes> swipe_max_ms=<the longest>
//        busy=<swipes that built a new boil during which the busy indicator showed>/<such swipes>
//        share_off=<such swipes during which Share was disabled>/<such swipes>
//   apply look=<title> main_ms=<the main thread's part of applying the look's dictionary to the
//        render view, as the look queue applies it> renderer_ms=<the renderer's part: the engine
//        taking every setting handed to it> (medians over --apply N applications, 10 unless given,
//        each after another look; 0 leaves the line out)
// The open line carries stall_ms too. The stall is measured by a watchdog: a precise 1 ms timer on
// the main thread whose longest gap between two firings is the longest the main thread was held
// (by a wait for the renderer, a long computation or a blocking call).
// Every look is picked --passes times (3 unless given), in the order given, and the medians are
// printed; every pass and every swipe is printed too with --verbose.
// Usage: quillora-edit-bench --input PHOTO [--looks "Original,Marker,..."] [--passes N]
//                            [--window WxH] [--settle MS] [--warm THREADS]
//                            [--background-warm THREADS] [--apply N] [--verbose]
// The screen runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise. Mesa's program
// cache is the application's (MESA_SHADER_CACHE_DIR when set). --warm N runs the program's
// background warm-up (styles::ProgramWarmer in N processes of its own, for the frames a user meets:
// styles::userPatternSizes) to its end before the photograph is
// opened, and prints warm_ms=<ms>: the looks are then timed as after a finished warm-up. (Looks are
// marked warm per executable, so this program's markers are its own.) --background-warm N starts
// that warm-up in N processes as the program does, at the start before the photograph is opened,
// and lets it run behind the picks (a user's first start). Each look line ends in generated=<files>: the
// entries Mesa's program cache gained while the look was first picked and drawn (its first pass), so
// 0 when the look's first frame generated no code.
#include "bench/BenchArguments.h"
#include "app/EditPickers.h"
#include "app/MoxelAppSettings.h"
#include "app/MoxelEditViewController.h"
#include "app/MoxelViewController.h"
#include "app/OpenedFiles.h"
#include "app/screens/WaveView.h"
#include "app/screens/WaveViewController.h"
#include "ui/ButtonSelectView.h"
#include "parameters/AdjustmentController.h"
#include "parameters/AdjustmentStyle.h"
#include "render_view/GraphicsView.h"
#include "render_view/OutputImageView.h"
#include "render_view/widgets/GraphicsContentView.h"
#include "render_view/widgets/GraphicsViewWidget.h"
#include "styles/LookWarmUp.h"
#include "styles/ProgramWarmer.h"
#include "styles/StyleRegistry.h"
#include "ui/ButtonView.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The longest time the main thread's event loop goes without turning: a 1 ms precise timer whose
// gaps between firings are measured; restart() begins a new measurement.
class LoopWatchdog {
public:
    LoopWatchdog() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        timer_.start();
    }
    void restart() {
        last_ = Clock::now();
        longest_ = 0.0;
    }
    // The longest gap so far, counting the one still open.
    double longestMs() const { return std::max(longest_, msSince(last_)); }

private:
    void tick() {
        longest_ = std::max(longest_, msSince(last_));
        last_ = Clock::now();
    }

    QTimer timer_;
    Clock::time_point last_ = Clock::now();
    double longest_ = 0.0;
};

std::string number(double value) {
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1);
    return std::string(text, written.ptr);
}

std::string number3(double value) {
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 3);
    return std::string(text, written.ptr);
}

std::string optionalNumber(const std::optional<double>& value) { return value ? number(*value) : std::string("-"); }

double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Options {
    std::filesystem::path input;
    std::vector<std::string> looks = {"Original", "Marker", "Smooth", "Messy",  "3-Tone", "Comic",
                                      "Flat",     "Defined", "Cartoon", "B/W", "Retro",  "Hatched"};
    int passes = 3;
    int width = 1280, height = 800;
    int settleMs = 500;
    int warmThreads = 0;
    int backgroundWarmThreads = 0;
    int applyPasses = 10;
    bool verbose = false;
};

using bench::parseInt;

std::optional<Options> parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        if (name == "--verbose") {
            options.verbose = true;
            continue;
        }
        if (i + 1 >= argc) return std::nullopt;
        const std::string_view value = argv[++i];
        if (name == "--input") {
            options.input = std::filesystem::path(std::string(value));
        } else if (name == "--looks") {
            options.looks.clear();
            std::size_t from = 0;
            while (from <= value.size()) {
                const std::size_t comma = std::min(value.find(',', from), value.size());
                if (comma > from) options.looks.emplace_back(value.substr(from, comma - from));
                from = comma + 1;
            }
        } else if (name == "--passes") {
            if (!parseInt(value, 1, 100, options.passes)) return std::nullopt;
        } else if (name == "--warm") {
            if (!parseInt(value, 1, 64, options.warmThreads)) return std::nullopt;
        } else if (name == "--background-warm") {
            if (!parseInt(value, 1, 64, options.backgroundWarmThreads)) return std::nullopt;
        } else if (name == "--apply") {
            if (!parseInt(value, 0, 1000, options.applyPasses)) return std::nullopt;
        } else if (name == "--settle") {
            if (!parseInt(value, 0, 60000, options.settleMs)) return std::nullopt;
        } else if (name == "--window") {
            const std::size_t x = value.find('x');
            if (x == std::string_view::npos || !parseInt(value.substr(0, x), 320, 8192, options.width) ||
                !parseInt(value.substr(x + 1), 240, 8192, options.height))
                return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    if (options.input.empty() || options.looks.empty()) return std::nullopt;
    return options;
}

// Turns the event loop (in steps of about a millisecond) until the condition holds; false after
// the time-out.
bool turnUntil(const std::function<bool()>& condition, double timeoutMs, const std::function<void()>& step = {}) {
    const auto start = Clock::now();
    while (!condition()) {
        if (msSince(start) > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (step) step();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return true;
}

void turnFor(double ms) {
    turnUntil([] { return false; }, ms);
}

// A mouse event sent to the widget at a point of its own.
void sendMouse(QWidget* widget, QEvent::Type kind, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent event(kind, at, widget->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// A tap in the middle of the widget.
void tap(QWidget* widget) {
    const QPointF middle(widget->width() / 2.0, widget->height() / 2.0);
    sendMouse(widget, QEvent::MouseButtonPress, middle, Qt::LeftButton, Qt::LeftButton);
    sendMouse(widget, QEvent::MouseButtonRelease, middle, Qt::LeftButton, Qt::NoButton);
}

}  // namespace

int main(int argc, char** argv) {
    // The warm-ups run in a process of their own, as the application's: this program.
    if (const std::optional<int> status = styles::ProgramWarmer::runsWarmUpsApart(argc, argv)) return *status;
    const std::optional<Options> parsed = parse(argc, argv);
    if (!parsed) {
        std::fputs(
            "usage: quillora-edit-bench --input PHOTO [--looks \"Original,Marker,...\"] [--passes N]\n"
            "                           [--window WxH] [--settle MS] [--warm THREADS]\n"
            "                           [--background-warm THREADS] [--apply N] [--verbose]\n",
            stderr);
        return 2;
    }
    const Options& options = *parsed;
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);

    const app::OpenedPicture picture = app::openPictureFile(options.input);
    if (!picture.ok()) {
        std::fprintf(stderr, "quillora-edit-bench: %s\n", qPrintable(picture.error));
        return 1;
    }
    styles::registerStylePresets();
    const auto& styles = parameters::AdjustmentStyleController::shared().styles();
    std::vector<std::pair<int, std::string>> looks;
    for (const std::string& title : options.looks) {
        int index = -1;
        for (std::size_t i = 0; i < styles.size(); ++i)
            if (styles[i]->title() == title) index = static_cast<int>(i);
        if (index < 0) {
            std::fprintf(stderr, "quillora-edit-bench: no look titled %s\n", title.c_str());
            return 2;
        }
        looks.emplace_back(index, title);
    }

    if (options.warmThreads > 0) {
        const auto start = Clock::now();
        styles::ProgramWarmer warmer(options.warmThreads, "Noise", styles::userPatternSizes());
        warmer.wait();
        std::printf("warm_ms=%s warmed=%d failed=%d\n", number(msSince(start)).c_str(), warmer.warmedCount(),
                    warmer.failedCount());
        std::fflush(stdout);
    }

    // The screens as the program makes them, with settings of their own.
    QTemporaryDir dir;
    app::MoxelAppSettings settings(dir.filePath(QStringLiteral("config/settings.json")));
    settings.helpShownSlider = true;
    app::MoxelViewController root(settings);
    root.resize(options.width, options.height);
    root.accessRequestDelay = 0.05;
    root.picturesFolder = dir.filePath(QStringLiteral("Pictures")).toStdString();
    auto* edit = new app::MoxelEditViewController(settings, app::EditSession::create(), &root);
    app::installEditScreen(root, *edit);
    // The program's background warm-up, started as the program starts it: at the start, for the
    // frames a user meets.
    std::unique_ptr<styles::ProgramWarmer> backgroundWarmer;
    if (options.backgroundWarmThreads > 0)
        backgroundWarmer = std::make_unique<styles::ProgramWarmer>(options.backgroundWarmThreads, "Noise",
                                                                   styles::userPatternSizes());
    root.show();
    turnFor(200);

    LoopWatchdog watchdog;
    render_view::GraphicsView& view = edit->renderView();
    render_view::GraphicsViewWidget* widget = edit->graphicsView()->graphicsView();
    const auto output = [&view]() { return view.renderOutputImageView(); };
    // The busy indicator is up from its start (while it fades in, a snapshot stands in for it).
    const auto busyShown = [edit] {
        const screens::WaveView* busy = edit->squiggleAnimationWaveView();
        return edit->squiggleAnimationEnabled() || (busy != nullptr && busy->isVisible());
    };
    const auto boiling = [&](const std::vector<media::ImageRef>& before) {
        ui::AnimatedImageView* shown = widget->outputWidget();
        const std::vector<media::ImageRef> now = view.lineBoil().squiggleImages();
        return shown != nullptr && shown->isAnimating() && now.size() >= 2 &&
               (before.empty() || now.front() != before.front());
    };

    // The photograph opened from the root screen.
    {
        std::optional<double> originalMs, busyMs, firstMs;
        const long long entriesBefore = styles::programCacheEntries();
        const auto start = Clock::now();
        watchdog.restart();
        root.openPicture(picture);
        const auto watch = [&] {
            render_view::OutputImageView* out = output();
            const media::ImageRef still = out != nullptr ? out->image() : nullptr;
            const media::ImageRef loaded = edit->document().images().displaySizeImage();
            if (!originalMs && still != nullptr && still == loaded) originalMs = msSince(start);
            if (!firstMs && out != nullptr &&
                ((still != nullptr && still != loaded) || !out->animationImages().empty()))
                firstMs = msSince(start);
            if (!busyMs && busyShown()) busyMs = msSince(start);
        };
        if (!turnUntil([&] { return boiling({}); }, 600000, watch)) {
            std::fputs("quillora-edit-bench: the photograph's boil never played\n", stderr);
            return 1;
        }
        const double boilMs = msSince(start);
        const double stallMs = watchdog.longestMs();
        // Mesa writes its cache's entries on a thread of its own: counted after the looks' settling.
        turnFor(options.settleMs);
        const long long generated = styles::programCacheEntries() - entriesBefore;
        const media::ImageRef display = edit->document().images().displaySizeImage();
        std::printf("open size=%dx%d original_ms=%s busy_ms=%s first_ms=%s boil_ms=%s stall_ms=%s generated=%lld\n",
                    display ? display->pixelWidth() : 0, display ? display->pixelHeight() : 0,
                    optionalNumber(originalMs).c_str(), optionalNumber(busyMs).c_str(),
                    optionalNumber(firstMs).c_str(), number(boilMs).c_str(), number(stallMs).c_str(), generated);
        std::fflush(stdout);
    }

    // The style picker up, as a tap on its button brings it.
    if (!edit->styleButtonView()->showing()) edit->styleButtonView()->toggleShowing(true);
    app::EditPicker* picker = edit->styleViewController();
    turnFor(options.settleMs);

    std::map<std::string, std::vector<double>> shownTimes, boilTimes;
    std::map<std::string, double> stallTimes;
    std::map<std::string, int> busyCount;
    std::map<std::string, long long> generated;
    int current = picker->selectedIndex();
    for (int pass = 0; pass < options.passes; ++pass) {
        for (const auto& [index, title] : looks) {
            if (index == current) {
                // The same look again changes nothing: pick another first.
                const int other = index == 0 ? 1 : 0;
                const std::vector<media::ImageRef> before = view.lineBoil().squiggleImages();
                picker->tap(other);
                turnUntil([&] { return boiling(before); }, 600000);
                turnFor(options.settleMs);
            }
            const std::vector<media::ImageRef> before = view.lineBoil().squiggleImages();
            render_view::OutputImageView* out = output();
            const media::ImageRef stillBefore = out != nullptr ? out->image() : nullptr;
            std::optional<double> shownMs, busyMs, signMs;
            const long long entriesBefore = styles::programCacheEntries();
            const auto start = Clock::now();
            watchdog.restart();
            picker->tap(index);
            const auto watch = [&] {
                render_view::OutputImageView* o = output();
                const media::ImageRef still = o != nullptr ? o->image() : nullptr;
                if (!shownMs && still != nullptr && still != stillBefore &&
                    std::find(before.begin(), before.end(), still) == before.end())
                    shownMs = msSince(start);
                if (!busyMs && busyShown()) busyMs = msSince(start);
                if (!signMs && edit->looksPreparedSign() != nullptr && edit->looksPreparedSign()->isVisible())
                    signMs = msSince(start);
            };
            if (!turnUntil([&] { return boiling(before); }, 600000, watch)) {
                std::fprintf(stderr, "quillora-edit-bench: %s never boiled\n", title.c_str());
                return 1;
            }
            const double boilMs = msSince(start);
            stallTimes[title] = std::max(stallTimes[title], watchdog.longestMs());
            // A sequence installed at once (no first frame of its own on screen before it).
            if (!shownMs) shownMs = boilMs;
            current = index;
            shownTimes[title].push_back(*shownMs);
            boilTimes[title].push_back(boilMs - *shownMs);
            if (busyMs) ++busyCount[title];
            if (options.verbose) {
                std::printf("pass=%d look=%s shown_ms=%s boil_ms=%s busy_ms=%s sign_ms=%s stall_ms=%s\n", pass + 1,
                            title.c_str(), number(*shownMs).c_str(), number(boilMs - *shownMs).c_str(),
                            optionalNumber(busyMs).c_str(), optionalNumber(signMs).c_str(),
                            number(watchdog.longestMs()).c_str());
                std::fflush(stdout);
            }
            turnFor(options.settleMs);
            if (pass == 0) generated[title] = styles::programCacheEntries() - entriesBefore;
        }
    }
    const media::ImageRef display = edit->document().images().displaySizeImage();
    for (const auto& [index, title] : looks) {
        std::printf("look=%s size=%dx%d shown_ms=%s boil_ms=%s busy=%d/%d stall_ms=%s generated=%lld\n",
                    title.c_str(), display ? display->pixelWidth() : 0, display ? display->pixelHeight() : 0,
                    number(median(shownTimes[title])).c_str(), number(median(boilTimes[title])).c_str(),
                    busyCount[title], options.passes, number(stallTimes[title]).c_str(), generated[title]);
    }
    std::fflush(stdout);

    // Each look's dictionary applied to the render view as the look queue applies it, alternating
    // with the next look so that every application changes settings. The renderer is held at a gate
    // while the main thread hands the settings over, so that its part is timed apart from the main
    // thread's: from the gate's opening to a block queued after the settings.
    if (options.applyPasses > 0) {
        const parameters::AdjustmentNameSet excluded =
            parameters::AdjustmentController::adjustmentsToExcludeFromAdjustmentSets();
        const auto dictionaryOf = [&styles](int index) {
            return styles[static_cast<std::size_t>(index)]->adjustments().value_or(
                parameters::AdjustmentDictionary{});
        };
        const auto applyTimed = [&](const parameters::AdjustmentDictionary& dictionary, double& mainMs,
                                    double& rendererMs) {
            view.renderer().executeBlockAndWaitForCompletion([] {});
            auto open = std::make_shared<std::atomic<bool>>(false);
            auto opened = std::make_shared<Clock::time_point>();
            auto finished = std::make_shared<Clock::time_point>();
            view.renderer().executeBlock([open, opened] {
                const auto limit = Clock::now() + std::chrono::seconds(30);
                while (!open->load() && Clock::now() < limit) std::this_thread::yield();
                *opened = Clock::now();
            });
            const auto start = Clock::now();
            view.setAdjustments(dictionary, &excluded, true);
            mainMs = msSince(start);
            view.renderer().executeBlock([finished] { *finished = Clock::now(); });
            open->store(true);
            view.renderer().executeBlockAndWaitForCompletion([] {});
            rendererMs = std::chrono::duration<double, std::milli>(*finished - *opened).count();
        };
        for (std::size_t l = 0; l < looks.size(); ++l) {
            const auto& [index, title] = looks[l];
            const parameters::AdjustmentDictionary mine = dictionaryOf(index);
            const parameters::AdjustmentDictionary other = dictionaryOf(looks[(l + 1) % looks.size()].first);
            std::vector<double> mainTimes, rendererTimes;
            for (int pass = 0; pass < options.applyPasses; ++pass) {
                double mainMs = 0.0, rendererMs = 0.0;
                applyTimed(other, mainMs, rendererMs);
                applyTimed(mine, mainMs, rendererMs);
                mainTimes.push_back(mainMs);
                rendererTimes.push_back(rendererMs);
            }
            std::printf("apply look=%s main_ms=%s renderer_ms=%s\n", title.c_str(),
                        number3(median(mainTimes)).c_str(), number3(median(rendererTimes)).c_str());
        }
        std::fflush(stdout);
        // Back to the look picked last, drawn.
        double mainMs = 0.0, rendererMs = 0.0;
        applyTimed(dictionaryOf(current), mainMs, rendererMs);
        view.reconstructAndDrawView(false);
        turnFor(options.settleMs);
    }

    // The wave screen, as a tap on its button brings it; then each setting chosen on its row and
    // swiped both ways, a step every few milliseconds, until its new boil plays.
    watchdog.restart();
    const auto waveStart = Clock::now();
    tap(edit->waveButtonView());
    screens::WaveViewController* waveScreen = edit->waveViewController();
    screens::WaveView* wave = waveScreen != nullptr ? waveScreen->waveView() : nullptr;
    if (wave == nullptr || !turnUntil([wave] { return wave->isVisible(); }, 60000)) {
        std::fputs("quillora-edit-bench: the wave screen never showed\n", stderr);
        return 1;
    }
    int swipes = 0;
    int rebuilds = 0, busySwipes = 0, shareOffSwipes = 0;
    double waveStall = 0.0;
    std::vector<double> swipeTimes;
    for (const screens::WaveType type : {screens::WaveType::Amplitude, screens::WaveType::Frequency,
                                         screens::WaveType::Tempo, screens::WaveType::Amplitude}) {
        if (waveScreen->waveType() != type) tap(waveScreen->waveSelectView()->buttonViews()[static_cast<int>(type)]);
        for (const int dx : {6, -6}) {
            // Each swipe's stall is its own; the wave's is the longest of them and of the opening.
            waveStall = std::max(waveStall, watchdog.longestMs());
            watchdog.restart();
            const std::vector<media::ImageRef> before = view.lineBoil().squiggleImages();
            const QPointF from(wave->width() / 2.0, wave->height() / 2.0);
            sendMouse(wave, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
            QPointF at = from;
            for (int step = 0; step < 8; ++step) {
                at += QPointF(dx, 0);
                sendMouse(wave, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
                turnFor(16);
            }
            const auto released = Clock::now();
            sendMouse(wave, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
            ++swipes;
            // The tempo only retimes the boil there is; the others build a new one, with the busy
            // indicator up and Share disabled meanwhile.
            const bool rebuilds_ = type != screens::WaveType::Tempo;
            bool busySeen = false, shareOffSeen = false;
            const auto watchSwipe = [&] {
                busySeen = busySeen || busyShown();
                shareOffSeen =
                    shareOffSeen || (edit->shareButton() != nullptr && !edit->shareButton()->isEnabled());
            };
            turnUntil([&] { return rebuilds_ ? boiling(before) : boiling({}); }, 600000, watchSwipe);
            swipeTimes.push_back(msSince(released));
            if (options.verbose) {
                std::printf("swipe=%d setting=%s dx=%d swipe_ms=%s stall_ms=%s\n", swipes,
                            type == screens::WaveType::Amplitude   ? "amplitude"
                            : type == screens::WaveType::Frequency ? "frequency"
                                                                   : "tempo",
                            dx, number(swipeTimes.back()).c_str(), number(watchdog.longestMs()).c_str());
                std::fflush(stdout);
            }
            if (rebuilds_) {
                ++rebuilds;
                busySwipes += busySeen ? 1 : 0;
                shareOffSwipes += shareOffSeen ? 1 : 0;
            }
        }
    }
    std::printf(
        "wave swipes=%d total_ms=%s stall_ms=%s swipe_first_ms=%s swipe_ms=%s swipe_max_ms=%s busy=%d/%d "
        "share_off=%d/%d\n",
        swipes, number(msSince(waveStart)).c_str(), number(std::max(waveStall, watchdog.longestMs())).c_str(),
        number(swipeTimes.empty() ? 0.0 : swipeTimes.front()).c_str(), number(median(swipeTimes)).c_str(),
        number(swipeTimes.empty() ? 0.0 : *std::max_element(swipeTimes.begin(), swipeTimes.end())).c_str(),
        busySwipes, rebuilds, shareOffSwipes, rebuilds);
    std::fflush(stdout);
    return 0;
}
