/*
 * Plays a camera without hardware: it draws numbered frames and a matching tone, and imitates
 * focus, exposure, zoom, stills and unplugging. Frames come either from a pacing thread, which
 * draws them and hands them to the main queue, or from step(), which draws and delivers within the
 * call. Both use makeFrame and makeAudio, whose results follow from the frame index and rate, so a
 * still can draw the frame on screen again at another size. The state shared with the pacing
 * thread is atomic or sits behind the mutex in Shared; the rest belongs to the main thread. Queued
 * blocks reach the source through a weak pointer to Shared, so they may outlive it.
 */
#include "platform/capture/StandInCaptureSource.h"

#include "platform/process/Starts.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

#include "platform/dispatch/Queue.h"

namespace platform::capture {

namespace {

// The first test also turns a value that is not a number into 0; converting that, or a value out
// of range, to a byte would be undefined. Fractions are cut off, so 254.9 gives 254.
std::uint8_t clampByte(double v) {
    if (!(v > 0.0)) return 0;
    if (v >= 255.0) return 255;
    return static_cast<std::uint8_t>(v);
}

std::chrono::steady_clock::duration secondsToDuration(double seconds) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
}

// The frame time of a frame index at a rate, in a 600 timescale (whole ticks).
CaptureTime frameTime(std::int64_t index, double rate) {
    const double seconds = rate > 0 ? static_cast<double>(index) / rate : 0.0;
    // At 30 frames a second each index adds 20 ticks. At 29.97 index 1000 falls on tick 20020:
    // rounding starts from the index each time, so the error does not add up.
    return CaptureTime{static_cast<std::int64_t>(std::llround(seconds * 600.0)), 600};
}

}  // namespace

// Owned by the source and by every block it hands the main queue: a block that runs after the
// source is gone finds `owner` null and does nothing.
struct StandInCaptureSource::Shared {
    StandInCaptureSource* owner = nullptr;  // main thread only
    // Set by the pacing thread when it queues a frame and cleared by the block on the main thread,
    // so at most one frame waits there.
    std::atomic<bool> framePending{false};
    std::mutex mutex;  // guards the generator's inputs read by the pacing thread
    PresetSize size;
    bool front = false;
};

// Depends on nothing but its arguments, so the same index and time give the same picture. The
// buffer must hold width x height x 4 bytes.
void drawStandInPattern(std::int64_t index, double seconds, int width, int height, bool front, std::uint8_t* bgra) {
    // Diagonal colour bands, a dark disc moving on a circle and a row of counter blocks: edges at
    // many angles for the line detector, and a picture that changes every frame.
    const double t = seconds;
    const double cx = width * (0.5 + 0.25 * std::cos(t * 1.3));
    const double cy = height * (0.5 + 0.25 * std::sin(t * 1.3));
    const double radius = std::min(width, height) * 0.18;
    // At least 2 pixels wide, which also keeps x / block below from dividing by zero in a tiny
    // picture.
    const int block = std::max(2, width / 24);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bgra + static_cast<std::size_t>(y) * width * 4;
        for (int x = 0; x < width; ++x) {
            const double u = static_cast<double>(x) / std::max(1, width - 1);
            const double v = static_cast<double>(y) / std::max(1, height - 1);
            // u + v runs from 0 to 2, so the four bands appear twice across the diagonal; the far
            // corner reaches 8 and wraps to band 0.
            const int band = static_cast<int>((u + v) * 4.0) % 4;
            double r = 60 + 150 * u, g = 70 + 140 * v, b = front ? 200 - 120 * u : 90 + 40 * band;
            if (band % 2 == 1) {
                r *= 0.7;
                g *= 0.8;
            }
            const double dx = x - cx, dy = y - cy;
            if (dx * dx + dy * dy < radius * radius) {
                r = 30;
                g = 35;
                b = 40;
            }
            // The counter: eight blocks along the bottom, lit for the frame index's bits.
            if (y >= height - block && x < block * 8) {
                // Index 5 is binary 101, so blocks 0 and 2 from the left are lit. With eight bits
                // the row repeats after 256 frames.
                const int bit = x / block;
                const bool lit = (index >> bit) & 1;
                r = g = b = lit ? 250 : 10;
            }
            std::uint8_t* p = row + static_cast<std::size_t>(x) * 4;
            p[0] = clampByte(b);
            p[1] = clampByte(g);
            p[2] = clampByte(r);
            p[3] = 255;
        }
    }
}

