/*
 * Runs a crop session around a child CropView: the view holds what the user is changing, while
 * relativeCropRect_, rotationAngle_ and rotationOffsetAngle_ hold what the last Done confirmed. An
 * appearance goes viewWillAppear, viewDidLayoutSubviews, the queued events, viewDidAppear; the
 * layout step puts the confirmed state into the view, and the queued step then reads whether that
 * state is a crop. Changes in the view come back through cropChanged to setCropState, which
 * updates Reset and Done. Done copies the view's state into the members; Cancel leaves them alone
 * and sets a flag, on which viewDidDisappear restores the view.
 */
#include "app/screens/CropViewController.h"

#include "app/screens/CroppedImages.h"
#include "foundation/AppSounds.h"
#include "ui/AppAppearance.h"
#include "ui/KeyboardControls.h"

#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include <numbers>

namespace screens {

namespace {

constexpr int kBarHeight = 44;

QPushButton* barButton(const QString& title, const QFont& font, const QColor& color, QWidget* parent) {
    auto* button = new QPushButton(ui::Localization::string(title), parent);
    button->setFlat(true);
    button->setFont(font);
    button->setCursor(Qt::PointingHandCursor);
    QColor disabled = color;
    disabled.setAlphaF(0.3f);
    // The 77 is 0.3 of 255 (76.5) rounded up, so a disabled title keeps its colour at about 30
    // percent opacity.
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 0 8px; background: transparent; }"
                                         "QPushButton:disabled { color: rgba(%2, %3, %4, 77); }")
                              .arg(color.name())
                              .arg(disabled.red())
                              .arg(disabled.green())
                              .arg(disabled.blue()));
    return button;
}

QWidget* bar(QWidget* parent) {
    auto* widget = new QWidget(parent);
    // A plain child widget paints no background of its own; with auto-fill it paints the palette's
    // Window colour, so the edit background of the screen does not show through the bar.
    widget->setAutoFillBackground(true);
    QPalette p = widget->palette();
    p.setColor(QPalette::Window, ui::AppAppearance::defaultBackgroundColor());
    widget->setPalette(p);
    return widget;
}

}  // namespace

CropViewController::CropViewController(QWidget* parent) : ui::Screen(parent) {
    // Qt no longer erases the background before painting, so paintEvent has to cover the whole
    // rectangle or old pixels would stay visible.
    setAttribute(Qt::WA_OpaquePaintEvent);
    cropView_ = new CropView(this);

    navigationBar_ = bar(this);
    cancelButton_ = barButton(QStringLiteral("Cancel"), ui::AppAppearance::defaultButtonFont(),
                              ui::AppAppearance::defaultNeutralColor(), navigationBar_);
    doneButton_ = barButton(QStringLiteral("Done"), ui::AppAppearance::defaultButtonFont(),
                            ui::AppAppearance::defaultTintColor(), navigationBar_);
    title_ = new QLabel(ui::Localization::string(QStringLiteral("Crop")), navigationBar_);
    title_->setFont(ui::AppAppearance::defaultTitleFont());
    title_->setAlignment(Qt::AlignCenter);
    title_->setStyleSheet(QStringLiteral("color: %1;").arg(ui::AppAppearance::defaultTitleColor().name()));
    connect(cancelButton_, &QPushButton::clicked, this, [this] { cancel(); });
    ui::pressOnEscape(this, cancelButton_);
    connect(doneButton_, &QPushButton::clicked, this, [this] { done(); });

    toolbar_ = bar(this);
    const QFont small = ui::AppAppearance::defaultSmallButtonFont();
    const QColor neutral = ui::AppAppearance::defaultNeutralColor();
    rotateButton_ = barButton(QStringLiteral("Rotate"), small, neutral, toolbar_);
    resetButton_ = barButton(QStringLiteral("Reset"), small, neutral, toolbar_);
    aspectButton_ = barButton(QStringLiteral("Aspect"), small, neutral, toolbar_);
    auto* row = new QHBoxLayout(toolbar_);
    row->setContentsMargins(4, 0, 4, 0);
    row->addWidget(rotateButton_);
    row->addStretch();
    row->addWidget(resetButton_);
    row->addStretch();
    row->addWidget(aspectButton_);
    // The effect has to be in place before setCropState runs below, which fetches it back with an
    // unchecked cast and animates it. The button owns it. It starts at resetAlpha_, which is 0, so
    // Reset is invisible until there is a crop.
    auto* resetEffect = new QGraphicsOpacityEffect(resetButton_);
    resetEffect->setOpacity(resetAlpha_);
    resetButton_->setGraphicsEffect(resetEffect);
    connect(rotateButton_, &QPushButton::clicked, this, [this] { rotate(); });
    connect(resetButton_, &QPushButton::clicked, this, [this] { reset(); });
    connect(aspectButton_, &QPushButton::clicked, this, [this] { aspect(); });
    setCropState();
    layoutBars();
}

