/*
 * Shows a prompt of text, two pictures and a button over an animated gradient, and asks for photo
 * access when the button is touched. The constructor builds the child widgets and starts the
 * animations, and resizeEvent places them. A touch plays a press animation while the request runs;
 * the answer is posted to the main thread and leads either to an alert or to accessGranted, which
 * swaps the button's face and then runs completedBlock. Answers and animation steps can arrive
 * after a widget has gone, so these callbacks hold QPointers and test them first.
 */
#include "library/screens/AccessViewController.h"

#include "library/Access.h"
#include "platform/bundle/Bundle.h"
#include "ui/AnimatedSnapshot.h"
#include "ui/Animation.h"
#include "ui/AnimationUtility.h"
#include "ui/AppAppearance.h"
#include "ui/Artwork.h"
#include "ui/GradientView.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <string>
#include <utility>

namespace library {

namespace {

constexpr int kContentWidth = 300;
constexpr QSize kButtonSize(220, 50);
constexpr int kPictureSide = 96;

// With word wrap the label's height depends on its width, so the column holding it needs a fixed
// width before it is measured.
QLabel* textLabel(const QString& text, const QFont& font, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(p);
    return label;
}

// One of the introduction's pictures, as the app's own example of what it does.
QLabel* picture(const char* name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFixedSize(kPictureSide, kPictureSide);
    label->setAlignment(Qt::AlignCenter);
    // A missing or unreadable file leaves an empty frame of the same size, so the row keeps its
    // layout.
    if (const auto path = platform::Bundle::pathForResource(std::string(name) + "@2x", "png")) {
        const QImage image(QString::fromStdString(path->string()));
        if (!image.isNull()) {
            // Drawn at twice the points for sharp screens; the file's own "@2x" scale is not ours.
            QImage shown = image.scaled(2 * kPictureSide, 2 * kPictureSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            // With a ratio of 2 the 192 pixels cover 96 points; a 400 by 200 picture becomes 192
            // by 96 pixels, shown as 96 by 48 points.
            shown.setDevicePixelRatio(2);
            label->setPixmap(QPixmap::fromImage(shown));
        }
    }
    label->setStyleSheet(QStringLiteral("QLabel { border: 2px solid white; border-radius: 8px; }"));
    return label;
}

QString buttonStyle(int borderWidth) {
    return QStringLiteral("QPushButton { color: white; background: transparent; border: %1px solid white;"
                          " border-radius: 8px; }")
        .arg(borderWidth);
}

}  // namespace

AccessViewController::AccessViewController(std::filesystem::path pictures, QWidget* parent)
    : QWidget(parent), pictures_(std::move(pictures)) {
    backgroundView_ = new ui::GradientView(this, 2,
                                           {ui::AppAppearance::colorWithHex("f5be48"), ui::AppAppearance::colorWithHex("ee872b")});
    backgroundView_->setObjectName(QStringLiteral("accessBackground"));
    backgroundView_->lower();

    contentView_ = new QWidget(this);
    contentView_->setObjectName(QStringLiteral("accessContent"));
    contentView_->setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(contentView_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    imagesView_ = new QWidget(contentView_);
    imagesView_->setObjectName(QStringLiteral("accessImages"));
    auto* row = new QHBoxLayout(imagesView_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    row->addStretch();
    row->addWidget(picture("introBefore", imagesView_));
    row->addWidget(picture("introAfter", imagesView_));
    row->addStretch();
    column->addWidget(imagesView_);
    QString text = ui::Localization::string("App needs access to your photos");
    // The match is case-sensitive, and a translation without "App" in it is left as it is.
    text.replace(QStringLiteral("App"), QStringLiteral("Quillora"));
    label_ = textLabel(text, ui::AppAppearance::defaultFontOfSize(17), contentView_);
    label_->setObjectName(QStringLiteral("accessLabel"));
    column->addWidget(label_);
    sublabel_ = textLabel(ui::Localization::string("This allows the app to process existing photos"),
                          ui::AppAppearance::defaultFontOfSize(15, QFont::Normal), contentView_);
    sublabel_->setObjectName(QStringLiteral("accessSublabel"));
    column->addWidget(sublabel_);
    // The width is fixed first so that adjustSize can work out the height of the wrapped text;
    // resizeEvent places the content and the button from that height.
    contentView_->setFixedWidth(kContentWidth);
    contentView_->adjustSize();

    accessButton_ = new QPushButton(ui::Localization::string("Enable Access"), this);
    accessButton_->setObjectName(QStringLiteral("accessButton"));
    // The size must be set before fitButtonTitle, which measures the title against the button's
    // width.
    accessButton_->setFixedSize(kButtonSize);
    accessButton_->setCursor(Qt::PointingHandCursor);
    accessButton_->setStyleSheet(buttonStyle(1));
    fitButtonTitle();
    connect(accessButton_, &QPushButton::clicked, this, [this] { accessButtonTouched(); });

    backgroundView_->startAnimating();
    ui::AnimationUtility::animateViews({contentView_, accessButton_}, ui::AnimationUtility::scaleInWithBounce());
}

AccessViewController::~AccessViewController() {
    // The gradient is a child widget and still alive here: QWidget's destructor deletes the
    // children after this body.
    backgroundView_->stopAnimatingImmediately();
    completedBlock = nullptr;
}

void AccessViewController::fitButtonTitle() {
    QFont font = ui::AppAppearance::defaultFontOfSize(19);
    const int room = accessButton_->width() - 16;
    const int wide = QFontMetrics(font).horizontalAdvance(accessButton_->text());
    // The room is 220 - 16 = 204. A title 255 wide gets 19 * 0.8 = 15.2 points; one 510 wide would
    // need 0.4, is held at 0.5 and gets 9.5.
    if (wide > room) font.setPointSizeF(19 * std::max(0.5, static_cast<double>(room) / wide));
    accessButton_->setFont(font);
}

void AccessViewController::resizeEvent(QResizeEvent*) {
    backgroundView_->setGeometry(rect());
    // Both centred across; the text above the middle, the button under it.
    const int x = (width() - contentView_->width()) / 2;
    // With height 600 and content 200 high, the text starts at 90 and the button at 330. With
    // height 300 the text is held at 0 and the button moves down to 224, so that it stays clear of
    // the text.
    const int top = std::max(0, height() / 2 - contentView_->height() - 10);
    contentView_->move(x, top);
    accessButton_->move((width() - accessButton_->width()) / 2, std::max(top + contentView_->height() + 24, height() / 2 + 30));
}

void AccessViewController::accessButtonTouched() {
    // In to 0.8 over the first quarter, held, back out over the second half of 0.4 s.
    QPointer<QPushButton> button(accessButton_);
    // The animation and the request below run side by side, neither waiting for the other. The
    // scale is 0.9 at t = 0.125 and again at t = 0.75.
    ui::ViewAnimation::run(this, 0.4, 0, ui::TimingCurves::curve(ui::TimingCurves::linear()), [button](double t) {
        if (!button) return;
        const double s = t < 0.25 ? 1 - 0.2 * t / 0.25 : t < 0.5 ? 0.8 : 0.8 + 0.2 * (t - 0.5) / 0.5;
        ui::AnimatedSnapshot::setScale(button, s, s);
    });
    QPointer<AccessViewController> self(this);
    // The qualifier picks the free function; the plain name would find this class's static member.
    library::requestPhotoAccess(pictures_, [self](AccessLevel level) {
        // The answer may come on any thread: it is taken up on the main thread.
        QTimer::singleShot(0, QCoreApplication::instance(), [self, level] {
            // The timer's context is the application, not the screen, so this still runs after the
            // screen has gone. A refusal leaves granted_ false, and another touch asks again.
            if (!self) return;
            if (level != kAccessAuthorized) return showPhotoNotAuthorizedPrompt();
            self->accessGranted();
        });
    });
}

void AccessViewController::accessGranted() {
    // Once: a second touch while the first answer is shown changes nothing.
    if (granted_) return;
    granted_ = true;
    // The old face dissolves into the check mark over 0.4 s.
    auto* old = new QLabel(this);
    // The snapshot has to be taken before the style and text change below, or it would show the
    // new face.
    old->setPixmap(accessButton_->grab());
    old->setGeometry(accessButton_->geometry());
    accessButton_->setStyleSheet(buttonStyle(0));
    accessButton_->setText(QString());
    accessButton_->setIcon(QIcon(QPixmap::fromImage(
        ui::Artwork::tinted(ui::Artwork::image(QStringLiteral("checkmark"), QSize(64, 64)), Qt::white))));
    accessButton_->setIconSize(QSize(32, 32));
    old->show();
    old->raise();
    QPointer<QLabel> fading(old);
    QPointer<AccessViewController> self(this);
    ui::ViewAnimation::run(
        this, 0.4,
        [fading](double t) {
            if (fading) ui::AnimatedSnapshot::setOpacity(fading, 1 - t);
        },
        [fading, self](bool) {
            if (fading) fading->deleteLater();
            // A copy: the block may let the screen go.
            if (!self || !self->completedBlock) return;
            // Nothing of the screen may be used after the block has run.
            const std::function<void()> block = self->completedBlock;
            block();
        });
}

// With access already there the view is not used; otherwise it must not be null, and it owns the
// new screen as its parent. The returned pointer is good until the fade at the end deletes the
// screen.
AccessViewController* AccessViewController::requestPhotoAccess(QWidget* view, const std::filesystem::path& pictures,
                                                               std::function<void()> completion) {
    if (hasPhotoAccess(pictures) == kAccessAuthorized) {
        if (completion) completion();
        return nullptr;
    }
    auto* screen = new AccessViewController(pictures, view);
    screen->setGeometry(view->rect());
    // Third from the bottom among the view's children.
    const QList<QWidget*> children = view->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    // The list already holds the new screen, as its last entry. Of five children the screen is
    // number 4 and goes under number 2, leaving two below it; of three it is already the third.
    if (children.size() > 3) screen->stackUnder(children[2] == screen ? children[3] : children[2]);
    screen->show();
    QPointer<AccessViewController> guard(screen);
    screen->completedBlock = [guard, completion = std::move(completion)] {
        // The caller's completion runs before the fade and may itself delete the screen, so the
        // guard is tested after it.
        if (completion) completion();
        if (!guard) return;
        ui::ViewAnimation::spring(
            guard, 0.4, 0, 0.8, 1,
            [guard](double t) {
                if (guard) ui::AnimatedSnapshot::setOpacity(guard, 1 - t);
            },
            [guard](bool) {
                if (guard) guard->deleteLater();
            });
    };
    return screen;
}

}  // namespace library
