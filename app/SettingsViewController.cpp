/*
 * Builds the settings screen around a SettingsView form whose rows read and write the
 * MoxelAppSettings object passed in by reference. The form's changedBlock saves that object and
 * hands it to applySettingsBlock, while shouldChangeBlock can refuse a switch beforehand. The root
 * page is built by the first layout pass, and the "Advanced" page is a second form made each time
 * it is opened. Leaving the screen only marks the animated icon as used up; the next appearance
 * replaces it.
 */
#include "app/SettingsViewController.h"

#include "foundation/AppConstants.h"
#include "foundation/AppSounds.h"
#include "platform/gl/Context.h"
#include "ui/ActivityView.h"
#include "ui/Alerts.h"
#include "ui/AppAppearance.h"
#include "ui/KeyboardControls.h"
#include "ui/Artwork.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>

namespace app {

using ui::AppAppearance;

namespace {

// A round image button drawn from the app's artwork, or a cross for dismissing.
QIcon crossIcon(const QColor& color) {
    // Drawn at 64 pixels and shown at 32 by imageButton. The strokes run from 20 to 44, so the
    // cross is centred on 32 and comes out about 12 pixels wide on the button.
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(20, 20), QPointF(44, 44));
    p.drawLine(QPointF(44, 20), QPointF(20, 44));
    return QIcon(QPixmap::fromImage(image));
}

QPushButton* imageButton(const QIcon& icon, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setIcon(icon);
    // A 32-pixel icon in a 44-pixel button leaves 6 pixels on every side that still take the
    // click.
    button->setIconSize(QSize(32, 32));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"));
    button->resize(44, 44);
    return button;
}

// The form grows with the window up to this width. The space above it holds the icon and the
// dismiss or back button.
constexpr int kColumnWidth = 520;
constexpr int kTopSpace = 150;

}  // namespace

