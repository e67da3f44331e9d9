// Video recording hand-off: a ring of four recording targets written by the final output, read
// back two frames late so that the read never waits for the frame just drawn.
#include "engine/RecordingStage.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/EngineConstants.h"
#include "engine/FullScreenPass.h"
#include "engine/PassRunners.h"
#include "shaders/OutputPrograms.h"

using namespace HM::Graphics;

namespace {

// The function-local static is built on first use, so a factory can be installed during static
// initialisation too. It starts out empty, and beginVideoRecordingWithOrientation tests for that
// before calling it.
RealTimeVideoRecorderFactory& recorderFactory() {
    static RealTimeVideoRecorderFactory factory;
    return factory;
}

}  // namespace

// The recorder's way to the pixels: the call goes on to readOutputPixels, which picks the ring
// target itself, so the caller names no frame. A null engine or destination gives false before
// anything is touched.
bool FramebufferFrame::readPixels(void* destination, const ReadBackContext& context) const {
    if (engine_ == nullptr || destination == nullptr) return false;
    engine_->readOutputPixels(false, false, destination, context);
    return true;
}

// Asks for the smoothed time, while the offline hand-off asks for the raw one. Without an engine
// the answer is -1/60, the same value the stage gives before its ring has moved.
MediaTime FramebufferFrame::frameTime() const {
    return engine_ != nullptr ? engine_->recordingFrameTime(true) : MediaTime{-1, 60, true};
}

MediaTime FramebufferFrame::startTime() const {
    return engine_ != nullptr ? engine_->recordingStartTime() : MediaTime{-1, 60, true};
}

// Weighs the five stored times around the frame two behind the newest. The weights add up to one
// (0.329354 + 2 * 0.240961 + 2 * 0.094362), so evenly spaced times come back unchanged: 100, 110,
// 120, 130, 140 gives 120. Raw values are mixed and the centre's timescale is kept, so all five
// times must share one timescale.
MediaTime smoothedFrameTime(const std::array<MediaTime, 5>& times, int newest, const MediaTime& start,
                            bool smoothing) {
    // The remainder of a negative number is negative in C++, hence the second step. With newest 0
    // the centre is -2, which lands in slot 3, and c - 2 is -4, which lands in slot 1.
    auto at = [&](int i) { return times[static_cast<std::size_t>(((i % 5) + 5) % 5)]; };
    const int c = newest - 2;
    const MediaTime centre = at(c);
    // The first handed-out frame keeps its exact time, so it equals recordingStartTime instead of
    // being pulled by its neighbours.
    if (!smoothing || centre == start) return centre;
    const std::int64_t near = at(c - 1).value + at(c + 1).value;
    const std::int64_t far = at(c - 2).value + at(c + 2).value;
    // The closing 0.5 makes the cast, which cuts off the fraction, round non-negative values to
    // the nearest unit.
    const double value = 0.329354 * static_cast<double>(centre.value) + 0.240961 * static_cast<double>(near) +
                         0.094362 * static_cast<double>(far) + 0.5;
    return MediaTime{static_cast<std::int64_t>(value), centre.timescale, centre.valid};
}

MediaTime engine::RecordingStage::recordingFrameTime(bool smoothing) const {
    if (ring_.frameTimeIndex < 0) return MediaTime{-1, 60, true};
    return smoothedFrameTime(ring_.frameTimes, ring_.frameTimeIndex, ring_.lastFrameTime, smoothing);
}

MediaTime engine::RecordingStage::recordingStartTime() const {
    return ring_.lastFrameTime;
}

void engine::RecordingStage::setRealTimeVideoRecorderFactory(RealTimeVideoRecorderFactory factory) {
    recorderFactory() = std::move(factory);
}

// The indices start at -1 so that the first advanceRing lands on slot 0. The recorder, its frame
// source and the video output size are left alone, which lets beginVideoRecordingWithOrientation
// prepare the ring after the recorder has started.
void engine::RecordingStage::resetRecordingRing() {
    ring_.recordingMode = RecordingMode::Display;
    ring_.frameTimes.fill(MediaTime{0, 60, true});
    ring_.lastFrameTime = MediaTime{-1, 60, true};
    ring_.lastRecordedTime = MediaTime{-1, 60, true};
    ring_.frameTimeIndex = -1;
    ring_.recordTargetIndex = -1;
    ring_.handOffDelay = 0;
    ring_.primeIndex = 0;
    ring_.recordingPrimed = false;
    ring_.recordingPixels = nullptr;
    ring_.recordingContext = nullptr;
    ring_.recordingTimeOut = nullptr;
}

