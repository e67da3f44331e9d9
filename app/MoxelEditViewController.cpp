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
#include "foundation/AppConstants.h"
#include "foundation/AppSounds.h"
#include "foundation/DispatchUtility.h"
#include "foundation/Positioning.h"
#include "library/Access.h"
#include "media/ImageGeometry.h"
#include "media/LivePhoto.h"
#include "media/VideoUtility.h"
#include "parameters/AdjustmentAnimation.h"
#include "parameters/AdjustmentObject.h"
#include "parameters/AdjustmentStyle.h"
#include "parameters/AdjustmentController.h"
#include "engine/MoxelGraphicsController.h"
#include "render_view/FaceDetector.h"
#include "render_view/SquiggleSequence.h"
#include "render_view/widgets/GraphicsContentView.h"
#include "render_view/widgets/GraphicsViewWidget.h"
#include "styles/LookWarmUp.h"
#include "styles/StyleRegistry.h"
#include "ui/ActivityView.h"
#include "ui/Alerts.h"
#include "ui/AnimatedSnapshot.h"
#include "ui/Animation.h"
#include "ui/AppAppearance.h"
#include "ui/Artwork.h"
#include "ui/ButtonView.h"
#include "ui/Feedback.h"
#include "ui/PageDisplayView.h"
#include "ui/TextDisplay.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QShowEvent>
#include <QHideEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace app {

namespace {

QString loc(const char* text) { return ui::Localization::string(QString::fromUtf8(text)); }

parameters::AdjustmentStyleController& styleController() { return parameters::AdjustmentStyleController::shared(); }
parameters::AdjustmentAnimationController& animationController() {
    return parameters::AdjustmentAnimationController::shared();
}

// The toolbar's template images, drawn as white shapes that the buttons tint.
QImage toolbarImage(const QString& name) {
    const int side = 100;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(Qt::white, 9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    if (name == QLatin1String("toolbarAnimation")) {
        // Three boiling strokes.
        for (int row = 0; row < 3; ++row) {
            QPainterPath path;
            const double y = 28 + row * 22;
            path.moveTo(18, y);
            for (int x = 18; x <= 82; x += 2) path.lineTo(x, y + 5 * std::sin((x + row * 9) * 0.22));
            p.drawPath(path);
        }
    } else if (name == QLatin1String("toolbarStyle")) {
        // A brush over a dab of paint.
        p.drawEllipse(QRectF(16, 52, 34, 30));
        QPainterPath handle;
        handle.moveTo(44, 56);
        handle.lineTo(82, 18);
        p.drawPath(handle);
    } else if (name == QLatin1String("toolbarAmplitude")) {
        // Bars of a wave.
        for (int i = 0; i < 7; ++i) {
            const double x = 20 + i * 10;
            const double h = 8 + 26 * std::abs(std::sin(i * 0.6 + 0.4));
            p.drawLine(QPointF(x, 50 - h), QPointF(x, 50 + h));
        }
    }
    return image;
}

QPushButton* barButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(ui::AppAppearance::defaultButtonFont());
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 0 10px; }"
                                         "QPushButton:disabled { color: rgba(160,160,160,90); }")
                              .arg(ui::AppAppearance::defaultTintColor().name()));
    return button;
}

void fillBackground(QWidget* widget, const QColor& color) {
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
}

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

MoxelEditViewController::UpdateKind kindForWaveType(int type) {
    return type == 2 ? MoxelEditViewController::UpdateKind::Tempo
                     : type == 1 ? MoxelEditViewController::UpdateKind::Frequency
                                 : MoxelEditViewController::UpdateKind::Amplitude;
}

QColor waveColorForType(int type) {
    return type == 2 ? ui::AppAppearance::defaultTempoColor()
                     : type == 1 ? ui::AppAppearance::defaultFrequencyColor() : ui::AppAppearance::defaultAmplitudeColor();
}

}  // namespace

MoxelEditViewController::MoxelEditViewController(MoxelAppSettings& settings, QWidget* parent)
    : QWidget(parent), settings_(settings) {
    viewDidLoad();
}

MoxelEditViewController::~MoxelEditViewController() {
    styleController().willApplyStyle = nullptr;
    if (sheet_) sheet_->setCompletionHandler({});
    if (roads_) roads_->finish();
    clearCachedImages();
}

render_view::GraphicsView& MoxelEditViewController::renderView() const {
    return graphicsView_->graphicsView()->view();
}

// ---- Set-up ----

