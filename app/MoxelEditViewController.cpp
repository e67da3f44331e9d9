#include "app/MoxelEditViewController.h"

#include "app/MoxelViewController.h"
#include "app/screens/CropTransition.h"
#include "app/screens/CropViewController.h"
#include "app/screens/ExamplePresets.h"
#include "app/screens/ExampleView.h"
#include "app/screens/StyleCollectionView.h"
#include "app/screens/StylePickers.h"
#include "app/screens/WaveView.h"
#include "app/screens/WaveViewController.h"
#include "engine/MoxelGraphicsController.h"
#include "engine/SizeChain.h"
#include "foundation/AppConstants.h"
#include "foundation/AppSounds.h"
#include "foundation/DispatchUtility.h"
#include "foundation/Positioning.h"
#include "media/LivePhoto.h"
#include "media/VideoUtility.h"
#include "parameters/AdjustmentAnimation.h"
#include "parameters/AdjustmentObject.h"
#include "parameters/AdjustmentStyle.h"
#include "parameters/AdjustmentController.h"
#include "parameters/UndoState.h"
#include "platform/qt/HandOff.h"
#include "render_view/FaceDetector.h"
#include "render_view/SquiggleSequence.h"
#include "render_view/widgets/GraphicsContentView.h"
#include "render_view/widgets/GraphicsViewWidget.h"
#include "platform/gl/DrawGate.h"
#include "styles/LookWarmUp.h"
#include "styles/ProgramWarmer.h"
#include "styles/StyleRegistry.h"
#include "ui/ActivityView.h"
#include "ui/Alerts.h"
#include "ui/AnimatedSnapshot.h"
#include "ui/KeyboardControls.h"
#include "ui/Animation.h"
#include "ui/AppAppearance.h"
#include "ui/Artwork.h"
#include "ui/ButtonView.h"
#include "ui/Feedback.h"
#include "ui/PageDisplayView.h"
#include "ui/TextDisplay.h"
#include "ui/ToolbarArtwork.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QShowEvent>
#include <QHideEvent>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <optional>

