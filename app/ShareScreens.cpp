/*
 * Provides the widgets of sharing: a grid that picks a destination, a column that picks a format,
 * a progress bar with Cancel, and a sheet that carries the result to a folder, the clipboard,
 * another program or the album. The choosers only pass the choice to a block, while the sheet does
 * the work itself. It opens showing progress; setResult writes the files through the session and
 * swaps the progress for the entries, whose methods answer through report. A share that is
 * completed, cancelled or never made sets ended_ and finishes the session, whereas a failed entry
 * leaves the sheet open.
 */
#include "app/ShareScreens.h"

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include "app/OpenedFiles.h"
#include "app/ResultProducer.h"
#include "foundation/Easing.h"
#include "foundation/LogUtility.h"
#include "library/Access.h"
#include "library/AssetSaver.h"
#include "media/BundleImages.h"
#include "media/FileUtility.h"
#include "media/LivePhoto.h"
#include "media/VideoAsset.h"
#include "media/VideoUtility.h"
#include "ui/KeyboardControls.h"
#include "ui/AnimationUtility.h"
#include "ui/AppAppearance.h"
#include "ui/ElasticView.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <utility>

namespace app {

namespace fs = std::filesystem;

namespace {

// Used by both openWithDefaultProgram and openIn, which fail in the same words.
constexpr const char* kNoProgramToOpen = "No program could be started to open the file.";
// Key of the Cancel entry in entries_. It is no activity type: holdEntries compares against it to
// leave Cancel usable while the others are off.
constexpr const char* kCancelEntry = "Cancel";

QColor blend(const QColor& a, const QColor& b, double f) {
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * f),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * f),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * f));
}

void stylePanel(QWidget* w) {
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, sharePanelColor());
    w->setPalette(p);
}

QPushButton* panelButton(const QString& title, double fontSize, QWidget* parent) {
    auto* b = new QPushButton(title, parent);
    b->setFont(ui::AppAppearance::defaultTitleFontOfSize(fontSize));
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    const QColor separator = ui::AppAppearance::defaultNeutralColor();
    // The disabled rule is what makes held and ended entries look faded, since the style sheet
    // replaces the platform's own look.
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid rgba(%3,%4,%5,26);"
                                    " padding: 10px 16px; }"
                                    "QPushButton:disabled { color: rgba(255,255,255,60); }")
                         .arg(shareTextColor().name(), sharePanelColor().name())
                         .arg(separator.red())
                         .arg(separator.green())
                         .arg(separator.blue()));
    // The fraction is dropped: size 17 gives 44 pixels and size 21 gives 54. The destination
    // buttons override this with a fixed square.
    b->setMinimumHeight(static_cast<int>(fontSize * 2.6));
    return b;
}

}  // namespace

QColor sharePanelColor() {
    return blend(ui::AppAppearance::defaultBackgroundColor(), ui::AppAppearance::defaultTintColor(), 0.1);
}
QColor shareTextColor() { return blend(ui::AppAppearance::defaultNeutralColor(), Qt::white, 0.5); }

// ---- Destination chooser ----

namespace {

// The chooser's buttons in their order: the destination, its title, its icon, and its icon's
// inset factor (some icons fill less of their square than others: each is inset 29 points times
// its factor, held in single precision).
struct DestinationRow {
    ShareDestination destination;
    const char* title;
    const char* image;
    // A larger factor means a smaller icon. On the 96-point button a factor of 1 leaves 96 - 2 *
    // 29 = 38 points, and 2/3 leaves about 57.
    float insetFactor;
};
// The position in this table is also the index into buttons_ and elastics_, and sets the place in
// the grid. A new destination therefore has to go in at its enum value, which the static_assert
// below enforces.
constexpr DestinationRow kDestinations[] = {
    {ShareDestination::Save, "Save", "shareSave", 1.0f},
    {ShareDestination::Share, "Share", "shareShare", 2.0f / 3.0f},
    {ShareDestination::Messages, "Messages", "shareMessages", 0.9f},
    {ShareDestination::Instagram, "Instagram", "shareInstagram", 1.0f},
    {ShareDestination::Facebook, "Facebook", "shareFacebook", 0.95f},
    {ShareDestination::Messenger, "Messenger", "shareMessenger", 0.9f},
};

// The destination's row, which is also its button's place (out of range for no destination).
constexpr std::size_t rowOf(ShareDestination destination) {
    // A value outside the enum becomes an index past the table, so functions open to other callers
    // compare it with the size before using it.
    return static_cast<std::size_t>(destination);
}

// Evaluated by the compiler, so a table out of order stops the build and never reaches a running
// program.
constexpr bool rowsInCodeOrder() {
    for (std::size_t i = 0; i < std::size(kDestinations); ++i)
        if (rowOf(kDestinations[i].destination) != i) return false;
    return true;
}
static_assert(rowsInCodeOrder(), "a destination's row sits at its code");

// A destination button's side (points).
constexpr int kDestinationSide = 96;
// The room around an icon's elastic view for its corners to swing out into when pushed.
constexpr int kElasticMargin = 16;

}  // namespace

