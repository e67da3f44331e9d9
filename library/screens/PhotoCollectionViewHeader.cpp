/*
 * Turns raw mouse, wheel and key events on a strip of example pictures into sideways scrolling or
 * into a call of `block`. Pictures are found by file name through examplePhoto, which asks the
 * installed provider or, without one, reads the examples folder. The constructor lays out the
 * strip from the small pictures, and tapImageView reads the full one when it is wanted. All input
 * arrives through eventFilter, and a click and a key press both end in tapImageView. It finds the
 * picture by the view's tag, so views_, images_ and thumbnails_ must keep the same order.
 */
#include "library/screens/PhotoCollectionViewHeader.h"

#include "foundation/AppConstants.h"
#include "ui/AppAppearance.h"
#include "ui/ImageView.h"
#include "ui/KeyboardControls.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace library {

namespace {

// One provider serves every header. Being a local static, it is made on the first call, and it
// stays empty until setExamplePhotoProvider fills it.
ExamplePhotoProvider& provider() {
    static ExamplePhotoProvider instance;
    return instance;
}

// resources/examples beside the program (installed or in the build tree), else in the sources.
std::filesystem::path examplesFolder() {
    // The error_code overloads report failure without throwing, so an unreadable link just skips
    // the search.
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        // Climbs from the program's folder and stops before the root. For /usr/bin/app it tries
        // /usr/bin first, then /usr, where share/quillora/resources/examples matches an installed
        // copy.
        for (auto p = executable.parent_path(); !p.empty() && p != p.root_path(); p = p.parent_path()) {
            if (std::filesystem::is_directory(p / "resources" / "examples", error)) return p / "resources" / "examples";
            if (std::filesystem::is_directory(p / "share" / "quillora" / "resources" / "examples", error))
                return p / "share" / "quillora" / "resources" / "examples";
        }
    }
#ifdef QUILLORA_SOURCE_DIR
    return std::filesystem::path(QUILLORA_SOURCE_DIR) / "resources" / "examples";
#else
    return {};
#endif
}

// The caption, drawn turned a quarter to the left so that it reads upwards.
class Caption : public QWidget {
public:
    Caption(const QString& text, QWidget* parent, int length) : QWidget(parent), text_(text) {
        // The caption reads along the header's height; a face wider than ours is made smaller
        // until it fits there.
        double size = foundation::DeviceUtility::isIPad() ? 18 : 14;
        font_ = ui::AppAppearance::defaultTitleFontOfSize(size);
        // Shrinks by half a point a step. At 8 points it stops even if the text is still too long,
        // so the loop ends for any text.
        while (size > 8 && QFontMetrics(font_).horizontalAdvance(text_) > length) {
            size -= 0.5;
            font_ = ui::AppAppearance::defaultTitleFontOfSize(size);
        }
    }
    // The text is turned, so its line height is what the caption needs as its width.
    int textHeight() const { return QFontMetrics(font_).height(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        QColor colour = ui::AppAppearance::defaultNeutralColor();
        colour.setAlphaF(0.5f);
        p.setPen(colour);
        p.setFont(font_);
        p.translate(width() / 2.0, height() / 2.0);
        p.rotate(-90);
        // After the quarter turn the axes are swapped, so the box takes the widget's height as its
        // width. A caption 20 wide and 90 high gives a box from (-45, -10), 90 by 20, centred on
        // the moved origin.
        const QRectF box(-height() / 2.0, -width() / 2.0, height(), width());
        p.drawText(box, Qt::AlignCenter, text_);
    }

private:
    QString text_;
    QFont font_;
};

}  // namespace

// Headers already built keep the thumbnails they loaded, but their next tap reads from the new
// provider. An empty function brings back the examples folder.
void setExamplePhotoProvider(ExamplePhotoProvider p) { provider() = std::move(p); }

QImage examplePhoto(const QString& fileName) {
    // An installed provider has the last word: a null picture from it does not fall back to the
    // folder.
    if (provider()) return provider()(fileName);
    const auto file = examplesFolder() / fileName.toStdString();
    QImage image(QString::fromStdString(file.string()));
    return image;
}