namespace app {

namespace {


// A swipe recognised from a press and its release: at least 40 points, mostly along one axis.
std::optional<Qt::ArrowType> swipeDirection(QPointF from, QPointF to) {
    const QPointF d = to - from;
    if (std::hypot(d.x(), d.y()) < 40) return std::nullopt;
    if (std::abs(d.x()) > 2 * std::abs(d.y())) return d.x() < 0 ? Qt::LeftArrow : Qt::RightArrow;
    if (std::abs(d.y()) > 2 * std::abs(d.x())) return d.y() < 0 ? Qt::UpArrow : Qt::DownArrow;
    return std::nullopt;
}

const char* kindKey(MoxelEditViewController::UpdateKind kind) {
    switch (kind) {
        case MoxelEditViewController::UpdateKind::Style: return "edit-update-style";
        case MoxelEditViewController::UpdateKind::Animation: return "edit-update-animation";
        case MoxelEditViewController::UpdateKind::Amplitude: return "edit-update-amplitude";
        case MoxelEditViewController::UpdateKind::Frequency: return "edit-update-frequency";
        case MoxelEditViewController::UpdateKind::Tempo: return "edit-update-tempo";
    }
    return "edit-update";
}

// The edit screen as the picture's flight sees it: the picture shown (or, while the display copy is
// being made, the picture opened), the zoomable container, and the end of the loading.
class EditTransitionScreen : public ui::EditScreen {
public:
    explicit EditTransitionScreen(MoxelEditViewController& edit) : edit_(edit) {}
    QImage displayImage() const override {
        media::ImageRef picture = edit_.images().displaySizeImage();
        if (!picture) picture = edit_.images().fullSizeImage();
        if (!picture) return {};
        const QImage image = toQImage(*picture);
        // The flight needs no more than the screen's size.
        return image.width() > 1024 || image.height() > 1024
                   ? image.scaled(1024, 1024, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                   : image;
    }
    ui::ContentView* graphicsView() const override { return edit_.graphicsView(); }
    QRect restingGraphicsFrame() const override { return edit_.restingContainerFrame(); }
    double relativeCornerRadius() const override { return kRelativeCornerRadius; }
    void whenImageLoaded(std::function<void()> loaded) override {
        if (!edit_.images().isLoadingImage()) return loaded();
        // Once, on the picture's arrival; a load that never arrives lets the flight end after a while.
        auto once = std::make_shared<std::function<void()>>(std::move(loaded));
        auto run = [once] {
            if (!*once) return;
            auto call = std::move(*once);
            *once = nullptr;
            call();
        };
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(&edit_.images(), &EditImageLoader::displayImageReady, &edit_,
                                       [run, connection](const media::ImageRef&) {
                                           QObject::disconnect(*connection);
                                           run();
                                       });
        QTimer::singleShot(10000, &edit_, run);
    }
    static constexpr double kRelativeCornerRadius = 0.01875;

private:
    MoxelEditViewController& edit_;
};

MoxelEditViewController::UpdateKind kindForWaveType(screens::WaveType type) {
    switch (type) {
        case screens::WaveType::Tempo: return MoxelEditViewController::UpdateKind::Tempo;
        case screens::WaveType::Frequency: return MoxelEditViewController::UpdateKind::Frequency;
        case screens::WaveType::Amplitude: break;
    }
    return MoxelEditViewController::UpdateKind::Amplitude;
}

}  // namespace

MoxelEditViewController::MoxelEditViewController(MoxelAppSettings& settings, const EditSession& session,
                                                 QWidget* parent)
    : ui::Screen(parent), settings_(settings), session_(session), images_(*session_.styles),
      transitionScreen_(std::make_unique<EditTransitionScreen>(*this)) {
    viewDidLoad();
}

MoxelEditViewController::~MoxelEditViewController() {
    qApp->removeEventFilter(this);
    parameters::removeStateRestoreObserver(stateRestoreObserver_);
    styleController().willApplyStyle = nullptr;
    shareFlow_.reset();
    clearCachedImages();
    // The crop screen's own screen sits beside this one in the stack; it goes with this screen.
    delete cropHost_.data();
    // The render view goes before the session's controllers it works with: this screen's copy of
    // the session may hold the last reference to them.
    session_.adjustments->setTarget(nullptr);
    delete graphicsView_;
    graphicsView_ = nullptr;
}

render_view::GraphicsView& MoxelEditViewController::renderView() const {
    return graphicsView_->graphicsView()->view();
}

// ---- Set-up ----

void MoxelEditViewController::viewDidLoad() {
    setObjectName(QStringLiteral("editScreen"));
    ui::fillBackground(this, ui::AppAppearance::defaultEditBackgroundColor());
    styles::registerStylePresets();
    stateRestoreObserver_ =
        parameters::addStateRestoreObserver([this](const parameters::State& state) { stateRestored(state); });

    graphicsView_ = session_.graphicsView;
    graphicsView_->setParent(this);
    graphicsView_->setObjectName(QStringLiteral("editGraphicsView"));
    ui::fillBackground(graphicsView_, ui::AppAppearance::defaultEditBackgroundColor());
    graphicsView_->setContentMode(ui::ContentMode::AspectFit);
    graphicsView_->setZoomEnabled(true);
    graphicsView_->setScaleContentToFit(true);
    graphicsView_->setRelativeCornerRadius(EditTransitionScreen::kRelativeCornerRadius);
    installRenderHooks();
    connect(&images_, &EditImageLoader::imageWillBeSet, this, &MoxelEditViewController::willSetImage);
    connect(&images_, &EditImageLoader::displayImageReady, this, &MoxelEditViewController::displayImageReady);
    // The faces of each picture set for display are found on the renderer queue and handed to the
    // engine in its viewport's coordinates, for the looks that treat faces apart.
    {
        render_view::GraphicsView& view = renderView();
        view.setFaceDetector([&view](const media::ImageRef& picture) {
            const render_view::FaceDetection found = render_view::DetectUtility::detectFaceFeaturesInImage(*picture);
            if (found.faces.empty()) return std::vector<FaceFeature>{};
            // The detector runs on the renderer queue: the engine is at hand without waiting.
            return view.renderer().ask([&found](MoxelGraphicsController& engine) {
                return render_view::engineFaceFeatures(found, engine.viewport().width, engine.viewport().height);
            });
        });
    }

    styleController().setDetailLevel(parameters::AdjustmentStyleController::defaultDetailLevel());

    // The bar: back, the banner and share.
    bar_ = new QWidget(this);
    ui::fillBackground(bar_, ui::AppAppearance::defaultBackgroundColor());
    // The screen returns to the one it was opened over (the photos or the camera): its Back names
    // neither.
    backButton_ = ui::makeBarButton(QStringLiteral("‹ ") + ui::Localization::string("Back"), bar_);
    backButton_->setObjectName(QStringLiteral("editBack"));
    connect(backButton_, &QPushButton::clicked, this, &MoxelEditViewController::backRequested);
    ui::pressOnEscape(this, backButton_);
    shareButton_ = ui::makeBarButton(ui::Localization::string("Share"), bar_);
    shareButton_->setObjectName(QStringLiteral("editShare"));
    shareFlow_ = std::make_unique<EditShareFlow>(settings_, animationController(), *this, *this, *shareButton_);
    connect(shareButton_, &QPushButton::clicked, this, [this] { shareFlow_->shareButtonPressed(); });
    connect(shareFlow_.get(), &EditShareFlow::shareEnded, this, [this](bool completed) {
        if (completed) showShareCompleted();
    });
    displayView_ = new ui::DisplayView(bar_);
    displayView_->autoHide = false;
    pageDisplayView_ = new ui::PageDisplayView(this);
    pageDisplayView_->hide();

    // The three buttons.
    animationButton_ = new ui::AnimationButtonView(this);
    animationButton_->setObjectName(QStringLiteral("editAnimationButton"));
    animationButton_->resize(static_cast<int>(kButtonSize), static_cast<int>(kButtonSize));
    animationButton_->setColor(ui::AppAppearance::defaultAnimationStyleColor());
    animationButton_->setImage(ui::toolbarIcon(ui::ToolbarIcon::Animation));
    animationButton_->block = [this](bool showing, bool animated) {
        buttonBlock(showing, animated, animationStyleViewController(), ui::Localization::string("Animate"));
    };
    styleButton_ = new ui::ButtonView(this);
    styleButton_->setObjectName(QStringLiteral("editStyleButton"));
    styleButton_->resize(static_cast<int>(kButtonSize), static_cast<int>(kButtonSize));
    styleButton_->setColor(ui::AppAppearance::defaultStyleColor());
    styleButton_->setImage(ui::toolbarIcon(ui::ToolbarIcon::Style));
    styleButton_->block = [this](bool showing, bool animated) {
        buttonBlock(showing, animated, styleViewController(), ui::Localization::string("Style"));
    };

    // Every look applied from here on is warmed if need be before its first frame (the start-up
    // look with the first picture).
    styleController().willApplyStyle = [this](const parameters::AdjustmentStyle& style) {
        // A picture on its way is warmed for when it is handed to the view, with the look then
        // in force (this one, unless another is picked meanwhile).
        if (pictureComing_ && !insideWillSetImage_ && !images_.isLoadingImage()) pictureComing_ = false;
        if (!pictureComing_) warmLookBeforeItsFirstFrame(style);
    };
    // The start-up look and animation, without drawing.
    {
        render_view::GraphicsView& view = renderView();
        view.beginIgnoringUpdates();
        styleController().applyStyle(*styleController().styles()[1]);
        animationController().applyAnimation(animationController().animations()[1]);
        view.endIgnoringUpdates();
    }

    // The wave control and its button.
    waveViewController_ = new screens::WaveViewController(this);
    waveViewController_->setObjectName(QStringLiteral("editWaveScreen"));
    ui::fillBackground(waveViewController_, ui::AppAppearance::defaultAmplitudeColor());
    waveViewController_->hide();
    addChildScreen(waveViewController_, false);
    waveViewController_->hintShown = [this] { return settings_.helpShownSlider; };
    waveViewController_->setHintShown = [this] {
        settings_.helpShownSlider = true;
        settings_.saveSettings();
    };
    waveButton_ = new ui::ButtonView(this);
    waveButton_->setObjectName(QStringLiteral("editWaveButton"));
    waveButton_->resize(static_cast<int>(kButtonSize), static_cast<int>(kButtonSize));
    waveButton_->setColor(ui::AppAppearance::defaultAmplitudeColor());
    waveButton_->setImage(ui::toolbarIcon(ui::ToolbarIcon::Wave));
    waveButton_->block = [this](bool showing, bool animated) {
        if (animated) foundation::AppSounds::playSound(showing ? foundation::Sound::Confirm : foundation::Sound::Cancel);
        showEditViewController(showing, waveViewController_, animated);
        if (showing) waveBinding_->waveTypeChanged(waveViewController_->waveType());
    };
    bindWave();
    // Tab goes along the row as it is seen: animation, wave, style.
    setTabOrder(animationButton_, waveButton_);
    setTabOrder(waveButton_, styleButton_);

    for (QWidget* button : {static_cast<QWidget*>(animationButton_), static_cast<QWidget*>(waveButton_),
                            static_cast<QWidget*>(styleButton_)})
        button->raise();
    // The swipes are recognised over the whole screen, whichever widget under the finger takes the
    // press (the zoomable picture does): the application's events are watched for this screen's own.
    qApp->installEventFilter(this);
    setButtonViewsCollapsed(true);
}

void MoxelEditViewController::bindWave() {
    QPointer<MoxelEditViewController> self(this);
    waveBinding_ = std::make_unique<EditWaveBinding>(
        *waveViewController_, *waveButton_, renderView(), session_,
        [self](screens::WaveType type, std::function<void()> job, bool handlesRender) {
            if (self) self->applyGraphicsBlock(kindForWaveType(type), std::move(job), false, handlesRender);
        });
    connect(waveBinding_.get(), &EditWaveBinding::waveTypeShown, this,
            [this](screens::WaveType) { displayView_->setText(ui::Localization::string("Adjust")); });
    // The pickers on screen move with the tempo, as the wave button does.
    connect(waveBinding_.get(), &EditWaveBinding::animationSpeedChanged, this, [this](double speed) {
        for (EditPicker* picker : {animationPicker_, stylePicker_})
            if (picker && picker->isVisible()) {
                screens::WaveView::applyDefaultWaveViewAnimation(picker->collectionView(), speed);
                picker->applyDefaultSway(speed);
            }
    });
}

void MoxelEditViewController::installRenderHooks() {
    QPointer<MoxelEditViewController> self(this);
    render_view::GraphicsView& view = renderView();
    connect(&view.lineBoil(), &render_view::LineBoilSequence::sequenceWillBegin, this, [self] {
        if (!self) return;
        self->beginSquiggleWaveViewAnimation(self->graphicsView_, self->busyIndicatorRect(), false);
        self->setDrawingAwaited(true);
    });
    // A look whose frame made its own code is prepared once that frame shows: "Preparing the
    // looks…" goes with the drawing's first frame (the busy indicator stays for the others).
    connect(&view.lineBoil(), &render_view::LineBoilSequence::firstFrameShown, this, [self] {
        if (self) self->looksPreparedByTheirFrame();
    });
    connect(&view.lineBoil(), &render_view::LineBoilSequence::sequenceWillFinish, this, [self] {
        if (!self) return;
        self->looksPreparedByTheirFrame();
        self->setDrawingAwaited(false);
        self->finishSquiggleWaveViewAnimation();
        if (!self->firstFrameReported_ && self->graphicsView_->unprocessedImage()) {
            self->firstFrameReported_ = true;
            emit self->firstFrameShown();
        }
    });
}

QRect MoxelEditViewController::busyIndicatorRect() const {
    QRect rect = graphicsView_->rect();
    if (ui::AnimatedImageView* shown = graphicsView_->graphicsView()->outputWidget())
        rect = QRect(shown->mapTo(graphicsView_, QPoint(0, 0)), shown->size());
    return rect;
}

void MoxelEditViewController::beginBusyIndicatorForDrawing() {
    // Only where a line-boil sequence follows: its end takes the indicator away again.
    const media::ImageRef picture = graphicsView_->unprocessedImage();
    render_view::GraphicsView& view = renderView();
    if (!picture || !view.useRenderOutputImageView() || view.lineBoil().isLiveSquiggleUpdating() || view.isAnimating() ||
        !render_view::pictureTakesSquiggleSequence(picture->pixelWidth(), picture->pixelHeight()))
        return;
    beginSquiggleWaveViewAnimation(graphicsView_, busyIndicatorRect(), false);
    setDrawingAwaited(true);
}

void MoxelEditViewController::setDrawingAwaited(bool awaited) {
    // Share waits for the drawing it would share.
    drawingAwaited_ = awaited;
    shareButton_->setEnabled(!awaited);
}

void MoxelEditViewController::looksPreparedByTheirFrame() {
    for (; looksAwaitingFrame_ > 0; --looksAwaitingFrame_) looksBeingPrepared(false);
}

void MoxelEditViewController::buttonBlock(bool showing, bool animated, QWidget* child, const QString& text) {
    if (animated) foundation::AppSounds::playSound(showing ? foundation::Sound::Confirm : foundation::Sound::Cancel);
    showEditViewController(showing, child, animated);
    if (showing) displayView_->setText(text);
}

void MoxelEditViewController::loadPicture(const OpenedPicture& picture) {
    if (!picture.ok()) return;
    // A picture arriving over the crop screen or the share sheet (opened from the desktop, dropped)
    // closes them: they belong to the picture it replaces.
    if (cropHost_ && cropHost_->isVisible()) {
        if (ui::ScreenHost* stack = host()) stack->dismiss(cropHost_);
        cropHost_->hide();
    }
    shareFlow_->closeAll();
    clearCachedImages();
    images_.beginAsyncImageLoading([this, picture] { images_.setFullSizeImage(picture.image, picture.metadata); });
}

// ---- Appearance ----

void MoxelEditViewController::viewWillAppear() {
    // Pushed afresh, the animation picker opens; coming back from the crop screen or the camera,
    // the child screen that was open (or none) stays as it was.
    if (!returning_ && !animationButton_->showing()) {
        setButtonViewsCollapsed(true);
        layoutEditScreen(true);
        animationButton_->toggleShowing(true);
    }
    returning_ = false;
    waveBinding_->refreshWaveView();
}

void MoxelEditViewController::viewDidAppear() {
    session_.adjustments->setUseAdjustmentsRenderQueue(true);
}

void MoxelEditViewController::viewWillDisappear() {
    if (!isLeaving()) return;
    finishExampleViewAnimation();
    foundation::AppSounds::playSound(foundation::Sound::EditScreenGone);
    QPointer<MoxelEditViewController> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) self->graphicsView_->setImage(media::ImageRef());
    });
}