const char* shareDestinationTitle(ShareDestination destination) {
    // The title is returned untranslated: ShareRoads uses it as the app's name for the hand-off,
    // and the chooser translates it for display. It points to a literal, so it can be kept without
    // copying.
    const std::size_t row = rowOf(destination);
    return row < std::size(kDestinations) ? kDestinations[row].title : "";
}

ButtonShareViewController::ButtonShareViewController(QWidget* parent) : QWidget(parent) {
    stylePanel(this);
    auto* grid = new QGridLayout(this);
    grid->setSpacing(1);
    grid->setContentsMargins(1, 1, 1, 1);
    for (const DestinationRow& row : kDestinations) {
        // The icon says the destination; the name is there for a pointer resting on it and for
        // assistive technology.
        QPushButton* b = panelButton(QString(), 17, this);
        const QString title = ui::localized(row.title);
        b->setToolTip(title);
        b->setAccessibleName(title);
        // Made from the untranslated title, for example "saveButton", so the name does not change
        // with the language.
        b->setObjectName(QString::fromLatin1(row.title).toLower() + QStringLiteral("Button"));
        // Must be set before the elastic views are made, because they take the icon's size from
        // the button's width and height.
        b->setFixedSize(kDestinationSide, kDestinationSide);
        connect(b, &QPushButton::clicked, this, [this, b] { buttonTouched(b); });
        // The count before this button is added: the fourth button gets place 3, which is row 1,
        // column 0.
        const int place = static_cast<int>(buttons_.size());
        grid->addWidget(b, place / 3, place % 3);
        buttons_.push_back(b);
    }
    // Runs through the table in the same order, so elastics_ ends up with the same indexes as
    // buttons_.
    for (const DestinationRow& row : kDestinations)
        addElasticViewWithContentView(buttons_[rowOf(row.destination)], row.destination);
    resize(sizeHint());
}

double ButtonShareViewController::imageInset(ShareDestination destination) {
    constexpr double kInset = 29;
    const std::size_t row = rowOf(destination);
    // The Share icon gets 29 * 2/3, about 19.3 points. A destination without a row gets the plain
    // 29.
    return row < std::size(kDestinations) ? kInset * static_cast<double>(kDestinations[row].insetFactor) : kInset;
}

void ButtonShareViewController::addElasticViewWithContentView(QPushButton* button, ShareDestination destination) {
    const double inset = imageInset(destination);
    const QSizeF size(button->width() - 2 * inset, button->height() - 2 * inset);
    auto* elastic = new ui::ElasticView(button, size, Qt::transparent, 0, 1, 0.1, 3.0);
    elastic->setObjectName(QStringLiteral("shareElastic"));
    // The grid sits at the view's centre less half a control point; the view is larger than the
    // icon by a margin on every side so that pushed corners are not cut off.
    const int m = kElasticMargin;
    // For Save the inset is 29 and the icon 38, so the view starts at 29 - 5 - 16 = 8 and is 38 +
    // 32 = 70 wide. For Messages the inset of 26.1 rounds to 26, giving a start of 5 and a width
    // of 44 + 32 = 76.
    elastic->setGeometry(static_cast<int>(std::lround(inset)) - 5 - m, static_cast<int>(std::lround(inset)) - 5 - m,
                         static_cast<int>(std::lround(size.width())) + 2 * m,
                         static_cast<int>(std::lround(size.height())) + 2 * m);
    const media::ImageRef icon = media::imageNamed(kDestinations[rowOf(destination)].image, true);
    // Without the picture the button stays blank but still works and keeps its tool tip.
    if (icon) elastic->setImage(toQImage(*icon), shareTextColor());
    // The view covers most of the button, so without this it would take the clicks meant for it.
    elastic->setAttribute(Qt::WA_TransparentForMouseEvents);
    elastics_.push_back(elastic);
}