void CropViewController::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), ui::AppAppearance::defaultEditBackgroundColor());
}

void CropViewController::resizeEvent(QResizeEvent*) { layoutBars(); }

// Places everything by hand from the current size. With a height of 600 and the toolbar shown,
// bottom is 556 and the crop view gets y 44 and height 512; with the toolbar hidden, bottom is 600
// and the height is 556.
void CropViewController::layoutBars() {
    const int W = width(), H = height();
    navigationBar_->setGeometry(0, 0, W, kBarHeight);
    // Both buttons get the width of the wider one, so the two ends of the bar match.
    const int side = std::max(cancelButton_->sizeHint().width(), doneButton_->sizeHint().width());
    cancelButton_->setGeometry(8, 0, side, kBarHeight);
    doneButton_->setGeometry(W - 8 - side, 0, side, kBarHeight);
    title_->setGeometry(0, 0, W, kBarHeight);
    // The title spans the whole bar so that it centres on the screen, which makes it overlap the
    // buttons; it must stay below them or it would cover them and take their clicks.
    title_->lower();
    toolbar_->setVisible(!toolbarHidden_);
    const int bottom = toolbarHidden_ ? H : H - kBarHeight;
    toolbar_->setGeometry(0, bottom, W, kBarHeight);
    // A window too low for both bars would give a negative height: 60 gives bottom 16 and 16 - 44
    // = -28, which becomes 0.
    cropView_->setGeometry(0, kBarHeight, W, std::max(0, bottom - kBarHeight));
    cropView_->layoutIfNeeded();
}

void CropViewController::setImage(const media::ImageRef& image) {
    // Setting the same picture again must return early, or it would wipe the crop confirmed for
    // it.
    if (image == image_) return;
    image_ = image;
    cropView_->setImage(image);
    relativeCropRect_ = QRectF();
    rotationAngle_ = 0;
    rotationOffsetAngle_ = 0;
}

void CropViewController::setRotationOffsetEnabled(bool on) {
    rotationOffsetEnabled_ = on;
    cropView_->setRotationOffsetEnabled(on);
}

void CropViewController::setToolbarHidden(bool hidden) {
    toolbarHidden_ = hidden;
    layoutBars();
}

void CropViewController::setKeepingCropAspectRatio(bool on) {
    keepingCropAspectRatio_ = on;
    cropView_->setKeepingCropAspectRatio(on);
}

void CropViewController::setCropAspectRatio(double ratio) {
    cropAspectRatio_ = ratio;
    cropView_->setCropAspectRatio(ratio);
}

// The rectangle is an offset into the view's current crop, not an absolute position, and its size
// cannot exceed that crop. With a current crop at (20, 60) of 300 x 200, asking for (10, 10) of
// 400 x 100 gives (30, 70) of 300 x 100. The setter clears imageCropRect_, as setImageCropRect
// clears cropRect_, so at most one of the two requests is pending.
void CropViewController::setCropRect(const QRectF& r) {
    cropRect_ = r;
    imageCropRect_ = QRectF();
    const QRectF c = cropView_->cropRect();
    cropView_->setCropRect(QRectF(c.x() + r.x(), c.y() + r.y(),
                                  std::min(static_cast<float>(c.width()), static_cast<float>(r.width())),
                                  std::min(static_cast<float>(c.height()), static_cast<float>(r.height()))));
}