void MoxelEditViewController::viewDidDisappear() {
    if (!isLeaving()) {
        returning_ = true;
        return;
    }
    session_.adjustments->setUseAdjustmentsRenderQueue(false);
    shareFlow_->closeAll();
    clearCachedImages();
    shouldReset_ = true;
    for (ui::ButtonView* button : {static_cast<ui::ButtonView*>(animationButton_), waveButton_, styleButton_})
        if (button->showing()) button->toggleShowing(false);
}

void MoxelEditViewController::clearCachedImages() {
    images_.clear();
    processedFullSizeImage_.reset();
    if (cropViewController_) cropViewController_->setImage(media::ImageRef());
}

// ---- Pictures ----

void MoxelEditViewController::displayImageReady(const media::ImageRef& image) {
    processedFullSizeImage_.reset();
    setImageForGraphicsDisplay(image);
    if (exampleViewShouldShow_ && isVisible()) {
        QWidget* content = graphicsView_->contentView();
        const QRect shown = content ? QRect(content->mapTo(graphicsView_, QPoint(0, 0)), content->size())
                                    : graphicsView_->rect();
        beginExampleViewAnimation(graphicsView_, shown);
    }
}

void MoxelEditViewController::setImageForGraphicsDisplay(const media::ImageRef& image) {
    render_view::GraphicsView& view = renderView();
    view.squiggleCacheShouldUpdate();
    view.setDetectFeatures(true);
    // The look in force is warmed for the new picture's sides ahead of its first frame.
    pictureComing_ = false;
    if (const parameters::AdjustmentStyle* style = styleController().style(); style != nullptr && image)
        warmLookBeforeItsFirstFrame(*style, image);
    graphicsView_->setImage(image);
    view.setDetectFeatures(false);
    beginBusyIndicatorForDrawing();
}

void MoxelEditViewController::willSetImage() {
    pictureComing_ = true;
    insideWillSetImage_ = true;
    render_view::GraphicsView& view = renderView();
    if (preload_.shouldPreloadStyles) {
        shouldReset_ = false;
        preload_.shouldPreloadStyles = false;
        exampleViewShouldShow_ = true;
        view.beginIgnoringUpdates();
        const unsigned styleIndex = indexOfAdjustmentStyle(preload_.preloadStyleName.toStdString());
        const unsigned animationIndex = indexOfAdjustmentAnimationStyle(preload_.preloadAnimationStyleName.toStdString());
        animationStyleViewController()->resetStyleToIndex(static_cast<int>(animationIndex), [this] {
            // The example's wave values override the animation's own.
            waveBinding_->applyPresetValues(preload_.preloadAmplitudeValue, preload_.preloadFrequencyValue,
                                               preload_.preloadTempoValue);
            preload_.preloadAmplitudeValue.reset();
            preload_.preloadFrequencyValue.reset();
            preload_.preloadTempoValue.reset();
            waveBinding_->resetWaveType();
        });
        styleViewController()->resetStyleToIndex(static_cast<int>(styleIndex), {});
        waveBinding_->resetWaveType();
        view.endIgnoringUpdates();
    } else if (shouldReset_) {
        shouldReset_ = false;
        if (settings_.resetOnNewImage)
            styleController().setDetailLevel(parameters::AdjustmentStyleController::defaultDetailLevel());
        if (settings_.resetOnNewImage) {
            view.beginIgnoringUpdates();
            // The wave follows once the animation's values are in (the animation may wait in the
            // render queue), and at once, so the row and the state never disagree meanwhile.
            animationStyleViewController()->resetStyleToIndex(1, [this] { waveBinding_->resetWaveType(); });
            styleViewController()->resetStyleToDefault();
            waveBinding_->resetWaveType();
            view.endIgnoringUpdates();
        }
    }
    insideWillSetImage_ = false;
}