ui::ElasticView* ButtonShareViewController::elasticView(ShareDestination destination) const {
    // Null for a destination without a row, and so is button() below.
    const std::size_t row = rowOf(destination);
    return row < elastics_.size() ? elastics_[row] : nullptr;
}

void ButtonShareViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Played again at each show, not only the first time.
    for (ui::ElasticView* elastic : elastics_) elastic->beginDefaultPushAnimation(kPushMagnitude);
}

QPushButton* ButtonShareViewController::button(ShareDestination destination) const {
    const std::size_t row = rowOf(destination);
    return row < buttons_.size() ? buttons_[row] : nullptr;
}

void ButtonShareViewController::buttonTouched(QObject* sender) {
    // Finds the destination by the button's position, which matches the table. It returns straight
    // after the block, so buttons_ is not read again once the block has run. An unknown sender or
    // an unset block does nothing.
    for (std::size_t row = 0; row < buttons_.size(); ++row)
        if (buttons_[row] == sender && shareBlock_) return shareBlock_(kDestinations[row].destination);
}

// ---- Format chooser ----

ShareViewController::ShareViewController(QWidget* parent) : QWidget(parent) {
    stylePanel(this);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(1);
    column->setContentsMargins(1, 1, 1, 1);
    // This order fixes the indexes 0 GIF, 1 video and 2 Live Photo, which the object names below
    // and setUseShareText rely on.
    for (ShareType type : {ShareType::Gif, ShareType::Movie, ShareType::LivePhoto}) {
        QPushButton* b = panelButton(QString(), 21, this);
        connect(b, &QPushButton::clicked, this, [this, type] {
            if (shareBlock_) shareBlock_(type);
        });
        column->addWidget(b);
        buttons_.push_back(b);
    }
    buttons_[0]->setObjectName(QStringLiteral("gifButton"));
    buttons_[1]->setObjectName(QStringLiteral("videoButton"));
    buttons_[2]->setObjectName(QStringLiteral("livePhotoButton"));
    sizeLabel_ = new QLabel(this);
    sizeLabel_->setObjectName(QStringLiteral("gifSizeCaption"));
    sizeLabel_->setAlignment(Qt::AlignCenter);
    sizeLabel_->setMinimumHeight(30);
    sizeLabel_->setFont(ui::AppAppearance::defaultTitleFontOfSize(13));
    QPalette p = sizeLabel_->palette();
    p.setColor(QPalette::WindowText, shareTextColor());
    sizeLabel_->setPalette(p);
    column->addWidget(sizeLabel_);
    // Gives the buttons their first titles. It needs all three buttons, and comes before the
    // resize so that the size hint counts the text.
    setUseShareText(false);
    resize(360, sizeHint().height());
}

void ShareViewController::setUseShareText(bool useShareText) {
    useShareText_ = useShareText;
    // Only the words change; the type passed to the block stays the same. Each title is a whole
    // phrase, so that it can be translated as one.
    buttons_[0]->setText(ui::localized(useShareText ? "Share GIF" : "Save GIF"));
    buttons_[1]->setText(ui::localized(useShareText ? "Share Video" : "Save Video"));
    buttons_[2]->setText(ui::localized(useShareText ? "Share Live Photo" : "Save Live Photo"));
}

double ShareViewController::bounceScale(double t) {
    // animateWithBounce passes this function itself as the scale curve, so it has to work from t
    // alone, without the chooser's state.
    return foundation::AnimationEasingUtility::bounce(0.001, 1, t, true, true);
}

void ShareViewController::animateWithBounce(QWidget* view) {
    ui::AnimationUtility::animateViewWithKeyframes(view, &ShareViewController::bounceScale,
                                                   ui::AnimationUtility::KeyPath::ScaleY, QPointF(0, 1),
                                                   kBounceDuration);
}

