#include "ui/ElasticView.h"

#include "ui/Artwork.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ui {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr int kDivisions = 3;
constexpr double kPointSide = 10;
// A 100 x 100 point item of density 1 has mass 1; a push of magnitude 1 gives it 100 points/s.
double massFor(double density) { return std::max(1e-6, density * kPointSide * kPointSide / 10000.0); }

}  // namespace

ElasticView::ElasticView(QWidget* parent, QSizeF size, QColor color, double elasticity, double density,
                         double damping, double frequency)
    : QWidget(parent), fillColor(color), elasticity(elasticity), density(density), damping(damping),
      frequency(frequency), viewSize_(size) {
    setAttribute(Qt::WA_NoSystemBackground);
    resize(static_cast<int>(size.width()), static_cast<int>(size.height()));
    link_ = new DisplayLink([this] {
        const double now = MediaClock::now();
        const double dt = lastTick_ < 0 ? 1 / 60.0 : std::clamp(now - lastTick_, 0.0, 0.1);
        lastTick_ = now;
        if (simulating_) step(dt);
        if (simulating_ || redrawing_) update();
        if (!simulating_ && !redrawing_) {
            link_->stop();
            lastTick_ = -1;
        }
    }, this);
    attach();
}

void ElasticView::attach() {
    attachedSize_ = size();
    rest_.clear();
    const QRectF b(0, 0, width(), height());
    for (int i = 0; i < kDivisions; ++i)
        for (int j = 0; j < kDivisions; ++j)
            rest_.push_back(QPointF(b.x() + b.width() * 0.5 - viewSize_.width() * 0.5 + j * viewSize_.width() / 2 + kPointSide / 2,
                                    b.y() + b.height() * 0.5 - viewSize_.height() * 0.5 + i * viewSize_.height() / 2 + kPointSide / 2));
    position_ = rest_;
    velocity_.assign(rest_.size(), QPointF(0, 0));
    mass_.assign(rest_.size(), massFor(density));
    springs_.clear();
    // Joined where one coordinate differs by exactly the column spacing (both directions use it).
    const double g = viewSize_.width() / (kDivisions - 1);
    for (int a = 0; a < 9; ++a)
        for (int b2 = 0; b2 < 9; ++b2) {
            const QPointF d = rest_[a] - rest_[b2];
            if (d.x() == g || d.y() == g) springs_.push_back({a, b2, std::hypot(d.x(), d.y())});
        }
    springCount_.assign(rest_.size(), 0);
    for (const auto& spring : springs_) {
        ++springCount_[spring.a];
        ++springCount_[spring.b];
    }
}

double ElasticView::displacement() const {
    double m = 0;
    for (std::size_t k = 0; k < rest_.size(); ++k) m = std::max(m, std::hypot(position_[k].x() - rest_[k].x(), position_[k].y() - rest_[k].y()));
    return m;
}

double ElasticView::speed() const {
    double m = 0;
    for (const auto& v : velocity_) m = std::max(m, std::hypot(v.x(), v.y()));
    return m;
}