void MoxelEditViewController::viewDidLoad() {
    setObjectName(QStringLiteral("editScreen"));
    fillBackground(this, ui::AppAppearance::defaultEditBackgroundColor());
    styles::registerStylePresets();

    graphicsView_ = new render_view::GraphicsContentView(this);
    graphicsView_->setObjectName(QStringLiteral("editGraphicsView"));
    fillBackground(graphicsView_, ui::AppAppearance::defaultEditBackgroundColor());
    graphicsView_->setContentMode(ui::ContentMode::AspectFit);
    graphicsView_->setZoomEnabled(true);
    graphicsView_->setScaleContentToFit(true);
    graphicsView_->setRelativeCornerRadius(0.01875);
    graphicsView_->installEventFilter(this);
    installRenderHooks();
    // The faces of each picture set for display are found on the renderer queue and handed to the
    // engine in its viewport's coordinates, for the looks that treat faces apart.
    {
        render_view::GraphicsView& view = renderView();
        view.setFaceDetector([&view](const media::ImageRef& picture) {
            const render_view::FaceDetection found = render_view::DetectUtility::detectFaceFeaturesInImage(*picture);
            const MoxelGraphicsController* engine = view.engine();
            if (engine == nullptr || found.faces.empty()) return std::vector<FaceFeature>{};
            return render_view::engineFaceFeatures(found, engine->viewport().width, engine->viewport().height);
        });
    }

    styleController().setDetailLevel(parameters::AdjustmentStyleController::defaultDetailLevel());

    // The bar: back, the banner, crop and share.
    bar_ = new QWidget(this);
    fillBackground(bar_, ui::AppAppearance::defaultBackgroundColor());
    backButton_ = barButton(QStringLiteral("‹ ") + loc("Photos"), bar_);
    backButton_->setObjectName(QStringLiteral("editBack"));
    connect(backButton_, &QPushButton::clicked, this, [this] {
        if (backBlock) backBlock();
    });
    cropButton_ = barButton(loc("Crop"), bar_);
    cropButton_->setObjectName(QStringLiteral("editCrop"));
    connect(cropButton_, &QPushButton::clicked, this, [this] { presentCropViewController(); });
    shareButton_ = barButton(loc("Share"), bar_);
    shareButton_->setObjectName(QStringLiteral("editShare"));
    connect(shareButton_, &QPushButton::clicked, this, [this] { shareButtonPressed(); });
    displayView_ = new ui::DisplayView(bar_);
    displayView_->autoHide = false;
    pageDisplayView_ = new ui::PageDisplayView(this);
    pageDisplayView_->hide();

    // The three buttons.
    animationButton_ = new ui::AnimationButtonView(this);
    animationButton_->setObjectName(QStringLiteral("editAnimationButton"));
    animationButton_->resize(static_cast<int>(kButtonSize), static_cast<int>(kButtonSize));
    animationButton_->setColor(ui::AppAppearance::defaultAnimationStyleColor());
    animationButton_->setImage(toolbarImage(QStringLiteral("toolbarAnimation")));
    animationButton_->block = [this](bool showing, bool animated) {
        buttonBlock(showing, animated, animationStyleViewController(), loc("Animate"));
    };
    styleButton_ = new ui::ButtonView(this);
    styleButton_->setObjectName(QStringLiteral("editStyleButton"));
    styleButton_->resize(static_cast<int>(kButtonSize), static_cast<int>(kButtonSize));
    styleButton_->setColor(ui::AppAppearance::defaultStyleColor());
    styleButton_->setImage(toolbarImage(QStringLiteral("toolbarStyle")));
    styleButton_->block = [this](bool showing, bool animated) {
        buttonBlock(showing, animated, styleViewController(), loc("Style"));
    };

    // Every look applied from here on, the start-up look first, is warmed if need be before its
    // first frame.
    styleController().willApplyStyle = [this](const parameters::AdjustmentStyle& style) {
        warmLookBeforeItsFirstFrame(style);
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
    fillBackground(waveViewController_, ui::AppAppearance::defaultAmplitudeColor());
    waveViewController_->hide();
    waveViewController_->hintShown = [this] { return settings_.helpShownSlider; };
    waveViewController_->setHintShown = [this] {
        settings_.helpShownSlider = true;
        settings_.saveSettings();
    };
    waveButton_ = new ui::ButtonView(this);
    waveButton_->setObjectName(QStringLiteral("editWaveButton"));
    waveButton_->resize(static_cast<int>(kButtonSize), static_cast<int>(kButtonSize));
    waveButton_->setColor(ui::AppAppearance::defaultAmplitudeColor());
    waveButton_->setImage(toolbarImage(QStringLiteral("toolbarAmplitude")));
    waveButton_->block = [this](bool showing, bool animated) {
        if (animated) foundation::AppSounds::playSound(showing ? 4 : 5);
        showEditViewController(showing, waveViewController_, animated);
        if (showing && waveViewController_->waveTypeBlock)
            waveViewController_->waveTypeBlock(waveViewController_->waveType());
    };
    waveViewController_->waveTypeBlock = [this](int type) { waveTypeChanged(type); };
    screens::WaveView* wave = waveViewController_->waveView();
    if (auto adjustment = adjustmentForWaveType(waveViewController_->waveType())) wave->setValue(adjustment->value());
    wave->valueWillBeginChange = [this](double) {
        const int type = waveViewController_->waveType();
        if (type == 2 || type > 2) return;
        screens::WaveRenderView* r = waveViewController_->waveView()->renderView();
        if (animationController().squiggleFrameCount() == 1 && r->amplitude == 0 && r->frequency == 0) {
            const int other = type == 0 ? 1 : 0;
            if (auto adjustment = adjustmentForWaveType(other)) {
                adjustment->setValue(adjustment->defaultValue());
                updateWaveViewForWaveType(other);
            }
        }
        renderView().beginLiveSquiggleImageUpdates();
    };
    wave->valueChanged = [this](double value) {
        const int type = waveViewController_->waveType();
        auto adjustment = adjustmentForWaveType(type);
        if (!adjustment) return;
        if (type == 2) {
            applyGraphicsBlock(UpdateKind::Tempo, [adjustment, value] { adjustment->setValue(value); }, false,
                               !adjustment->shouldRender());
        } else {
            applyGraphicsBlock(
                kindForWaveType(type),
                [this, adjustment, value] {
                    adjustment->setValue(value);
                    renderView().updateLiveSquiggleImage();
                },
                false, true);
        }
        updateWaveViewForWaveType(type, value);
    };
    wave->valueWillFinishChange = [this](double value) {
        const int type = waveViewController_->waveType();
        auto adjustment = adjustmentForWaveType(type);
        if (!adjustment) return;
        if (type != 2) renderView().finishLiveSquiggleImageUpdates();
        applyGraphicsBlock(kindForWaveType(type), [adjustment, value] { adjustment->setValue(value); }, false,
                           !adjustment->shouldRender());
    };
    wave->valueChanged(wave->value());

    for (QWidget* button : {static_cast<QWidget*>(animationButton_), static_cast<QWidget*>(waveButton_),
                            static_cast<QWidget*>(styleButton_)})
        button->raise();
    installEventFilter(this);
    setButtonViewsCollapsed(true);
}

void MoxelEditViewController::installRenderHooks() {
    QPointer<MoxelEditViewController> self(this);
    render_view::GraphicsView& view = renderView();
    view.setSquiggleWillBeginRender([self](render_view::OutputImageView*) {
        if (!self) return;
        self->beginSquiggleWaveViewAnimation(self->graphicsView_, self->busyIndicatorRect(), false);
        self->shareButton_->setEnabled(false);
    });
    view.setSquiggleWillFinishRender([self](render_view::OutputImageView*) {
        if (!self) return;
        self->finishSquiggleWaveViewAnimation();
        self->shareButton_->setEnabled(true);
        if (!self->firstFrameReported_ && self->graphicsView_->unprocessedImage()) {
            self->firstFrameReported_ = true;
            if (self->firstFrameShown) self->firstFrameShown();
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
    if (!picture || !view.useRenderOutputImageView() || view.isLiveSquiggleUpdating() || view.isAnimating() ||
        !render_view::pictureTakesSquiggleSequence(picture->pixelWidth(), picture->pixelHeight()))
        return;
    beginSquiggleWaveViewAnimation(graphicsView_, busyIndicatorRect(), false);
    shareButton_->setEnabled(false);
}

void MoxelEditViewController::buttonBlock(bool showing, bool animated, QWidget* child, const QString& text) {
    if (animated) foundation::AppSounds::playSound(showing ? 4 : 5);
    showEditViewController(showing, child, animated);
    if (showing) displayView_->setText(text);
}

void MoxelEditViewController::loadPicture(const OpenedPicture& picture) {
    if (!picture.ok()) return;
    // A picture arriving over the crop screen or the share sheet (opened from the desktop, dropped)
    // closes them: they belong to the picture it replaces.
    if (cropHost_ && cropHost_->isVisible()) {
        cropHost_->hide();
        if (cropViewController_) cropViewController_->hide();
    }
    dismissSharePopover();
    closeShareSheet(true);
    clearCachedImages();
    beginAsyncImageLoading([this, picture] { setFullSizeImage(picture.image, picture.metadata); });
}

// ---- Appearance ----

void MoxelEditViewController::viewWillAppear() {
    if (!animationButton_->showing()) {
        setButtonViewsCollapsed(true);
        layoutEditScreen(true);
        animationButton_->toggleShowing(true);
    }
    refreshWaveView();
}

void MoxelEditViewController::showEvent(QShowEvent* event) {
    if (event->spontaneous()) return;
    viewWillAppear();
    QPointer<MoxelEditViewController> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->isVisible()) self->viewDidAppear();
    });
}

void MoxelEditViewController::hideEvent(QHideEvent* event) {
    if (event->spontaneous()) return;
    viewWillDisappear();
    viewDidDisappear();
}

void MoxelEditViewController::viewDidAppear() {
    parameters::AdjustmentController::shared().setUseAdjustmentsRenderQueue(true);
}

void MoxelEditViewController::viewWillDisappear() {
    finishExampleViewAnimation();
    foundation::AppSounds::playSound(8);
    QPointer<MoxelEditViewController> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) self->graphicsView_->setImage(media::ImageRef());
    });
}