void ShareViewController::setGifSize(int width, int height) {
    // An unknown size, with a width or height of 0 or less, leaves the caption empty. The label
    // itself stays in the column, so the layout does not jump.
    sizeLabel_->setText(width > 0 && height > 0
                            ? ui::localized("GIF %1 \u00d7 %2 pixels").arg(width).arg(height)
                            : QString());
}

// ---- Progress ----

ShareProgressView::ShareProgressView(const QString& title, QWidget* parent) : QWidget(parent) {
    stylePanel(this);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(8);
    column->setContentsMargins(12, 12, 12, 12);
    auto* label = new QLabel(title, this);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(ui::AppAppearance::defaultTitleFontOfSize(17));
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, shareTextColor());
    label->setPalette(p);
    column->addWidget(label);
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("shareProgress"));
    // The bar counts in whole numbers, so the share done is kept in steps of a thousandth.
    bar_->setRange(0, 1000);
    bar_->setTextVisible(false);
    bar_->setMinimumWidth(240);
    bar_->setFixedHeight(8);
    const QColor tint = ui::AppAppearance::defaultTintColor();
    bar_->setStyleSheet(QStringLiteral("QProgressBar { background: rgba(255,255,255,40); border: none; border-radius: 4px; }"
                                       "QProgressBar::chunk { background: %1; border-radius: 4px; }")
                            .arg(tint.name()));
    column->addWidget(bar_);
    cancel_ = panelButton(ui::localized("Cancel"), 17, this);
    cancel_->setObjectName(QStringLiteral("shareProgressCancel"));
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (cancelBlock_) cancelBlock_();
    });
    column->addWidget(cancel_);
}

void ShareProgressView::setProgress(double done) {
    // Values outside 0 to 1 are clamped first: 0.3337 is stored as 334 and 1.2 as 1000. progress()
    // then returns the rounded 0.334 and not the value passed in.
    bar_->setValue(static_cast<int>(std::lround(std::clamp(done, 0.0, 1.0) * 1000)));
}

double ShareProgressView::progress() const { return bar_->value() / 1000.0; }

// ---- Share sheet ----

ShareSheet::ShareSheet(media::SharedFiles result, std::shared_ptr<media::Metadata> metadata, ShareSheetContext context,
                       QWidget* parent)
    : ShareSheet(std::move(context), parent) {
    // The delegated constructor has already built the progress and the entries, which setResult
    // needs in order to swap them.
    setResult(std::move(result), std::move(metadata));
}

ShareSheet::ShareSheet(ShareSheetContext context, QWidget* parent) : QWidget(parent), context_(std::move(context)) {
    if (!context_.launcher) context_.launcher = media::programLauncher();
    // Set before any file is written, since prepare writes them through this session.
    session_.setKeepsLocation(context_.geotag);
    if (!context_.chooseFolder)
        context_.chooseFolder = [this]() -> std::optional<fs::path> {
            const QString dir = QFileDialog::getExistingDirectory(this, ui::localized("Save to Folder"));
            if (dir.isEmpty()) return std::nullopt;
            return fs::path(dir.toStdString());
        };
    stylePanel(this);
    // The sheet itself can hold the keyboard focus, so Esc can reach keyPressEvent even with no
    // button focused.
    setFocusPolicy(Qt::StrongFocus);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(1);
    column->setContentsMargins(1, 1, 1, 1);
    auto* title = new QLabel(ui::localized("Share"), this);
    title->setAlignment(Qt::AlignCenter);
    title->setFont(ui::AppAppearance::defaultTitleFontOfSize(21));
    QPalette p = title->palette();
    p.setColor(QPalette::WindowText, shareTextColor());
    title->setPalette(p);
    title->setMinimumHeight(48);
    column->addWidget(title);
    progress_ = new ShareProgressView(ui::localized("Making the result…"), this);
    progress_->setCancelBlock([this] { cancel(); });
    column->addWidget(progress_);
    // The order of these calls is the order on the sheet and in activities(). Each type string is
    // also the button's object name and its key for entry().
    addEntry(media::kShareActivitySaveToFolder, ui::localized("Save to Folder…"), &ShareSheet::saveToFolder);
    addEntry(media::kShareActivityCopyToPasteboard, ui::localized("Copy"), &ShareSheet::copyToClipboard);
    addEntry(media::kShareActivityOpenWithDefault, ui::localized("Open"),
             &ShareSheet::openWithDefaultProgram);
    addEntry(media::kShareActivityMail, ui::localized("Mail"), &ShareSheet::mail);
    addEntry(media::kShareActivitySaveToCameraRoll, ui::localized("Save to Album"), &ShareSheet::saveToAlbum);
    // The app's own activity, offered when the items hold a picture (a GIF's bytes do not).
    addEntry(media::kShareActivityOpenIn, QString::fromStdString(media::OpenActivity().activityTitle()),
             &ShareSheet::openIn);
    addEntry(kCancelEntry, ui::localized("Cancel"), &ShareSheet::cancel);
    // Until the result comes only the progress and its Cancel show.
    for (const auto& [type, button] : entries_) button->setVisible(false);
    // Measured with the entries hidden, so the sheet starts out only as high as its title and
    // progress.
    resize(320, sizeHint().height());
}

