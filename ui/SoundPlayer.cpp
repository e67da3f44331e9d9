/*
 * Maps sound names to WAV files and plays them through one QSoundEffect per file; other speeds are
 * played from a resampled copy. A name must be registered with load before play can find it. play
 * resolves name and rate to a file through fileFor, then posts start to the owner's thread. The
 * name table is guarded by a mutex, while start reaches the players without a lock because it runs
 * on that one thread.
 */
#include "ui/SoundPlayer.h"

#include <QCoreApplication>
#include <QFile>
#include <QSoundEffect>
#include <QUrl>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/Random.h"
#include "platform/files/RegularFile.h"
#include "platform/qt/HandOff.h"

namespace ui {

namespace {

constexpr const char* kMarker = "clickMidNew.wav";

bool holdsSounds(const std::filesystem::path& directory) {
    std::error_code error;
    return std::filesystem::is_regular_file(directory / kMarker, error);
}

// Reads a 16-bit PCM WAV file (as the sound tool writes them).
struct Pcm {
    int rate = 0;
    int channels = 0;
    // Samples are interleaved: channel c of frame i sits at i * channels + c, so in stereo frame 3
    // takes entries 6 and 7.
    std::vector<std::int16_t> samples;
};

bool readWav(const std::filesystem::path& file, Pcm& pcm) {
    // A sound stands in the bundle or in our cache: whatever else is in its place is not read.
    const std::optional<std::string> bytes = platform::readRegularFile(file, 128u << 20);
    if (!bytes) return false;
    std::istringstream in(*bytes, std::ios::binary);
    char riff[12];
    if (!in.read(riff, 12) || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) return false;
    bool format = false;
    char header[8];
    // Walks the chunks in file order, reading and passing over unknown ones. A data chunk counts
    // only after a valid fmt chunk, since its samples mean nothing before the format is known.
    while (in.read(header, 8)) {
        std::uint32_t size;
        std::memcpy(&size, header + 4, 4);
        // Checked before the body is allocated, so a damaged length field cannot ask for up to 4
        // GB.
        if (size > (64u << 20)) return false;
        std::vector<char> body(size);
        if (!in.read(body.data(), size)) return false;
        // RIFF pads a chunk of odd length with one byte that its size leaves out; without the skip
        // the next header would be read one byte early.
        if (size % 2) in.ignore(1);
        if (std::memcmp(header, "fmt ", 4) == 0 && size >= 16) {
            std::uint16_t tag, channels, bits;
            std::uint32_t rate;
            std::memcpy(&tag, body.data(), 2);
            std::memcpy(&channels, body.data() + 2, 2);
            std::memcpy(&rate, body.data() + 4, 4);
            std::memcpy(&bits, body.data() + 14, 2);
            if (tag != 1 || bits != 16 || channels == 0) return false;
            pcm.rate = static_cast<int>(rate);
            pcm.channels = channels;
            format = true;
        } else if (std::memcmp(header, "data", 4) == 0 && format) {
            pcm.samples.resize(size / 2);
            std::memcpy(pcm.samples.data(), body.data(), pcm.samples.size() * 2);
            return true;
        }
    }
    return false;
}

bool writeWav(std::ostream& out, const Pcm& pcm) {
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const auto bytes = static_cast<std::uint32_t>(pcm.samples.size() * 2);
    out.write("RIFF", 4);
    // The RIFF size counts what follows its own field: 4 bytes for WAVE, 24 for the fmt chunk and
    // 8 for the data header, then the samples.
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(static_cast<std::uint16_t>(pcm.channels));
    u32(static_cast<std::uint32_t>(pcm.rate));
    u32(static_cast<std::uint32_t>(pcm.rate * pcm.channels * 2));
    u16(static_cast<std::uint16_t>(pcm.channels * 2));
    u16(16);
    out.write("data", 4);
    u32(bytes);
    out.write(reinterpret_cast<const char*>(pcm.samples.data()), bytes);
    return static_cast<bool>(out);
}

// Written beside the file (under a name of this call's own, as two threads may resample one sound)
// and renamed when whole: a write that fails (a full disk) leaves no short copy that a later call
// would take for the resampled sound.
bool writeWav(const std::filesystem::path& file, const Pcm& pcm) {
    const std::filesystem::path partial = file.string() + ".partial-" + std::to_string(foundation::randomBits());
    bool written = false;
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        // Flushed before the answer is taken, so that an error in writing buffered bytes counts;
        // the block then closes the file before it is renamed.
        written = writeWav(out, pcm) && static_cast<bool>(out.flush());
    }
    std::error_code renamed;
    if (written) std::filesystem::rename(partial, file, renamed);
    // The removal's own answer is not the rename's: a rename that failed stays a failure.
    std::error_code removed;
    if (!written || renamed) std::filesystem::remove(partial, removed);
    return written && !renamed;
}

// Plays `rate` times faster (and higher) by linear resampling.
Pcm resample(const Pcm& in, double rate) {
    // The sample rate stays and the number of frames changes: 1000 frames at rate 2 become 500,
    // which last half as long and sound an octave higher. The rate must be positive, which fileFor
    // checks first.
    Pcm out = in;
    const std::size_t frames = in.samples.size() / static_cast<std::size_t>(in.channels);
    const auto outFrames = static_cast<std::size_t>(static_cast<double>(frames) / rate);
    out.samples.assign(outFrames * static_cast<std::size_t>(in.channels), 0);
    for (std::size_t i = 0; i < outFrames; ++i) {
        const double at = static_cast<double>(i) * rate;
        const auto a = static_cast<std::size_t>(at);
        // The last frame has no successor and is blended with itself. At rate 1.5, output frame 3
        // reads position 4.5, halfway between input frames 4 and 5.
        const std::size_t b = std::min(a + 1, frames - 1);
        const double f = at - static_cast<double>(a);
        for (int c = 0; c < in.channels; ++c) {
            const double va = in.samples[a * in.channels + c], vb = in.samples[b * in.channels + c];
            out.samples[i * in.channels + c] = static_cast<std::int16_t>(std::lround(va + (vb - va) * f));
        }
    }
    return out;
}

}  // namespace

