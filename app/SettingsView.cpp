#include "app/SettingsView.h"

#include "foundation/AppSounds.h"
#include "ui/Animation.h"
#include "ui/AppAppearance.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace app {

using ui::AppAppearance;

namespace {

// Calls `place` again whenever the row changes size (its accessories follow the right edge).
void placeOnEveryResize(QWidget* row, std::function<void()> place) {
    struct Follower : QObject {
        std::function<void()> place;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Resize) place();
            return false;
        }
    };
    auto* follower = new Follower;
    follower->setParent(row);
    follower->place = std::move(place);
    row->installEventFilter(follower);
}

QLabel* makeLabel(const QString& text, double size, double alpha, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(AppAppearance::defaultFontOfSize(size));
    QColor color = AppAppearance::defaultForegroundColor();
    color.setAlphaF(static_cast<float>(alpha));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->adjustSize();
    return label;
}

// A transparent, flat button covering a band of the page.
QPushButton* tapTarget(QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"));
    return button;
}

// The disclosure mark of rows that open a page.
class Disclosure : public QWidget {
public:
    explicit Disclosure(QWidget* parent) : QWidget(parent) {
        setFixedSize(44, 44);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor color = AppAppearance::defaultForegroundColor();
        color.setAlphaF(0.6f);
        p.setPen(QPen(color, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF c = QRectF(rect()).center();
        p.drawPolyline(QPolygonF({c + QPointF(-3, -7), c + QPointF(4, 0), c + QPointF(-3, 7)}));
    }
};

}  // namespace

SwitchControl::SwitchControl(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    resize(sizeHint());
}

void SwitchControl::setOn(bool on) {
    const QSignalBlocker blocker(this);
    setChecked(on);
}

void SwitchControl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double radius = track.height() / 2;
    QColor off = AppAppearance::defaultForegroundColor();
    off.setAlphaF(0.2f);
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? AppAppearance::defaultAppTintColor() : off);
    p.drawRoundedRect(track, radius, radius);
    const double knob = track.height() - 4;
    const double x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}

SettingsView::SettingsView(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, AppAppearance::defaultBackgroundColor());
    setPalette(palette);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(false);
    scroll_->viewport()->setAutoFillBackground(false);
    content_ = new QWidget;
    scroll_->setWidget(content_);
    // The scroll area fills its rows' background itself: the page's colour throughout.
    scroll_->setPalette(palette);
    content_->setPalette(palette);
}

int SettingsView::rowWidth() const {
    return std::max(0, width() - 2 * static_cast<int>(std::lround(defaultBorderOffset())));
}

void SettingsView::resizeEvent(QResizeEvent*) {
    const int border = static_cast<int>(std::lround(defaultBorderOffset()));
    scroll_->setGeometry(border, 0, rowWidth(), height());
    content_->resize(rowWidth(), static_cast<int>(std::ceil(layoutOffset_)));
    // Rows follow the page's width; their right-aligned parts are placed by their own layout.
    for (QWidget* row : content_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        const QVariant extra = row->property("settingsExtraWidth");
        row->resize(rowWidth() + extra.toInt(), row->height());
    }
}

void SettingsView::setLayout(Block layout) {
    layout_ = std::move(layout);
    layoutOffset_ = 0;
    content_->resize(rowWidth(), 0);
    if (layout_) layout_();
    content_->resize(rowWidth(), static_cast<int>(std::ceil(layoutOffset_)));
}

void SettingsView::addSettingsView(QWidget* row, double before, double after, std::function<void(QWidget*)> tap) {
    layoutOffset_ += before;
    row->setParent(content_);
    row->move(row->x(), static_cast<int>(std::lround(layoutOffset_)));
    row->show();
    layoutOffset_ += row->height() + after;
    if (tap) {
        QPushButton* button = tapTarget(content_);
        button->setGeometry(0, static_cast<int>(std::lround(layoutOffset_ - after - row->height() - before)),
                            rowWidth(), static_cast<int>(std::lround(row->height() + before + after)));
        button->setProperty("settingsExtraWidth", 0);
        QObject::connect(button, &QPushButton::clicked, button, [tap, button] { tap(button); });
        button->show();
        button->raise();
    }
}