void ShareSheet::setResult(media::SharedFiles result, std::shared_ptr<media::Metadata> metadata) {
    // Only the first result counts, and none is taken once the share has ended.
    if (ended_ || ready_) return;
    result_ = std::move(result);
    metadata_ = std::move(metadata);
    std::string error;
    // The files are written now and not at the first entry used, so a result that cannot be
    // written ends the share before any entry shows.
    if (!prepare(&error)) return report({kShareActivityMakeResult, false, error});
    ready_ = true;
    // Where the progress's Cancel stood: a pointer on its way there as the entries come is aimed
    // at it, moving or not.
    const QPushButton* progressCancel = progress_->cancelButton();
    // Has to be read before the progress is hidden. If the button was not on screen the rectangle
    // is empty, contains no point, and the filter's test on it fails.
    progressCancelAt_ = progressCancel && progressCancel->isVisible()
                            ? QRect(progressCancel->mapToGlobal(QPoint(0, 0)), progressCancel->size())
                            : QRect();
    progress_->hide();
    for (const auto& [type, button] : entries_) button->setVisible(true);
    // Must follow the loop above, which shows every entry. A missing album, by contrast, is shown
    // but disabled.
    if (QPushButton* openIn = entry(media::kShareActivityOpenIn))
        openIn->setVisible(result_.picture && result_.kind() != media::SharedKind::Gif);
    if (QPushButton* album = entry(media::kShareActivitySaveToCameraRoll)) album->setEnabled(context_.saver != nullptr);
    // The sheet grows from its progress to its entries about the same centre.
    const QPoint centre = geometry().center();
    // For example, a 320 by 200 sheet at (100, 100) has its centre at (259, 199). Grown to 400
    // high, its own centre is (159, 199), so it moves to (100, 0).
    adjustSize();
    move(centre - rect().center());
    // An entry may now lie where the progress's Cancel was, under a pointer aimed at it. A press
    // begun before (on that Cancel or anywhere) was aimed at the progress wherever it goes now.
    pressedBeforeEntries_ = QGuiApplication::mouseButtons() != Qt::NoButton;
    // Starting state for the event filter: only a move to a different point than this counts as
    // moving, not a repeated event at the same place.
    pointerAtEntries_ = pointer_;
    pointerMoved_ = false;
    entriesShown_.start();
}

void ShareSheet::showEvent(QShowEvent* event) {
    // The window hears the pointer before any widget does, also while no button is down.
    if (QWindow* handle = window()->windowHandle()) handle->installEventFilter(this);
    QWidget::showEvent(event);
}