void CropViewController::setImageCropRect(const QRectF& rect) {
    imageCropRect_ = rect;
    cropRect_ = QRectF();
    cropView_->setImageCropRect(rect);
}

void CropViewController::viewWillAppear() {
    // Installed on appearing, not in the constructor, so edits made before the first appearance do
    // not reach the buttons this way.
    cropView_->cropChanged = [this] { setCropState(); };
    toolbar_->setVisible(!toolbarHidden_);
    cropView_->setImage(image_);
    cropView_->setRotationOffsetEnabled(rotationOffsetEnabled_);
    wasCanceled_ = false;
    isAppearing_ = true;
    QPointer<CropViewController> self(this);
    // Deferred to the event loop so that it reads the view after viewDidLayoutSubviews has
    // restored the confirmed crop; read directly here, wasCropped_ would describe the state before
    // that.
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        self->wasCropped_ = self->cropView_->isCropped();
        self->setCropState();
    });
}

void CropViewController::viewDidLayoutSubviews() {
    layoutBars();
    // Only the first layout of an appearance restores the confirmed state; doing it on a later one
    // would throw away what the user has changed since.
    if (!isAppearing_) return;
    cropView_->setRelativeImageCropRect(relativeCropRect_);
    cropView_->setRotationAngle(rotationAngle_, false);
    cropView_->setRotationOffsetAngle(rotationOffsetAngle_);
    isAppearing_ = false;
}

// Applies the requested ratio and rectangle again, because the layout step has just put the
// confirmed crop into the view. A ratio of 0 and a null rectangle mean that nothing was requested.
void CropViewController::viewDidAppear() {
    if (cropAspectRatio_ != 0) setCropAspectRatio(cropAspectRatio_);
    if (!cropRect_.isNull()) setCropRect(cropRect_);
    if (!imageCropRect_.isNull()) setImageCropRect(imageCropRect_);
    setKeepingCropAspectRatio(keepingCropAspectRatio_);
}

void CropViewController::viewDidDisappear() {
    // After Done the view already matches the confirmed members, so only a cancelled session needs
    // to be rolled back.
    if (!wasCanceled_) return;
    cropView_->setRelativeImageCropRect(relativeCropRect_);
    cropView_->setRotationAngle(rotationAngle_, true);
    cropView_->setRotationOffsetAngle(rotationOffsetAngle_);
}

