/*
 * Builds a settings page from rows stacked by a running offset and slides nested pages over it.
 * setLayout runs a callback whose add functions build rows and pass them to addSettingsView, which
 * places each one and advances layoutOffset_; the final offset becomes the content's height. No Qt
 * layouts are involved, so a row needs its size before it is added and the page its width before
 * setLayout. Parts at a row's right edge are placed again through a resize filter. A tapped choice
 * row creates a child page, whose callbacks reach the parent through a QPointer.
 */
#include "app/SettingsView.h"

#include "foundation/AppSounds.h"
#include "ui/Animation.h"
#include "ui/AppAppearance.h"
#include "ui/KeyboardControls.h"

#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QApplication>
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
            // False is returned below even after placing, so the row still handles its own resize.
            if (event->type() == QEvent::Resize) place();
            return false;
        }
    };
    auto* follower = new Follower;
    // The row owns the follower, which therefore stays in force for the row's whole life.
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
    // Sized at once, because callers read width() and height() straight away to place things by
    // hand.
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

// A row's mark in the foreground colour at 0.6, centred in the widget: the disclosure chevron or
// the check mark, at the scale given.
void paintRowMark(QWidget* widget, bool checkmark, double scale) {
    QPainter p(widget);
    p.setRenderHint(QPainter::Antialiasing);
    QColor color = AppAppearance::defaultForegroundColor();
    color.setAlphaF(0.6f);
    p.setPen(QPen(color, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The marks are drawn around (0, 0), so the origin moves to the widget's centre before
    // scaling; in the other order the offset to the centre would be scaled too. The stroke scales
    // along: at 1.1 the 2.5 pen draws 2.75 wide.
    p.translate(QRectF(widget->rect()).center());
    p.scale(scale, scale);
    if (checkmark)
        p.drawPolyline(QPolygonF({QPointF(-7, 0), QPointF(-2, 5), QPointF(8, -6)}));
    else
        p.drawPolyline(QPolygonF({QPointF(-3, -7), QPointF(4, 0), QPointF(-3, 7)}));
}

// The disclosure mark of rows that open a page.
class Disclosure : public QWidget {
public:
    // Found by this name: the class has no meta-object of its own for findChild to tell it by.
    static constexpr const char* kName = "disclosure";
    explicit Disclosure(QWidget* parent) : QWidget(parent) {
        setObjectName(QString::fromLatin1(kName));
        setFixedSize(44, 44);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override { paintRowMark(this, false, 1.0); }
};

}  // namespace

SwitchControl::SwitchControl(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // No layout sizes the switch, so it takes its size hint here; addSwitch reads its width and
    // height right after creating it.
    resize(sizeHint());
}

void SwitchControl::setOn(bool on) {
    // With toggled blocked, undoing a refused change does not run the handler from addSwitch a
    // second time.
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
    // At 51 x 31 the track is 49 x 29 from (1, 1) and the knob 25 across with 2 around it: its
    // left edge is at 3 when off and at 50 - 2 - 25 = 23 when on. QRectF::right() is the true
    // edge, without the one pixel difference of QRect.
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
    // The content is sized by hand from layoutOffset_, so the scroll area must not stretch it to
    // the viewport.
    scroll_->setWidgetResizable(false);
    scroll_->viewport()->setAutoFillBackground(false);
    // Created without a parent because setWidget hands it to the scroll area, which owns it from
    // then on.
    content_ = new QWidget;
    scroll_->setWidget(content_);
    // The rows are the Tab stops, not the list around them; Up and Down reach the list's content
    // when the focused row does not take them.
    scroll_->setFocusPolicy(Qt::NoFocus);
    // Has to be in place before the first row is added: ChildAdded on the content is what gives
    // rows their key filter.
    content_->installEventFilter(this);
    // The scroll area fills its rows' background itself: the page's colour throughout.
    scroll_->setPalette(palette);
    content_->setPalette(palette);
}

int SettingsView::rowWidth() const {
    // The border of 19.2 is rounded to 19 per side, so a page 400 wide has rows 362 wide. A page
    // narrower than its two borders gets 0 rather than a negative width.
    return std::max(0, width() - 2 * static_cast<int>(std::lround(defaultBorderOffset())));
}

void SettingsView::resizeEvent(QResizeEvent*) {
    const int border = static_cast<int>(std::lround(defaultBorderOffset()));
    scroll_->setGeometry(border, 0, rowWidth(), height());
    content_->resize(rowWidth(), static_cast<int>(std::ceil(layoutOffset_)));
    // Rows follow the page's width; their right-aligned parts are placed by their own layout.
    for (QWidget* row : content_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // A row without this property gives an invalid QVariant, whose toInt() is 0, so it gets
        // exactly the row width.
        const QVariant extra = row->property("settingsExtraWidth");
        row->resize(rowWidth() + extra.toInt(), row->height());
    }
}

// Searches all descendants, because a switch sits inside its row while a tap target is a direct
// child of the content. Visibility is asked relative to the content, so the list is also right
// while the page itself is not on screen.
QList<QWidget*> SettingsView::focusableRows() const {
    QList<QWidget*> rows;
    for (QWidget* w : content_->findChildren<QWidget*>())
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(content_) && w->isEnabled()) rows << w;
    // y() is relative to different parents, so the tops are mapped to the content before they are
    // compared.
    const auto top = [this](const QWidget* w) { return w->mapTo(content_, QPoint()).y(); };
    std::stable_sort(rows.begin(), rows.end(), [&](const QWidget* a, const QWidget* b) { return top(a) < top(b); });
    return rows;
}

bool SettingsView::eventFilter(QObject* watched, QEvent* event) {
    // Reparenting in addSettingsView triggers this for the row, and creating a tap target does for
    // the button. A row's controls must already be in it by then, as ones added later get no
    // filter here.
    if (event->type() == QEvent::ChildAdded && watched == content_) {
        // A row's controls take Up and Down themselves (a button moves along the window's Tab
        // chain): the page hears them first.
        if (auto* row = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child())) {
            row->installEventFilter(this);
            for (QWidget* control : row->findChildren<QWidget*>()) control->installEventFilter(this);
        }
    } else if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Arrows on the keypad count as plain arrows; with Shift, Ctrl or Alt held the key goes on
        // to its usual handling.
        if ((key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) &&
            !(key->modifiers() & ~Qt::KeypadModifier)) {
            // Taken at the ends too: the focus stays in the list.
            moveRowFocus(key->key() == Qt::Key_Down);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool SettingsView::moveRowFocus(bool down) {
    const QList<QWidget*> rows = focusableRows();
    QWidget* focus = QApplication::focusWidget();
    const qsizetype at = rows.indexOf(focus);
    // indexOf gives -1 when the focus is nowhere or on a widget outside this list, and then
    // nothing moves.
    if (at < 0) return false;
    const qsizetype next = down ? at + 1 : at - 1;
    if (next < 0 || next >= rows.size()) return false;
    rows[next]->setFocus(down ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // Keeps a margin of 17 (17.28 rounded) above and below, so the focused widget does not stick
    // to the edge of the visible part.
    scroll_->ensureWidgetVisible(rows[next], 0, static_cast<int>(std::lround(defaultSwitchSpacing())));
    return true;
}

// The callback may be empty, which leaves a content of height 0.
void SettingsView::setLayout(Block layout) {
    layout_ = std::move(layout);
    layoutOffset_ = 0;
    content_->resize(rowWidth(), 0);
    // Each row added in here pushes layoutOffset_ down, so the total is known only afterwards; it
    // is rounded up so that a fractional end is not cut off.
    if (layout_) layout_();
    content_->resize(rowWidth(), static_cast<int>(std::ceil(layoutOffset_)));
}

// Example: at offset 100 a row 30 high with 17.28 on both sides goes to y 117, the offset becomes
// 164.56, and the tap target starts at y 100 and is 65 high. The offset itself stays fractional
// and only positions are rounded, so rounding errors do not add up down the page.
void SettingsView::addSettingsView(QWidget* row, double before, double after, std::function<void(QWidget*)> tap) {
    layoutOffset_ += before;
    row->setParent(content_);
    row->move(row->x(), static_cast<int>(std::lround(layoutOffset_)));
    // setParent hides a widget, so the row has to be shown again.
    row->show();
    layoutOffset_ += row->height() + after;
    if (tap) {
        // The target is a sibling laid over the row rather than its child, which lets it cover the
        // spacing too; raise() below puts it above the row so that it gets the clicks.
        QPushButton* button = tapTarget(content_);
        button->setGeometry(0, static_cast<int>(std::lround(layoutOffset_ - after - row->height() - before)),
                            rowWidth(), static_cast<int>(std::lround(row->height() + before + after)));
        button->setProperty("settingsExtraWidth", 0);
        // The button is also the connection's context, so the stored callback goes away with it.
        QObject::connect(button, &QPushButton::clicked, button, [tap, button] { tap(button); });
        button->show();
        button->raise();
    }
}

// Only builds the row: it has no parent and is not on the page until the caller passes it to
// addSettingsView. The object names matter, since addButton finds the title by its name and
// valueLabelOf takes the unnamed label for the value text.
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
        // The text wraps at 70 % of the row, 253 of 362, which leaves the right side to a switch
        // or mark. The width is fixed before adjustSize so that the height is that of the wrapped
        // text.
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
    // An empty text still leaves the spacing and the line below it; addCheckboxRows opens its page
    // that way.
    addSettingsView(label, defaultBorderOffset(), defaultSpacing());
    addSeparator();
    return label;
}

QLabel* SettingsView::addDescription(const QString& text) {
    QLabel* label = makeLabel(text, 15, 0.6, nullptr);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Fixed first, because the wrapped height that addSettingsView adds to the offset depends on
    // it.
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
    // The line starts 4 to the left and is 8 wider than a row; this lets resizeEvent keep the
    // surplus when the page changes width.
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
    // The sound comes before the block and plays even when the block is empty.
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
    // toggled is not connected yet, so building the page does not call the setter. Without a
    // getter the switch starts off.
    control->setOn(get ? get() : false);
    auto place = [row, control] {
        control->move(row->width() - control->width(), (row->height() - control->height()) / 2);
    };
    row->setMinimumHeight(control->height());
    // One line of title can be lower than the switch's 31, so the row grows first; place() centres
    // by the row's height.
    row->resize(row->width(), std::max(row->height(), control->height()));
    place();
    // The switch stays at the right edge when the page changes width.
    placeOnEveryResize(row, place);
    // Without a setter nothing is connected: the switch still flips on screen, but neither
    // callback runs and no sound plays.
    if (set) {
        QObject::connect(control, &QAbstractButton::toggled, control, [this, title, control, set](bool on) {
            // When toggled arrives, the switch already shows the new state. If turning on is
            // refused, `on` is true and setOn(false) undoes it later; the setter, changedBlock and
            // the sound are skipped.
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
        // In a row 362 wide the mark goes to x 330, which puts its centre 10 from the right edge,
        // and the value text ends at 334, 4 inside the mark's box. The text is placed from the
        // mark's position, so the mark moves first.
        accessory->move(row->width() - accessory->width() + 12, (row->height() - accessory->height()) / 2);
        value->move(accessory->x() - value->width() + 4, (row->height() - value->height()) / 2);
    };
    // At the least height of 30 the 44 high mark gets y -7 and overhangs the row, but the 14 high
    // chevron in its middle still fits.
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
    // The page has no owner until animateAdditionalSettingsView adopts it. The back button block
    // is copied as it is now, while the two callbacks below look up this page's blocks at each
    // call, so blocks set later count too.
    auto* page = new SettingsView;
    page->customBackButtonBlock = customBackButtonBlock;
    QPointer<SettingsView> self(this);
    page->changedBlock = [self] {
        if (self && self->changedBlock) self->changedBlock();
    };
    page->shouldChangeBlock = [self](const QString& title, bool on) {
        // A change is allowed when this page is gone or has no block of its own.
        return !self || !self->shouldChangeBlock || self->shouldChangeBlock(title, on);
    };
    return page;
}

namespace {

// A widget's alpha through an opacity effect that exists only while the widget is see-through.
// An opaque widget loses its effect rather than having it switched off: with the effect only
// switched off, the page under a nested page kept copies of the nested page's rows on screen
// after the nested page had slid away over it.
void setAlpha(QWidget* widget, double alpha) {
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    if (alpha >= 1) {
        // The widget owns its effect, so setting null deletes it.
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
    // The cast gives null both for no effect and for one of another kind; either way the widget
    // counts as opaque.
    const auto* effect = qobject_cast<const QGraphicsOpacityEffect*>(widget->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

// The page should have its rows before this call, since the first one may get the focus here. This
// view becomes its owner, and the way back deletes it.
void SettingsView::animateAdditionalSettingsView(SettingsView* page, const QString& name, Block backBlock) {
    // The page slides in from the right over this page, which fades out under it; going back it
    // fades out quickly while sliding away and this page fades in again.
    page->setParent(this);
    page->setGeometry(rect().translated(width(), 0));
    page->show();
    page->raise();
    QPointer<SettingsView> parent(this);
    QPointer<SettingsView> child(page);
    // From the keyboard the focus goes along: to the page's first row, and back to the row that
    // opened it.
    QPointer<QWidget> opener = QApplication::focusWidget();
    // The focus moves only if it was in this page's list. Otherwise opener becomes null, and
    // because `back` copies it afterwards, going back then leaves the focus alone.
    if (opener && content_->isAncestorOf(opener)) {
        if (const QList<QWidget*> rows = page->focusableRows(); !rows.isEmpty()) rows.front()->setFocus(Qt::TabFocusReason);
    } else {
        opener = nullptr;
    }
    Block back = [parent, child, backBlock, opener] {
        // Calling back again once the page has been deleted does nothing.
        if (!parent || !child) return;
        QWidget* focus = QApplication::focusWidget();
        const bool focusInPage = focus && child->isAncestorOf(focus);
        foundation::AppSounds::playSound(foundation::Sound::Cancel);
        if (backBlock) backBlock();
        // The way back may start while the page is still sliding in, so that slide is stopped
        // first and the alphas and position are read as they stand; the return goes on from there
        // without a jump.
        if (child->slide_) child->slide_->cancel();
        const double pageAlpha = alphaOf(child), scrollAlpha = alphaOf(parent->scroll_);
        const QPoint from = child->pos(), to(parent->width(), 0);
        // The list is hidden once the page has covered it, and it has to be visible again before
        // the opener can take the focus.
        parent->scroll_->show();
        if (opener && (focusInPage || ui::keyboardFocusShown())) opener->setFocus(Qt::BacktabFocusReason);
        ui::ViewAnimation::run(child, 0.24, [child, pageAlpha](double t) {
            if (child) setAlpha(child, ui::lerp(pageAlpha, 0, t));
        });
        child->slide_ = ui::ViewAnimation::spring(
            child, kSpringDuration, 0, kSpringDamping, kSpringVelocity,
            [parent, child, from, to, scrollAlpha](double t) {
                if (!parent || !child) return;
                // Only the alpha caps t at 1; the position takes it as it comes, so a spring
                // running past its end may overshoot in place but not in opacity.
                setAlpha(parent->scroll_, ui::lerp(scrollAlpha, 1, std::min(t, 1.0)));
                child->move(QPoint(static_cast<int>(std::lround(ui::lerp(from.x(), to.x(), t))), 0));
            },
            [child](bool finished) {
                // Only a slide that ran to its end deletes the page, and deleteLater waits for the
                // event loop so that the page is not destroyed inside its own animation's
                // callback.
                if (child && finished) child->deleteLater();
            });
    };
    // The block receives the way back as a callable and decides what triggers it.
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

// ---- Choice rows, marks, backdrop and fade ----

namespace {

// A row's mark: the disclosure chevron or the check mark, drawn 1.1 times its size.
class AccessoryView : public QAbstractButton {
public:
    AccessoryView(SettingsView::Accessory type, QWidget* parent) : QAbstractButton(parent), type_(type) {
        setFixedSize(44, 44);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // A QAbstractButton normally accepts the focus; this keeps the mark out of the Tab chain
        // and of focusableRows.
        setFocusPolicy(Qt::NoFocus);
        // addCheckboxRows finds the marks of its rows by the name "checkmark".
        setObjectName(type == SettingsView::Accessory::Checkmark ? QStringLiteral("checkmark")
                                                                 : QStringLiteral("accessory"));
    }
    SettingsView::Accessory type() const { return type_; }

protected:
    void paintEvent(QPaintEvent*) override { paintRowMark(this, type_ == SettingsView::Accessory::Checkmark, 1.1); }

private:
    SettingsView::Accessory type_;
};

// The value text of a disclosure row (its one label that is neither title nor description).
QLabel* valueLabelOf(QWidget* row) {
    for (QLabel* label : row->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        if (label->objectName().isEmpty()) return label;
    return nullptr;
}

// Finds the value's index and takes the text at the same place: with values 5 and 9, the value 9
// gives the second text. An unknown value or too short a text list gives an empty string, and
// among equal values the first counts.
QString optionText(const QStringList& texts, const QList<int>& values, int value) {
    const qsizetype i = values.indexOf(value);
    return i >= 0 && i < texts.size() ? texts[i] : QString();
}

// Puts a check mark at the right of the row, vertically centred.
void checkRow(QWidget* row) {
    auto* mark = new AccessoryView(SettingsView::Accessory::Checkmark, row);
    auto place = [row, mark] { mark->move(row->width() - mark->width(), (row->height() - mark->height()) / 2); };
    place();
    placeOnEveryResize(row, place);
    // A child added to a row already on screen stays hidden until shown, which is the case when a
    // tap moves the mark.
    mark->show();
}

}  // namespace

// Returned without a parent: the caller has to put it into a row and place it.
QAbstractButton* SettingsView::addAccessory(Accessory type) { return new AccessoryView(type, nullptr); }

QWidget* SettingsView::addCheckbox(const QString& title, const QString& description, const QStringList& options,
                                   const QStringList& optionDescriptions, const QList<int>& optionValues, OptionGet get,
                                   OptionSet set) {
    // Asks the getter at each call, so the same function serves the first text and the one after a
    // choice. Without a getter the value is 0.
    auto current = [options, optionValues, get] { return optionText(options, optionValues, get ? get() : 0); };
    // The tap handler is built before the row exists, so it shares this slot, which is filled when
    // addAdditionalSettingsView returns. The QPointer in it turns null if the row is deleted.
    auto row = std::make_shared<QPointer<QWidget>>();
    QPointer<SettingsView> self(this);
    *row = addAdditionalSettingsView(
        title, description, current(),
        [self, row, title, description, options, optionDescriptions, optionValues, get, set, current] {
            if (!self) return;
            SettingsView* page = self->defaultSettingsView();
            // Comes before setLayout because rows take their width from the page while they are
            // being built.
            page->resize(self->size());
            page->setLayout([page, title, description, options, optionDescriptions, optionValues, get, set] {
                page->addCheckboxRows(title, description, options, optionDescriptions, optionValues, get, set);
            });
            QPointer<QWidget> shown = *row;
            self->animateAdditionalSettingsView(page, title, [shown, current] {
                // Back from the choices: the row shows the value now chosen.
                QLabel* value = shown ? valueLabelOf(shown) : nullptr;
                auto* mark = shown ? shown->findChild<QWidget*>(QString::fromLatin1(Disclosure::kName)) : nullptr;
                if (!value || !mark) return;
                value->setText(current());
                value->adjustSize();
                // The new text changes the label's width but not the row's size, so the resize
                // filter does not run and the label is placed here. The formula must stay the same
                // as in addAdditionalSettingsView.
                value->move(mark->x() - value->width() + 4, (shown->height() - value->height()) / 2);
            });
        });
    return *row;
}

void SettingsView::addCheckboxRows(const QString&, const QString&, const QStringList& options,
                                   const QStringList& optionDescriptions, const QList<int>& optionValues, OptionGet get,
                                   OptionSet set) {
    addHeader(QString());
    const int chosen = get ? get() : 0;
    auto rows = std::make_shared<QList<QPointer<QWidget>>>();
    // Filled after the loop, since the description goes below the options; the tap handlers share
    // the slot and find the label in it when they run.
    auto text = std::make_shared<QPointer<QLabel>>();
    for (qsizetype i = 0; i < options.size(); ++i) {
        QWidget* row = addLabel(options[i]);
        rows->push_back(row);
        // Lists shorter than the options are not read past their end: the remaining options get
        // the value 0 and an empty description.
        const int value = i < optionValues.size() ? optionValues[i] : 0;
        if (value == chosen) checkRow(row);
        const QString detail = i < optionDescriptions.size() ? optionDescriptions[i] : QString();
        addSettingsView(row, defaultSwitchSpacing(), defaultSwitchSpacing(), [rows, text, i, value, detail, set](QWidget*) {
            foundation::AppSounds::playSound(foundation::Sound::Confirm);
            for (const QPointer<QWidget>& other : *rows)
                if (other)
                    for (QWidget* mark : other->findChildren<QWidget*>(QStringLiteral("checkmark"))) delete mark;
            if (QWidget* row = rows->value(i)) checkRow(row);
            if (*text) (*text)->setText(detail);
            // The setter comes last, when the page already shows the new choice.
            if (set) set(value);
        });
        addSeparator();
    }
    *text = addDescription(optionText(optionDescriptions, optionValues, chosen));
}

void SettingsView::setUseBlurBackground(bool use) {
    useBlurBackground_ = use;
    // The flag is kept even without a backdrop, and setEffectView applies it to a view set later.
    if (effectView_) effectView_->setVisible(use);
}

void SettingsView::setEffectView(QWidget* view) {
    effectView_ = view;
    if (!view) return;
    view->setParent(this);
    view->setGeometry(rect());
    // Puts the backdrop behind the scroll area, which it would otherwise cover.
    view->lower();
    view->setVisible(useBlurBackground_);
}

void SettingsView::animateSettingsView(bool show, std::function<void(bool)> completion) {
    const double from = show ? 0 : 1, to = show ? 1 : 0;
    // Applied at once, so a view about to fade in is not drawn opaque before the first step.
    setAlpha(this, from);
    QPointer<SettingsView> self(this);
    ui::ViewAnimation::spring(
        this, kSpringDuration, 0, kSpringDamping, kSpringVelocity,
        [self, from, to](double t) {
            // t is not capped here: an alpha above 1 makes setAlpha drop the effect, and the
            // opacity effect itself limits values below 0.
            if (self) setAlpha(self, ui::lerp(from, to, t));
        },
        std::move(completion));
}

}  // namespace app