const QStringList& PhotoCollectionViewHeader::exampleNames() {
    static const QStringList names = [] {
        QStringList out;
        // The order here is the order on screen, and tags follow it: number 20 comes first and
        // gets tag 1.
        for (int n : {20, 6, 17, 11, 5, 26, 23, 10, 16, 3, 15, 24, 12, 21, 25, 18, 7, 28, 22})
            out << QStringLiteral("photoCollectionExample%1.jpg").arg(n);
        return out;
    }();
    return names;
}

int PhotoCollectionViewHeader::defaultHeaderHeight() { return foundation::DeviceUtility::isIPad() ? 140 : 90; }

// Tiles and caption are sized once from the given height; a later resize refits the scroll area
// and leaves them as they are.
PhotoCollectionViewHeader::PhotoCollectionViewHeader(QWidget* parent, int height) : QWidget(parent) {
    resize(parent ? parent->width() : 375, height);
    images_ = exampleNames();
    // The loop variable is a copy because replace() edits in place, and images_ must keep the full
    // pictures' names.
    for (QString name : images_) thumbnails_ << name.replace(QStringLiteral("Example"), QStringLiteral("ExampleThumbnail"));

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    // The bars are hidden but still hold the scroll position, which scrollBy and the drag change
    // through them.
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row must keep the width set below. If the area resized it to the viewport, there would
    // be nothing left to scroll.
    scroll_->setWidgetResizable(false);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setStyleSheet(QStringLiteral("background: transparent;"));
    auto* row = new QWidget;
    row->setAttribute(Qt::WA_TranslucentBackground);

    const bool pad = foundation::DeviceUtility::isIPad();
    const int m = pad ? 16 : 8;
    // A height of 90 gives squares of 74 with margins of 8; a height of 140 on a tablet gives 108
    // with margins of 16.
    const int side = height - 2 * m;
    auto* caption = new Caption(ui::Localization::string(QStringLiteral("EXAMPLES")), row, height - 4);
    caption->setGeometry(m, 0, caption->textHeight(), height);
    int x = m + caption->width() + m;
    for (int i = 0; i < images_.size(); ++i) {
        auto* view = new ui::ImageView(row);
        view->setObjectName(images_[i]);
        view->setProperty("tag", i + 1);
        view->setContentMode(ui::ContentMode::AspectFill);
        view->setCornerRadius(6);
        QImage thumbnail = examplePhoto(thumbnails_[i]);
        // A missing thumbnail is replaced by the full picture, and the plain tile appears when
        // that is missing too.
        if (thumbnail.isNull()) thumbnail = examplePhoto(images_[i]);
        if (thumbnail.isNull()) view->setBackgroundColor(QColor(255, 255, 255, 24));
        view->setImage(thumbnail);
        // The first example's picture is framed on its subject.
        if (images_[i] == QStringLiteral("photoCollectionExample20.jpg")) view->setContentsRect(QRectF(0, 0.035, 1, 0.72222));
        view->setGeometry(x, m, side, side);
        views_.push_back(view);
        x += side + m;
    }
    // x has already moved past the last tile and its margin, so the row ends with the same gap
    // that separates the tiles.
    row->resize(x, height);
    row->setCursor(Qt::PointingHandCursor);
    scroll_->setWidget(row);
    scroll_->setGeometry(rect());
    // The pictures let the mouse through to the row, which takes the taps, drags and the wheel.
    row_ = row;
    // The viewport is watched as well, for events that land beside the row when the header is
    // wider than it.
    row_->installEventFilter(this);
    scroll_->viewport()->installEventFilter(this);
    // The keyboard: Left and Right move between the examples (the one it is on marked and scrolled
    // into view), Enter or Space opens it.
    ui::setDrawsOwnFocusMark(scroll_);
    ui::makeKeyboardTappable(scroll_, [this] {
        if (keyItem_ >= 0 && keyItem_ < static_cast<int>(views_.size())) tapImageView(views_[keyItem_]);
    });
    // As a child of the row, the mark shares the tiles' coordinates and scrolls along with them.
    keyMark_ = ui::makeFocusMark(row_);
    scroll_->installEventFilter(this);
}

// Brings the mark in line with focus and keyItem_, so it can be called after either has changed.
void PhotoCollectionViewHeader::placeKeyMark() {
    if (!scroll_->hasFocus() || !ui::keyboardFocusShown() || keyItem_ < 0 ||
        keyItem_ >= static_cast<int>(views_.size())) {
        keyMark_->hide();
        return;
    }
    QWidget* view = views_[keyItem_];
    keyMark_->setGeometry(view->geometry().adjusted(-3, -3, 3, 3));
    keyMark_->raise();
    keyMark_->show();
    scroll_->ensureWidgetVisible(view, 8, 0);
}