std::filesystem::path QtSoundBackend::defaultDirectory() {
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        // Climbs from the program's folder to the root, so a program deep in a build tree still
        // finds the sounds. The root is its own parent, hence the break.
        for (auto p = executable.parent_path(); !p.empty(); p = p.parent_path()) {
            if (holdsSounds(p / "resources" / "sounds")) return p / "resources" / "sounds";
            if (p == p.root_path()) break;
        }
    }
#ifdef QUILLORA_SOURCE_DIR
    const auto source = std::filesystem::path(QUILLORA_SOURCE_DIR) / "resources" / "sounds";
    if (holdsSounds(source)) return source;
#endif
    return {};
}

QtSoundBackend::QtSoundBackend(std::filesystem::path directory)
    : directory_(directory.empty() ? defaultDirectory() : std::move(directory)), owner_(std::make_unique<QObject>()) {
    // Made where the first sound was asked for: the players still live on the application's thread.
    if (QCoreApplication* application = QCoreApplication::instance(); application && owner_->thread() != application->thread())
        owner_->moveToThread(application->thread());
}

QtSoundBackend::~QtSoundBackend() {
    for (auto& [file, effect] : effects_) delete effect;
}

bool QtSoundBackend::load(const std::string& base, const std::string& extension) {
    // Plain names only: a sound name never reaches outside the sound folder.
    if (base.empty() || base.find('/') != std::string::npos || base.starts_with('.') ||
        extension.find('/') != std::string::npos)
        return false;
    // An aif name stands for a WAV file here: click with aif looks for click.wav and is then known
    // as both click.aif and click.
    const std::string ext = extension == "aif" || extension.empty() ? "wav" : extension;
    const auto file = directory_ / (base + "." + ext);
    std::error_code error;
    if (directory_.empty() || !std::filesystem::is_regular_file(file, error)) return false;
    std::lock_guard lock(mutex_);
    files_[base + (extension.empty() ? "" : "." + extension)] = file;
    files_[base] = file;
    return true;
}

std::filesystem::path QtSoundBackend::fileFor(const std::string& name, double rate) {
    std::filesystem::path file;
    {
        // Held for the lookup alone; reading and resampling under the lock would hold up load and
        // other lookups.
        std::lock_guard lock(mutex_);
        auto it = files_.find(name);
        if (it == files_.end()) {
            const auto dot = name.find_last_of('.');
            if (dot != std::string::npos) it = files_.find(name.substr(0, dot));
        }
        if (it == files_.end()) return {};
        file = it->second;
    }
    if (!std::isfinite(rate) || rate <= 0 || std::fabs(rate - 1) < 1e-6 || !resampled_.isValid()) return file;
    // The rate enters the name in thousandths, 1.5 giving -1500, so rates that round alike share
    // one copy.
    const auto copy = std::filesystem::path(resampled_.path().toStdString()) /
                      (file.stem().string() + "-" + std::to_string(static_cast<int>(std::lround(rate * 1000))) + ".wav");
    std::error_code error;
    if (std::filesystem::is_regular_file(copy, error)) return copy;
    Pcm pcm;
    // When reading or writing fails, the sound plays at its own speed rather than not at all.
    if (!readWav(file, pcm) || pcm.samples.empty() || !writeWav(copy, resample(pcm, rate))) return file;
    return copy;
}

void QtSoundBackend::play(const std::string& name, double rate, double volume) {
    const auto file = fileFor(name, rate);
    if (file.empty()) return;
    QObject* owner = owner_.get();
    // Always through the owner's event queue, from whichever thread asked.
    platform::qt::postTo(owner, [this, file, volume] { start(file, volume); });
}

void QtSoundBackend::start(const std::filesystem::path& file, double volume) {
    // Keyed by file, so each resampled rate has a player of its own. The player is kept after its
    // first use, and a second play of the same file restarts it instead of overlapping.
    QSoundEffect*& effect = effects_[file.string()];
    if (!effect) {
        effect = new QSoundEffect;
        effect->setSource(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    }
    effect->setVolume(static_cast<float>(std::clamp(volume, 0.0, 1.0)));
    if (effect->isPlaying()) effect->stop();
    effect->play();
}

}  // namespace ui