// Guards the moment when the entries replace the progress under the pointer. Returning true
// swallows the event before any widget in the window sees it; moves are only noted and passed on.
bool ShareSheet::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched != this && (type == QEvent::MouseMove || type == QEvent::MouseButtonPress ||
                            type == QEvent::MouseButtonRelease || type == QEvent::MouseButtonDblClick)) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QPointF at = mouse->globalPosition();
        // Noted before the result comes as well, because setResult takes this as the pointer's
        // place when the entries appear.
        pointer_ = at;
        if (type == QEvent::MouseMove && at != pointerAtEntries_) pointerMoved_ = true;
        // Pairs with a press swallowed below, so that no button gets a release without its press.
        if (type == QEvent::MouseButtonRelease && holdingRelease_) {
            holdingRelease_ = false;
            return true;
        }
        // What the buttons of a press begun before the entries came do goes to no entry, nor to
        // the hidden Cancel, until every button is up.
        if (pressedBeforeEntries_ && type != QEvent::MouseMove) {
            // With two buttons held, letting go of the first still leaves one in buttons(), so the
            // swallowing goes on. The last release clears the flag but is itself swallowed too.
            if (type == QEvent::MouseButtonRelease && mouse->buttons() == Qt::NoButton) pressedBeforeEntries_ = false;
            return true;
        }
        // A press that comes right after the entries appeared, the pointer not moved since or on
        // the place of the progress's Cancel, was aimed at the progress that stood there (a click
        // made before and delivered late, or one aimed at Cancel as the entries came): it goes to
        // no entry, nor does its release.
        const bool press = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
        // Moving the pointer is not enough while it is still over the old Cancel. Once it has
        // moved and is elsewhere, a press goes through at once.
        const bool aimedAtTheProgress = !pointerMoved_ || progressCancelAt_.contains(at.toPoint());
        // The hold lasts kEntriesSettleMs from the entries' appearance and covers only the sheet's
        // own area, so presses elsewhere in the window are left alone.
        if (press && ready_ && !ended_ && isVisible() && aimedAtTheProgress && entriesShown_.isValid() &&
            entriesShown_.elapsed() < kEntriesSettleMs && rect().contains(mapFromGlobal(at.toPoint()))) {
            holdingRelease_ = true;
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool ShareSheet::focusNextPrevChild(bool next) {
    // Replaces Qt's own Tab order. Returning true tells Qt that the move is done, so it does not
    // look for a next widget outside the sheet.
    moveFocus(next);
    return true;
}

void ShareSheet::moveFocus(bool forward) {
    // Collected anew at each key press, because entries appear, hide and are disabled as the share
    // goes on. The search also reaches the progress's Cancel, which is a stop while it is visible.
    std::vector<QWidget*> stops;
    for (QPushButton* button : findChildren<QPushButton*>())
        if (button->isVisible() && button->isEnabled() && (button->focusPolicy() & Qt::TabFocus))
            stops.push_back(button);
    ui::moveFocusAmong(stops, this, forward);
}

void ShareSheet::resultFailed(const std::string& reason) {
    // A failure that arrives after the share has ended is dropped, as the end was already
    // reported.
    if (!ended_) report({kShareActivityMakeResult, false, reason});
}

void ShareSheet::setProgress(double done) { progress_->setProgress(done); }

void ShareSheet::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Escape) return QWidget::keyPressEvent(event);
    // Once the share has ended Esc cancels nothing, but it is still accepted, so it does not
    // travel on to the parent.
    if (!ended_) cancel();
    event->accept();
}

ShareSheet::~ShareSheet() {
    // Closed without an answer: the share was cancelled.
    if (!ended_) report(media::ShareReport{});
    session_.finish();
}

void ShareSheet::addEntry(const std::string& type, const QString& title, void (ShareSheet::*action)()) {
    QPushButton* b = panelButton(title, 17, this);
    b->setObjectName(QString::fromStdString(type));
    // The action is a pointer to a member function, so each entry calls its own method on this
    // sheet.
    connect(b, &QPushButton::clicked, this, [this, action] { (this->*action)(); });
    layout()->addWidget(b);
    entries_.emplace_back(type, b);
}

std::vector<std::pair<std::string, QString>> ShareSheet::activities() const {
    std::vector<std::pair<std::string, QString>> list;
    // Lists all the entries, hidden and disabled ones and Cancel included, so it does not tell
    // what can be used right now.
    for (const auto& [type, button] : entries_) list.emplace_back(type, button->text());
    return list;
}

QPushButton* ShareSheet::entry(const std::string& activityType) const {
    for (const auto& [type, button] : entries_)
        if (type == activityType) return button;
    return nullptr;
}

