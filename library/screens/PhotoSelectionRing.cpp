#include "library/screens/PhotoSelectionRing.h"

#include "ui/AppAppearance.h"

#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <cmath>

namespace library {

namespace {

// The light frame drawn over a progress decorator, 2 points wide, inside its bounds.
class DecoratorBorder : public QWidget {
public:
    explicit DecoratorBorder(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(parent->rect());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (parentWidget() && size() != parentWidget()->size()) resize(parentWidget()->size());
        QPainter painter(this);
        painter.setPen(QPen(ui::AppAppearance::defaultLightColor(), kBorderWidth, Qt::SolidLine, Qt::SquareCap,
                            Qt::MiterJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(rect()).adjusted(kBorderWidth / 2, kBorderWidth / 2, -kBorderWidth / 2, -kBorderWidth / 2));
    }

private:
    static constexpr double kBorderWidth = 2;
};

// The faint black shadow under a progress decorator, without offset: the decorator's frame and
// disc blurred, spreading a few points around it. It sits behind the decorator in the
// decorator's parent, follows it and goes with it.
class DecoratorShadow : public QWidget {
public:
    static constexpr int kSpread = 4;

    explicit DecoratorShadow(ui::CircularProgressView* ring)
        : QWidget(ring->parentWidget()), ring_(ring), ringWidget_(ring) {
        setObjectName(QStringLiteral("progressShadow"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        ring->installEventFilter(this);
        connect(ring, &QObject::destroyed, this, &QObject::deleteLater);
        follow();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == ringWidget_) {
            switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
                follow();
                break;
            default: break;
            }
        }
        return false;
    }

    void paintEvent(QPaintEvent*) override {
        if (!ring_) return;
        // The shape the shadow is cast by (the frame, and the disc as faint as it is drawn),
        // blurred by a box filter run twice.
        QImage shape(size(), QImage::Format_Alpha8);
        shape.fill(0);
        {
            QPainter p(&shape);
            p.setRenderHint(QPainter::Antialiasing);
            const QRectF frame = QRectF(kSpread, kSpread, ring_->width(), ring_->height());
            p.setPen(QPen(Qt::black, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRect(frame.adjusted(1, 1, -1, -1));
            // The disc casts as much shadow as it covers: as little as its faint colour.
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, ring_->circleColor.alpha()));
            p.drawEllipse(frame);
        }
        const QImage blurred = boxBlurred(boxBlurred(shape));
        QImage shadow(size(), QImage::Format_ARGB32_Premultiplied);
        shadow.fill(Qt::transparent);
        for (int y = 0; y < shadow.height(); ++y) {
            const uchar* a = blurred.constScanLine(y);
            auto* out = reinterpret_cast<QRgb*>(shadow.scanLine(y));
            for (int x = 0; x < shadow.width(); ++x)
                out[x] = qRgba(0, 0, 0, static_cast<int>(std::lround(a[x] * PhotoSelectionRing::kDecoratorShadowOpacity)));
        }
        QPainter painter(this);
        painter.drawImage(0, 0, shadow);
    }

private:
    void follow() {
        if (!ringWidget_) return;
        setGeometry(ringWidget_->geometry().adjusted(-kSpread, -kSpread, kSpread, kSpread));
        setVisible(!ringWidget_->isHidden());
        stackUnder(ringWidget_);
    }

    static QImage boxBlurred(const QImage& alpha) {
        constexpr int r = kSpread / 2;
        QImage out = alpha;
        const int w = alpha.width(), h = alpha.height();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int sum = 0, n = 0;
                for (int dy = -r; dy <= r; ++dy)
                    for (int dx = -r; dx <= r; ++dx) {
                        const int sx = x + dx, sy = y + dy;
                        if (sx < 0 || sy < 0 || sx >= w || sy >= h) {
                            ++n;
                            continue;
                        }
                        sum += alpha.constScanLine(sy)[sx];
                        ++n;
                    }
                out.scanLine(y)[x] = static_cast<uchar>(sum / n);
            }
        return out;
    }

    QPointer<ui::CircularProgressView> ring_;
    // The same ring as a widget: its moves and its hiding are followed while it goes too, when its
    // QWidget part is all that is left of it.
    QPointer<QWidget> ringWidget_;
};

}  // namespace

ui::CircularProgressView* PhotoSelectionRing::progressDecoratorViewOfSize(QSize size, QWidget* parent) {
    // A light pie filling clockwise from 12 o'clock, square ends, no label, framed in the light
    // colour over a faint shadow.
    auto* ring = new ui::CircularProgressView(parent);
    ring->setGeometry(QRect(QPoint(0, 0), size));
    ring->relativeThickness = 1;
    ring->clockwise = true;
    ring->inverted = false;
    ring->roundedCorners = false;
    ring->progressColor = ui::AppAppearance::defaultLightColor();
    ring->circleColor = QColor(0, 0, 0, 50);
    auto* border = new DecoratorBorder(ring);
    border->setObjectName(QStringLiteral("border"));
    border->raise();
    if (parent) new DecoratorShadow(ring);
    return ring;
}

PhotoSelectionRing::PhotoSelectionRing(QWidget& host, std::function<std::optional<QRect>()> reference)
    : host_(host), reference_(std::move(reference)) {}

PhotoSelectionRing::~PhotoSelectionRing() { delete view_.data(); }

void PhotoSelectionRing::setProgressViewShowing(bool showing, double progress) {
    if (!showing) {
        if (!view_) return;
        delete view_.data();
        pause_.reset();
        emit shownChanged(false);
        return;
    }
    if (!view_ && progress != 1) {
        if (const std::optional<QRect> reference = reference_()) {
            pause_.emplace();
            view_ = progressDecoratorViewOfSize(QSize(20, 20), &host_);
            view_->setObjectName(QStringLiteral("progressView"));
            view_->move(reference->right() + 1 - 20 - 5, reference->top() + 5);
            view_->show();
            view_->raise();
            emit shownChanged(true);
        }
    }
    if (view_) view_->setProgress(progress);
}

}  // namespace library