void MoxelEditViewController::viewDidDisappear() {
    parameters::AdjustmentController::shared().setUseAdjustmentsRenderQueue(false);
    dismissSharePopover();
    closeShareSheet(true);
    clearCachedImages();
    shouldReset_ = true;
    for (ui::ButtonView* button : {static_cast<ui::ButtonView*>(animationButton_), waveButton_, styleButton_})
        if (button->showing()) button->toggleShowing(false);
}

void MoxelEditViewController::clearCachedImages() {
    displaySizeImage_.reset();
    fullSizeImage_.reset();
    fullSizeImageBlock_ = nullptr;
    processedFullSizeImage_.reset();
    if (cropViewController_) cropViewController_->setImage(media::ImageRef());
    imageMetadata_.reset();
}

// ---- Wave control ----

std::shared_ptr<parameters::AdjustmentObject> MoxelEditViewController::adjustmentForWaveType(int type) const {
    static const char* names[] = {"Amplitude", "Frequency", "Framerate"};
    if (type < 0 || type > 2) return nullptr;
    return parameters::AdjustmentObjectController::shared().adjustmentWithName(names[type]);
}

void MoxelEditViewController::waveTypeChanged(int type) {
    feedback_.selectionChanged();
    screens::WaveView* wave = waveViewController_->waveView();
    if (auto adjustment = adjustmentForWaveType(type)) {
        const double from = wave->value(), to = adjustment->value();
        if (waveValueAnimation_) waveValueAnimation_->cancel();
        waveValueAnimation_ =
            ui::ViewAnimation::run(wave, 0.1, [wave, from, to](double t) { wave->setValue(ui::lerp(from, to, t)); });
    }
    const QColor fromColor = waveViewController_->palette().color(QPalette::Window);
    const QColor toColor = waveColorForType(type);
    ui::ViewAnimation::run(waveViewController_, 0.2, [this, fromColor, toColor](double t) {
        const QColor c = QColor::fromRgbF(ui::lerp(fromColor.redF(), toColor.redF(), t),
                                          ui::lerp(fromColor.greenF(), toColor.greenF(), t),
                                          ui::lerp(fromColor.blueF(), toColor.blueF(), t));
        fillBackground(waveViewController_, c);
    });
    waveButton_->setColor(toColor);
    displayView_->setText(loc("Adjust"));
    updateWaveViewText();
}

void MoxelEditViewController::updateWaveViewForWaveType(int type) {
    if (auto adjustment = adjustmentForWaveType(type)) updateWaveViewForWaveType(type, adjustment->value());
}

void MoxelEditViewController::updateWaveViewForWaveType(int type, double value) {
    screens::WaveView* wave = waveViewController_->waveView();
    if (type == 2) {
        wave->setAmplitudeAnimationSpeed(value);
        foundation::AppConstants::setAppAnimationSpeed(wave->amplitudeAnimationSpeed());
        const double speed = foundation::AppConstants::appAnimationSpeed();
        for (EditPicker* picker : {animationPicker_, stylePicker_})
            if (picker && picker->isVisible())
                screens::WaveView::applyDefaultWaveViewAnimation(picker->collectionView(), speed);
        screens::WaveView::applyDefaultWaveViewAnimation(waveButton_, speed);
        updateWaveViewText();
    } else if (type == 1) {
        wave->renderView()->frequency = value * static_cast<double>(0.1f);
    } else if (type == 0) {
        wave->renderView()->amplitude = value * 35;
    }
    wave->setNeedsDisplay();
}