void MoxelEditViewController::warmLookBeforeItsFirstFrame(const parameters::AdjustmentStyle& style,
                                                          const media::ImageRef& picture) {
    const styles::StylePreset* look = styles::findLook(style.className());
    if (look == nullptr) return;
    // The look is drawn with the animation in force (the start-up one, "Noise", before any).
    const parameters::AdjustmentAnimation* animation = animationController().animation();
    std::string title = animation != nullptr ? animation->title : std::string("Noise");
    // The picture about to be set, as the engine will take it (its orientation may swap the sides).
    std::optional<std::array<int, 3>> coming;
    if (picture && picture->pixelWidth() > 0 && picture->pixelHeight() > 0)
        coming = std::array<int, 3>{picture->pixelWidth(), picture->pixelHeight(),
                                    static_cast<int>(picture->imageOrientation())};
    render_view::GraphicsView& view = renderView();
    QPointer<MoxelEditViewController> self(this);
    // On the renderer queue, so that the look's frame, queued after, finds its code on disk; the
    // workers draw on contexts of their own. Nothing runs when the look is marked warm for the
    // picture's shape or the program cache is off.
    view.renderer().post([self, look, title = std::move(title), coming](MoxelGraphicsController& engine) {
        const styles::WarmingSizes sides =
            coming ? engine::frameLevelZeroSides((*coming)[0], (*coming)[1], (*coming)[2])
                   : engine.frameLevelZeroSides();
        // Without a picture nothing is drawn: the first picture's warm-up comes with it.
        if (sides.empty()) return;
        platform::qt::postTo(QCoreApplication::instance(), [self, sides] {
            if (self) self->drawnPictureSides_ = sides;
        });
        const int layout = engine.inputLayout() == 1 || engine.inputLayout() == 2 ? engine.inputLayout() : 1;
        // The user waits for the line boil's frames, drawn at the first of the sides; the live
        // frames' sides are left to the background warm-up.
        const styles::WarmingSizes waitedFor{sides.front()};
        // The user waits for this look: the background warm-up's draws wait meanwhile.
        const platform::DrawGate::UserFrame userFrame;
        // The look's passes are shared out over warm-up processes of their own, one per core as far
        // as memory goes (no process shares llvmpipe's rasteriser with another); without them, on
        // worker threads where those come sooner to the frame, else the frame makes its own code.
        const int processes = styles::ProgramWarmer::warmUpProcesses();
        const bool workers = processes > 0 || styles::lookWarmUpPays();
        const auto inProcesses = [look, &title, processes, layout](const styles::WarmingSizes& cold) {
            return styles::ProgramWarmer::drawLookApart(*look, title, processes, layout, cold).ok;
        };
        const auto whenCold = [self] {
            platform::qt::postTo(QCoreApplication::instance(), [self] {
                if (self) self->looksBeingPrepared(true);
            });
        };
        const styles::LookWarmUp warmed =
            styles::warmLook(*look, title, workers ? 0 : -1, layout, waitedFor, whenCold,
                             processes > 0 ? std::function<bool(const styles::WarmingSizes&)>(inProcesses)
                                           : std::function<bool(const styles::WarmingSizes&)>());
        if (!warmed.cold) return;
        // The sign goes when the look's code is made: at the warm-up's end, or with the frame's.
        const bool byTheFrame = !warmed.ran;
        platform::qt::postTo(QCoreApplication::instance(), [self, byTheFrame] {
            if (!self) return;
            if (byTheFrame)
                ++self->looksAwaitingFrame_;
            else
                self->looksBeingPrepared(false);
        });
    });
}

void MoxelEditViewController::looksBeingPrepared(bool preparing) {
    // How long a warm-up may take before the sign says what the wait is for.
    constexpr int kMomentMs = 1000;
    if (preparing) {
        if (preparingLooks_++ > 0) return;
        const std::uint64_t generation = ++preparingGeneration_;
        QPointer<MoxelEditViewController> self(this);
        QTimer::singleShot(kMomentMs, this, [self, generation] {
            if (!self || self->preparingLooks_ == 0 || generation != self->preparingGeneration_) return;
            if (!self->preparingSign_) {
                auto* sign = new QLabel(ui::Localization::string("Preparing the looks\u2026"), self->graphicsView_);
                sign->setObjectName(QStringLiteral("editLooksPreparedSign"));
                sign->setAttribute(Qt::WA_TransparentForMouseEvents);
                sign->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
                QFont font = sign->font();
                font.setBold(true);
                sign->setFont(font);
                sign->setStyleSheet(QStringLiteral("color: white; background: rgba(0, 0, 0, 110); "
                                                   "border-radius: 6px; padding: 3px 8px;"));
                self->preparingSign_ = sign;
            }
            // The busy indicator shows with it while nothing else has it up.
            if (!self->squiggleAnimationEnabled_) {
                self->beginSquiggleWaveViewAnimation(self->graphicsView_, self->busyIndicatorRect(), false);
                self->signShowedIndicator_ = true;
            }
            self->placeLooksPreparedSign();
            self->preparingSign_->show();
            self->preparingSign_->raise();
        });
        return;
    }
    if (preparingLooks_ == 0 || --preparingLooks_ > 0) return;
    ++preparingGeneration_;
    if (preparingSign_) preparingSign_->hide();
    if (signShowedIndicator_) {
        signShowedIndicator_ = false;
        // While a drawing is still awaited (Share waits for it) the indicator stays: the drawing's
        // end takes it away. Otherwise the frame that follows shows it again for its own boil.
        if (squiggleAnimationEnabled_ && !drawingAwaited_) finishSquiggleWaveViewAnimation();
    }
}

void MoxelEditViewController::placeLooksPreparedSign() {
    if (!preparingSign_) return;
    // Under the busy indicator, right-aligned with it (or where it would be).
    const double m = std::min(graphicsView_->width(), graphicsView_->height());
    const int margin = static_cast<int>(0.022 * m);
    QRect indicator = busyIndicatorRect();
    indicator = QRect(indicator.right() + 1 - margin, indicator.top() + margin, 0, 0);
    if (squiggleWave_ && squiggleWave_->parentWidget() == graphicsView_) indicator = squiggleWave_->geometry();
    preparingSign_->adjustSize();
    const QSize size = preparingSign_->sizeHint();
    const int right = std::min(indicator.right() + 1, graphicsView_->width());
    preparingSign_->setGeometry(std::max(0, right - size.width()), std::max(0, indicator.bottom() + 1 + margin / 2),
                                size.width(), size.height());
}

unsigned MoxelEditViewController::indexOfAdjustmentStyle(std::string_view className) const {
    const auto& list = styleController().styles();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (!className.empty() && list[i]->className() == className) return static_cast<unsigned>(i);
    return 1;
}

unsigned MoxelEditViewController::indexOfAdjustmentAnimationStyle(std::string_view title) const {
    const auto& list = animationController().animations();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (!title.empty() && list[i].title == title) return static_cast<unsigned>(i);
    return 1;
}

void MoxelEditViewController::stateRestored(const parameters::State& state) {
    parameters::restoreAdjustmentValues(state, *session_.objects);
}

// ---- Child screens ----

void MoxelEditViewController::prepareChildPicker(EditPicker* picker, const QString& name) {
    picker->setObjectName(name);
    picker->setGeometry(childFrame());
    picker->hide();
    addChildScreen(picker, false);
}

void MoxelEditViewController::resetDetailLevelQuietly() {
    render_view::GraphicsView& view = renderView();
    view.beginIgnoringUpdates();
    setDetailLevelForImage(parameters::AdjustmentStyleController::defaultDetailLevel());
    view.endIgnoringUpdates();
}