StandInCaptureSource::StandInCaptureSource(StandInOptions options, CameraPosition position)
    : options_(std::move(options)),
      position_(CameraPosition::Unspecified),
      shared_(std::make_shared<Shared>()),
      preset_(options_.preset),
      frameRate_(chooseFrameRate(options_.frameRateRanges, options_.frameRate)) {
    shared_->owner = this;
    // Falls back to the back camera, then to the front one. With neither, the position stays
    // Unspecified and the source counts as not connected, which makes start() and the setters that
    // check it do nothing.
    if (hasCamera(position))
        position_ = position;
    else if (hasCamera(CameraPosition::Back))
        position_ = CameraPosition::Back;
    else if (hasCamera(CameraPosition::Front))
        position_ = CameraPosition::Front;
    connected_ = position_ != CameraPosition::Unspecified;
    // No lock is needed yet, as the pacing thread does not exist before start().
    shared_->size = frameSize();
    shared_->front = position_ == CameraPosition::Front;
}

StandInCaptureSource::~StandInCaptureSource() {
    // The thread uses this object, so it must have ended before anything is torn down. Clearing
    // the owner afterwards turns the blocks still queued into no-ops.
    stopThread();
    shared_->owner = nullptr;
}

bool StandInCaptureSource::hasCamera(CameraPosition position) const {
    if (position == CameraPosition::Back) return options_.backCamera;
    if (position == CameraPosition::Front) return options_.frontCamera;
    return false;
}

bool StandInCaptureSource::setPosition(CameraPosition position) {
    if (!connected_ || !hasCamera(position)) return false;
    position_ = position;
    {
        // Of the position, the pacing thread needs nothing but this flag, which makeFrame reads
        // under the same lock.
        std::lock_guard lock(shared_->mutex);
        shared_->front = position == CameraPosition::Front;
    }
    // A different device: its own settings start from their defaults.
    zoom_ = 1.0;
    exposureBias_ = 0.0;
    focusMode_ = FocusMode::ContinuousAutoFocus;
    exposureMode_ = ExposureMode::ContinuousAutoExposure;
    focusPoint_ = exposurePoint_ = PointOfInterest{};
    if (!hasTorch()) torchMode_ = TorchMode::Off;
    if (!hasFlash()) flashMode_ = FlashMode::Off;
    return true;
}

PresetSize StandInCaptureSource::frameSize() const {
    // A size given in the options wins over the preset, so changing the preset then leaves the
    // frames as they are.
    PresetSize size = options_.frameSize ? *options_.frameSize : presetFrameSize(preset_);
    // The sensor of a phone is landscape; held upright, its frames come turned a quarter, so the
    // buffer itself stays landscape. An upright webcam's frames are landscape too.
    return size;
}

void StandInCaptureSource::setSessionPreset(SessionPreset preset) {
    if (!connected_) return;
    preset_ = preset;
    std::lock_guard lock(shared_->mutex);
    shared_->size = frameSize();
}

void StandInCaptureSource::setFrameRate(double framesPerSecond) {
    if (!std::isfinite(framesPerSecond) || framesPerSecond <= 0) return;
    // The rate may be moved into the offered ranges. A running pacing thread picks it up on its
    // next turn, without a restart.
    frameRate_ = chooseFrameRate(options_.frameRateRanges, framesPerSecond);
}

void StandInCaptureSource::start() {
    if (running_ || !connected_) return;
    running_ = true;
    stepIndex_ = 0;
    // -1 means that no frame has been shown since the start; captureStill then draws frame 0.
    shownIndex_ = -1;
    if (options_.paced) {
        // Must be cleared before the thread starts, since an earlier stop left it set and runPaced
        // would return at once.
        stopping_ = false;
        thread_ = startThread("the stand-in camera's thread", [this] { runPaced(); });
        if (!thread_.joinable()) running_ = false;  // no thread to pace its frames: no frames
    }
}

void StandInCaptureSource::stop() {
    if (!running_) return;
    // Cleared before the join, so that a frame already waiting on the main queue is discarded when
    // its block runs.
    running_ = false;
    stopThread();
}

// Can be called again without harm, since a joined thread is no longer joinable. The flag is
// looked at around the sleep and not during it, so the join may wait until the next frame is due.
void StandInCaptureSource::stopThread() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
}

