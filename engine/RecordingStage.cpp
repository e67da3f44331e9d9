// Video recording hand-off: a ring of four recording targets written by the final output, read
// back two frames late so that the read never waits for the frame just drawn.
#include "engine/RecordingStage.h"

#include <algorithm>
#include <cmath>

#include "engine/EngineConstants.h"
#include "engine/PassRunners.h"
#include "shaders/OutputPrograms.h"

using namespace HM::Graphics;

namespace {

RealTimeVideoRecorderFactory& recorderFactory() {
    static RealTimeVideoRecorderFactory factory;
    return factory;
}

constexpr float kPi = 3.14159265358979323846f;

}  // namespace

bool FramebufferFrame::readPixels(void* destination, const ReadBackContext& context) const {
    if (engine_ == nullptr || destination == nullptr) return false;
    engine_->readOutputPixels(false, false, destination, context);
    return true;
}

MediaTime FramebufferFrame::frameTime() const {
    return engine_ != nullptr ? engine_->recordingFrameTime(true) : MediaTime{-1, 60, true};
}

MediaTime FramebufferFrame::startTime() const {
    return engine_ != nullptr ? engine_->recordingStartTime() : MediaTime{-1, 60, true};
}

MediaTime smoothedFrameTime(const std::array<MediaTime, 5>& times, int newest, const MediaTime& start,
                            bool smoothing) {
    auto at = [&](int i) { return times[static_cast<std::size_t>(((i % 5) + 5) % 5)]; };
    const int c = newest - 2;
    const MediaTime centre = at(c);
    if (!smoothing || centre == start) return centre;
    const std::int64_t near = at(c - 1).value + at(c + 1).value;
    const std::int64_t far = at(c - 2).value + at(c + 2).value;
    const double value = 0.329354 * static_cast<double>(centre.value) + 0.240961 * static_cast<double>(near) +
                         0.094362 * static_cast<double>(far) + 0.5;
    return MediaTime{static_cast<std::int64_t>(value), centre.timescale, centre.valid};
}

MediaTime engine::RecordingStage::recordingFrameTime(bool smoothing) const {
    if (frameTimeIndex < 0) return MediaTime{-1, 60, true};
    return smoothedFrameTime(frameTimes, frameTimeIndex, lastFrameTime, smoothing);
}

MediaTime engine::RecordingStage::recordingStartTime() const { return lastFrameTime; }

void engine::RecordingStage::setRealTimeVideoRecorderFactory(RealTimeVideoRecorderFactory factory) {
    recorderFactory() = std::move(factory);
}

void engine::RecordingStage::resetRecordingRing() {
    recordingMode = RecordingMode::Display;
    frameTimes.fill(MediaTime{0, 60, true});
    lastFrameTime = MediaTime{-1, 60, true};
    lastRecordedTime = MediaTime{-1, 60, true};
    frameTimeIndex = -1;
    recordTargetIndex = -1;
    handOffDelay = 0;
    primeIndex = 0;
    recordingPrimed = false;
    recordingPixels = nullptr;
    recordingContext = nullptr;
    recordingTimeOut = nullptr;
}

void engine::RecordingStage::prepareRecording(RecordingMode mode, int width, int height, int resampleWidth,
                                               int resampleHeight) {
    releaseRecording();
    recordingMode = mode;
    handOffDelay = mode == RecordingMode::Offline ? 0 : -2;
    primeIndex = mode == RecordingMode::Offline ? 0 : 2;
    IDevice* device = currentDevice();
    if (device == nullptr || width < 1 || height < 1) return;
    ITexture* textures = device->texture();
    for (OwnedTexture& target : recordTargets)
        target.reset(textures->createTexture2D(engine::linearClampTemplate(), width, height,
                                               TextureFormat::RGBA, PixelFormat::RGBA,
                                               PixelType::UNSIGNED_BYTE, 1, false, false, nullptr));
    // Resampling is needed as soon as either side differs: the read-back then writes the
    // movie's size, never the target's.
    if ((width != resampleWidth || height != resampleHeight) && resampleWidth >= 1 && resampleHeight >= 1) {
        resampleTargets[0].reset(textures->createTexture2D(
            engine::nearestClampTemplate(), resampleWidth, resampleHeight, TextureFormat::RGBA,
            PixelFormat::RGBA, PixelType::UNSIGNED_BYTE, 1, false, false, nullptr));
        resampleTargets[1].reset(textures->createTexture2D(
            engine::nearestClampTemplate(), width, resampleHeight, TextureFormat::RGBA, PixelFormat::RGBA,
            PixelType::UNSIGNED_BYTE, 1, false, false, nullptr));
    }
}

void engine::RecordingStage::releaseRecording() {
    recordTargets = {};
    resampleTargets = {};
    resetRecordingRing();
}