void engine::RecordingStage::prepareRecording(RecordingMode mode, int width, int height, int resampleWidth,
                                               int resampleHeight) {
    // Must come first: it puts the mode back to Display and clears the offline destination
    // pointers, so the mode is set after it and those pointers have to be filled in after this
    // call.
    releaseRecording();
    ring_.recordingMode = mode;
    // With delay 0 and prime index 0 an offline recording hands off from its third frame, which
    // reads the first. With -2 and 2 a real-time one hands off from its seventh, which reads the
    // fifth. The first frames only fill the ring.
    ring_.handOffDelay = mode == RecordingMode::Offline ? 0 : -2;
    ring_.primeIndex = mode == RecordingMode::Offline ? 0 : 2;
    IDevice* device = currentDevice();
    if (device == nullptr || width < 1 || height < 1) return;
    ITexture* textures = device->texture();
    for (OwnedTexture& target : ring_.recordTargets)
        target.reset(textures->createTexture2D(engine::linearClampTemplate(), width, height,
                                               TextureFormat::RGBA, PixelFormat::RGBA,
                                               PixelType::UNSIGNED_BYTE, 1, false, false, nullptr));
    // Resampling is needed as soon as either side differs: the read-back then writes the
    // movie's size, never the target's.
    if ((width != resampleWidth || height != resampleHeight) && resampleWidth >= 1 && resampleHeight >= 1) {
        // The final image goes in target 0 and the in-between one in target 1, which has the new
        // height but still the old width. From 1920x1080 to 1280x720, target 1 is 1920x720 and
        // target 0 is 1280x720.
        ring_.resampleTargets[0].reset(textures->createTexture2D(
            engine::nearestClampTemplate(), resampleWidth, resampleHeight, TextureFormat::RGBA,
            PixelFormat::RGBA, PixelType::UNSIGNED_BYTE, 1, false, false, nullptr));
        ring_.resampleTargets[1].reset(textures->createTexture2D(
            engine::nearestClampTemplate(), width, resampleHeight, TextureFormat::RGBA, PixelFormat::RGBA,
            PixelType::UNSIGNED_BYTE, 1, false, false, nullptr));
    }
}

// Drops the ring's textures and returns the mode to Display, which is what allows another
// recording to begin.
void engine::RecordingStage::releaseRecording() {
    ring_.recordTargets = {};
    ring_.resampleTargets = {};
    resetRecordingRing();
}

void engine::RecordingStage::readOutputPixels(bool /*flagA*/, bool /*flagB*/, void* destination,
                                               const ReadBackContext& context) {
    IDevice* device = currentDevice();
    if (device == nullptr || destination == nullptr || ring_.recordTargetIndex < 0) return;
    // Two ahead in a ring of four is also two behind: at index 3 this reads target 1, written two
    // frames ago and not overwritten for another two.
    ITexture2D* source = ring_.recordTargets[static_cast<std::size_t>((ring_.recordTargetIndex + 2) % 4)];
    if (source == nullptr) return;
    IFramebuffer& framebuffers = *device->framebuffer();
    ITexture2D* result = source;
    IFramebufferObject* framebuffer = objects_.readBackFramebuffer;
    if (ring_.resampleTargets[0] != nullptr && ring_.resampleTargets[1] != nullptr) {
        // The vertical pass goes first, through target 1, and the horizontal pass ends in target
        // 0. The programs and the two targets must keep this order, because target 1 is sized for
        // a vertical-only result.
        engine::runTwoPassChain(
            engine::PassContext::of(*device, objects_.quad, objects_.readBackFramebuffer),
            programs_.programCache.programAs<shaders::ResampleProgram>(ProgramEntry::LanczosVertical),
            programs_.programCache.programAs<shaders::ResampleProgram>(ProgramEntry::LanczosHorizontal),
            objects_.resampleFramebuffer, source, ring_.resampleTargets[1], ring_.resampleTargets[0]);
        result = ring_.resampleTargets[0];
        framebuffer = objects_.resampleFramebuffer;
    }
    // Attached on each read, since the source target changes from frame to frame.
    framebuffer->attachTexture(AttachmentPoint::COLOR_ATTACHMENT0, result);
    framebuffers.bind(framebuffer);
    // Clamped to the destination: never more rows or bytes a row than the caller described.
    framebuffers.readPixelsInto(0, 0, result->width(), result->height(), PixelFormat::BGRA_EXT,
                                ReadPixelType::UNSIGNED_BYTE, destination, context.bytesPerRow,
                                std::max(context.height, 0), true);
}