SettingsViewController::SettingsViewController(MoxelAppSettings& settings, QWidget* parent)
    : ui::Screen(parent), settings_(settings) {
    // Qt paints the palette's Window colour only while this flag is on, so the flag and the
    // palette belong together.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, AppAppearance::defaultBackgroundColor());
    setPalette(palette);

    settingsView_ = new SettingsView(this);
    activityView_ = new ui::MoxelActivityView(this);
    // The size is set only here: layoutChildren just moves the icon, and a replacement copies the
    // geometry of the one before.
    activityView_->resize(100, 100);
    dismissButton_ = imageButton(crossIcon(AppAppearance::defaultNeutralColor()), this);
    dismissButton_->setObjectName(QStringLiteral("dismiss"));
    QObject::connect(dismissButton_, &QPushButton::clicked, this, [this] { dismissTouched(); });
    ui::pressOnEscape(this, dismissButton_);

    // A failed save is shown but does not undo the choice. The new value stays in memory and is
    // still applied, so the app follows it even though it was not stored.
    settingsView_->changedBlock = [this] {
        if (!settings_.saveSettings())
            ui::Alerts::showAlert(ui::Localization::string("Settings"), settings_.lastSaveError(),
                                  ui::Localization::string("Dismiss"), {}, {});
        applySettings();
    };
    // Rows are told apart by their translated title, so the key "App Album" must stay the same
    // here and in advancedLayout. Only switching it on under limited access is refused; switching
    // it off goes through. The access function is tested before the call because calling an empty
    // std::function throws.
    settingsView_->shouldChangeBlock = [this](const QString& title, bool on) {
        if (title != ui::Localization::string("App Album") || !on || !hasLimitedPhotoAccess ||
            !hasLimitedPhotoAccess())
            return true;
        ui::Alerts::showAlert(
            QStringLiteral("Limited Photos Access"),
            QStringLiteral(
                "Adding photos to an app album requires access to All Photos. You can change your Photos "
                "access in Settings."),
            ui::Localization::string("Dismiss"), {}, {});
        return false;
    };
    settingsView_->customBackButtonBlock = [this](SettingsView::Block back, SettingsView* parentPage) {
        QPushButton* button = imageButton(
            QIcon(QPixmap::fromImage(ui::Artwork::tinted(ui::Artwork::image(QStringLiteral("backButton"), {64, 64}),
                                                         AppAppearance::defaultNeutralColor()))),
            this);
        button->setObjectName(QStringLiteral("back"));
        // The back button is a child of the screen and not of the form, so it can lie exactly
        // where the dismiss button was. backButton_ lets layoutChildren keep it there on a resize,
        // and turns null once the button is deleted.
        button->setGeometry(dismissButton_->geometry());
        dismissButton_->hide();
        button->show();
        button->raise();
        backButton_ = button;
        // Esc goes back while the page is open (the dismiss button is hidden meanwhile).
        ui::pressOnEscape(this, button);
        // Held weakly, so a page deleted before the click reads as null and is not a dangling
        // pointer.
        QPointer<SettingsView> page(parentPage);
        QObject::connect(button, &QPushButton::clicked, this, [this, back, button, page] {
            back();
            // The button is still emitting its own click here, so its deletion has to wait for the
            // event loop.
            button->deleteLater();
            // Dismissing returns only when the page gone back to is the root; under a deeper page
            // the button stays hidden.
            if (page == settingsView_) dismissButton_->show();
        });
    };
    feedbackBlock = [this] {
        // The mail composer may start and then find no mail program: the address is shown once
        // it has ended so.
        const std::string address = kSupportMailAddress;
        QPointer<SettingsViewController> self(this);
        // The answer may come after this function has returned and the screen is gone, hence the
        // copied address and the weak pointer.
        foundation::ApplicationUtility::openURLWithCompletion("mailto:" + address, [self, address](bool opened) {
            if (opened || !self) return;
            ui::Alerts::showAlert(ui::Localization::string("Feedback"),
                                  ui::Localization::string("No mail program could be started. Write to %1.")
                                      .arg(QString::fromStdString(address)),
                                  ui::Localization::string("Dismiss"), {}, {}, self);
        });
    };
    // Iterates over pointers to the two members, so the handler lands in the members themselves
    // and not in copies.
    for (auto* block : {&rateBlock, &moreAppsBlock})
        *block = [] {
            ui::Alerts::showAlert(ui::Localization::string("Not Available"),
                                  ui::Localization::string("This is not available on this system."),
                                  ui::Localization::string("Dismiss"), {}, {});
        };
}

void SettingsViewController::resizeEvent(QResizeEvent*) { layoutChildren(); }

void SettingsViewController::layoutChildren() {
    // A width of 800 gives a 520 column at x 140; a width of 400 gives a 400 column at x 0. A
    // window lower than the top space leaves the form a height of 0, not a negative one.
    const int column = std::min(width(), kColumnWidth);
    const int x = (width() - column) / 2;
    settingsView_->setGeometry(x, kTopSpace, column, std::max(0, height() - kTopSpace));
    // With the 100-pixel icon this gives (150 - 100) / 2 + 6 = 31 from the top.
    activityView_->move(width() / 2 - activityView_->width() / 2, (kTopSpace - activityView_->height()) / 2 + 6);
    dismissButton_->move(12, 12);
    if (backButton_) backButton_->setGeometry(dismissButton_->geometry());
    // Comes last, so the form already has its real width when the rows are built.
    if (!settingsView_->hasLayout()) basicLayout();
}

void SettingsViewController::viewDidAppear() {
    if (renewActivityView_) {
        // A fresh icon each time the screen is shown again.
        renewActivityView_ = false;
        // The new icon must be in place before layoutChildren and the animation calls below use
        // activityView_. It goes under the dismiss button, since a new child would otherwise cover
        // it, and needs its own show() because the parent is already visible.
        auto* fresh = new ui::MoxelActivityView(this);
        fresh->setGeometry(activityView_->geometry());
        fresh->stackUnder(dismissButton_);
        activityView_->deleteLater();
        activityView_ = fresh;
        fresh->show();
    }
    layoutChildren();
    activityView_->setSupportTapGesture(true);
    activityView_->beginAnimating();
}

