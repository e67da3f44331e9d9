// The render view's live camera in the edit screen's container: the camera's view over the
// container's render view and the container's camera operations. Enabling turns the container's
// zooming off and shows the render view upright (width the shorter side) in a portrait wrapper;
// a change of mode or of the square framing passes under a blur; without camera access the
// prompt takes the camera view's place. The camera container must go before the container.
// Everything here runs on the main thread.
#pragma once

#include <QAbstractButton>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "library/camera/LiveCamera.h"
#include "library/camera/LiveCameraView.h"
#include "render_view/widgets/GraphicsContentView.h"

namespace ui {
class PortraitAlignedView;
}

namespace library {

// The veil of a change between camera modes: over the render view, it blurs the live picture
// (`blur` 0: none, 1: the light blur) and darkens it with black at `dim`, inside the camera's
// square mask when there is one.
class BlurTransitionView : public QWidget {
public:
    explicit BlurTransitionView(LiveCameraView& camera);
    double blur() const { return blur_; }
    double dim() const { return dim_; }
    void setBlur(double blur);
    void setDim(double dim);

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;  // follows the render view's size

private:
    QPointer<render_view::GraphicsViewWidget> over_;
    LiveCameraView& camera_;
    double blur_ = 0, dim_ = 0;
};

// The camera-permission prompt: a plain button whose text says how to allow the camera; pressed
// (a click, or Enter or Space once it has the focus) it opens the settings.
class CameraAccessButton : public QAbstractButton {
public:
    explicit CameraAccessButton(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {270, 200}; }
    static QString promptText();

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool keyboardFocus_ = false;  // reached with Tab: the mark shows
};

class LiveCameraContainer : public QObject {
public:
    explicit LiveCameraContainer(render_view::GraphicsContentView& container);
    ~LiveCameraContainer() override;
    LiveCameraContainer(const LiveCameraContainer&) = delete;
    LiveCameraContainer& operator=(const LiveCameraContainer&) = delete;

    LiveCamera& liveCamera() { return view_->camera(); }
    LiveCameraView& cameraView() { return *view_; }

    // Enabling turns zooming off and starts the render view's camera; `completion` runs once the
    // first frame is through. Disabling stops it, then runs `completion`.
    void animateCameraEnabled(bool enabled, render_view::Block completion = nullptr);
    void animateCameraPaused(bool paused, render_view::Block completion = nullptr);
    // Only while the camera shows (the display link runs): the compare split, a snapshot, a
    // recording, a swap. A snapshot waits for focus to settle, then runs `snap`, takes the still,
    // runs `completion` and hands the upright still to `snapCompletion`.
    void animateForCompare(bool showing, double angle, media::Point point);
    void animateCameraSnap(render_view::Block snap, LiveCamera::SnapBlock snapCompletion,
                           render_view::Block completion);
    void animateCameraSnap(render_view::Block snap, render_view::Block completion) {
        animateCameraSnap(std::move(snap), nullptr, std::move(completion));
    }
    void animateCameraBeginVideoCapture();
    void animateCameraEndVideoCapture(std::function<void(std::optional<std::filesystem::path>)> block);
    void animateFrontBack(render_view::Block block = nullptr);
    void animateCameraShowing(bool showing);
    // 1: video mode; anything else: stills.
    void animateCameraMode(int mode);
    bool cameraEnabled();
    int cameraMode();
    std::optional<platform::capture::FlashMode> flashMode();
    void setFlashMode(platform::capture::FlashMode mode);
    bool flashSupported();
    bool squareAspectRatio();
    // Through a blurred change (the block runs at once, under the blur).
    void setSquareAspectRatio(bool square);
    bool capturingVideo();
    // The blurred change between camera modes: the supplementary views go, the live picture
    // blurs and darkens over kBlurTransitionDuration; the block runs then (or at once with
    // `beginImmediately`), and the blur clears over the same time before the views come back.
    void beginBlurTransition(render_view::Block block, bool beginImmediately);
    static constexpr double kBlurTransitionDuration = 0.24, kBlurTransitionDim = 0.3;
    BlurTransitionView* blurTransitionView() const { return blurView_; }
    // Without camera access (anything but 3) the prompt takes the camera view's place; once
    // access is there (or on disabling) the render view shows again. `completion` runs after it.
    void animateForAccess(bool access, render_view::Block completion = nullptr);
    CameraAccessButton* cameraAccessView() const { return cameraAccessView_; }
    // The camera access (3: authorised; the default grants it) and what the prompt opens: the
    // owner gives the application's own settings, as every access alert's "Settings" does.
    std::function<int()> cameraAccess;
    std::function<void()> openSettings;
    // Told when the camera changes (started, swapped, mode); asked for a shot by the volume keys.
    std::function<void()> cameraChanged;
    std::function<void()> cameraSnapRequested;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;  // the prompt stays centred

private:
    // Before the camera starts or resumes: `completion` runs once with its first frame, and the
    // view's snap requests come to cameraSnapRequested.
    void setCameraBlocks(LiveCamera& camera, render_view::Block completion);
    // The render view upright in the container's bounds (width the shorter side), at the
    // default content scale, its wrapper turning it back to portrait.
    void placeCameraView();
    void placePrompt();
    bool hasCameraAccess() const;
    void cameraWillChange();
    render_view::GraphicsView& renderView() { return container_.graphicsView()->view(); }

    render_view::GraphicsContentView& container_;
    std::unique_ptr<LiveCameraView> view_;
    QPointer<ui::PortraitAlignedView> cameraWrapper_;
    QPointer<CameraAccessButton> cameraAccessView_;
    QPointer<BlurTransitionView> blurView_;
};

}  // namespace library