void engine::RecordingStage::readOutputPixels(bool /*flagA*/, bool /*flagB*/, void* destination,
                                               const ReadBackContext& context) {
    IDevice* device = currentDevice();
    if (device == nullptr || destination == nullptr || recordTargetIndex < 0) return;
    ITexture2D* source = recordTargets[static_cast<std::size_t>((recordTargetIndex + 2) % 4)];
    if (source == nullptr) return;
    IFramebuffer& framebuffers = *device->framebuffer();
    ITexture2D* result = source;
    IFramebufferObject* framebuffer = readBackFramebuffer;
    if (resampleTargets[0] != nullptr && resampleTargets[1] != nullptr) {
        engine::runTwoPassChain(
            engine::PassContext::of(*device, quad, readBackFramebuffer),
            programCache.programAs<shaders::ResampleProgram>(ProgramEntry::LanczosVertical),
            programCache.programAs<shaders::ResampleProgram>(ProgramEntry::LanczosHorizontal),
            resampleFramebuffer, source, resampleTargets[1], resampleTargets[0]);
        result = resampleTargets[0];
        framebuffer = resampleFramebuffer;
    }
    framebuffer->attachTexture(AttachmentPoint::COLOR_ATTACHMENT0, result);
    framebuffers.bind(framebuffer);
    // Clamped to the destination: never more rows or bytes a row than the caller described.
    framebuffers.readPixelsInto(0, 0, result->width(), result->height(), PixelFormat::BGRA_EXT,
                                ReadPixelType::UNSIGNED_BYTE, destination, context.bytesPerRow,
                                std::max(context.height, 0), true);
}

bool engine::RecordingStage::beginVideoRecordingWithOrientation(int orientationCode, bool audio) {
    if (recordingMode != RecordingMode::Display) return false;
    int width = outputMatchesViewport ? outputRect.width : (levelWidths.empty() ? 0 : levelWidths[0]);
    int height = outputMatchesViewport ? outputRect.height : (levelHeights.empty() ? 0 : levelHeights[0]);
    if (landscape) std::swap(width, height);
    if (realTimeRecorder == nullptr && recorderFactory()) realTimeRecorder = recorderFactory()();
    if (realTimeRecorder == nullptr) return false;
    realTimeRecorder->setPreferredOutputSize(videoOutputSize);

    const CMatrix4 mirror = CMatrix4::scale(frontFacing ? -1.0f : 1.0f, 1.0f, 1.0f);
    const CMatrix4 to = CMatrix4::translation(0.5f, 0.5f, 0.0f);
    const CMatrix4 back = CMatrix4::translation(-0.5f, -0.5f, 0.0f);
    CMatrix4 matrix;
    if (orientationCode == 2) {
        matrix = to * mirror * back;
    } else {
        const float angle = orientationCode == 1 ? -kPi / 2.0f : (orientationCode == 0 ? kPi / 2.0f : kPi);
        matrix = to * CMatrix4::rotationZ(angle) * mirror * back;
    }
    if (IDevice* device = currentDevice()) device->makeCurrent();
    if (auto* copy =
            programCache.programAs<shaders::OutputCopyProgram>(ProgramEntry::OpaqueCopyThroughMatrix))
        copy->textureMatrix.set(matrix);

    recorderFrameSource = std::make_shared<FramebufferFrame>(this);
    realTimeRecorder->start(width, height, 0, recorderFrameSource, audio);
    const bool started = realTimeRecorder->started();
    if (started) {
        if (outputMode == OutputMode::ReadBack) sizeChainDirty = true;
        outputMode = OutputMode::RealTimeRecorder;
        geometryDirty = true;
        prepareRecording(RecordingMode::RealTime, width, height, width, height);
        frameDirty = false;
    } else {
        // Nothing was recorded: the recorder and the frame source it was given go, so no later
        // frame is handed to a writer that never started.
        recorderFrameSource.reset();
        realTimeRecorder.reset();
    }
    return started;
}

std::optional<std::filesystem::path> engine::RecordingStage::finishVideoRecording() {
    if (recordingMode != RecordingMode::RealTime) return std::nullopt;
    std::optional<std::filesystem::path> name;
    if (realTimeRecorder != nullptr) {
        realTimeRecorder->stop();
        name = realTimeRecorder->filename();
    }
    if (outputMode == OutputMode::ReadBack) sizeChainDirty = true;
    outputMode = OutputMode::Screen;
    geometryDirty = true;
    recorderFrameSource.reset();
    releaseRecording();
    return name;
}

void engine::RecordingStage::recordAudio(const void* sampleBuffer) {
    if (recordingMode == RecordingMode::RealTime && realTimeRecorder != nullptr)
        realTimeRecorder->recordAudio(sampleBuffer);
}
