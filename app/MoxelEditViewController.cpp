#include "app/MoxelEditViewController.h"

#include "app/EditTransitionScreen.h"
#include "engine/MoxelGraphicsController.h"
#include "foundation/AppSounds.h"
#include "parameters/AdjustmentController.h"
#include "parameters/AdjustmentStyle.h"
#include "parameters/UndoState.h"
#include "render_view/FaceDetector.h"
#include "render_view/widgets/GraphicsContentView.h"
#include "render_view/widgets/GraphicsViewWidget.h"
#include "styles/StyleRegistry.h"
#include "ui/ActivityView.h"
#include "ui/AppAppearance.h"
#include "ui/ButtonView.h"
#include "ui/KeyboardControls.h"
#include "ui/PageDisplayView.h"
#include "ui/TextDisplay.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

using engine::MoxelGraphicsController;

namespace app {

namespace {
constexpr int kBarHeight = 44;
}  // namespace

MoxelEditViewController::MoxelEditViewController(MoxelAppSettings& settings, const EditSession& session,
                                                 QWidget* parent)
    : ui::Screen(parent), settings_(settings), session_(session),
      document_(std::make_unique<EditDocument>(settings_, session_, [this] { return cropViewController(); })) {
    viewDidLoad();
}

MoxelEditViewController::~MoxelEditViewController() {
    parameters::removeStateRestoreObserver(stateRestoreObserver_);
    styleController().willApplyStyle = nullptr;
    shareFlow_.reset();
    document_->clear();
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
    transitionScreen_ = std::make_unique<EditTransitionScreen>(*document_, *graphicsView_, *busy_,
                                                               [this] { return restingContainerFrame(); });
    connect(&document_->images(), &EditImageLoader::displayImageReady, this,
            &MoxelEditViewController::displayImageReady);
    // The faces of each picture set for display are found on the renderer queue and handed to the
    // engine in the picture's frame (it places them in its viewport), for the looks that treat
    // faces apart.
    renderView().setFaceDetector([](const media::ImageRef& picture) {
        return render_view::DetectUtility::detectFaceFeaturesInImage(*picture);
    });
    styleController().setDetailLevel(parameters::AdjustmentStyleController::defaultDetailLevel());

    // The bar: back, the banner and share. The screen returns to the one it was opened over (the
    // photos or the camera): its Back names neither.
    bar_ = new QWidget(this);
    ui::fillBackground(bar_, ui::AppAppearance::defaultBackgroundColor());
    backButton_ = ui::makeBarButton(QStringLiteral("‹ ") + ui::Localization::string("Back"), bar_);
    backButton_->setObjectName(QStringLiteral("editBack"));
    connect(backButton_, &QPushButton::clicked, this, &MoxelEditViewController::backRequested);
    ui::pressOnEscape(this, backButton_);
    shareButton_ = ui::makeBarButton(ui::Localization::string("Share"), bar_);
    shareButton_->setObjectName(QStringLiteral("editShare"));
    looks_ = std::make_unique<EditLookPreparation>(*graphicsView_, animationController(), *busy_);
    connect(looks_.get(), &EditLookPreparation::firstFrameShown, this, &MoxelEditViewController::firstFrameShown);
    // The busy indicator shows while a drawing the user waits for is under way.
    connect(looks_.get(), &EditLookPreparation::drawingAwaitedChanged, busy_.get(),
            [this](bool awaited) { awaited ? busy_->beginOverPicture() : busy_->finish(); });
    shareFlow_ = std::make_unique<EditShareFlow>(settings_, animationController(), *document_, *this, *shareButton_);
    connect(shareButton_, &QPushButton::clicked, shareFlow_.get(), &EditShareFlow::shareButtonPressed);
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
    connect(children_.get(), &EditChildScreens::bannerShown, displayView_, &ui::DisplayView::setText);
    changes_ = std::make_unique<EditChanges>(settings_, session_, *document_, *children_, *looks_, *shareButton_);
    // Before a picture is set: an example's look and wave values, or a reset as the settings say.
    connect(&document_->images(), &EditImageLoader::imageWillBeSet, changes_.get(), &EditChanges::willSetImage);
    connect(&changes_->waveBinding(), &EditWaveBinding::waveTypeShown, this,
            [this](screens::WaveType) { displayView_->setText(ui::Localization::string("Adjust")); });
    example_ = std::make_unique<EditExampleCard>();
    connect(changes_.get(), &EditChanges::exampleApplied, example_.get(), &EditExampleCard::arm);
    children_->raiseButtons();
    swipes_ = std::make_unique<EditSwipes>(
        *this, *graphicsView_, [this](const QWidget* widget) { return children_->insideChild(widget); },
        [this](Qt::ArrowType direction) { graphicsViewSwipe(direction); },
        [this](Qt::ArrowType direction) { viewSwipe(direction); });
    setButtonViewsCollapsed(true);

    // The crop screen: given the display picture, and the crop it confirms shown.
    crop_ = std::make_unique<EditCropPresenter>(*this, *graphicsView_);
    crop_->pictureToCrop = [this] { return document_->images().displaySizeImage(); };
    connect(crop_.get(), &EditCropPresenter::confirmed, document_.get(), &EditDocument::cropConfirmed);
    connect(crop_.get(), &EditCropPresenter::afterConfirmed, this, [this] { waveButtonView()->toggleShowing(true); });
}

void MoxelEditViewController::loadPicture(const OpenedPicture& picture) {
    if (!picture.ok()) return;
    // A picture arriving over the crop screen or the share sheet (opened from the desktop, dropped)
    // closes them: they belong to the picture it replaces.
    crop_->close();
    shareFlow_->closeAll();
    document_->load(picture);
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
    changes_->waveBinding().refreshWaveView();
}

void MoxelEditViewController::viewDidAppear() {
    session_.adjustments->setUseAdjustmentsRenderQueue(true);
}

void MoxelEditViewController::viewWillDisappear() {
    if (!isLeaving()) return;
    example_->finish();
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
    busy_->finish();
    shareFlow_->closeAll();
    document_->clear();
    changes_->startAnew();
    children_->hideAll();
}

// ---- Pictures ----

void MoxelEditViewController::displayImageReady(const media::ImageRef& image) {
    document_->resultsOutOfDate();
    setImageForGraphicsDisplay(image);
    if (example_->armed() && isVisible()) {
        QWidget* content = graphicsView_->contentView();
        const QRect shown = content ? QRect(content->mapTo(graphicsView_, QPoint(0, 0)), content->size())
                                    : graphicsView_->rect();
        example_->begin(graphicsView_, shown);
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

void MoxelEditViewController::stateRestored(const parameters::State& state) {
    parameters::restoreAdjustmentValues(state, *session_.objects);
}

// ---- Child screens and layout ----

QRect MoxelEditViewController::containerFrame(double bottomGap) const {
    const int top = kBarHeight;
    return QRect(0, top, width(), std::max(1, static_cast<int>(height() - top - bottomGap)));
}

QRect MoxelEditViewController::restingContainerFrame() const {
    return containerFrame(children_->shown() ? EditChildScreens::kLoadedBottom
                                             : EditChildScreens::kCollapsedBottom);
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
    if (direction == Qt::UpArrow && !children_->shown()) children_->toggle(children_->lastSelected());
    else if (direction == Qt::DownArrow) children_->toggle(children_->shown());
}

void MoxelEditViewController::resizeEvent(QResizeEvent*) {
    layoutEditScreen();
    if (crop_) crop_->resize(rect());
}

void MoxelEditViewController::layoutEditScreen(bool force) {
    if (size() != laidOut_ || force) {
        laidOut_ = size();
        bar_->setGeometry(0, 0, width(), kBarHeight);
        backButton_->adjustSize();
        backButton_->setGeometry(4, 0, backButton_->width() + 8, kBarHeight);
        shareButton_->adjustSize();
        shareButton_->setGeometry(width() - shareButton_->width() - 12, 0, shareButton_->width() + 8, kBarHeight);
        displayView_->setGeometry(width() / 2 - 120, 0, 240, kBarHeight);
        looks_->placeSign();
        pageDisplayView_->setGeometry(width() / 2 - 120, kBarHeight, 240, 30);
        children_->layout();
    }
    graphicsView_->setGeometry(containerFrame(children_->bottomGap()));
    graphicsView_->lower();
}

// ---- Share ----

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

}  // namespace app