QWidget* SettingsView::addLabel(const QString& title, const QString& description) {
    auto* row = new QWidget;
    row->resize(rowWidth(), 10);
    QLabel* titleLabel = makeLabel(title, 16, 1, row);
    titleLabel->setObjectName(QStringLiteral("title"));
    titleLabel->move(0, 0);
    int height = titleLabel->height();
    if (!description.isEmpty()) {
        QLabel* text = makeLabel(description, 14, 0.6, row);
        text->setObjectName(QStringLiteral("description"));
        text->setWordWrap(true);
        const int width = static_cast<int>(rowWidth() * 0.7);
        text->setFixedWidth(width);
        text->adjustSize();
        text->move(0, titleLabel->height() + static_cast<int>(std::lround(defaultSpacing())));
        height = text->y() + text->height();
    }
    row->resize(rowWidth(), height);
    return row;
}

QLabel* SettingsView::addHeader(const QString& text) {
    QLabel* label = makeLabel(text, 14, 0.3, nullptr);
    addSettingsView(label, defaultBorderOffset(), defaultSpacing());
    addSeparator();
    return label;
}

QLabel* SettingsView::addDescription(const QString& text) {
    QLabel* label = makeLabel(text, 15, 0.6, nullptr);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setFixedWidth(rowWidth());
    label->adjustSize();
    addSettingsView(label, 2 * defaultSpacing(), defaultSpacing());
    return label;
}

QWidget* SettingsView::addSeparator() {
    auto* line = new QWidget;
    line->setAutoFillBackground(true);
    QColor color = AppAppearance::defaultForegroundColor();
    color.setAlphaF(0.15f);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, color);
    line->setPalette(palette);
    line->setGeometry(-4, 0, rowWidth() + 8, 1);
    line->setProperty("settingsExtraWidth", 8);
    addSettingsView(line);
    return line;
}

QWidget* SettingsView::addButton(const QString& title, const QString& description, Block block) {
    QWidget* row = addLabel(title, description);
    if (auto* label = row->findChild<QLabel*>(QStringLiteral("title"))) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, AppAppearance::defaultAppTintColor());
        label->setPalette(palette);
    }
    addSettingsView(row, defaultSwitchSpacing(), defaultSwitchSpacing(), [block](QWidget*) {
        foundation::AppSounds::playSound(foundation::Sound::Confirm);
        if (block) block();
    });
    addSeparator();
    return row;
}

SwitchControl* SettingsView::addSwitch(const QString& title, const QString& description, std::function<bool()> get,
                                       std::function<void(bool)> set) {
    QWidget* row = addLabel(title, description);
    auto* control = new SwitchControl(row);
    control->setObjectName(QStringLiteral("switch"));
    control->setOn(get ? get() : false);
    auto place = [row, control] {
        control->move(row->width() - control->width(), (row->height() - control->height()) / 2);
    };
    row->setMinimumHeight(control->height());
    row->resize(row->width(), std::max(row->height(), control->height()));
    place();
    // The switch stays at the right edge when the page changes width.
    placeOnEveryResize(row, place);
    if (set) {
        QObject::connect(control, &QAbstractButton::toggled, control, [this, title, control, set](bool on) {
            if (shouldChangeBlock && !shouldChangeBlock(title, on)) {
                // Refused: the switch goes back on the next turn of the event loop.
                QPointer<SwitchControl> guard(control);
                QTimer::singleShot(0, control, [guard, on] {
                    if (guard) guard->setOn(!on);
                });
                return;
            }
            set(on);
            if (changedBlock) changedBlock();
            foundation::AppSounds::playSound(on ? foundation::Sound::Confirm : foundation::Sound::Cancel);
        });
    }
    addSettingsView(row, defaultSwitchSpacing(), defaultSwitchSpacing());
    addSeparator();
    return control;
}