void SettingsViewController::viewDidDisappear() {
    // A screen that is hidden without leaving keeps its icon as it is.
    if (!isLeaving()) return;
    activityView_->finishAnimatingImmediately();
    renewActivityView_ = true;
}

void SettingsViewController::basicLayout() {
    SettingsView* view = settingsView_;
    view->setLayout([this, view] {
        view->addHeader(ui::Localization::string("Settings"));
        view->addSwitch(
            ui::Localization::string("Reset on New Image"), {}, [this] { return settings_.resetOnNewImage; },
            [this](bool on) { settings_.resetOnNewImage = on; });
        view->addAdditionalSettingsView(ui::Localization::string("Advanced"), {}, {},
                                        [this] { openAdvanced(); });
        view->addHeader(QStringLiteral("Quillora"));
        // The three button rows look up their block at the click, so a block replaced after the
        // layout still takes effect and an empty one does nothing.
        view->addButton(ui::Localization::string("Rate/Review"), {}, [this] {
            if (rateBlock) rateBlock();
        });
        view->addButton(ui::Localization::string("Feedback"), {}, [this] {
            if (feedbackBlock) feedbackBlock();
        });
        view->addButton(ui::Localization::string("More Apps"), {}, [this] {
            if (moreAppsBlock) moreAppsBlock();
        });
    });
}

void SettingsViewController::advancedLayout(SettingsView* page) {
    page->addHeader(ui::Localization::string("Photos"));
    page->addSwitch(
        ui::Localization::string("Geotagging"),
        ui::Localization::string("Allows photos to be tagged with location information"),
        [this] { return settings_.useGeotagging; }, [this](bool on) { settings_.useGeotagging = on; });
    // The album name is put in after translation, so each translation has to keep the %@ mark.
    page->addSwitch(
        ui::Localization::string("App Album"),
        ui::Localization::string("Saved photos will be added to a %@ album")
            .replace(QStringLiteral("%@"), QStringLiteral("Quillora")),
        [this] { return settings_.useCustomAlbum; }, [this](bool on) { settings_.useCustomAlbum = on; });
    page->addHeader(ui::Localization::string("Camera"));
    page->addSwitch(
        ui::Localization::string("Save Original"), {}, [this] { return settings_.saveOriginal; },
        [this](bool on) { settings_.saveOriginal = on; });
    // The driver the looks are drawn on, in one line.
    page->addHeader(ui::Localization::string("Renderer"));
    const QString description = QString::fromStdString(platform::GLContext::rendererDescription());
    QWidget* renderer = page->addLabel(description);
    renderer->setObjectName(QStringLiteral("renderer"));
    // A renderer's name runs long: the line takes the descriptions' size, and what still does not
    // fit is elided in the middle (the whole text as the tool tip).
    if (auto* line = renderer->findChild<QLabel*>(QStringLiteral("title"))) {
        // The font comes first, because the elision below measures the text in it. The row then
        // shrinks to the line's new height before it is added.
        line->setFont(ui::AppAppearance::defaultFontOfSize(14));
        line->setText(QFontMetrics(line->font()).elidedText(description, Qt::ElideMiddle, renderer->width()));
        line->setToolTip(description);
        line->adjustSize();
        renderer->resize(renderer->width(), line->height());
    }
    page->addSettingsView(renderer);
}

void SettingsViewController::openAdvanced() {
    SettingsView* page = settingsView_->defaultSettingsView();
    page->setParent(settingsView_);
    // Sized before its rows are built, as advancedLayout cuts the renderer's name to the row's
    // width.
    page->resize(settingsView_->size());
    page->setLayout([this, page] { advancedLayout(page); });
    settingsView_->animateAdditionalSettingsView(page, ui::Localization::string("Advanced"));
}

void SettingsViewController::applySettings() {
    if (applySettingsBlock) applySettingsBlock(settings_);
}

void SettingsViewController::dismissTouched() {
    // Nothing is closed here: whoever receives the signal takes the screen away.
    foundation::AppSounds::playSound(foundation::Sound::Cancel);
    emit dismissRequested();
}

}  // namespace app