bool ShareSheet::prepare(std::string* error) {
    // The files are written once and shared: each entry that calls this later gets the same ones.
    // A failed attempt leaves the list empty, so a further call would try again.
    if (!files_.empty()) return true;
    // A picture is required for every kind of result, also for a GIF or a movie.
    if (!result_.picture) {
        if (error) *error = "There is no picture.";
        return false;
    }
    files_ = session_.writeFiles(result_, metadata_.get(), context_.saveType, "Quillora", error);
    return !files_.empty();
}

void ShareSheet::report(const media::ShareReport& report) {
    // Decides whether the share is over. A report without a type is a cancel and one marked
    // completed is a success, and both end it, as does a result that was never made. A failed
    // entry, such as Mail with no program, ends nothing: its button can be used again, though the
    // completion handler is used up.
    const bool unmade = report.activityType && *report.activityType == kShareActivityMakeResult;
    if (report.completed || !report.activityType || unmade) {
        // Completed, cancelled or never made: the share ends and its files go.
        ended_ = true;
        session_.finish();
        for (const auto& [type, button] : entries_) button->setEnabled(false);
        progress_->cancelButton()->setEnabled(false);
        // The member is emptied before the call, so the block runs once. It runs after a success
        // too, when ShareRoads has no job left to cancel.
        if (endBlock_) std::exchange(endBlock_, nullptr)();
    }
    if (!completion_) return;
    // Moved out and cleared first, so the handler is called once even if it leads back here. It
    // comes last because it may delete the sheet, after which no member may be touched.
    Completion completion = std::move(completion_);
    completion_ = nullptr;
    completion(report);
}

void ShareSheet::saveToFolder() {
    const std::string type = media::kShareActivitySaveToFolder;
    std::string error;
    if (!prepare(&error)) return report({type, false, error});
    // Asked only after the files are ready. A dismissed chooser reports nothing, so the completion
    // handler is kept for the next entry.
    const std::optional<fs::path> folder = context_.chooseFolder();
    if (!folder) return;  // the folder chooser was cancelled: the sheet stays
    std::vector<fs::path> copies = media::saveFilesToFolder(files_, *folder, &error);
    // One copied file is enough for success; the error is passed on only when none was copied.
    report({type, !copies.empty(), copies.empty() ? std::optional<std::string>(error) : std::nullopt});
}

void ShareSheet::copyToClipboard() {
    const std::string type = media::kShareActivityCopyToPasteboard;
    std::string error;
    if (!prepare(&error)) return report({type, false, error});
    QClipboard* clipboard = context_.clipboard ? context_.clipboard : QGuiApplication::clipboard();
    if (!clipboard) return report({type, false, std::string("There is no clipboard.")});
    // The clipboard takes ownership of this object in setMimeData, so it is not deleted here.
    auto* data = new QMimeData;
    if (result_.picture) data->setImageData(toQImage(*result_.picture));
    QList<QUrl> urls;
    QByteArray copied("copy");
    for (const fs::path& file : files_) {
        const QUrl url = QUrl::fromLocalFile(QString::fromStdString(file.string()));
        urls << url;
        copied += '\n' + url.toEncoded();
        // The clipboard names the file after the share has ended.
        session_.handOver(file);
    }
    data->setUrls(urls);
    data->setData(QStringLiteral("x-special/gnome-copied-files"), copied);
    clipboard->setMimeData(data);
    report({type, true, std::nullopt});
}

void ShareSheet::holdEntries(bool held) {
    waitingForProgram_ = held;
    for (const auto& [entryType, button] : entries_)
        if (entryType != kCancelEntry) button->setEnabled(!held);
    // The loop has just switched the album entry back on with the others, so without a saver it
    // has to be switched off again.
    if (QPushButton* album = entry(media::kShareActivitySaveToCameraRoll))
        album->setEnabled(!held && context_.saver != nullptr);
}

