#include "ui/ElasticView.h"

#include "ui/Artwork.h"

#include <QPainter>
#include <QPixmap>

#include <functional>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ui {

namespace {
constexpr int kDivisions = 3;
constexpr double kPointSide = 10;
// Points meeting the floor slower than this (points/s) stay on it instead of bouncing, so that a
// resting grid is not kept hopping by gravity's pull of a single step.
constexpr double kRestingSpeed = 20;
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
    const double w = 2 * std::numbers::pi * std::max(0.0, frequency);
    // Stretched, a spring's stiffness follows its lighter end, shared among that end's springs, so
    // that a point thrown outwards swings back at about `frequency` with about `damping` of
    // critical damping. Squeezed, every spring is a two-body oscillator of its own (stiffness from
    // the reduced mass of its ends, so the pair swings at `frequency` whatever else pulls on them).
    // Shared stiffness alone leaves the grid so soft against squashing that a hard landing presses
    // the rows past one another; the springs only keep lengths, so the inverted grid then rests as
    // it is. The stiffer squeeze keeps the grid's shape through a landing at full speed.
    std::vector<double> stiffness(springs_.size()), dampingCoefficient(springs_.size());
    std::vector<double> stretch(springs_.size()), stretchDamping(springs_.size());
    std::vector<double> pointStiffness(position_.size(), 0);  // the stiffest case: all squeezed
    std::vector<int> counts(position_.size(), 0);
    for (const auto& spring : springs_) ++counts[spring.a], ++counts[spring.b];
    for (std::size_t i = 0; i < springs_.size(); ++i) {
        const double ma = mass_[springs_[i].a], mb = mass_[springs_[i].b];
        const int lighter = ma <= mb ? springs_[i].a : springs_[i].b;
        const double shared = std::min(ma, mb) / std::max(1, counts[lighter]);
        const double reduced = ma * mb / (ma + mb);
        stretch[i] = shared * w * w;
        stretchDamping[i] = 2 * damping * shared * w;
        stiffness[i] = reduced * w * w;
        dampingCoefficient[i] = 2 * damping * reduced * w;
        pointStiffness[springs_[i].a] += stiffness[i];
        pointStiffness[springs_[i].b] += stiffness[i];
    }
    // Substeps sized to the stiffest point, so that the step stays well inside the stable range of
    // the semi-implicit Euler step (omega * dt <= 0.25), and never longer than 1/1200 s.
    double omega = 0;
    for (std::size_t k = 0; k < position_.size(); ++k) omega = std::max(omega, std::sqrt(pointStiffness[k] / mass_[k]));
    const double longest = std::min(1 / 1200.0, omega > 0 ? 0.25 / omega : 1.0);
    const int substeps = std::clamp(static_cast<int>(std::ceil(seconds / longest)), 1, 20000);
    const double dt = seconds / substeps;
    const double r = kPointSide / 2;
    const double bounce = std::clamp(elasticity, 0.0, 1.0);
    for (int s = 0; s < substeps; ++s) {
        std::vector<QPointF> force(position_.size(), QPointF(0, 0));
        for (std::size_t k = 0; k < position_.size(); ++k) force[k] += QPointF(0, gravity_ * 1000 * mass_[k]);
        for (std::size_t i = 0; i < springs_.size(); ++i) {
            const Spring& spring = springs_[i];
            const QPointF d = position_[spring.b] - position_[spring.a];
            const double length = std::hypot(d.x(), d.y());
            if (length < 1e-9) continue;
            const QPointF u = d / length;
            const QPointF dv = velocity_[spring.b] - velocity_[spring.a];
            const bool squeezed = length < spring.rest;
            const double f = (squeezed ? stiffness[i] : stretch[i]) * (length - spring.rest) +
                             (squeezed ? dampingCoefficient[i] : stretchDamping[i]) * (dv.x() * u.x() + dv.y() * u.y());
            force[spring.a] += u * f;
            force[spring.b] -= u * f;
        }
        for (std::size_t k = 0; k < position_.size(); ++k) {
            velocity_[k] += force[k] / mass_[k] * dt;
            position_[k] += velocity_[k] * dt;
        }
        // The points are solid 10 x 10 items: two never come closer than one point side, so a
        // squashed grid stacks its points instead of letting them pass through one another.
        for (std::size_t a = 0; a < position_.size(); ++a)
            for (std::size_t b = a + 1; b < position_.size(); ++b) {
                const QPointF d = position_[b] - position_[a];
                const double length = std::hypot(d.x(), d.y());
                if (length >= kPointSide) continue;
                const QPointF u = length > 1e-9 ? d / length : QPointF(0, b > a ? 1 : -1);
                const double wa = 1 / mass_[a], wb = 1 / mass_[b];
                const double overlap = kPointSide - length;
                position_[a] -= u * (overlap * wa / (wa + wb));
                position_[b] += u * (overlap * wb / (wa + wb));
                const QPointF dv = velocity_[b] - velocity_[a];
                const double closing = dv.x() * u.x() + dv.y() * u.y();
                if (closing < 0) {
                    const double impulse = -closing / (wa + wb);
                    velocity_[a] -= u * (impulse * wa);
                    velocity_[b] += u * (impulse * wb);
                }
            }
        if (collides_) {
            for (std::size_t k = 0; k < position_.size(); ++k) {
                if (position_[k].y() > height() - r) {
                    position_[k].setY(height() - r);
                    if (velocity_[k].y() > 0) velocity_[k].setY(velocity_[k].y() > kRestingSpeed ? -velocity_[k].y() * bounce : 0);
                }
                if (position_[k].y() < r) {
                    position_[k].setY(r);
                    if (velocity_[k].y() < 0) velocity_[k].setY(-velocity_[k].y() * bounce);
                }
                if (position_[k].x() < r || position_[k].x() > width() - r) {
                    const bool left = position_[k].x() < r;
                    position_[k].setX(std::clamp(position_[k].x(), r, width() - r));
                    if (left ? velocity_[k].x() < 0 : velocity_[k].x() > 0) velocity_[k].setX(-velocity_[k].x() * bounce);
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

void ElasticView::setContentView(QWidget* view) {
    if (content_ && content_ != view) delete content_.data();
    content_ = view;
    if (view) {
        view->setParent(this);
        view->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Centred on the middle point, though only its warped picture is drawn.
        view->move((position_[4] - QPointF(view->width(), view->height()) / 2).toPoint());
        view->hide();
    }
    fillColor = Qt::transparent;
    update();
}

double ElasticView::angleBetween(QPointF from, QPointF to) {
    return static_cast<float>(std::atan2(to.y() - from.y(), to.x() - from.x()));
}

double ElasticView::distanceFrom(QPointF from, QPointF to) { return std::hypot(to.x() - from.x(), to.y() - from.y()); }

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
    const QPolygonF corners({position_[0], position_[2], position_[8], position_[6]});
    auto warp = [&](QSizeF size, const std::function<void()>& draw) {
        QTransform t;
        const double w = size.width(), h = size.height();
        const QPolygonF from({QPointF(0, 0), QPointF(w, 0), QPointF(w, h), QPointF(0, h)});
        if (w <= 0 || h <= 0 || !QTransform::quadToQuad(from, corners, t)) return;
        painter.save();
        painter.setTransform(t);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        draw();
        painter.restore();
    };
    if (content_) {
        const QPixmap picture = content_->grab();
        warp(content_->size(), [&] { painter.drawPixmap(QPointF(0, 0), picture); });
    } else if (!image_.isNull()) {
        warp(image_.size(), [&] { painter.drawImage(QPointF(0, 0), image_); });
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