EditPicker* MoxelEditViewController::animationStyleViewController() {
    if (!animationPicker_) {
        animationPicker_ = new CarouselPicker<screens::AnimationStyleViewController>(
            std::function<int(const parameters::AdjustmentAnimation&)>([this](const parameters::AdjustmentAnimation& entry) {
                const auto& all = animationController().animations();
                for (std::size_t i = 0; i < all.size(); ++i)
                    if (&all[i] == &entry || all[i].title == entry.title) return static_cast<int>(i);
                return -1;
            }),
            session_.animations.get(), this);
        prepareChildPicker(animationPicker_, QStringLiteral("editAnimationPicker"));
        animationPicker_->valueBlock = [this](int index) {
            resetDetailLevelQuietly();
            const auto& all = animationController().animations();
            if (index < 0 || static_cast<std::size_t>(index) >= all.size()) return;
            const parameters::AdjustmentAnimation* animation = &all[static_cast<std::size_t>(index)];
            QPointer<MoxelEditViewController> self(this);
            applyGraphicsBlock(
                UpdateKind::Animation,
                [self, animation] {
                    self->animationController().applyAnimation(*animation, [self] {
                        // The completion may run on the renderer queue: the wave is redrawn on the main queue.
                        platform::qt::postTo(QCoreApplication::instance(), [self] {
                            if (self) self->waveBinding_->refreshWaveView();
                        });
                    });
                },
                false, true);
        };
    }
    return animationPicker_;
}

EditPicker* MoxelEditViewController::styleViewController() {
    if (!stylePicker_) {
        stylePicker_ = new CarouselPicker<screens::StyleViewController>(
            std::function<int(const parameters::AdjustmentStyle&)>([this](const parameters::AdjustmentStyle& entry) {
                const auto& all = styleController().styles();
                for (std::size_t i = 0; i < all.size(); ++i)
                    if (all[i].get() == &entry) return static_cast<int>(i);
                return -1;
            }),
            session_.styles.get(), this);
        prepareChildPicker(stylePicker_, QStringLiteral("editStylePicker"));
        stylePicker_->valueBlock = [this](int index) {
            resetDetailLevelQuietly();
            const auto& all = styleController().styles();
            if (index < 0 || static_cast<std::size_t>(index) >= all.size()) return;
            const parameters::AdjustmentStyle* style = all[static_cast<std::size_t>(index)].get();
            applyGraphicsBlock(
                UpdateKind::Style,
                [this, style] {
                    renderView().squiggleCacheShouldUpdate();
                    styleController().applyStyle(*style);
                },
                false, true);
        };
    }
    return stylePicker_;
}

void MoxelEditViewController::showAnimationStyleViewController(bool show, bool animated) {
    showEditViewController(show, animationStyleViewController(), animated);
}

void MoxelEditViewController::showStyleViewController(bool show, bool animated) {
    showEditViewController(show, styleViewController(), animated);
}

double MoxelEditViewController::bottomSafeArea() const {
    return foundation::AppConstants::defaultBottomSafeAreaInsetHeight();
}

QRect MoxelEditViewController::childFrame() const {
    return QRect(0, static_cast<int>(height() - kAdjustmentViewHeight - bottomSafeArea()), width(),
                 static_cast<int>(kAdjustmentViewHeight));
}

QRect MoxelEditViewController::containerFrame(double bottomGap) const {
    const int top = static_cast<int>(kBarHeight);
    return QRect(0, top, width(), std::max(1, static_cast<int>(height() - top - bottomGap)));
}

QRect MoxelEditViewController::restingContainerFrame() const {
    return containerFrame(shownViewController_ ? kLoadedBottom : kCollapsedBottom);
}

void MoxelEditViewController::showEditViewController(bool show, QWidget* child, bool animated) {
    if (!child) return;
    willShowEditViewController(show, child, animated);
    const QRect end = childFrame();
    const int drop = static_cast<int>(child->height() + bottomSafeArea());
    const QRect hidden = end.translated(0, drop);
    const QRect from = show ? hidden : child->geometry();
    const QRect to = show ? end : hidden;
    if (show) {
        if (auto* screen = qobject_cast<ui::Screen*>(child)) setChildScreenShown(screen, true);
        child->show();
        child->raise();
        if (auto* picker = dynamic_cast<EditPicker*>(child)) {
            picker->scrollToSelectedObject();
            screens::WaveView::applyDefaultWaveViewAnimation(picker->collectionView(),
                                                             foundation::AppConstants::appAnimationSpeed());
        }
        for (QWidget* button : {static_cast<QWidget*>(animationButton_), static_cast<QWidget*>(waveButton_),
                                static_cast<QWidget*>(styleButton_)})
            button->raise();
    }
    child->setGeometry(from);
    QPointer<QWidget> guarded(child);
    ui::ViewAnimation::spring(child, animated ? 0.3 : 0, 0, 0.8, 1,
                              [guarded, from, to](double t) {
                                  if (guarded) guarded->setGeometry(ui::lerpRect(from, to, t).toRect());
                              },
                              [this, guarded, show](bool) {
                                  if (!guarded || show) return;
                                  // A child shown again meanwhile stays.
                                  if (shownViewController_ == guarded) return;
                                  if (auto* screen = qobject_cast<ui::Screen*>(guarded.data()))
                                      setChildScreenShown(screen, false);
                                  guarded->hide();
                                  guarded->setGeometry(childFrame());
                                  if (auto* picker = dynamic_cast<EditPicker*>(guarded.data()))
                                      screens::WaveView::removeWaveViewAnimation(picker->collectionView());
                              });
    if (show && animated) feedback_.selectionChanged();
}

void MoxelEditViewController::willShowEditViewController(bool show, QWidget* child, bool animated) {
    const double d = animated ? 0.4 : 0;
    auto animateGap = [this, d](double target, bool collapse) {
        const double fromGap = bottomGap_;
        const double fromOffset = buttonsCollapsed_ ? kAdjustmentViewHeight : 0;
        const double toOffset = collapse ? kAdjustmentViewHeight : 0;
        buttonsCollapsed_ = collapse;
        ui::ViewAnimation::spring(this, d, 0, 0.8, 1, [this, fromGap, target, fromOffset, toOffset](double t) {
            bottomGap_ = ui::lerp(fromGap, target, t);
            graphicsView_->setGeometry(containerFrame(bottomGap_));
            const double offset = ui::lerp(fromOffset, toOffset, t);
            const auto centres = foundation::PositioningUtility::rowCenters(
                3, kButtonSize, width(), height() - kAdjustmentViewHeight - bottomSafeArea() - 25 - 18, true, 30);
            QWidget* buttons[] = {animationButton_, waveButton_, styleButton_};
            for (int i = 0; i < 3; ++i)
                buttons[i]->move(static_cast<int>(centres[static_cast<std::size_t>(i)].x - kButtonSize / 2),
                                 static_cast<int>(centres[static_cast<std::size_t>(i)].y - kButtonSize / 2 + offset));
        });
    };
    if (show) {
        lastSelectedViewController_ = child;
        animateGap(kLoadedBottom, false);
    } else if (child == shownViewController_) {
        animateGap(kCollapsedBottom, true);
    }
    if (shownViewController_ && shownViewController_ != child) {
        QWidget* other = shownViewController_;
        shownViewController_ = nullptr;
        toggleViewController(other);
    }
    shownViewController_ = show ? child : nullptr;
}

void MoxelEditViewController::setButtonViewsCollapsed(bool collapsed) {
    buttonsCollapsed_ = collapsed;
    layoutEditScreen(true);
}

void MoxelEditViewController::toggleViewController(QWidget* child) {
    if (!child) return;
    if (child == animationPicker_) animationButton_->toggleShowing(true);
    else if (child == stylePicker_) styleButton_->toggleShowing(true);
    else if (child == waveViewController_) waveButton_->toggleShowing(true);
}