bool PhotoCollectionViewHeader::keyEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key != Qt::Key_Left && key != Qt::Key_Right) || views_.empty()) return false;
        // Stops at both ends: with 19 examples, Right on item 18 stays at 18, and the key still
        // counts as handled.
        keyItem_ = std::clamp(keyItem_ + (key == Qt::Key_Left ? -1 : 1), 0, static_cast<int>(views_.size()) - 1);
        placeKeyMark();
        return true;
    }
    case QEvent::FocusIn:
        // The item is kept when the focus leaves, so coming back resumes at the same example.
        if (keyItem_ < 0) keyItem_ = 0;
        placeKeyMark();
        // Focus events are observed and passed on, so the scroll area still does its own focus
        // handling.
        return false;
    case QEvent::FocusOut:
        keyMark_->hide();
        return false;
    default:
        return false;
    }
}

// Each view tests the point in its own coordinates, which takes the scroll position into account.
// The caption and the gaps give null.
QWidget* PhotoCollectionViewHeader::viewAt(QPoint global) const {
    for (QWidget* view : views_)
        if (view->rect().contains(view->mapFromGlobal(global))) return view;
    return nullptr;
}

void PhotoCollectionViewHeader::scrollBy(int dx) {
    QScrollBar* bar = scroll_->horizontalScrollBar();
    // The bar clamps the value to its range, so scrolling past either end just stops there.
    bar->setValue(bar->value() + dx);
}

void PhotoCollectionViewHeader::resizeEvent(QResizeEvent*) { scroll_->setGeometry(rect()); }

bool PhotoCollectionViewHeader::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scroll_) return keyEvent(event);
    if (watched != row_ && watched != scroll_->viewport()) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) return false;
        pressed_ = true;
        dragged_ = false;
        // Kept in global coordinates because the row moves under the pointer during a drag, which
        // would shift local ones.
        pressAt_ = mouse->globalPosition().toPoint();
        pressScroll_ = scroll_->horizontalScrollBar()->value();
        return true;
    }
    case QEvent::MouseMove: {
        if (!pressed_) return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        const int dx = mouse->globalPosition().toPoint().x() - pressAt_.x();
        // Stays set until the next press, so dragging away and back to the start does not count as
        // a tap.
        if (!dragged_ && std::abs(dx) >= QApplication::startDragDistance()) dragged_ = true;
        // Measured from the press, not from the last move, so no error builds up: a start at 100
        // and a pull of 30 to the left give 130.
        if (dragged_) scroll_->horizontalScrollBar()->setValue(pressScroll_ - dx);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (!pressed_) return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        pressed_ = false;
        if (!dragged_) {
            QWidget* view = viewAt(mouse->globalPosition().toPoint());
            // Press and release must hit the same picture; sliding from one to its neighbour opens
            // neither.
            if (view && view == viewAt(pressAt_)) tapImageView(view);
        }
        return true;
    }
    case QEvent::Wheel: {
        // Either direction of the wheel moves the row sideways.
        auto* wheel = static_cast<QWheelEvent*>(event);
        const QPoint pixels = wheel->pixelDelta(), angle = wheel->angleDelta();
        const QPoint delta = pixels.isNull() ? angle / 2 : pixels;  // a notch (120) is 60 points
        // The larger axis wins, and a tie goes to the vertical one.
        const int d = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
        scrollBy(-d);
        return true;
    }
    default:
        return false;
    }
}

void PhotoCollectionViewHeader::tapImageView(QWidget* view) {
    if (!block || !view) return;
    // Tags start at 1, so a view without a tag reads as 0, becomes index -1 and is turned away
    // below.
    const int index = view->property("tag").toInt() - 1;
    if (index < 0 || index >= images_.size()) return;
    QString name = images_[index];
    name.chop(name.size() - name.lastIndexOf(QLatin1Char('.')));
    // The full picture is read here, on the calling thread, and is null when it cannot be found,
    // so `block` must be ready for that.
    block(view, examplePhoto(images_[index]), name);
}

}  // namespace library