void MoxelEditViewController::updateWaveViewText() {
    const bool off = waveViewController_->waveType() == 2 && !animationController().squiggleHasAnimation();
    waveViewController_->setText(off ? loc("OFF") : QString());
}

void MoxelEditViewController::refreshWaveView() {
    for (int type = 0; type < 3; ++type) updateWaveViewForWaveType(type);
}

// ---- Pictures ----

void MoxelEditViewController::setFullSizeImage(const media::ImageRef& image, std::shared_ptr<media::Metadata> metadata) {
    fullSizeImage_ = image;
    imageMetadata_ = std::move(metadata);
    resizeAndSetImageForGraphicsDisplay();
}

void MoxelEditViewController::setDisplaySizeImage(const media::ImageRef& image, std::shared_ptr<media::Metadata> metadata,
                                                  std::function<media::ImageRef()> fullSizeImageBlock) {
    displaySizeImage_ = image;
    imageMetadata_ = std::move(metadata);
    fullSizeImageBlock_ = std::move(fullSizeImageBlock);
    resizeAndSetImageForGraphicsDisplay();
}

double MoxelEditViewController::displaySide(unsigned level) const {
    const double side = std::trunc(styleController().sizeForDetailLevel(level));
    return maximumDisplaySide > 0 ? std::min(side, maximumDisplaySide) : side;
}

media::ImageRef MoxelEditViewController::fullSizeImage() {
    if (!fullSizeImage_ && fullSizeImageBlock_) {
        fullSizeImage_ = fullSizeImageBlock_();
        fullSizeImageBlock_ = nullptr;
    }
    return fullSizeImage_;
}

media::ImageRef MoxelEditViewController::resizeImageForGraphicsDisplay(const media::Image& image, double side) {
    media::ImageRef resized = media::resizedImageWithContentMode(
        image, static_cast<int>(media::ContentMode::AspectFit), {side, side}, media::InterpolationQuality::Default);
    if (resized) {
        resized->setAssociatedObject(image.associatedObject());
        resized->setAssociatedGifData(image.associatedGifData());
    }
    return resized;
}

void MoxelEditViewController::beginAsyncImageLoading(const std::function<void()>& block) {
    asyncDelayImageLoad_ = true;
    block();
    asyncDelayImageLoad_ = false;
    // The pictures are read here, on the main thread; the worker only resizes its own copies.
    const std::uint64_t generation = ++imageGeneration_;
    const media::ImageRef display = displaySizeImage_;
    const media::ImageRef full = fullSizeImage_;
    std::function<media::ImageRef()> loader = full ? nullptr : fullSizeImageBlock_;
    const double side = displaySide(static_cast<unsigned>(styleController().detailLevel()));
    ++pendingLoads_;
    QPointer<MoxelEditViewController> self(this);
    std::function<void()> hook = resizeWillFinish;
    QThreadPool::globalInstance()->start([self, generation, display, full, loader, side, hook] {
        const media::ImageRef loaded = full ? full : (loader ? loader() : nullptr);
        const media::ImageRef source = display ? display : loaded;
        const media::ImageRef resized = source ? resizeImageForGraphicsDisplay(*source, side) : nullptr;
        if (hook) hook();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, generation, loaded, resized, hadDisplay = display != nullptr] {
                if (!self) return;
                // A loaded full-size picture is stored here, on the main thread.
                if (generation == self->imageGeneration_ && !self->fullSizeImage_ && loaded) {
                    self->fullSizeImage_ = loaded;
                    self->fullSizeImageBlock_ = nullptr;
                }
                self->handFinishedImage(generation, resized, !hadDisplay, [self] {
                    if (self) --self->pendingLoads_;
                });
            },
            Qt::QueuedConnection);
    });
}

void MoxelEditViewController::handFinishedImage(std::uint64_t generation, const media::ImageRef& resized,
                                                bool setDisplay, std::function<void()> completion) {
    // A newer picture or detail level has been asked for since: this result is out of date.
    if (generation == imageGeneration_ && resized) {
        if (setDisplay || !displaySizeImage_) displaySizeImage_ = resized;
        processedFullSizeImage_.reset();
        setImageForGraphicsDisplay(resized);
        if (exampleViewShouldShow_ && isVisible()) {
            QWidget* content = graphicsView_->contentView();
            const QRect shown = content ? QRect(content->mapTo(graphicsView_, QPoint(0, 0)), content->size())
                                        : graphicsView_->rect();
            beginExampleViewAnimation(graphicsView_, shown);
        }
    }
    if (completion) completion();
}