void MoxelEditViewController::graphicsViewSwipe(Qt::ArrowType direction) {
    if (direction == Qt::LeftArrow) pageDisplayView_->animateToNextPage();
    else if (direction == Qt::RightArrow) pageDisplayView_->animateToPreviousPage();
}

void MoxelEditViewController::viewSwipe(Qt::ArrowType direction) {
    // An up swipe brings the last child screen back, and only when none is shown: toggling it
    // while it shows would close it, the opposite of what the swipe's direction asks for.
    if (direction == Qt::UpArrow && !shownViewController_) toggleViewController(lastSelectedViewController_);
    else if (direction == Qt::DownArrow) toggleViewController(shownViewController_);
}

bool MoxelEditViewController::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease) return QWidget::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || (widget != this && !isAncestorOf(widget))) return QWidget::eventFilter(watched, event);
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (type == QEvent::MouseButtonPress) {
        // An event a child ignores comes again to its parent: the first delivery of a press counts.
        if (swipe_.tracking && swipe_.from == mouse->globalPosition()) return QWidget::eventFilter(watched, event);
        swipe_ = {};
        // Drags inside a child screen are its own (the wave, the carousels, the sliders); a zoomed
        // picture pans under the finger.
        for (QWidget* child : {static_cast<QWidget*>(animationPicker_), static_cast<QWidget*>(stylePicker_),
                               static_cast<QWidget*>(waveViewController_)})
            if (child && child != widget && child->isAncestorOf(widget)) return QWidget::eventFilter(watched, event);
        const bool overPicture = widget == graphicsView_ || graphicsView_->isAncestorOf(widget);
        if (overPicture && graphicsView_->zoomed()) return QWidget::eventFilter(watched, event);
        swipe_.tracking = true;
        swipe_.overPicture = overPicture;
        swipe_.from = mouse->globalPosition();
    } else if (swipe_.tracking) {
        swipe_.tracking = false;
        if (const auto direction = swipeDirection(swipe_.from, mouse->globalPosition())) {
            if (*direction == Qt::LeftArrow || *direction == Qt::RightArrow) {
                if (swipe_.overPicture) graphicsViewSwipe(*direction);
            } else {
                viewSwipe(*direction);
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Parameter changes and level of detail ----

void MoxelEditViewController::applyGraphicsBlock(UpdateKind kind, std::function<void()> block, bool cache,
                                                 bool blockHandlesRender) {
    QPointer<MoxelEditViewController> self(this);
    const bool pick = kind == UpdateKind::Style || kind == UpdateKind::Animation;
    // A wave's amplitude or frequency let go of is drawn into a new boil sequence as well.
    const bool waveDraws =
        !blockHandlesRender && (kind == UpdateKind::Amplitude || kind == UpdateKind::Frequency);
    std::function<void()> job = [self, block = std::move(block), cache, blockHandlesRender, pick, waveDraws] {
        if (!self) return;
        self->processedFullSizeImage_.reset();
        // A new look, animation or wave is drawn from now on: the busy indicator shows at once (and
        // Share waits for the drawing).
        if (pick || waveDraws) self->beginBusyIndicatorForDrawing();
        if (blockHandlesRender) {
            block();
            return;
        }
        render_view::GraphicsView& view = self->renderView();
        view.beginIgnoringUpdates();
        block();
        view.endIgnoringUpdates();
        if (!view.isAnimating()) view.reconstructAndDrawView(cache);
    };
    if (pick) {
        // A tap is not kept waiting for a timer: the first pick runs now, picks within the
        // interval after it wait in the throttle, the latest of them running at its end.
        if (!slotHeld_[static_cast<std::size_t>(kind)]) {
            runAndHoldSlot(kind, job);
            return;
        }
        job = [self, kind, job = std::move(job)] {
            if (self) self->runAndHoldSlot(kind, job);
        };
    }
    // Each kind keeps its own waiting change: a wave drag does not drop a style picked meanwhile.
    foundation::VideoUtility::executeBlock(std::move(job), kindKey(kind),
                                           foundation::AppConstants::defaultNonRealtimeUpdateRate(), true);
}

void MoxelEditViewController::runAndHoldSlot(UpdateKind kind, const std::function<void()>& job) {
    const auto index = static_cast<std::size_t>(kind);
    slotHeld_[index] = true;
    job();
    // The slot is held for one interval by a change that does nothing; a pick meanwhile replaces it.
    QPointer<MoxelEditViewController> self(this);
    foundation::VideoUtility::executeBlock(
        [self, index] {
            if (self) self->slotHeld_[index] = false;
        },
        kindKey(kind), foundation::AppConstants::defaultNonRealtimeUpdateRate(), true);
}

void MoxelEditViewController::setDetailLevelForImage(unsigned level, bool async) {
    if (styleController().detailLevel() == level) return;
    styleController().setDetailLevel(level);
    const double side = images_.displaySide(level);
    processedFullSizeImage_.reset();
    media::ImageRef full = images_.fullSizeImage();
    if (!full) return;
    if (cropViewController_ && cropViewController_->isCropped())
        full = cropViewController_->croppedAndRotatedImageForImage(full);
    images_.resizeForDetailLevel(full, side, async);
}

// ---- Layout ----

void MoxelEditViewController::resizeEvent(QResizeEvent*) {
    layoutEditScreen();
    if (cropHost_) {
        cropHost_->setGeometry(rect());
        if (cropViewController_) cropViewController_->setGeometry(cropHost_->rect());
    }
}

void MoxelEditViewController::layoutEditScreen(bool force) {
    if (size() != laidOut_ || force) {
        laidOut_ = size();
        bar_->setGeometry(0, 0, width(), static_cast<int>(kBarHeight));
        backButton_->adjustSize();
        backButton_->setGeometry(4, 0, backButton_->width() + 8, static_cast<int>(kBarHeight));
        shareButton_->adjustSize();
        shareButton_->setGeometry(width() - shareButton_->width() - 12, 0, shareButton_->width() + 8,
                                  static_cast<int>(kBarHeight));
        displayView_->setGeometry(width() / 2 - 120, 0, 240, static_cast<int>(kBarHeight));
        placeLooksPreparedSign();
        pageDisplayView_->setGeometry(width() / 2 - 120, static_cast<int>(kBarHeight), 240, 30);
        const QRect frame = childFrame();
        for (QWidget* child : {static_cast<QWidget*>(animationPicker_), static_cast<QWidget*>(stylePicker_),
                               static_cast<QWidget*>(waveViewController_)})
            if (child) child->setGeometry(child == shownViewController_ ? frame : frame.translated(0, frame.height()));
        bottomGap_ = shownViewController_ ? kLoadedBottom : kCollapsedBottom;
        const double offset = buttonsCollapsed_ ? kAdjustmentViewHeight : 0;
        const auto centres = foundation::PositioningUtility::rowCenters(
            3, kButtonSize, width(), height() - kAdjustmentViewHeight - bottomSafeArea() - 25 - 18, true, 30);
        QWidget* buttons[] = {animationButton_, waveButton_, styleButton_};
        for (int i = 0; i < 3; ++i)
            buttons[i]->move(static_cast<int>(centres[static_cast<std::size_t>(i)].x - kButtonSize / 2),
                             static_cast<int>(centres[static_cast<std::size_t>(i)].y - kButtonSize / 2 + offset));
    }
    graphicsView_->setGeometry(containerFrame(bottomGap_));
    graphicsView_->lower();
}

// ---- Busy indicator and example card ----

void MoxelEditViewController::beginSquiggleWaveViewAnimation(QWidget* view, const QRect& rect,
                                                             bool useAlternativeAnimation) {
    // On already (fading in, or up for a drawing still under way): it stays as it is.
    const bool alreadyOn = squiggleAnimationEnabled_ && squiggleWave_ != nullptr;
    squiggleAnimationEnabled_ = true;
    const double m = std::min(graphicsView_->width(), graphicsView_->height());
    const double d = static_cast<double>(0.088f) * m;
    if (!squiggleWave_) {
        squiggleWave_ = new screens::WaveView(screens::WaveView::ProgressAnimation{},
                                              QRect(0, 0, std::max(8, static_cast<int>(d)), std::max(8, static_cast<int>(d))),
                                              view);
        squiggleWave_->setObjectName(QStringLiteral("editBusyIndicator"));
        squiggleWave_->renderView()->waveColor = Qt::white;
        squiggleWave_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    const double margin = 0.022 * m;
    int top = rect.top() < 0 ? -view->geometry().top() : rect.top();
    double right = rect.right() + 1 > view->width() ? view->width() + view->geometry().x() : rect.right() + 1;
    if (squiggleWave_->parentWidget() != view) squiggleWave_->setParent(view);
    squiggleWave_->move(static_cast<int>(right - margin - squiggleWave_->width()), top + static_cast<int>(margin));
    if (useAlternativeAnimation) squiggleWave_->setUseAlternativeProgressAnimation(true);
    const bool shown = squiggleWave_->isVisible() && !busyFade_ && !ui::AnimatedSnapshot::existing(squiggleWave_);
    squiggleWave_->beginProgressAnimation();
    // While it fades, a snapshot stands in for it (the indicator itself stays hidden).
    if (!ui::AnimatedSnapshot::existing(squiggleWave_)) squiggleWave_->show();
    squiggleWave_->raise();
    if (alreadyOn || shown) return;
    // Fades in from a dot over 0.2 s.
    if (busyFade_) busyFade_->cancel();
    QPointer<screens::WaveView> wave(squiggleWave_);
    const auto apply = [wave](double t) {
        if (!wave) return;
        const double scale = ui::lerp(0.01, 1.0, t);
        ui::AnimatedSnapshot::setScale(wave, scale, scale);
        ui::AnimatedSnapshot::setOpacity(wave, t);
    };
    apply(0);
    busyFade_ = ui::ViewAnimation::run(view, 0.2, apply, [wave](bool) {
        if (wave && ui::AnimatedSnapshot::existing(wave)) ui::AnimatedSnapshot::release(wave, true);
    });
}

void MoxelEditViewController::finishSquiggleWaveViewAnimation() {
    squiggleAnimationEnabled_ = false;
    QPointer<MoxelEditViewController> self(this);
    // Fades out to a dot over 0.2 s.
    if (squiggleWave_ && squiggleWave_->parentWidget()) {
        if (busyFade_) busyFade_->cancel();
        QPointer<screens::WaveView> wave(squiggleWave_);
        busyFade_ = ui::ViewAnimation::run(squiggleWave_->parentWidget(), 0.2, [wave](double t) {
            if (!wave) return;
            const double scale = ui::lerp(1.0, 0.01, t);
            ui::AnimatedSnapshot::setScale(wave, scale, scale);
            ui::AnimatedSnapshot::setOpacity(wave, 1 - t);
        });
    }
    QTimer::singleShot(200, this, [self] {
        // A new start within the delay keeps the indicator.
        if (!self || self->squiggleAnimationEnabled_ || !self->squiggleWave_) return;
        if (self->busyFade_) self->busyFade_->cancel();
        if (ui::AnimatedSnapshot::existing(self->squiggleWave_)) ui::AnimatedSnapshot::release(self->squiggleWave_, false);
        self->squiggleWave_->finishProgressAnimation();
        self->squiggleWave_->hide();
    });
}

void MoxelEditViewController::beginExampleViewAnimation(QWidget* view, const QRect& rect) {
    if (!exampleViewShouldShow_) return;
    exampleViewShouldShow_ = false;
    // The card: the example's title over its animation and style names.
    auto* card = new screens::ExampleView(view);
    card->setObjectName(QStringLiteral("editExampleCard"));
    const auto& styles = styleController().styles();
    card->setExampleColor(preload_.preloadColor);
    card->setExampleTitle(preload_.preloadTitle);
    card->setExampleDescription(QStringLiteral("%1 • %2").arg(
        preload_.preloadAnimationStyleName,
        QString::fromStdString(styles[indexOfAdjustmentStyle(preload_.preloadStyleName.toStdString())]->title())));
    card->resize(210, 90);
    card->resize(static_cast<int>(card->widthForLabels() + 40), 90);
    card->move(rect.center().x() - card->width() / 2,
               static_cast<int>(rect.top() + card->height() / 2.0 + static_cast<double>(0.075f) * view->height()) -
                   card->height() / 2);
    card->show();
    card->raise();
    card->beginAppearAnimation();
    exampleView_ = card;
    QPointer<QWidget> guarded(card);
    QTimer::singleShot(2500, this, [this, guarded] {
        if (guarded && exampleView_ == guarded) finishExampleViewAnimation();
    });
}

void MoxelEditViewController::finishExampleViewAnimation() {
    if (!exampleView_) return;
    QPointer<QWidget> card = exampleView_;
    exampleView_ = nullptr;
    if (auto* example = dynamic_cast<screens::ExampleView*>(card.data())) example->beginDisappearAnimation();
    QTimer::singleShot(1000, this, [card] {
        if (card) card->deleteLater();
    });
}

void MoxelEditViewController::setPreloadStyles(const screens::PreloadStyles& preload) { preload_ = preload; }

// ---- Crop ----

void MoxelEditViewController::presentCropViewController() {
    // Once at a time: a second press while the crop screen is shown or flying in does nothing.
    if (cropHost_ && cropHost_->isVisible()) return;
    if (!cropHost_) {
        // The crop screen and its flights run over the whole edit screen, which they hide meanwhile.
        cropHost_ = new ui::Screen(parentWidget());
        cropHost_->setObjectName(QStringLiteral("editCropHost"));
        cropHost_->hide();
    }
    if (!cropViewController_) {
        cropViewController_ = new screens::CropViewController(cropHost_);
        cropViewController_->setObjectName(QStringLiteral("editCropScreen"));
        cropViewController_->setRotationOffsetEnabled(true);
        cropViewController_->hide();
        cropHost_->addChildScreen(cropViewController_);
        cropViewController_->cropBlock = [this](QRectF) {
            processedFullSizeImage_.reset();
            const media::ImageRef cropped = cropViewController_->croppedAndScaledAndRotatedImage();
            QImage flying;
            if (cropped) {
                flying = toQImage(*cropped);
                const double side = images_.displaySide(static_cast<unsigned>(styleController().detailLevel()));
                media::ImageRef display = EditImageLoader::resizeImageForGraphicsDisplay(*cropped, side);
                if (display && images_.displaySizeImage())
                    display->setAssociatedObject(images_.displaySizeImage()->associatedObject());
                images_.supersedePendingResults();
                renderView().squiggleCacheShouldUpdate();
                graphicsView_->setCroppedImage(display);
            }
            dismissCropViewController(flying);
            waveButton_->toggleShowing(true);
        };
        // A cancelled crop changes nothing: the child screen that was open stays.
        cropViewController_->cancelBlock = [this](bool) { dismissCropViewController(QImage()); };
    }
    if (!cropViewController_->image()) cropViewController_->setImage(images_.displaySizeImage());
    QWidget* picture = graphicsView_->contentView() ? graphicsView_->contentView() : graphicsView_;
    const QImage flying = picture->grab().toImage();
    // The edit screen as it is now goes out as a picture of itself; the picture flies from where
    // it is shown to where the crop screen shows it.
    cropHost_->setGeometry(geometry());
    QWidget* anchor = nullptr;
    QWidget* screen = screenSnapshot(picture, &anchor);
    QPointer<QWidget> outgoing(screen);
    QPointer<ui::Screen> cropHost(cropHost_);
    QPointer<screens::CropViewController> crop(cropViewController_);
    presentOrDismissCrop(true, [cropHost, crop, outgoing, screen, anchor, flying](std::function<void()> done) {
        if (!cropHost || !crop) return done();
        screens::CropTransition::present(cropHost, screen, anchor, crop, flying, [outgoing, done](bool) {
            if (outgoing) outgoing->deleteLater();
            done();
        });
    });
}

void MoxelEditViewController::presentOrDismissCrop(bool present, ui::ScreenHost::Transition transition) {
    if (ui::ScreenHost* stack = host()) {
        present ? stack->present(cropHost_, std::move(transition)) : stack->dismiss(cropHost_, std::move(transition));
        return;
    }
    // Outside a screen stack (a screen drawn on its own) the crop screen shows without its hooks.
    if (present) {
        cropHost_->show();
        cropHost_->raise();
    }
    QPointer<ui::Screen> cropHost(cropHost_);
    transition([cropHost, present] {
        if (cropHost && !present) cropHost->hide();
    });
}

QWidget* MoxelEditViewController::screenSnapshot(QWidget* picture, QWidget** anchor) {
    auto* shot = new screens::SnapshotView(grab().toImage(), true, cropHost_);
    shot->setObjectName(QStringLiteral("editCropScreenPicture"));
    shot->setGeometry(rect());
    // Where the picture sits, for the flight: a blank stand-in beside the picture of the screen
    // (a child of it would nest the fading of the one in that of the other), gone with it.
    auto* place = new QWidget(cropHost_);
    place->setAttribute(Qt::WA_TransparentForMouseEvents);
    place->setGeometry(QRect(picture->mapTo(this, QPoint(0, 0)), picture->size()));
    QObject::connect(shot, &QObject::destroyed, place, &QObject::deleteLater);
    *anchor = place;
    return shot;
}

void MoxelEditViewController::dismissCropViewController(const QImage& croppedPicture) {
    if (!cropHost_ || !cropViewController_) return;
    QWidget* picture = graphicsView_->contentView() ? graphicsView_->contentView() : graphicsView_;
    // What flies back: the new crop when one was confirmed, else the picture as the screen shows it.
    const QImage flying = !croppedPicture.isNull() ? croppedPicture : picture->grab().toImage();
    QWidget* anchor = nullptr;
    QWidget* screen = screenSnapshot(picture, &anchor);
    screen->hide();
    QPointer<QWidget> incoming(screen);
    QPointer<ui::Screen> cropHost(cropHost_);
    QPointer<screens::CropViewController> crop(cropViewController_);
    // A cancelled crop puts the confirmed one back when the crop screen has disappeared.
    presentOrDismissCrop(false, [cropHost, crop, incoming, screen, anchor, flying](std::function<void()> done) {
        if (!cropHost || !crop) return done();
        screens::CropTransition::dismiss(cropHost, crop, screen, anchor, flying, [incoming, done](bool) {
            if (incoming) incoming->deleteLater();
            done();
        });
    });
}

// ---- Results ----

std::shared_ptr<media::Metadata> MoxelEditViewController::processedImageMetadata() const {
    ProducerOptions options;
    if (images_.imageMetadata()) options.metadata = *images_.imageMetadata();
    return ResultProducer(FrameSequence(), options).processedImageMetadata();
}

media::ImageRef MoxelEditViewController::processedFullSizeImage() {
    if (processedFullSizeImage_) return processedFullSizeImage_;
    const media::ImageRef full = fullSizeImage();
    if (!full) return nullptr;
    media::ImageRef processed = graphicsView_->processedImageForImage(full).image;
    if (!processed) return nullptr;
    // Up to the full size (the cropped size when cropped), as the still result is; what rides on
    // it stays.
    const media::Size target = cropViewController_ && cropViewController_->isCropped()
                                   ? cropViewController_->croppedAndRotatedImageSizeForImage(full)
                                   : full->size();
    const std::shared_ptr<media::AssociatedObject> riding = processed->associatedObject();
    if (media::ImageRef sized = ResultProducer::stillFromFrame(*processed, target)) {
        sized->setAssociatedObject(riding);
        processed = sized;
    }
    // A Live Photo's edit becomes a Live Photo again: its still with the edited movie half (a
    // pair has a JPEG still, so only while JPEG is the save type).
    if (auto context = media::associatedLivePhotoContext(*processed);
        context && media::hasAssociatedLivePhotoEditingContext(*processed) && settings_.stillSaveType() == media::ImageSaveType::JPEG) {
        if (cropViewController_ && cropViewController_->isCropped()) {
            const QRectF rect = cropViewController_->relativeCroppedImageRect();
            context->editingCropContext = media::LivePhotoCropContext::make(
                media::Rect{rect.x(), rect.y(), rect.width(), rect.height()}, cropViewController_->rotationAngle(),
                cropViewController_->rotationOffsetAngle());
        }
        const std::shared_ptr<media::Metadata> metadata = processedImageMetadata();
        if (media::LivePhotoRef live = context->saveLivePhotoEditingToLivePhoto(metadata.get(), processed))
            processed->setAssociatedObject(live);
    }
    processedFullSizeImage_ = processed;
    return processedFullSizeImage_;
}

std::unique_ptr<ResultProducer> MoxelEditViewController::makeResultProducer() {
    // The frames on screen now, copied with their rate: later frames do not reach this result.
    std::vector<media::ImageRef> frames = renderView().lineBoil().squiggleImages();
    if (frames.empty())
        if (media::ImageRef shown = graphicsView_->processedImage()) frames.push_back(shown);
    ProducerOptions options;
    const media::ImageRef full = fullSizeImage();
    if (full) options.fullSize = full->size();
    else if (images_.displaySizeImage()) options.fullSize = images_.displaySizeImage()->size();
    if (full && cropViewController_ && cropViewController_->isCropped())
        options.croppedSize = cropViewController_->croppedAndRotatedImageSizeForImage(full);
    options.saveSize = animationController().squiggleSaveSize();
    if (images_.imageMetadata()) options.metadata = *images_.imageMetadata();
    return std::make_unique<ResultProducer>(FrameSequence::copyOf(frames, animationController().squiggleFramerate()),
                                            std::move(options));
}

void MoxelEditViewController::showShareCompleted() {
    QPointer<MoxelEditViewController> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        foundation::AppSounds::playSound(foundation::Sound::ShareDone);
        ui::MoxelActivityView::beginAnimateActivityViewCheckmarkInView(self->graphicsView_, [self](bool) {
            QTimer::singleShot(500, self, [] { ui::MoxelActivityView::finishAnimateActivityView(); });
        });
    });
}

void installEditScreen(MoxelViewController& root, MoxelEditViewController& edit) {
    QObject::connect(&edit, &MoxelEditViewController::backRequested, &root, [&root] { root.popEditScreen(); });
    root.setEditScreen(&edit, [&edit](const OpenedPicture& picture) { edit.loadPicture(picture); });
    root.editTransitionScreen = edit.transitionScreen();
    root.editScreenStartsAnew = [&edit] { edit.startAnew(); };
    // An example picked in the library opens with its look, animation and wave values.
    root.examplePresetBlock = [&edit](const QString& identifier) {
        screens::PreloadStyles preload;
        screens::applyPreloadStyles(preload, identifier.toStdString());
        edit.setPreloadStyles(preload);
    };
}

}  // namespace app