// Begins only from Display mode, so a second call during a recording returns false and changes
// nothing. The recorder is started before the ring is prepared, and the output mode switches only
// once it reports that it has started.
bool engine::RecordingStage::beginVideoRecordingWithOrientation(int orientationCode, bool audio) {
    if (ring_.recordingMode != RecordingMode::Display) return false;
    int width = geometry_.outputMatchesViewport
                    ? geometry_.outputRect.width
                    : (geometry_.levelWidths.empty() ? 0 : geometry_.levelWidths[0]);
    int height = geometry_.outputMatchesViewport
                     ? geometry_.outputRect.height
                     : (geometry_.levelHeights.empty() ? 0 : geometry_.levelHeights[0]);
    // Swapped before the size reaches the recorder and the ring, so both get the same turned
    // dimensions.
    if (modes_.landscape) std::swap(width, height);
    // A recorder kept from an earlier recording is used again; the factory is asked only when
    // there is none.
    if (ring_.realTimeRecorder == nullptr && recorderFactory()) ring_.realTimeRecorder = recorderFactory()();
    if (ring_.realTimeRecorder == nullptr) return false;
    ring_.realTimeRecorder->setPreferredOutputSize(ring_.videoOutputSize);

    // The matrix works on texture coordinates from 0 to 1, so it moves their centre to the origin,
    // mirrors, turns and moves back. For a front-facing frame with code 2, u = 0.2 becomes -0.3,
    // then 0.3, then 0.8.
    const CMatrix4 mirror = CMatrix4::scale(modes_.frontFacing ? -1.0f : 1.0f, 1.0f, 1.0f);
    const CMatrix4 to = CMatrix4::translation(0.5f, 0.5f, 0.0f);
    const CMatrix4 back = CMatrix4::translation(-0.5f, -0.5f, 0.0f);
    CMatrix4 matrix;
    if (orientationCode == 2) {
        matrix = to * mirror * back;
    } else {
        // Code 1 turns by minus 90 degrees, code 0 by plus 90, and any code other than 0, 1 and 2
        // by 180.
        const float angle = orientationCode == 1 ? -std::numbers::pi_v<float> / 2.0f
                                                 : (orientationCode == 0 ? std::numbers::pi_v<float> / 2.0f
                                                                         : std::numbers::pi_v<float>);
        matrix = to * CMatrix4::rotationZ(angle) * mirror * back;
    }
    if (IDevice* device = currentDevice()) device->makeCurrent();
    // The matrix stays in the cached program: recordOutput draws with the same entry and does not
    // set it again, so orientation and facing are fixed here for the recording.
    if (auto* copy = programs_.programCache.programAs<shaders::OutputCopyProgram>(
            ProgramEntry::OpaqueCopyThroughMatrix))
        copy->textureMatrix.set(matrix);

    ring_.recorderFrameSource = std::make_shared<FramebufferFrame>(this);
    ring_.realTimeRecorder->start(width, height, 0, ring_.recorderFrameSource, audio);
    const bool started = ring_.realTimeRecorder->started();
    if (started) {
        // Tested before the next line overwrites the old mode. Leaving read-back output marks the
        // size chain for rebuilding.
        if (modes_.outputMode == OutputMode::ReadBack) geometry_.sizeChainDirty = true;
        modes_.outputMode = OutputMode::RealTimeRecorder;
        geometry_.geometryDirty = true;
        // Both sizes are the same, so no resampling targets are made and the recorder reads the
        // ring's targets directly.
        prepareRecording(RecordingMode::RealTime, width, height, width, height);
        modes_.frameDirty = false;
    } else {
        // Nothing was recorded: the recorder and the frame source it was given go, so no later
        // frame is handed to a writer that never started.
        ring_.recorderFrameSource.reset();
        ring_.realTimeRecorder.reset();
    }
    return started;
}