std::function<void(media::ProgramOutcome)> ShareSheet::programRoad(const std::string& type,
                                                                   std::string failure) {
    // Numbers each attempt. If the first fails and a second starts, the first one's timer still
    // fires later, but it carries 1 while programRoads_ is 2, so it is ignored.
    const int road = ++programRoads_;
    // Holds the entries until the program answers or the time is up, whichever comes first. Cancel
    // stays usable meanwhile.
    holdEntries(true);
    QPointer<ShareSheet> self(this);
    auto answer = [self, road, type, failure](std::optional<media::ProgramOutcome> outcome) {
        // The first answer clears waitingForProgram_ through holdEntries, so the other one for the
        // same attempt stops here.
        if (!self || self->ended_ || road != self->programRoads_ || !self->waitingForProgram_) return;
        // Has to come before the report: a success disables all entries, and releasing them
        // afterwards would switch them on again.
        self->holdEntries(false);
        // No outcome means that the time ran out with the program still running, which counts as
        // success.
        if (outcome && *outcome != media::ProgramOutcome::Succeeded)
            return self->report({type, false, failure});
        self->report({type, true, std::nullopt});
    };
    // A program still running after a while has taken the files (a viewer the opener stays in
    // until it closes); how it ends then is not waited for.
    QTimer::singleShot(kProgramSettleMs, this, [answer] { answer(std::nullopt); });
    return [answer](media::ProgramOutcome outcome) { answer(outcome); };
}

void ShareSheet::openWithDefaultProgram() {
    const std::string type = media::kShareActivityOpenWithDefault;
    std::string error;
    if (!prepare(&error)) return report({type, false, error});
    if (waitingForProgram_) return;
    // Only the first file is opened; of a Live Photo's two files that is the still, while mail()
    // sends them all.
    const fs::path file = files_.front();
    // The program reads the file after the share has ended.
    session_.handOver(file);
    // programRoad runs while the arguments are evaluated, so the entries are held and the timer is
    // set before the program starts, even if its answer comes at once.
    media::openWithDefaultProgramWatched(*context_.launcher, file, this, programRoad(type, kNoProgramToOpen));
}

void ShareSheet::mail() {
    const std::string type = media::kShareActivityMail;
    std::string error;
    if (!prepare(&error)) return report({type, false, error});
    if (waitingForProgram_) return;
    // Handed over before the mail program starts, so that ending the share does not take the files
    // away from it.
    for (const fs::path& file : files_) session_.handOver(file);
    // No text of ours goes with the files.
    media::mailFilesWatched(*context_.launcher, files_, std::string(), this,
                            programRoad(type, "No mail program could be started."));
}

void ShareSheet::saveToAlbum() {
    const std::string type = media::kShareActivitySaveToCameraRoll;
    // Checked before anything is written. A missing saver and a missing picture are reported in
    // the same words.
    if (!context_.saver || !result_.picture) return report({type, false, std::string("There is no album.")});
    std::string error;
    if (!prepare(&error)) return report({type, false, error});
    // The sheet's own copies are moved into the album; the result's files stay where they are.
    media::SharedFiles album = result_;
    // Points the movie paths at the session's copies, because saving moves files. For a Live Photo
    // files_[0] is the still and files_[1] the movie; the size test keeps the original paths if
    // the two are not both there.
    if (result_.kind() == media::SharedKind::Movie && !files_.empty()) album.movie = files_[0];
    if (result_.kind() == media::SharedKind::LivePhoto && files_.size() == 2) {
        album.livePhotoStill = files_[0];
        album.livePhotoMovie = files_[1];
    }
    library::shareToAlbum(*context_.saver, album, metadata_.get(),
                          [this](const library::ShareReport& r) { report({r.activityType, r.completed, r.error}); });
}

void ShareSheet::openIn() {
    // This road skips prepare: the activity writes a copy of the picture itself. For a movie or a
    // Live Photo it is therefore the still picture that opens, not the session's files.
    if (waitingForProgram_) return;
    media::OpenActivity activity;
    const std::optional<fs::path> file = activity.writePicture({media::ShareItem{result_.picture, {}, {}}});
    if (!file)
        return report({media::kShareActivityOpenIn, false, std::string("The picture could not be opened.")});
    // The picture was written: a program that does not take it is the same failure as Open's, in
    // the same words.
    media::openWithDefaultProgramWatched(*context_.launcher, *file, this,
                                         programRoad(media::kShareActivityOpenIn, kNoProgramToOpen));
}

// An empty report has no activity type, which report reads as a cancel. The Cancel entry, the
// progress's Cancel and Esc all come through here.
void ShareSheet::cancel() { report(media::ShareReport{}); }

}  // namespace app