void MoxelEditViewController::waitForImageLoading() {
    QElapsedTimer timer;
    timer.start();
    while (pendingLoads_ > 0 && timer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
}

void MoxelEditViewController::resizeAndSetImageForGraphicsDisplay(std::function<void()> completion) {
    willSetImage();
    if (asyncDelayImageLoad_) return;
    const std::uint64_t generation = ++imageGeneration_;
    const media::ImageRef full = fullSizeImage();
    const media::ImageRef source = displaySizeImage_ ? displaySizeImage_ : full;
    if (!source) {
        if (completion) completion();
        return;
    }
    const double side = displaySide(static_cast<unsigned>(styleController().detailLevel()));
    const bool hadDisplay = displaySizeImage_ != nullptr;
    handFinishedImage(generation, resizeImageForGraphicsDisplay(*source, side), !hadDisplay, std::move(completion));
}

void MoxelEditViewController::setImageForGraphicsDisplay(const media::ImageRef& image) {
    render_view::GraphicsView& view = renderView();
    view.squiggleCacheShouldUpdate();
    view.setDetectFeatures(true);
    graphicsView_->setImage(image);
    view.setDetectFeatures(false);
    beginBusyIndicatorForDrawing();
}

void MoxelEditViewController::willSetImage() {
    render_view::GraphicsView& view = renderView();
    if (shouldPreloadStyles) {
        shouldReset_ = false;
        shouldPreloadStyles = false;
        exampleViewShouldShow_ = true;
        view.beginIgnoringUpdates();
        const unsigned styleIndex = indexOfAdjustmentStyle(preloadStyleName);
        const unsigned animationIndex = indexOfAdjustmentAnimationStyle(preloadAnimationStyleName);
        animationStyleViewController()->resetStyleToIndex(static_cast<int>(animationIndex), [this] {
            // The example's wave values override the animation's own.
            const std::optional<double> values[] = {preloadAmplitudeValue, preloadFrequencyValue, preloadTempoValue};
            for (int type = 0; type < 3; ++type)
                if (values[type])
                    if (auto adjustment = adjustmentForWaveType(type))
                        adjustment->setValue(static_cast<double>(static_cast<float>(*values[type])));
            preloadAmplitudeValue.reset();
            preloadFrequencyValue.reset();
            preloadTempoValue.reset();
            resetWaveType();
        });
        styleViewController()->resetStyleToIndex(static_cast<int>(styleIndex), {});
        resetWaveType();
        view.endIgnoringUpdates();
    } else if (shouldReset_) {
        shouldReset_ = false;
        if (settings_.resetOnNewImage)
            styleController().setDetailLevel(parameters::AdjustmentStyleController::defaultDetailLevel());
        if (settings_.resetOnNewImage) {
            view.beginIgnoringUpdates();
            // The wave follows once the animation's values are in (the animation may wait in the
            // render queue), and at once, so the row and the state never disagree meanwhile.
            animationStyleViewController()->resetStyleToIndex(1, [this] { resetWaveType(); });
            styleViewController()->resetStyleToDefault();
            resetWaveType();
            view.endIgnoringUpdates();
        }
    }
}

void MoxelEditViewController::warmLookBeforeItsFirstFrame(const parameters::AdjustmentStyle& style) {
    const styles::StylePreset* look = styles::findLook(style.className());
    if (look == nullptr) return;
    // The look is drawn with the animation in force (the start-up one, "Noise", before any).
    const parameters::AdjustmentAnimation* animation = animationController().animation();
    std::string title = animation != nullptr ? animation->title : std::string("Noise");
    render_view::GraphicsView& view = renderView();
    // On the renderer queue, so that the look's frame, queued after, finds its code on disk; the
    // workers draw on contexts of their own. Nothing runs when the look is marked warm or the
    // program cache is off.
    view.executeBlock([&view, look, title = std::move(title)] {
        const MoxelGraphicsController* engine = view.engine();
        const int layout =
            engine != nullptr && (engine->inputLayout() == 1 || engine->inputLayout() == 2)
                ? engine->inputLayout()
                : 1;
        styles::warmLook(*look, title, 0, layout);
    });
}

void MoxelEditViewController::resetWaveType() {
    // The row, the selected type, the wave's value and its colours all go back to the amplitude.
    waveViewController_->selectWaveType(0, false);
    if (waveValueAnimation_) waveValueAnimation_->cancel();
    if (auto adjustment = adjustmentForWaveType(0)) waveViewController_->waveView()->setValue(adjustment->value());
    waveButton_->setColor(waveColorForType(0));
    fillBackground(waveViewController_, waveColorForType(0));
    refreshWaveView();
    updateWaveViewText();
}

unsigned MoxelEditViewController::indexOfAdjustmentStyle(std::string_view className) {
    const auto& list = styleController().styles();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (!className.empty() && list[i]->className() == className) return static_cast<unsigned>(i);
    return 1;
}

unsigned MoxelEditViewController::indexOfAdjustmentAnimationStyle(std::string_view title) {
    const auto& list = animationController().animations();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (!title.empty() && list[i].title == title) return static_cast<unsigned>(i);
    return 1;
}

void MoxelEditViewController::stateRestored(const std::map<std::string, double>& adjustmentValues) {
    for (const auto& [name, value] : adjustmentValues)
        if (auto adjustment = parameters::AdjustmentObjectController::shared().adjustmentWithName(name))
            adjustment->setValue(static_cast<double>(static_cast<float>(value)));
}

// ---- Child screens ----

void MoxelEditViewController::prepareChildPicker(EditPicker* picker, const QString& name) {
    picker->setObjectName(name);
    picker->setGeometry(childFrame());
    picker->hide();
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
            std::function<int(const parameters::AdjustmentAnimation&)>([](const parameters::AdjustmentAnimation& entry) {
                const auto& all = animationController().animations();
                for (std::size_t i = 0; i < all.size(); ++i)
                    if (&all[i] == &entry || all[i].title == entry.title) return static_cast<int>(i);
                return -1;
            }),
            this);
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
                    animationController().applyAnimation(*animation, [self] {
                        // The completion may run on the renderer queue: the wave is redrawn on the main queue.
                        QMetaObject::invokeMethod(
                            QCoreApplication::instance(), [self] {
                                if (self) self->refreshWaveView();
                            },
                            Qt::QueuedConnection);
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
            std::function<int(const parameters::AdjustmentStyle&)>([](const parameters::AdjustmentStyle& entry) {
                const auto& all = styleController().styles();
                for (std::size_t i = 0; i < all.size(); ++i)
                    if (all[i].get() == &entry) return static_cast<int>(i);
                return -1;
            }),
            this);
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

void MoxelEditViewController::showEditViewController(bool show, QWidget* child, bool animated) {
    if (!child) return;
    willShowEditViewController(show, child, animated);
    const QRect end = childFrame();
    const int drop = static_cast<int>(child->height() + bottomSafeArea());
    const QRect hidden = end.translated(0, drop);
    const QRect from = show ? hidden : child->geometry();
    const QRect to = show ? end : hidden;
    if (show) {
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
    if (direction == Qt::UpArrow && !shownViewController_) toggleViewController(lastSelectedViewController_);
    else if (direction == Qt::DownArrow) toggleViewController(shownViewController_);
}

bool MoxelEditViewController::eventFilter(QObject* watched, QEvent* event) {
    static QPointF pressed;
    if (watched == sharePopover_ && event->type() == QEvent::MouseButtonRelease) {
        // A click beside the choosers closes them.
        dismissSharePopover();
        return true;
    }
    // A click beside the share sheet or Esc (also from within the sheet) cancels it.
    if (watched == sheetShade_ && sheet_) {
        const bool beside = event->type() == QEvent::MouseButtonRelease &&
                            !sheet_->geometry().contains(static_cast<QMouseEvent*>(event)->position().toPoint());
        const bool escape = event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
        if (beside || escape) {
            sheet_->cancel();
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonPress) {
        pressed = static_cast<QMouseEvent*>(event)->globalPosition();
    } else if (event->type() == QEvent::MouseButtonRelease) {
        if (const auto direction = swipeDirection(pressed, static_cast<QMouseEvent*>(event)->globalPosition())) {
            if (*direction == Qt::LeftArrow || *direction == Qt::RightArrow) {
                if (watched == graphicsView_) graphicsViewSwipe(*direction);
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
    std::function<void()> job = [self, block = std::move(block), cache, blockHandlesRender, pick] {
        if (!self) return;
        self->processedFullSizeImage_.reset();
        // A new look or animation is drawn from now on: the busy indicator shows at once.
        if (pick) self->beginBusyIndicatorForDrawing();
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
    const double side = displaySide(level);
    processedFullSizeImage_.reset();
    media::ImageRef full = fullSizeImage();
    if (!full) return;
    if (cropViewController_ && cropViewController_->isCropped())
        full = cropViewController_->croppedAndRotatedImageForImage(full);
    const std::uint64_t generation = ++imageGeneration_;
    if (!async) {
        handFinishedImage(generation, resizeImageForGraphicsDisplay(*full, side), true, {});
        return;
    }
    // The resize runs on a worker with its own reference; the result is stored on the main thread.
    ++pendingLoads_;
    QPointer<MoxelEditViewController> self(this);
    std::function<void()> hook = resizeWillFinish;
    QThreadPool::globalInstance()->start([self, full, side, generation, hook] {
        const media::ImageRef resized = resizeImageForGraphicsDisplay(*full, side);
        if (hook) hook();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, generation, resized] {
                if (!self) return;
                self->handFinishedImage(generation, resized, true, [self] {
                    if (self) --self->pendingLoads_;
                });
            },
            Qt::QueuedConnection);
    });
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
        cropButton_->adjustSize();
        cropButton_->setGeometry(shareButton_->x() - cropButton_->width() - 12, 0, cropButton_->width() + 8,
                                 static_cast<int>(kBarHeight));
        displayView_->setGeometry(width() / 2 - 120, 0, 240, static_cast<int>(kBarHeight));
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
    card->setExampleColor(preloadColor);
    card->setExampleTitle(preloadTitle);
    card->setExampleDescription(QStringLiteral("%1 • %2").arg(
        QString::fromStdString(preloadAnimationStyleName),
        QString::fromStdString(styles[indexOfAdjustmentStyle(preloadStyleName)]->title())));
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

void MoxelEditViewController::setPreloadStyles(const screens::PreloadStyles& preload) {
    shouldPreloadStyles = preload.shouldPreloadStyles;
    preloadTitle = preload.preloadTitle;
    preloadColor = preload.preloadColor;
    preloadAnimationStyleName = preload.preloadAnimationStyleName.toStdString();
    preloadStyleName = preload.preloadStyleName.toStdString();
    preloadTempoValue = preload.preloadTempoValue;
    preloadAmplitudeValue = preload.preloadAmplitudeValue;
    preloadFrequencyValue = preload.preloadFrequencyValue;
}

// ---- Crop ----

void MoxelEditViewController::presentCropViewController() {
    // Once at a time: a second press while the crop screen is shown or flying in does nothing.
    if (cropHost_ && cropHost_->isVisible()) return;
    if (!cropHost_) {
        // The crop screen and its flights run over the whole edit screen, which they hide meanwhile.
        cropHost_ = new QWidget(this);
        cropHost_->setObjectName(QStringLiteral("editCropHost"));
        cropHost_->hide();
    }
    if (!cropViewController_) {
        cropViewController_ = new screens::CropViewController(cropHost_);
        cropViewController_->setObjectName(QStringLiteral("editCropScreen"));
        cropViewController_->setRotationOffsetEnabled(true);
        cropViewController_->hide();
        cropViewController_->cropBlock = [this](QRectF) {
            processedFullSizeImage_.reset();
            const media::ImageRef cropped = cropViewController_->croppedAndScaledAndRotatedImage();
            QImage flying;
            if (cropped) {
                flying = toQImage(*cropped);
                const double side = displaySide(static_cast<unsigned>(styleController().detailLevel()));
                media::ImageRef display = resizeImageForGraphicsDisplay(*cropped, side);
                if (display && displaySizeImage_) display->setAssociatedObject(displaySizeImage_->associatedObject());
                ++imageGeneration_;
                renderView().squiggleCacheShouldUpdate();
                graphicsView_->setCroppedImage(display);
            }
            dismissCropViewController(flying);
            waveButton_->toggleShowing(true);
        };
        cropViewController_->cancelBlock = [this](bool) {
            dismissCropViewController(QImage());
            waveButton_->toggleShowing(true);
        };
    }
    if (!cropViewController_->image()) cropViewController_->setImage(displaySizeImage_);
    QWidget* picture = graphicsView_->contentView() ? graphicsView_->contentView() : graphicsView_;
    const QImage flying = picture->grab().toImage();
    // The edit screen as it is now goes out as a picture of itself; the picture flies from where
    // it is shown to where the crop screen shows it.
    cropHost_->setGeometry(rect());
    QWidget* anchor = nullptr;
    QWidget* screen = screenSnapshot(picture, &anchor);
    cropHost_->show();
    cropHost_->raise();
    QPointer<QWidget> outgoing(screen);
    screens::CropTransition::present(cropHost_, screen, anchor, cropViewController_, flying,
                                     [outgoing](bool) {
                                         if (outgoing) outgoing->deleteLater();
                                     });
}

QWidget* MoxelEditViewController::screenSnapshot(QWidget* picture, QWidget** anchor) {
    const bool hostShown = cropHost_->isVisible();
    if (hostShown) cropHost_->hide();
    auto* shot = new screens::SnapshotView(grab().toImage(), true, cropHost_);
    if (hostShown) cropHost_->show();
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
    QPointer<QWidget> host(cropHost_);
    QPointer<screens::CropViewController> crop(cropViewController_);
    screens::CropTransition::dismiss(cropHost_, cropViewController_, screen, anchor, flying,
                                     [incoming, host, crop](bool) {
                                         if (incoming) incoming->deleteLater();
                                         if (host) host->hide();
                                         // A cancelled crop puts the confirmed one back.
                                         if (crop) crop->viewDidDisappear();
                                     });
}

// ---- Results ----

std::shared_ptr<media::Metadata> MoxelEditViewController::processedImageMetadata() const {
    ProducerOptions options;
    if (imageMetadata_) options.metadata = *imageMetadata_;
    return ResultProducer(FrameSequence(), options).processedImageMetadata();
}

media::ImageRef MoxelEditViewController::processedFullSizeImage() {
    if (processedFullSizeImage_) return processedFullSizeImage_;
    const media::ImageRef full = fullSizeImage();
    if (!full) return nullptr;
    processedFullSizeImage_ = graphicsView_->processedImageForImage(full).image;
    return processedFullSizeImage_;
}

std::unique_ptr<ResultProducer> MoxelEditViewController::makeResultProducer() {
    // The frames on screen now, copied with their rate: later frames do not reach this result.
    std::vector<media::ImageRef> frames = renderView().squiggleImages();
    if (frames.empty())
        if (media::ImageRef shown = graphicsView_->processedImage()) frames.push_back(shown);
    ProducerOptions options;
    const media::ImageRef full = fullSizeImage();
    if (full) options.fullSize = full->size();
    else if (displaySizeImage_) options.fullSize = displaySizeImage_->size();
    if (full && cropViewController_ && cropViewController_->isCropped())
        options.croppedSize = cropViewController_->croppedAndRotatedImageSizeForImage(full);
    options.saveSize = animationController().squiggleSaveSize();
    if (imageMetadata_) options.metadata = *imageMetadata_;
    return std::make_unique<ResultProducer>(FrameSequence::copyOf(frames, animationController().squiggleFramerate()),
                                            std::move(options));
}

void MoxelEditViewController::startShare() {
    alertsAtShareStart_ = library::presentedAlertCount();
    if (roads_) roads_->finish();
    roads_.reset();
    producer_ = makeResultProducer();
    ShareSheetContext context = shareContextProvider ? shareContextProvider() : ShareSheetContext{};
    context.saveType = settings_.saveType;
    context.geotag = settings_.useGeotagging;
    roads_ = std::make_unique<ShareRoads>(*producer_, std::move(context));
}

void MoxelEditViewController::shareButtonPressed() {
    foundation::AppSounds::playSound(13);
    const media::ImageRef full = fullSizeImage();
    if (full && (media::hasAssociatedLivePhoto(*full) || media::associatedVideoAsset(*full))) {
        presentShareControllerWithProcessedImage(media::associatedVideoAsset(*full) ? 1 : 2);
        return;
    }
    const bool animates = animationController().squiggleHasAnimation();
    dismissSharePopover();
    // The chooser hangs under the share button; a click beside it closes it.
    auto* popover = new QWidget(this);
    popover->setObjectName(QStringLiteral("editSharePopover"));
    popover->setGeometry(rect());
    popover->setAttribute(Qt::WA_StyledBackground);
    popover->setStyleSheet(QStringLiteral("#editSharePopover { background: rgba(0,0,0,90); }"));
    auto* chooser = new ButtonShareViewController(popover);
    chooser->setObjectName(QStringLiteral("editShareChooser"));
    chooser->adjustSize();
    const int x = std::clamp(shareButton_->geometry().center().x() - chooser->width() / 2, 8,
                             std::max(8, width() - chooser->width() - 8));
    chooser->move(x, static_cast<int>(kBarHeight) + 4);
    chooser->setShareBlock([this, animates](int code) { shareDestinationChosen(code, animates); });
    shareChooser_ = chooser;
    popover->installEventFilter(this);
    popover->show();
    popover->raise();
    sharePopover_ = popover;
}

void MoxelEditViewController::dismissSharePopover() {
    if (sharePopover_) sharePopover_->deleteLater();
    sharePopover_ = nullptr;
}

void MoxelEditViewController::shareDestinationChosen(int code, bool animates) {
    using Code = ButtonShareViewController::Code;
    if (code == Code::Save || code == Code::Share) {
        if (!animates) {
            dismissSharePopover();
            if (code == Code::Save) saveProcessedImage(3);
            else presentShareControllerWithProcessedImage(3);
            return;
        }
        if (!sharePopover_) return;
        // The format chooser over the destination chooser.
        auto* formats = new ShareViewController(sharePopover_);
        formats->setObjectName(QStringLiteral("editShareFormats"));
        formats->setUseShareText(code == Code::Share);
        formats->setSaveSize(animationController().squiggleSaveSize());
        formats->adjustSize();
        if (shareChooser_) {
            formats->move(shareChooser_->geometry().topLeft());
            shareChooser_->hide();
        }
        shareFormats_ = formats;
        const bool shareTitles = code == Code::Share;
        formats->setShareBlock([this, shareTitles](int kind) { shareFormatChosen(kind, shareTitles); });
        formats->show();
        return;
    }
    if (code < Code::Messages || code > Code::Messenger) return;
    dismissSharePopover();
    const int type = !animates ? 3 : (code == Code::Messages || code == Code::Messenger) ? 0 : 1;
    startShare();
    QPointer<MoxelEditViewController> self(this);
    roads_->handOff(code, type, [self](const library::ShareReport& report) {
        if (!self) return;
        if (!report.completed && report.error) self->shareFailed(loc("Share"), *report.error);
        else self->shareControllerCompleted(report.completed, report.activityType);
    });
}

void MoxelEditViewController::shareFormatChosen(int kind, bool shareTitles) {
    dismissSharePopover();
    if (shareTitles) presentShareControllerWithProcessedImage(kind);
    else saveProcessedImage(kind);
}

ShareSheet* MoxelEditViewController::presentShareControllerWithProcessedImage(int type) {
    dismissSharePopover();
    closeShareSheet(true);
    QPointer<MoxelEditViewController> self(this);
    auto completion = [self](const media::ShareReport& report) {
        if (!self) return;
        // The sheet goes on every ending: completed, failed or cancelled.
        self->closeShareSheet(false);
        if (!report.completed && report.activityType && report.error) self->shareFailed(loc("Share"), *report.error);
        else self->shareControllerCompleted(report.completed, report.activityType.value_or(std::string()));
    };
    ShareSheet* sheet = nullptr;
    const media::ImageRef full = fullSizeImage();
    if (full && (media::hasAssociatedLivePhoto(*full) || media::associatedVideoAsset(*full))) {
        // A video or Live Photo picture shares its full-size result; the type is not used.
        alertsAtShareStart_ = library::presentedAlertCount();
        ShareSheetContext context = shareContextProvider ? shareContextProvider() : ShareSheetContext{};
        context.saveType = settings_.saveType;
        context.geotag = settings_.useGeotagging;
        const media::ImageRef processed = processedFullSizeImage();
        if (processed) sheet = new ShareSheet(processed, processedImageMetadata(), std::move(context), this);
    } else {
        startShare();
        sheet = roads_->present(type, this, {});
    }
    if (!sheet) {
        shareFailed(loc("Share"), "The result could not be made.");
        return nullptr;
    }
    std::string error;
    if (!sheet->prepare(&error)) {
        delete sheet;
        shareFailed(loc("Share"), error);
        return nullptr;
    }
    sheet->setCompletionHandler(completion);
    // The sheet stands over a shade that covers the screen: a click on the shade or Esc cancels.
    auto* shade = new QWidget(this);
    shade->setObjectName(QStringLiteral("editShareShade"));
    shade->setGeometry(rect());
    shade->setAttribute(Qt::WA_StyledBackground);
    shade->setStyleSheet(QStringLiteral("#editShareShade { background: rgba(0,0,0,90); }"));
    shade->setFocusPolicy(Qt::StrongFocus);
    shade->installEventFilter(this);
    sheet->setParent(shade);
    sheet->setObjectName(QStringLiteral("editShareSheet"));
    sheet->adjustSize();
    sheet->move((width() - sheet->width()) / 2, (height() - sheet->height()) / 2);
    shade->show();
    shade->raise();
    sheet->show();
    shade->setFocus();
    sheetShade_ = shade;
    sheet_ = sheet;
    return sheet;
}

void MoxelEditViewController::closeShareSheet(bool cancel) {
    QPointer<QWidget> shade = sheetShade_;
    QPointer<ShareSheet> sheet = sheet_;
    sheetShade_ = nullptr;
    sheet_ = nullptr;
    // Cancelled here, the sheet reports once more to a completion that then finds it closed.
    if (cancel && sheet) sheet->cancel();
    if (shade) {
        shade->hide();
        shade->deleteLater();
    } else if (sheet) {
        sheet->hide();
        sheet->deleteLater();
    }
}

void MoxelEditViewController::saveProcessedImage(int type) {
    startShare();
    QPointer<MoxelEditViewController> self(this);
    roads_->save(type, [self](const library::ShareReport& report) {
        if (!self) return;
        if (!report.completed && report.error) self->shareFailed(loc("Save"), *report.error);
        else self->shareControllerCompleted(report.completed, report.activityType);
    });
}

void MoxelEditViewController::shareFailed(const QString& title, const std::string& error) {
    // One alert per failure: none more when the road that failed has shown its own.
    if (library::presentedAlertCount() == alertsAtShareStart_)
        library::presentAlert(library::Alert{title.toStdString(), error, {loc("Dismiss").toStdString()}, nullptr});
    shareControllerCompleted(false, std::string());
}

void MoxelEditViewController::shareControllerCompleted(bool completed, const std::string&) {
    ++endedShares_;
    if (!completed) return;
    ++completedShares_;
    QPointer<MoxelEditViewController> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        foundation::AppSounds::playSound(16);
        ui::MoxelActivityView::beginAnimateActivityViewCheckmarkInView(self->graphicsView_, [self](bool) {
            QTimer::singleShot(500, self, [] { ui::MoxelActivityView::finishAnimateActivityView(); });
        });
    });
}

void installEditScreen(MoxelViewController& root, MoxelEditViewController& edit) {
    edit.backBlock = [&root] { root.popEditScreen(); };
    root.setEditScreen(&edit, [&edit](const OpenedPicture& picture) { edit.loadPicture(picture); });
    root.editScreenStartsAnew = [&edit] { edit.startAnew(); };
    // An example picked in the library opens with its look, animation and wave values.
    root.examplePresetBlock = [&edit](const QString& identifier) {
        screens::PreloadStyles preload;
        screens::applyPreloadStyles(preload, identifier.toStdString());
        edit.setPreloadStyles(preload);
    };
}

}  // namespace app