void ElasticView::step(double seconds) {
    const int substeps = std::max(1, static_cast<int>(std::ceil(seconds * 1200)));
    const double dt = seconds / substeps;
    const double w = 2 * kPi * std::max(0.0, frequency);
    for (int s = 0; s < substeps; ++s) {
        std::vector<QPointF> force(position_.size(), QPointF(0, 0));
        for (std::size_t k = 0; k < position_.size(); ++k) force[k] += QPointF(0, gravity_ * 1000 * mass_[k]);
        for (const auto& spring : springs_) {
            // Each spring pulls both ends towards its rest length, damped along its direction. Its
            // stiffness follows the lighter end, shared among that end's springs, so that a point
            // swings at about `frequency` with about `damping` of critical damping.
            const QPointF d = position_[spring.b] - position_[spring.a];
            const double length = std::hypot(d.x(), d.y());
            if (length < 1e-9) continue;
            const QPointF u = d / length;
            const bool aLighter = mass_[spring.a] <= mass_[spring.b];
            const double m = (aLighter ? mass_[spring.a] : mass_[spring.b]) /
                             std::max(1, springCount_[aLighter ? spring.a : spring.b]);
            const double k = m * w * w;
            const double c = 2 * damping * std::sqrt(k * m);
            const QPointF dv = velocity_[spring.b] - velocity_[spring.a];
            const double f = k * (length - spring.rest) + c * (dv.x() * u.x() + dv.y() * u.y());
            force[spring.a] += u * f;
            force[spring.b] -= u * f;
        }
        for (std::size_t k = 0; k < position_.size(); ++k) {
            velocity_[k] += force[k] / mass_[k] * dt;
            position_[k] += velocity_[k] * dt;
            if (collides_) {
                const double r = kPointSide / 2;
                if (position_[k].y() > height() - r) {
                    position_[k].setY(height() - r);
                    velocity_[k].setY(-velocity_[k].y() * std::min(1.0, elasticity));
                }
                if (position_[k].x() < r || position_[k].x() > width() - r) {
                    position_[k].setX(std::clamp(position_[k].x(), r, width() - r));
                    velocity_[k].setX(-velocity_[k].x() * std::min(1.0, elasticity));
                }
                if (position_[k].y() < r) {
                    position_[k].setY(r);
                    velocity_[k].setY(-velocity_[k].y() * std::min(1.0, elasticity));
                }
            }
        }
    }
    // At rest: nothing moves (under gravity, nothing moves and nothing is pulled any more).
    if (speed() < 0.5 && (gravity_ != 0 || displacement() < 0.05)) {
        if (gravity_ == 0) position_ = rest_;
        velocity_.assign(velocity_.size(), QPointF(0, 0));
        simulating_ = false;
    }
}

void ElasticView::beginAnimating(double seconds) {
    redrawing_ = true;
    if (stopLater_) stopLater_->cancel();
    if (seconds != 0) stopLater_ = ViewAnimation::after(this, seconds, [this] { finishAnimating(); });
    link_->start();
}

void ElasticView::finishAnimating() {
    redrawing_ = false;
}

void ElasticView::beginDefaultPushAnimation(double magnitude) {
    // The previous push's pins end; this push pins the middles and the centre again.
    if (!simulating_ && size() != attachedSize_) attach();
    beginAnimating(1);
    const QPointF centre = position_[4];
    for (int k = 0; k < 9; ++k) {
        if (k % 2 == 1 || k == 4) {
            mass_[k] = massFor(10000);
            continue;
        }
        mass_[k] = massFor(density);
        const QPointF d = position_[k] - centre;
        const double length = std::hypot(d.x(), d.y());
        if (length > 0) velocity_[k] += d / length * (magnitude * 100 / mass_[k]);
    }
    simulating_ = true;
    link_->start();
}

void ElasticView::setGravity(double magnitude) {
    if (!simulating_ && size() != attachedSize_) attach();
    gravity_ = magnitude;
    if (magnitude != 0) {
        simulating_ = true;
        link_->start();
    }
}

void ElasticView::setImage(const QImage& image, const QColor& tint) {
    image_ = Artwork::tinted(image, tint);
    fillColor = Qt::transparent;
    update();
}

QPainterPath ElasticView::viewPath() const {
    QPainterPath path;
    const auto& p = position_;
    path.moveTo(p[0]);
    path.quadTo(p[1], p[2]);
    path.quadTo(p[5], p[8]);
    path.quadTo(p[7], p[6]);
    path.quadTo(p[3], p[0]);
    return path;
}

void ElasticView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (fillColor.alpha() > 0) painter.fillPath(viewPath(), fillColor);
    if (!image_.isNull()) {
        QTransform t;
        const double w = image_.width(), h = image_.height();
        const QPolygonF from({QPointF(0, 0), QPointF(w, 0), QPointF(w, h), QPointF(0, h)});
        const QPolygonF to({position_[0], position_[2], position_[8], position_[6]});
        if (QTransform::quadToQuad(from, to, t)) {
            painter.setTransform(t);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QPointF(0, 0), image_);
        }
    }
}

void ElasticView::hideEvent(QHideEvent*) { redrawing_ = false; }

void ElasticView::resizeEvent(QResizeEvent*) {
    // The grid stays centred in the view while it rests.
    if (!simulating_) {
        attach();
        update();
    }
}

}  // namespace ui