// Runs on the pacing thread as well as the main thread, and so does the options' generator. The
// lock is released before drawing, so a slow generator does not hold up setPosition(). A generator
// that returns false gets the built-in pattern instead.
void StandInCaptureSource::makeFrame(std::int64_t index, std::vector<std::uint8_t>& pixels, PresetSize size,
                                     double seconds) const {
    pixels.resize(static_cast<std::size_t>(size.width) * size.height * 4);
    bool front = false;
    {
        std::lock_guard lock(shared_->mutex);
        front = shared_->front;
    }
    if (!options_.generator || !options_.generator(index, seconds, size.width, size.height, pixels.data()))
        drawStandInPattern(index, seconds, size.width, size.height, front, pixels.data());
}

void StandInCaptureSource::makeAudio(std::int64_t index, AudioBuffer& audio) const {
    const double rate = frameRate_.load();
    const auto first = static_cast<std::int64_t>(std::llround(index * options_.sampleRate / rate));
    // One frame's end is the next one's start, so rounding leaves no gap or overlap. With 44100
    // samples a second at 24 frames, a frame is 1837.5 samples long: frame 0 covers 0 to 1838 and
    // frame 1 covers 1838 to 3675.
    const auto last = static_cast<std::int64_t>(std::llround((index + 1) * options_.sampleRate / rate));
    audio.sampleRate = options_.sampleRate;
    audio.channels = 1;
    audio.time = CaptureTime{first, options_.sampleRate};
    audio.samples.resize(static_cast<std::size_t>(std::max<std::int64_t>(0, last - first)));
    for (std::size_t i = 0; i < audio.samples.size(); ++i) {
        // Time counts from sample 0 of the run and not of this buffer, which keeps the tone's
        // phase continuous from one buffer to the next.
        const double t = static_cast<double>(first + static_cast<std::int64_t>(i)) / options_.sampleRate;
        audio.samples[i] = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * options_.toneFrequency * t));
    }
}

// Makes one frame and calls the handlers before it returns; false means the source is stopped or
// disconnected and no index was used up. The pixels live in a local buffer and are gone after the
// call.
bool StandInCaptureSource::step() {
    if (!running_ || !connected_) return false;
    const std::int64_t index = stepIndex_++;
    const double rate = frameRate_.load();
    PresetSize size;
    {
        std::lock_guard lock(shared_->mutex);
        size = shared_->size;
    }
    std::vector<std::uint8_t> pixels;
    makeFrame(index, pixels, size, static_cast<double>(index) / rate);
    VideoFrame frame;
    frame.width = size.width;
    frame.height = size.height;
    frame.bytesPerRow = static_cast<std::size_t>(size.width) * 4;
    frame.pixels = pixels.data();
    frame.time = frameTime(index, rate);
    frame.orientation = options_.sensorOrientation;
    frame.displayP3 = colorSpace_ == 1;
    // Set before the handler runs, so that a still taken from inside it shows this very frame.
    shownIndex_ = index;
    deliverFrame(frame);
    delivered_.fetch_add(1);
    // Tested again because the frame handler may have stopped the source.
    if (audioEnabled_ && running_) {
        AudioBuffer audio;
        makeAudio(index, audio);
        deliverAudio(audio);
    }
    return true;
}

void StandInCaptureSource::runPaced() {
    // Frames are made here and handed over on the main thread; a frame that finds the previous one
    // still waiting there is dropped.
    const auto begin = std::chrono::steady_clock::now();
    std::int64_t index = 0;
    std::weak_ptr<Shared> weak = shared_;
    while (!stopping_) {
        const double rate = frameRate_.load();
        // Counted from the beginning and not from the previous frame, so late wake-ups do not add
        // up: at 30 a second frame 90 is due 3 seconds in.
        const auto due = begin + secondsToDuration(static_cast<double>(index) / rate);
        std::this_thread::sleep_until(due);
        if (stopping_) break;
        if (shared_->framePending.exchange(true)) {
            dropped_.fetch_add(1);
            // A dropped frame still uses up its index, so the next one delivered carries its true
            // time and the gap shows in the timestamps.
            ++index;
            continue;
        }
        PresetSize size;
        {
            std::lock_guard lock(shared_->mutex);
            size = shared_->size;
        }
        auto pixels = std::make_shared<std::vector<std::uint8_t>>();
        makeFrame(index, *pixels, size, static_cast<double>(index) / rate);
        const CaptureTime time = frameTime(index, rate);
        const int orientation = options_.sensorOrientation;
        // The block shares ownership of the pixels, which keeps them alive until the handler has
        // seen them, and holds the source's state weakly.
        dispatch::mainQueue().async([weak, pixels, size, time, orientation, index] {
            auto shared = weak.lock();
            if (!shared) return;
            // Cleared before the checks that may return, or one discarded frame would leave the
            // flag set and all later ones would be dropped.
            shared->framePending = false;
            StandInCaptureSource* self = shared->owner;
            if (!self || !self->running_ || !self->connected_) return;
            VideoFrame frame;
            frame.width = size.width;
            frame.height = size.height;
            frame.bytesPerRow = static_cast<std::size_t>(size.width) * 4;
            frame.pixels = pixels->data();
            frame.time = time;
            frame.orientation = orientation;
            frame.displayP3 = self->colorSpace_ == 1;
            self->shownIndex_ = index;
            self->deliverFrame(frame);
            self->delivered_.fetch_add(1);
            // The sound of the frame's duration follows it (the source may have stopped meanwhile).
            if (shared->owner && self->audioEnabled_ && self->running_) {
                AudioBuffer audio;
                self->makeAudio(index, audio);
                self->deliverAudio(audio);
            }
        });
        ++index;
    }
}

