#include "app/MoxelEditViewController.h"

#include "app/EditSwipes.h"
#include "app/EditTransitionScreen.h"
#include "app/MoxelViewController.h"
#include "app/screens/CropViewController.h"
#include "app/screens/ExamplePresets.h"
#include "app/screens/ExampleView.h"
#include "app/screens/WaveView.h"
#include "app/screens/WaveViewController.h"
#include "engine/MoxelGraphicsController.h"
#include "foundation/AppConstants.h"
#include "foundation/AppSounds.h"
#include "foundation/DispatchUtility.h"
#include "media/LivePhoto.h"
#include "parameters/AdjustmentAnimation.h"
#include "parameters/AdjustmentObject.h"
#include "parameters/AdjustmentStyle.h"
#include "parameters/AdjustmentController.h"
#include "parameters/UndoState.h"
#include "platform/qt/HandOff.h"
#include "render_view/FaceDetector.h"
#include "render_view/widgets/GraphicsContentView.h"
#include "render_view/widgets/GraphicsViewWidget.h"
#include "styles/StyleRegistry.h"
#include "ui/ActivityView.h"
#include "ui/KeyboardControls.h"
#include "ui/AppAppearance.h"
#include "ui/ButtonView.h"
#include "ui/PageDisplayView.h"
#include "ui/TextDisplay.h"
#include "ui/ToolbarArtwork.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <functional>

using engine::MoxelGraphicsController;