QWidget* SettingsView::addAdditionalSettingsView(const QString& title, const QString& description,
                                                 const QString& text, Block block) {
    QWidget* row = addLabel(title, description);
    auto* accessory = new Disclosure(row);
    QLabel* value = makeLabel(text, 15, 0.6, row);
    auto place = [row, accessory, value] {
        accessory->move(row->width() - accessory->width() + 12, (row->height() - accessory->height()) / 2);
        value->move(accessory->x() - value->width() + 4, (row->height() - value->height()) / 2);
    };
    row->resize(row->width(), std::max(row->height(), 30));
    place();
    placeOnEveryResize(row, place);
    addSettingsView(row, defaultSwitchSpacing(), defaultSwitchSpacing(), [block](QWidget*) {
        foundation::AppSounds::playSound(foundation::Sound::Confirm);
        if (block) block();
    });
    addSeparator();
    return row;
}

SettingsView* SettingsView::defaultSettingsView() {
    auto* page = new SettingsView;
    page->customBackButtonBlock = customBackButtonBlock;
    QPointer<SettingsView> self(this);
    page->changedBlock = [self] {
        if (self && self->changedBlock) self->changedBlock();
    };
    page->shouldChangeBlock = [self](const QString& title, bool on) {
        return !self || !self->shouldChangeBlock || self->shouldChangeBlock(title, on);
    };
    return page;
}

namespace {

// A widget's alpha through an opacity effect that exists only while the widget is see-through.
// An opaque widget loses its effect rather than having it switched off: Qt goes on drawing what
// a switched-off effect last held, which left copies of a nested page's rows on the page under it.
void setAlpha(QWidget* widget, double alpha) {
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    if (alpha >= 1) {
        if (effect) widget->setGraphicsEffect(nullptr);
        return;
    }
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(alpha);
}

}  // namespace

double SettingsView::alphaOf(const QWidget* widget) {
    const auto* effect = qobject_cast<const QGraphicsOpacityEffect*>(widget->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

void SettingsView::animateAdditionalSettingsView(SettingsView* page, const QString& name, Block backBlock) {
    // The page slides in from the right over this page, which fades out under it; going back it
    // fades out quickly while sliding away and this page fades in again.
    page->setParent(this);
    page->setGeometry(rect().translated(width(), 0));
    page->show();
    page->raise();
    QPointer<SettingsView> parent(this);
    QPointer<SettingsView> child(page);
    Block back = [parent, child, backBlock] {
        if (!parent || !child) return;
        foundation::AppSounds::playSound(foundation::Sound::Cancel);
        if (backBlock) backBlock();
        if (child->slide_) child->slide_->cancel();
        const double pageAlpha = alphaOf(child), scrollAlpha = alphaOf(parent->scroll_);
        const QPoint from = child->pos(), to(parent->width(), 0);
        parent->scroll_->show();
        ui::ViewAnimation::run(child, 0.24, [child, pageAlpha](double t) {
            if (child) setAlpha(child, ui::lerp(pageAlpha, 0, t));
        });
        child->slide_ = ui::ViewAnimation::spring(
            child, kSpringDuration, 0, kSpringDamping, kSpringVelocity,
            [parent, child, from, to, scrollAlpha](double t) {
                if (!parent || !child) return;
                setAlpha(parent->scroll_, ui::lerp(scrollAlpha, 1, std::min(t, 1.0)));
                child->move(QPoint(static_cast<int>(std::lround(ui::lerp(from.x(), to.x(), t))), 0));
            },
            [child](bool finished) {
                if (child && finished) child->deleteLater();
            });
    };
    if (customBackButtonBlock) customBackButtonBlock(back, this);
    (void)name;  // the page's name titles a navigation bar; this screen shows its own back button
    const QPoint from = page->pos();
    const double scrollAlpha = alphaOf(scroll_);
    page->slide_ = ui::ViewAnimation::spring(
        page, kSpringDuration, 0, kSpringDamping, kSpringVelocity,
        [parent, child, from, scrollAlpha](double t) {
            if (!parent || !child) return;
            setAlpha(parent->scroll_, ui::lerp(scrollAlpha, 0, std::min(t, 1.0)));
            child->move(QPoint(static_cast<int>(std::lround(ui::lerp(from.x(), 0, t))), 0));
        },
        [parent, child](bool finished) {
            // The page now covers this one; its rows stay as they are for the way back.
            if (finished && parent && child) parent->scroll_->hide();
        });
}

}  // namespace app