// Ends an adjustment after a delay. A newer call raises the generation, so an older timer finds
// its number out of date and does nothing: with a delay of 0.5 s, calls at 0 and 0.2 s give one
// end, at 0.7 s. Focus and exposure count separately, so neither cancels the other's timer.
void StandInCaptureSource::settleLater(bool focus, double seconds) {
    const std::uint64_t generation = focus ? ++focusGeneration_ : ++exposureGeneration_;
    // Left after the count was raised, with no timer set, so the adjustment stays under way.
    if (focus ? options_.focusNeverSettles : options_.exposureNeverSettles) return;
    std::weak_ptr<Shared> weak = shared_;
    dispatch::mainQueue().asyncAfter(secondsToDuration(seconds), [weak, focus, generation] {
        auto shared = weak.lock();
        StandInCaptureSource* self = shared ? shared->owner : nullptr;
        if (!self) return;
        if (focus && generation == self->focusGeneration_ && self->adjustingFocus_) {
            self->adjustingFocus_ = false;
            self->deliverAdjusting(true, false);
        } else if (!focus && generation == self->exposureGeneration_ && self->adjustingExposure_) {
            self->adjustingExposure_ = false;
            self->deliverAdjusting(false, false);
        }
    });
}

void StandInCaptureSource::setFocus(std::optional<PointOfInterest> point, FocusMode mode) {
    if (!connected_) return;
    bool changed = false;
    // Point and mode are taken separately: one that is not supported is ignored without stopping
    // the other.
    if (point && isFocusPointOfInterestSupported()) {
        focusPoint_ = {std::clamp(point->x, 0.0, 1.0), std::clamp(point->y, 0.0, 1.0)};
        changed = true;
    }
    if (isFocusModeSupported(mode)) {
        focusMode_ = mode;
        changed = true;
    }
    // A change that makes the lens move: focus once, or continuous focus at a new point.
    if (changed && mode != FocusMode::Locked) {
        // The handler hears of the start just once. A change during an adjustment makes no second
        // report and merely starts the delay afresh.
        if (!adjustingFocus_) {
            adjustingFocus_ = true;
            deliverAdjusting(true, true);
        }
        settleLater(true, options_.focusSettleSeconds);
    }
}

void StandInCaptureSource::setExposure(std::optional<PointOfInterest> point, ExposureMode mode) {
    if (!connected_) return;
    bool changed = false;
    if (point && isExposurePointOfInterestSupported()) {
        exposurePoint_ = {std::clamp(point->x, 0.0, 1.0), std::clamp(point->y, 0.0, 1.0)};
        changed = true;
    }
    if (isExposureModeSupported(mode)) {
        exposureMode_ = mode;
        changed = true;
    }
    // Works as setFocus does, with false as the handler's first argument to mark exposure.
    if (changed && mode != ExposureMode::Locked) {
        if (!adjustingExposure_) {
            adjustingExposure_ = true;
            deliverAdjusting(false, true);
        }
        settleLater(false, options_.exposureSettleSeconds);
    }
}

void StandInCaptureSource::setExposureTargetBias(double bias) {
    // std::clamp would pass a value that is not a number straight through, so it is refused first;
    // an infinite one ends at the nearer limit.
    if (!connected_ || std::isnan(bias)) return;
    exposureBias_ = std::clamp(bias, options_.minExposureBias, options_.maxExposureBias);
}