namespace app {

namespace {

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
      transitionScreen_(std::make_unique<EditTransitionScreen>(*this)),
      throttle_(foundation::VideoUtility::timerSource(), foundation::AppConstants::defaultNonRealtimeUpdateRate()) {
    viewDidLoad();
}

MoxelEditViewController::~MoxelEditViewController() {
    parameters::removeStateRestoreObserver(stateRestoreObserver_);
    styleController().willApplyStyle = nullptr;
    shareFlow_.reset();
    clearCachedImages();
    // The crop screen's own screen sits beside this one in the stack; it goes with this screen.
    crop_.reset();
    // The render view goes before the session's controllers it works with: this screen's copy of
    // the session may hold the last reference to them.
    session_.adjustments->setTarget(nullptr);
    delete graphicsView_;
    graphicsView_ = nullptr;
}

render_view::GraphicsView& MoxelEditViewController::renderView() const {
    return graphicsView_->graphicsView()->view();
}

ui::AnimationButtonView* MoxelEditViewController::animationStyleButtonView() const {
    return static_cast<ui::AnimationButtonView*>(children_->button(EditChild::Animation));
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
    busy_ = std::make_unique<EditBusyIndicator>(*graphicsView_);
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
    looks_ = std::make_unique<EditLookPreparation>(*graphicsView_, animationController(), *busy_, *shareButton_);
    connect(looks_.get(), &EditLookPreparation::firstFrameShown, this, &MoxelEditViewController::firstFrameShown);
    shareFlow_ = std::make_unique<EditShareFlow>(settings_, animationController(), *this, *this, *shareButton_);
    connect(shareButton_, &QPushButton::clicked, this, [this] { shareFlow_->shareButtonPressed(); });
    connect(shareFlow_.get(), &EditShareFlow::shareEnded, this, [this](bool completed) {
        if (completed) showShareCompleted();
    });
    displayView_ = new ui::DisplayView(bar_);
    displayView_->autoHide = false;
    pageDisplayView_ = new ui::PageDisplayView(this);
    pageDisplayView_->hide();

    // The three buttons and the child screens they open.
    children_ = std::make_unique<EditChildScreens>(*this, session_, *graphicsView_,
                                                   [this](double gap) { return containerFrame(gap); });
    children_->picked = [this](EditChild child, int index) { picked(child, index); };
    children_->setBanner = [this](const QString& text) { displayView_->setText(text); };
    children_->waveShown = [this] { waveBinding_->waveTypeChanged(waveViewController()->waveType()); };

    // Every look applied from here on is warmed if need be before its first frame (the start-up
    // look with the first picture).
    styleController().willApplyStyle = [this](const parameters::AdjustmentStyle& style) {
        looks_->lookWillApply(style, images_.isLoadingImage());
    };
    // The start-up look and animation, without drawing.
    {
        render_view::GraphicsView& view = renderView();
        view.beginIgnoringUpdates();
        styleController().applyStyle(*styleController().styles()[1]);
        animationController().applyAnimation(animationController().animations()[1]);
        view.endIgnoringUpdates();
    }

    // Whether the wave control's hint was shown is kept in the settings.
    waveViewController()->hintShown = [this] { return settings_.helpShownSlider; };
    waveViewController()->setHintShown = [this] {
        settings_.helpShownSlider = true;
        settings_.saveSettings();
    };
    bindWave();
    children_->raiseButtons();
    swipes_ = std::make_unique<EditSwipes>(
        *this, *graphicsView_, [this](const QWidget* widget) { return children_->insideChild(widget); },
        [this](Qt::ArrowType direction) { graphicsViewSwipe(direction); },
        [this](Qt::ArrowType direction) { viewSwipe(direction); });
    setButtonViewsCollapsed(true);

    // The crop screen: given the display picture, and the crop it confirms shown.
    crop_ = std::make_unique<EditCropPresenter>(*this, *graphicsView_);
    crop_->pictureToCrop = [this] { return images_.displaySizeImage(); };
    crop_->confirmed = [this](const media::ImageRef& cropped) { cropConfirmed(cropped); };
    crop_->afterConfirmed = [this] { waveButtonView()->toggleShowing(true); };
}

void MoxelEditViewController::bindWave() {
    QPointer<MoxelEditViewController> self(this);
    waveBinding_ = std::make_unique<EditWaveBinding>(
        *waveViewController(), *waveButtonView(), renderView(), session_,
        [self](screens::WaveType type, std::function<void()> job, bool handlesRender) {
            if (self) self->applyGraphicsBlock(kindForWaveType(type), std::move(job), false, handlesRender);
        });
    connect(waveBinding_.get(), &EditWaveBinding::waveTypeShown, this,
            [this](screens::WaveType) { displayView_->setText(ui::Localization::string("Adjust")); });
    // The pickers on screen move with the tempo, as the wave button does.
    connect(waveBinding_.get(), &EditWaveBinding::animationSpeedChanged, this, [this](double speed) {
        for (EditPicker* picker : children_->madePickers())
            if (picker->isVisible()) {
                screens::WaveView::applyDefaultWaveViewAnimation(picker->collectionView(), speed);
                picker->applyDefaultSway(speed);
            }
    });
}

void MoxelEditViewController::loadPicture(const OpenedPicture& picture) {
    if (!picture.ok()) return;
    // A picture arriving over the crop screen or the share sheet (opened from the desktop, dropped)
    // closes them: they belong to the picture it replaces.
    crop_->close();
    shareFlow_->closeAll();
    clearCachedImages();
    flightPicture_ = picture.preview;
    images_.beginAsyncImageLoading([this, picture] { images_.setFullSizeImage(picture.image, picture.metadata); });
}

// ---- Appearance ----

void MoxelEditViewController::viewWillAppear() {
    // Pushed afresh, the animation picker opens; coming back from the crop screen or the camera,
    // the child screen that was open (or none) stays as it was.
    if (!returning_ && !animationStyleButtonView()->showing()) {
        setButtonViewsCollapsed(true);
        layoutEditScreen(true);
        animationStyleButtonView()->toggleShowing(true);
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
    // The way out has completed: a busy indicator the flight in left over the window goes.
    finishSquiggleWaveViewAnimation();
    shareFlow_->closeAll();
    clearCachedImages();
    shouldReset_ = true;
    children_->hideAll();
}

void MoxelEditViewController::clearCachedImages() {
    images_.clear();
    processedFullSizeImage_.reset();
    if (screens::CropViewController* crop = cropViewController()) crop->setImage(media::ImageRef());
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
    looks_->pictureSet(styleController().style(), image);
    graphicsView_->setImage(image);
    view.setDetectFeatures(false);
    looks_->drawingBegins();
}

void MoxelEditViewController::willSetImage() {
    // The looks applied here are warmed with the picture on its way.
    looks_->pictureWillBeSet([this] {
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
    });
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

void MoxelEditViewController::resetDetailLevelQuietly() {
    render_view::GraphicsView& view = renderView();
    view.beginIgnoringUpdates();
    setDetailLevelForImage(parameters::AdjustmentStyleController::defaultDetailLevel());
    view.endIgnoringUpdates();
}

void MoxelEditViewController::picked(EditChild child, int index) {
    resetDetailLevelQuietly();
    QPointer<MoxelEditViewController> self(this);
    switch (child) {
        case EditChild::Animation: {
            const auto& all = animationController().animations();
            if (index < 0 || static_cast<std::size_t>(index) >= all.size()) return;
            const parameters::AdjustmentAnimation* animation = &all[static_cast<std::size_t>(index)];
            applyGraphicsBlock(
                UpdateKind::Animation,
                [self, animation] {
                    self->animationController().applyAnimation(*animation, [self] {
                        // The completion may run on the renderer queue: the wave is redrawn on the
                        // main queue.
                        platform::qt::postTo(QCoreApplication::instance(), [self] {
                            if (self) self->waveBinding_->refreshWaveView();
                        });
                    });
                },
                false, true);
            return;
        }
        case EditChild::Style: {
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
            return;
        }
        case EditChild::Wave: return;  // the wave control reports through its binding
    }
}

QRect MoxelEditViewController::containerFrame(double bottomGap) const {
    const int top = static_cast<int>(kBarHeight);
    return QRect(0, top, width(), std::max(1, static_cast<int>(height() - top - bottomGap)));
}

QRect MoxelEditViewController::restingContainerFrame() const {
    return containerFrame(shownViewController() ? kLoadedBottom : kCollapsedBottom);
}

void MoxelEditViewController::setButtonViewsCollapsed(bool collapsed) {
    children_->setCollapsed(collapsed);
    layoutEditScreen(true);
}

void MoxelEditViewController::graphicsViewSwipe(Qt::ArrowType direction) {
    if (direction == Qt::LeftArrow) pageDisplayView_->animateToNextPage();
    else if (direction == Qt::RightArrow) pageDisplayView_->animateToPreviousPage();
}

void MoxelEditViewController::viewSwipe(Qt::ArrowType direction) {
    // An up swipe brings the last child screen back, and only when none is shown: toggling it
    // while it shows would close it, the opposite of what the swipe's direction asks for.
    if (direction == Qt::UpArrow && !shownViewController()) toggleViewController(lastSelectedViewController());
    else if (direction == Qt::DownArrow) toggleViewController(shownViewController());
}

// ---- Parameter changes and level of detail ----

void MoxelEditViewController::applyGraphicsBlock(UpdateKind kind, std::function<void()> block, bool cache,
                                                 bool blockHandlesRender) {
    QPointer<MoxelEditViewController> self(this);
    const bool pick = EditUpdateThrottle::isPick(kind);
    // A wave's amplitude or frequency let go of is drawn into a new boil sequence as well.
    const bool waveDraws =
        !blockHandlesRender && (kind == UpdateKind::Amplitude || kind == UpdateKind::Frequency);
    throttle_.submit(kind, [self, block = std::move(block), cache, blockHandlesRender, pick, waveDraws] {
        if (!self) return;
        self->processedFullSizeImage_.reset();
        // A new look, animation or wave is drawn from now on: the busy indicator shows at once (and
        // Share waits for the drawing).
        if (pick || waveDraws) self->looks_->drawingBegins();
        if (blockHandlesRender) {
            block();
            return;
        }
        render_view::GraphicsView& view = self->renderView();
        view.beginIgnoringUpdates();
        block();
        view.endIgnoringUpdates();
        if (!view.isAnimating()) view.reconstructAndDrawView(cache);
    });
}

void MoxelEditViewController::setDetailLevelForImage(unsigned level, bool async) {
    if (styleController().detailLevel() == level) return;
    styleController().setDetailLevel(level);
    const double side = images_.displaySide(level);
    processedFullSizeImage_.reset();
    media::ImageRef full = images_.fullSizeImage();
    if (!full) return;
    if (screens::CropViewController* crop = cropViewController(); crop && crop->isCropped())
        full = crop->croppedAndRotatedImageForImage(full);
    images_.resizeForDetailLevel(full, side, async);
}

// ---- Layout ----

void MoxelEditViewController::resizeEvent(QResizeEvent*) {
    layoutEditScreen();
    if (crop_) crop_->resize(rect());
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
        looks_->placeSign();
        pageDisplayView_->setGeometry(width() / 2 - 120, static_cast<int>(kBarHeight), 240, 30);
        children_->layout();
    }
    graphicsView_->setGeometry(containerFrame(children_->bottomGap()));
    graphicsView_->lower();
}

// ---- Example card ----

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

void MoxelEditViewController::cropConfirmed(const media::ImageRef& cropped) {
    processedFullSizeImage_.reset();
    if (!cropped) return;
    const double side = images_.displaySide(static_cast<unsigned>(styleController().detailLevel()));
    media::ImageRef display = EditImageLoader::resizeImageForGraphicsDisplay(*cropped, side);
    if (display && images_.displaySizeImage()) display->setAssociatedObject(images_.displaySizeImage()->associatedObject());
    images_.supersedePendingResults();
    renderView().squiggleCacheShouldUpdate();
    graphicsView_->setCroppedImage(display);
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
    screens::CropViewController* crop = cropViewController();
    const media::Size target =
        crop && crop->isCropped() ? crop->croppedAndRotatedImageSizeForImage(full) : full->size();
    const std::shared_ptr<media::AssociatedObject> riding = processed->associatedObject();
    if (media::ImageRef sized = ResultProducer::stillFromFrame(*processed, target)) {
        sized->setAssociatedObject(riding);
        processed = sized;
    }
    // A Live Photo's edit becomes a Live Photo again: its still with the edited movie half (a
    // pair has a JPEG still, so only while JPEG is the save type).
    if (auto context = media::associatedLivePhotoContext(*processed);
        context && media::hasAssociatedLivePhotoEditingContext(*processed) && settings_.stillSaveType() == media::ImageSaveType::JPEG) {
        if (crop && crop->isCropped()) {
            const QRectF rect = crop->relativeCroppedImageRect();
            context->editingCropContext = media::LivePhotoCropContext::make(
                media::Rect{rect.x(), rect.y(), rect.width(), rect.height()}, crop->rotationAngle(),
                crop->rotationOffsetAngle());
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
    if (screens::CropViewController* crop = cropViewController(); full && crop && crop->isCropped())
        options.croppedSize = crop->croppedAndRotatedImageSizeForImage(full);
    options.saveSize = animationController().squiggleSaveSize();
    if (images_.imageMetadata()) options.metadata = *images_.imageMetadata();
    return std::make_unique<ResultProducer>(FrameSequence::copyOf(frames, animationController().squiggleFramerate()),
                                            std::move(options));
}

media::Size MoxelEditViewController::gifPixelSize() {
    // The first frame on screen, read in place: the producer's copies are made when a share starts.
    const std::vector<media::ImageRef> frames = renderView().lineBoil().squiggleImages();
    const media::ImageRef first = frames.empty() ? graphicsView_->processedImage() : frames.front();
    if (!first) return {};
    return ResultProducer::gifPixelSize(*first, animationController().squiggleSaveSize());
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