// The recorder is stopped before the frame source and textures are released, because it pulls its
// pixels through them. The name is taken after the stop, and the recorder object itself is kept.
// Outside a real-time recording nothing happens and no name is returned.
std::optional<std::filesystem::path> engine::RecordingStage::finishVideoRecording() {
    if (ring_.recordingMode != RecordingMode::RealTime) return std::nullopt;
    std::optional<std::filesystem::path> name;
    if (ring_.realTimeRecorder != nullptr) {
        ring_.realTimeRecorder->stop();
        name = ring_.realTimeRecorder->filename();
    }
    if (modes_.outputMode == OutputMode::ReadBack) geometry_.sizeChainDirty = true;
    modes_.outputMode = OutputMode::Screen;
    geometry_.geometryDirty = true;
    ring_.recorderFrameSource.reset();
    releaseRecording();
    return name;
}

void engine::RecordingStage::recordAudio(const void* sampleBuffer) {
    if (ring_.recordingMode == RecordingMode::RealTime && ring_.realTimeRecorder != nullptr)
        ring_.realTimeRecorder->recordAudio(sampleBuffer);
}

// Must run before recordOutput, which writes to the slots chosen here. In real time, frames one to
// three fill slots 0 to 2, frame four primes the ring, frames five and six count the delay from -2
// to 0, and frame seven is the first to hand off.
bool engine::RecordingStage::advanceRing(const MediaTime& inputTime) {
    if (ring_.recordingMode == RecordingMode::Display) return false;
    bool handOff = false;
    if (ring_.recordingPrimed) {
        if (ring_.handOffDelay < 0) {
            ++ring_.handOffDelay;
        } else {
            handOff = true;
        }
    } else if (ring_.recordTargetIndex == ring_.primeIndex) {
        ring_.recordingPrimed = true;
    }
    // Times wrap at five because smoothing needs two neighbours on each side; targets wrap at
    // four. The two indices therefore drift apart and must not be used for each other.
    ring_.frameTimeIndex = (ring_.frameTimeIndex + 1) % 5;
    ring_.recordTargetIndex = (ring_.recordTargetIndex + 1) % 4;
    // The delay is -1 after just one frame, the fifth of a real-time recording, and that is the
    // frame the first hand-off reads. Offline the delay stays at 0, so the start time remains
    // -1/60.
    if (ring_.handOffDelay == -1) ring_.lastFrameTime = inputTime;
    return handOff;
}

void engine::RecordingStage::recordOutput(ITexture2D* output, const MediaTime& inputTime) {
    IDevice* device = currentDevice();
    if (device == nullptr || ring_.recordTargetIndex < 0 || ring_.recordTargetIndex >= 4 ||
        ring_.frameTimeIndex < 0 || ring_.frameTimeIndex >= 5)
        return;
    ITexture2D* target = ring_.recordTargets[static_cast<std::size_t>(ring_.recordTargetIndex)];
    if (target == nullptr) return;
    // Stored only once the target is known to exist, so a time is not recorded for pixels that
    // were not drawn.
    ring_.frameTimes[static_cast<std::size_t>(ring_.frameTimeIndex)] = inputTime;
    objects_.recordingFramebuffer->attachTexture(AttachmentPoint::COLOR_ATTACHMENT0, target);
    device->framebuffer()->bind(objects_.recordingFramebuffer);
    device->clear(true, false);
    // The quad fills the target whatever size the output texture has.
    device->setViewport(0, 0, target->width(), target->height());
    device->texture()->bind(0, output);
    engine::drawQuad(*device, programs_.programCache.program(ProgramEntry::OpaqueCopyThroughMatrix),
                     objects_.quad);
}

// Belongs after recordOutput in a frame, since smoothing also uses the newest time. Offline the
// pixels are written here; in real time the recorder is told to record and fetches pixels and time
// through its frame source.
void engine::RecordingStage::handOffRecordedFrame() {
    if (ring_.recordingMode == RecordingMode::Offline) {
        if (ring_.recordingPixels != nullptr && ring_.recordingContext != nullptr)
            readOutputPixels(false, false, ring_.recordingPixels, *ring_.recordingContext);
        // Independent of the pixel destination, so a caller can ask for the time alone. It is the
        // unsmoothed time of the same frame that readOutputPixels reads.
        if (ring_.recordingTimeOut != nullptr && ring_.frameTimeIndex >= 0)
            *ring_.recordingTimeOut = recordingFrameTime(false);
    } else if (ring_.recordingMode == RecordingMode::RealTime) {
        if (ring_.realTimeRecorder != nullptr) ring_.realTimeRecorder->recordFrame();
    }
}