void StandInCaptureSource::setZoomFactor(double factor) {
    if (!connected_ || std::isnan(factor)) return;
    // std::clamp needs its upper limit to be no less than its lower one, which the inner max
    // ensures for options given the wrong way round.
    zoom_ = std::clamp(factor, options_.minZoomFactor, std::max(options_.minZoomFactor, options_.maxZoomFactor));
}

void StandInCaptureSource::setFlashMode(FlashMode mode) {
    if (hasFlash()) flashMode_ = mode;
}

void StandInCaptureSource::setTorchMode(TorchMode mode) {
    if (hasTorch()) torchMode_ = mode;
}

int StandInCaptureSource::stillOrientationFor(int deviceOrientation) const {
    if (options_.sensorOrientation != 3) return 1;  // an upright camera's stills are upright
    // A phone's landscape sensor: the EXIF orientation that shows the still as the device was held.
    switch (deviceOrientation) {
    case 2: return 8;
    case 3: return 1;
    case 4: return 3;
    // Portrait and unlisted codes give 6, a quarter turn clockwise on display. Upside down gives
    // the opposite turn, 8, and the landscapes 1 and 3 lie half a turn apart.
    default: return 6;
    }
}

// Draws the still during the call, but both the picture and an error reach the handler through the
// main queue, so it does not run before this returns.
void StandInCaptureSource::captureStill(int deviceOrientation, double scaleAndCropFactor, StillHandler handler) {
    StillImage still;
    if (!connected_ || !running_) {
        still.error = connected_ ? "The camera is not running." : "The camera is not connected.";
    } else {
        // The sensor's full picture at the moment of the frame on screen (the preview's picture
        // at the still's size), cropped about its centre by the factor and scaled back.
        const int w = options_.stillSize.width, h = options_.stillSize.height;
        const std::int64_t index = std::max<std::int64_t>(shownIndex_, 0);
        std::vector<std::uint8_t> full;
        makeFrame(index, full, {w, h}, static_cast<double>(index) / frameRate_.load());
        double factor = std::isfinite(scaleAndCropFactor) ? scaleAndCropFactor : 1.0;
        // Held between 1 and the largest crop, so the cropped area is never larger than the
        // picture.
        factor = std::clamp(factor, 1.0, std::max(1.0, options_.stillMaxScaleAndCropFactor));
        still.width = w;
        still.height = h;
        still.pixels.resize(full.size());
        const double cropW = w / factor, cropH = h / factor;
        const double x0 = (w - cropW) / 2, y0 = (h - cropH) / 2;
        for (int y = 0; y < h; ++y) {
            // Takes the nearest source pixel for the centre of the target pixel. With a width of
            // 4000 and factor 2 the crop starts at 1000, so column 0 reads 1000 and column 3999
            // reads 2999.
            const int sy = std::clamp(static_cast<int>(y0 + (y + 0.5) * cropH / h), 0, h - 1);
            for (int x = 0; x < w; ++x) {
                const int sx = std::clamp(static_cast<int>(x0 + (x + 0.5) * cropW / w), 0, w - 1);
                std::copy_n(&full[(static_cast<std::size_t>(sy) * w + sx) * 4], 4,
                            &still.pixels[(static_cast<std::size_t>(y) * w + x) * 4]);
            }
        }
        still.exifOrientation = stillOrientationFor(deviceOrientation);
        still.time = frameTime(index, frameRate_.load());
        still.make = deviceMake();
        still.model = deviceModel();
    }
    // The handler runs later on the main thread, as a device's capture does, exactly once.
    std::weak_ptr<Shared> weak = shared_;
    // Held by pointer so that copying the block does not copy the pixels, and so that the block
    // can move the still out to the handler.
    auto payload = std::make_shared<StillImage>(std::move(still));
    dispatch::mainQueue().async([handler = std::move(handler), payload, weak] {
        if (handler) handler(std::move(*payload));
    });
}

void StandInCaptureSource::simulateDisconnect() {
    if (!connected_) return;
    // Read before the flag is cleared, as it picks the message below.
    const bool wasRunning = running_;
    running_ = false;
    stopThread();
    connected_ = false;
    CaptureError error{CaptureErrorKind::Disconnected, wasRunning ? "The camera was disconnected while in use."
                                                                  : "The camera was disconnected."};
    // Sent last, so a handler that asks finds the source already stopped and disconnected. Nothing
    // here connects it again, so a later start() does nothing.
    deliverError(error);
}

}  // namespace platform::capture