void CropViewController::layOutAppearing() {
    viewDidLayoutSubviews();
    // Runs the zero-delay timer from viewWillAppear now, so wasCropped_ is taken before
    // viewDidAppear applies a requested ratio or rectangle, which could otherwise count as an
    // earlier crop.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

void CropViewController::appear() {
    viewWillAppear();
    layOutAppearing();
    viewDidAppear();
}

void CropViewController::cancel() {
    foundation::AppSounds::playSound(foundation::Sound::Cancel);
    wasCanceled_ = true;
    if (cancelBlock) cancelBlock(true);
}

void CropViewController::done() {
    foundation::AppSounds::playSound(foundation::Sound::Confirm);
    // The three members are stored before the callback runs, so a receiver that asks for
    // croppedAndRotatedImageForImage inside it already gets the new crop.
    relativeCropRect_ = cropView_->relativeCroppedImageRect();
    rotationAngle_ = cropView_->rotationAngle();
    rotationOffsetAngle_ = cropView_->rotationOffsetAngle();
    if (cropBlock) cropBlock(cropView_->zoomedCropRect());
}

void CropViewController::rotate() {
    foundation::AppSounds::playSound(foundation::Sound::Confirm);
    // Counts quarter turns from 0 to 3; from 3 the next is (3 + 1) % 4 = 0.
    cropView_->setRotation((cropView_->rotation() + 1) % 4, true);
}

void CropViewController::reset() {
    foundation::AppSounds::playSound(foundation::Sound::Confirm);
    cropView_->resetCropRect(true);
}

std::vector<QString> CropViewController::aspectMenuTitles() const {
    const QSizeF picture = image_ ? QSizeF(image_->size().width, image_->size().height) : QSizeF();
    std::vector<QString> titles;
    for (const char* t : CropAspectMenu::titles(CropAspectMenu::referenceSize(cropRect_, picture), cropView_->rotation())) {
        const QString title = QString::fromLatin1(t);
        // Titles with a colon are ratios and are shown as they are; only the words go through
        // localization.
        titles.push_back(title.contains(QLatin1Char(':')) ? title : ui::Localization::string(title));
    }
    return titles;
}

void CropViewController::chooseAspect(int entry) {
    const QSizeF picture = image_ ? QSizeF(image_->size().width, image_->size().height) : QSizeF();
    // The entry is a position in the list from aspectMenuTitles, so the reference size must be
    // worked out here just as it is there. A result of 0 or less leaves the crop alone, but the
    // menu still closes.
    const double ratio = CropAspectMenu::ratio(entry, CropAspectMenu::referenceSize(cropRect_, picture), picture);
    if (ratio > 0) cropView_->setCropAspectRatio(ratio);
    if (menu_) menu_->close();
}

void CropViewController::aspect() {
    foundation::AppSounds::playSound(foundation::Sound::Confirm);
    if (menu_) menu_->deleteLater();
    menu_ = new QMenu(this);
    // The menu deletes itself on closing, and the QPointer menu_ then becomes null, so the checks
    // on menu_ never meet a dangling pointer.
    menu_->setAttribute(Qt::WA_DeleteOnClose);
    const std::vector<QString> titles = aspectMenuTitles();
    for (int i = 0; i < static_cast<int>(titles.size()); ++i)
        menu_->addAction(titles[i], this, [this, i] { chooseAspect(i); });
    menu_->addSeparator();
    menu_->addAction(ui::Localization::string(QStringLiteral("Cancel")), menu_.data(), &QMenu::close);
    // Lifts the menu by its own height so that it opens above the button: a 200 high menu starts
    // 200 above the button's top edge. The popup call returns at once, and the choice arrives
    // later through the actions.
    menu_->popup(aspectButton_->mapToGlobal(QPoint(0, -menu_->sizeHint().height())));
}

bool CropViewController::resetEnabled() const { return resetButton_->isEnabled(); }
bool CropViewController::doneEnabled() const { return doneButton_->isEnabled(); }

// Reset follows the current crop exactly. Done is also left as it is when the view is uncropped
// but was cropped on appearing, because removing an earlier crop is a change the user must be able
// to confirm.
void CropViewController::setCropState() {
    const bool cropped = cropView_->isCropped();
    resetButton_->setEnabled(cropped);
    if (cropped) doneButton_->setEnabled(true);
    else if (!wasCropped_) doneButton_->setEnabled(false);
    // Starts from the opacity reached so far, so a fade interrupted at 0.4 on its way to 1 runs
    // from 0.4 down to 0 without a jump.
    const double from = resetAlpha_, to = cropped ? 1 : 0;
    if (stateAnimation_) stateAnimation_->cancel();
    auto* effect = static_cast<QGraphicsOpacityEffect*>(resetButton_->graphicsEffect());
    stateAnimation_ = ui::ViewAnimation::run(this, 0.2, [this, from, to, effect](double t) {
        resetAlpha_ = ui::lerp(from, to, t);
        effect->setOpacity(resetAlpha_);
    });
}

// Uses the confirmed members, not the live view, so edits since the last Done do not show in the
// result.
media::ImageRef CropViewController::croppedAndRotatedImageForImage(const media::ImageRef& image) const {
    return CroppedImages::croppedAndRotatedImage(image, relativeCropRect_, rotationAngle_, rotationOffsetAngle_);
}

media::ImageRef CropViewController::croppedAndScaledAndRotatedImageForImage(const media::ImageRef& image) const {
    return CroppedImages::croppedAndScaledAndRotatedImage(image, relativeCropRect_, rotationAngle_,
                                                          rotationOffsetAngle_);
}

}  // namespace screens
