/*
 * Moves from one screen to another inside a container widget. animatedTransition wraps an animator
 * as the function a host runs: it builds a context holding the container and both views, and the
 * animator places the arriving view, drives the frames through ViewAnimation and ends with
 * completeTransition. That call leads back to the host's done callback, so a path that skips it
 * leaves the host waiting. The closures share ownership of the context but hold the views through
 * QPointer, since a view may be destroyed while the animation runs.
 */
#include "ui/ScreenTransitions.h"

#include "ui/AnimatedSnapshot.h"
#include "ui/Animation.h"
#include "ui/FluidView.h"

#include "foundation/AppSounds.h"

#include <QLoggingCategory>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace ui {

namespace {
const char* const kBarHiddenProperty = "quilloraNavigationBarHidden";

QTransform lerpTransform(const QTransform& a, const QTransform& b, double t) {
    // The nine entries are blended one by one, not the angle: half-way from identity to a 0.95
    // scale gives 0.975, but half-way to a turn only approximates half its angle.
    return QTransform(lerp(a.m11(), b.m11(), t), lerp(a.m12(), b.m12(), t), lerp(a.m13(), b.m13(), t),
                      lerp(a.m21(), b.m21(), t), lerp(a.m22(), b.m22(), t), lerp(a.m23(), b.m23(), t),
                      lerp(a.m31(), b.m31(), t), lerp(a.m32(), b.m32(), t), lerp(a.m33(), b.m33(), t));
}

void setAlpha(QWidget* view, double alpha) {
    if (view) AnimatedSnapshot::setOpacity(view, alpha);
}

// A perspective turn about the horizontal (x) or vertical (y) axis through the anchor, viewed
// from 900 points away.
QTransform turn(double radians, Qt::Axis axis, double scale = 1) {
    const double c = std::cos(radians), s = std::sin(radians);
    // The third column makes the perspective divisor. With 15 degrees and scale 0.95, a point 300
    // below the anchor gets 1 - 0.95 * 0.2588 * 300 / 900 = 0.918, so its x is scaled by 0.95 /
    // 0.918 = 1.035; a point 300 above gets 0.95 / 1.082 = 0.878. The lower edge comes nearer and
    // the upper one recedes.
    if (axis == Qt::XAxis) return QTransform(scale, 0, 0, 0, scale * c, -scale * s / 900, 0, 0, 1);
    return QTransform(scale * c, 0, -scale * s / 900, 0, scale, 0, 0, 0, 1);
}
}  // namespace

// ---- context, base

std::shared_ptr<TransitionContext> TransitionContext::make(QWidget* container, QWidget* from, QWidget* to,
                                                           std::function<void(bool finished)> complete,
                                                           bool cancelled) {
    auto context = std::make_shared<TransitionContext>();
    context->container_ = container;
    context->from_ = from;
    context->to_ = to;
    // Without a leaving view the initial frame falls back to the whole container, and without a
    // container to an empty rectangle.
    context->initial_ = from ? from->geometry() : (container ? container->rect() : QRect());
    context->final_ = container ? container->rect() : QRect();
    context->cancelled_ = cancelled;
    // Read once, here: setNavigationBarHidden on the arriving screen has to come before the
    // context is made, or contentFrame works with the old answer.
    context->destinationBarHidden_ = navigationBarHidden(to);
    context->complete_ = std::move(complete);
    return context;
}

void TransitionContext::completeTransition(bool finished) {
    ++completions_;
    // Only the first call reaches the callback, with the finished value it was given; later calls
    // just raise the counter and log.
    if (completions_ > 1) {
        qWarning("a transition completed more than once; the later completion is ignored");
        return;
    }
    // A copy: settling the stack may release the context that holds the original.
    if (auto complete = complete_) complete(finished);
}

void TransitionAnimationController::animateTransition(std::shared_ptr<TransitionContext> context) {
    // Stored before the two-view overload runs, because the animators and contentFrame read
    // context_ there.
    context_ = std::move(context);
    animateTransition(context_->fromView(), context_->toView());
}

QRect TransitionAnimationController::contentFrame(double barHeight) const {
    QRect frame = context_->containerView()->geometry();
    frame.moveTo(0, frame.y());
    // setY moves the top edge and leaves the bottom where it is: a 400 x 800 container at y 0 with
    // a 44 point bar gives (0, 44) and 400 x 756. A container that already sits lower in its
    // parent keeps its own y and loses no height.
    if (frame.y() == 0 && !context_->destinationNavigationBarHidden()) {
        frame.setY(static_cast<int>(barHeight));
    }
    return frame;
}

// ---- fade

void FadeAnimationController::animateTransition(QWidget* from, QWidget* to) {
    // A local copy for the closures: they keep this context alive and stay with it even if the
    // controller is given another one.
    auto context = context_;
    if (to) {
        to->setParent(context->containerView());
        to->setGeometry(contentFrame(44));
        to->show();
        // The arriving view goes to the bottom of the container, so the leaving view fades out
        // above it and uncovers it.
        to->lower();
    }
    QPointer<QWidget> f(from);
    ViewAnimation::run(context->containerView(), transitionDuration(*context), 0, TimingCurves::defaultCurve(),
                       [f](double t) { setAlpha(f, 1 - t); },
                       [f, context](bool finished) {
                           if (f) AnimatedSnapshot::release(f, context->transitionWasCancelled());
                           context->completeTransition(!context->transitionWasCancelled());
                       });
}

// ---- bounce

void BounceAnimationController::animateTransition(QWidget* from, QWidget* to) {
    auto context = context_;
    QWidget* container = context->containerView();
    const double d = transitionDuration(*context);
    QPointer<QWidget> f(from), t(to);
    auto add = [container](QWidget* v) {
        if (!v) return;
        v->setParent(container);
        v->show();
        v->raise();
    };
    // The view that moves is added last and so lies on top: the arriving one going forward, the
    // leaving one in reverse.
    if (reverse) {
        add(to);
        add(from);
    } else {
        add(from);
        add(to);
    }
    if (to) to->setGeometry(context->finalFrame());
    if (from) {
        // The leaving view keeps its size and is centred: 300 x 600 in a 400 x 800 container lands
        // at (50, 100). The end frame of the reverse move is computed from this position.
        const QSize size = context->initialFrame().size();
        from->setGeometry(QRect(QPoint((container->width() - size.width()) / 2, (container->height() - size.height()) / 2),
                                size));
    }
    if (!reverse) {
        const QPoint rest = to ? to->pos() : QPoint();
        const int drop = to ? to->height() : 0;
        // Starts one full height below its resting place and rises as p goes from 0 to 1; a p
        // beyond 1 carries it above the rest position before it settles. With no arriving view the
        // spring still runs, so the transition still completes.
        if (to) to->move(rest.x(), rest.y() + drop);
        ViewAnimation::spring(container, d * 1.5, 0, 0.8, 1,
                              [t, rest, drop](double p) {
                                  if (t) t->move(rest.x(), static_cast<int>(std::lround(rest.y() + drop * (1 - p))));
                              },
                              [f, context](bool) {
                                  if (f) f->hide();
                                  context->completeTransition(!context->transitionWasCancelled());
                              });
        return;
    }
    const QRect start = from ? from->geometry() : QRect();
    // For a centred view, twice its y plus its height is the container's height: y 100 and height
    // 600 give 800, so the view ends with its top edge at the container's bottom edge, just out of
    // sight.
    const QRect end(start.x(), 2 * start.y() + start.height(), start.width(), start.height());
    ViewAnimation::run(container, d, 0, TimingCurves::defaultCurve(),
                       [f, start, end](double p) {
                           if (f) f->setGeometry(lerpRect(start, end, p).toRect());
                       },
                       [f, context](bool) {
                           // After a cancelled dismissal the view must stay visible, as it is
                           // still the current one.
                           if (f && !context->transitionWasCancelled()) f->hide();
                           context->completeTransition(!context->transitionWasCancelled());
                       });
}

// ---- zoom

QTransform ZoomAnimationController::firstTransform() {
    return turn(std::numbers::pi / 12, Qt::XAxis, 0.95);
}
QTransform ZoomAnimationController::secondTransform() { return QTransform::fromScale(0.75, 0.75); }

void ZoomAnimationController::animateTransition(QWidget* from, QWidget* to) {
    auto context = context_;
    QWidget* container = context->containerView();
    const double T = duration;
    const QRect f = contentFrame(44);
    const QRect below(0, container->height(), container->width(), container->height());
    QPointer<QWidget> fv(from), tv(to);
    if (to) {
        to->setParent(container);
        to->show();
    }
    if (!reverse) {
        if (to) {
            to->raise();
            to->setGeometry(below);
        }
        ViewAnimation::run(container, 0.5 * T, 0, TimingCurves::defaultCurve(), [fv](double p) {
            auto* h = fv ? AnimatedSnapshot::of(fv) : nullptr;
            if (!h) return;
            // One run drives two stages. Up to p = 0.5 the leaving view tilts back and dims, so p
            // = 0.25 gives opacity 0.8; after that the tilt turns into a plain 0.75 scale and the
            // opacity is left alone.
            if (p < 0.5) {
                h->setExtraTransform(lerpTransform(QTransform(), firstTransform(), p * 2));
                h->setOpacity(lerp(1, 0.6, p * 2));
            } else {
                h->setExtraTransform(lerpTransform(firstTransform(), secondTransform(), p * 2 - 1));
            }
        });
        // The slide starts at 0.35 T, while the tilt is still running, and ends last, so the
        // completion hangs on this run and not on the one above.
        ViewAnimation::run(container, T, 0.35 * T, TimingCurves::defaultCurve(),
                           [tv, below, f](double p) {
                               if (tv) tv->setGeometry(lerpRect(below, f, p).toRect());
                           },
                           [fv, context](bool) {
                               if (fv) AnimatedSnapshot::release(fv, true);
                               context->completeTransition(true);
                           });
        return;
    }
    if (to) {
        // stackUnder works only between siblings, so the leaving view has to be a child of the
        // same container already.
        if (from) to->stackUnder(from);
        to->setGeometry(f);
        if (auto* h = AnimatedSnapshot::of(to)) {
            // Set before the delayed run below begins, so the view waits small and dim behind the
            // leaving one instead of showing at full size first.
            h->setScale(0.6, 0.6);
            h->setOpacity(0.6);
        }
    }
    ViewAnimation::run(container, 0.5 * T, 0.35 * T, TimingCurves::defaultCurve(),
                       [tv](double p) {
                           auto* h = tv ? AnimatedSnapshot::of(tv) : nullptr;
                           if (!h) return;
                           if (p < 0.5) {
                               const double k = p * 2;
                               // The view reaches full size and opacity by the middle of the run
                               // while it tilts; the second half only takes the tilt away again.
                               h->setScale(lerp(0.6, 1, k), lerp(0.6, 1, k));
                               h->setExtraTransform(lerpTransform(QTransform(), firstTransform(), k));
                               h->setOpacity(lerp(0.6, 1, k));
                           } else {
                               h->setExtraTransform(lerpTransform(firstTransform(), QTransform(), p * 2 - 1));
                           }
                       },
                       [tv, context](bool) {
                           if (tv) AnimatedSnapshot::release(tv, true);
                           context->completeTransition(true);
                       });
    const QRect start = from ? from->geometry() : QRect();
    // Ends at 0.5 T, before the delayed run above ends at 0.85 T, so it needs no completion of its
    // own.
    ViewAnimation::run(container, 0.5 * T, 0, TimingCurves::defaultCurve(), [fv, start, below](double p) {
        if (fv) fv->setGeometry(lerpRect(start, below, p).toRect());
    });
}

// ---- tile

TileAnimationController::Board TileAnimationController::boardFor(QSize size) {
    Board board;
    board.side = std::round(size.width() / 3.0);
    // Keeps the divisions below defined for a width of 0 or 1, where a third rounds to 0.
    if (board.side < 1) board.side = 1;
    // Rounding the side can add a column: width 400 gives side 133 and 400 / 133 = 3.01, so four
    // columns with the last mostly outside, while width 401 gives side 134 and three columns.
    // Tiles may reach past the right and bottom edges, but they leave no gap.
    board.columns = static_cast<int>(std::ceil(size.width() / board.side));
    board.rows = static_cast<int>(std::ceil(size.height() / board.side));
    return board;
}

namespace {
class TileBoard : public QWidget {
public:
    TileBoard(QWidget* parent, QImage from, QImage to, double T, bool reverse)
        : QWidget(parent), from_(std::move(from)), to_(std::move(to)) {
        setGeometry(parent->rect());
        board_ = TileAnimationController::boardFor(size());
        const double dx = reverse ? -width() : width(), dy = reverse ? -height() : height();
        const float L = std::sqrt(static_cast<float>(dx * dx + dy * dy));
        for (int r = 0; r < board_.rows; ++r) {
            for (int c = 0; c < board_.columns; ++c) {
                const QRectF tile(board_.side * c, board_.side * r, board_.side, board_.side);
                const QPointF o = reverse ? QPointF(tile.right() - width(), tile.bottom() - height()) : tile.topLeft();
                // The tile's distance along the board's diagonal, which sets when it starts. On
                // 300 x 400 the diagonal is 500, so the tile at (100, 0) has q = 100 * 300 / 500 =
                // 60. In reverse both the offset and the diagonal are negative, so q stays
                // positive and grows from the bottom right corner. An empty board has no tiles, so
                // L is not zero here.
                const double q = std::fabs(o.x() * dx + o.y() * dy) / L;
                tiles_.push_back({tile, TileAnimationController::tileDelay(T, q, L),
                                  TileAnimationController::tileDuration(T, L)});
                // The end of the last tile to finish; the caller runs the clock exactly this long.
                total_ = std::max(total_, tiles_.back().delay + tiles_.back().duration);
            }
        }
        show();
        raise();
    }
    double total() const { return total_; }
    void setTime(double seconds) {
        time_ = seconds;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), AppAppearanceBackground());
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const auto ease = TimingCurves::defaultCurve();
        for (const auto& tile : tiles_) {
            // The clamp holds a tile flat on the old picture until its delay has passed and flat
            // on the new one once its time is over.
            const double k = ease(std::clamp((time_ - tile.delay) / tile.duration, 0.0, 1.0));
            const double angle = std::numbers::pi * k;
            const bool front = angle < std::numbers::pi / 2;
            const QImage& image = front ? from_ : to_;
            // The back runs from -90 degrees to 0, not from 90 to 180, so the new picture is not
            // mirrored. At k = 0.75 the angle is 135 degrees and the new picture is drawn at -45.
            const double a = front ? angle : angle - std::numbers::pi;
            const QPointF c = tile.rect.center();
            // Qt applies the leftmost transform first: the tile's centre moves to the origin, the
            // turn happens there, then the tile moves back. setTransform replaces the previous
            // tile's transform, so turns do not add up.
            p.setTransform(QTransform::fromTranslate(-c.x(), -c.y()) * turn(a, Qt::YAxis) *
                           QTransform::fromTranslate(c.x(), c.y()));
            p.drawImage(tile.rect, image, tile.rect);
        }
    }

private:
    static QColor AppAppearanceBackground() { return QColor(0x25, 0x20, 0x1f); }
    struct Tile {
        QRectF rect;
        double delay, duration;
    };
    QImage from_, to_;
    TileAnimationController::Board board_{};
    std::vector<Tile> tiles_;
    double total_ = 0, time_ = 0;
};
}  // namespace

void TileAnimationController::animateTransition(QWidget* from, QWidget* to) {
    auto context = context_;
    QWidget* container = context->containerView();
    // Both views get their frames before they are grabbed, since the pictures are taken at the
    // size the views have then.
    if (from) from->setGeometry(context->initialFrame());
    if (to) {
        to->setParent(container);
        to->setGeometry(context->finalFrame());
        to->show();
    }
    QImage fromShot(container->size(), QImage::Format_ARGB32_Premultiplied);
    // A missing view is shown as a black picture of the container's size.
    fromShot.fill(Qt::black);
    QImage toShot = fromShot;
    if (from) fromShot = from->grab(from->rect()).toImage();
    if (to) toShot = to->grab(to->rect()).toImage();
    auto* board = new TileBoard(container, fromShot, toShot, transitionDuration(*context), reverse);
    const double total = board->total();
    QPointer<TileBoard> b(board);
    // The clock is linear because each tile applies its own easing when it is painted; a curve
    // here would ease the motion twice.
    ViewAnimation::run(container, total, 0, TimingCurves::curve(TimingCurves::linear()),
                       [b, total](double p) {
                           if (b) b->setTime(p * total);
                       },
                       [b, context](bool) {
                           delete b.data();
                           context->completeTransition(!context->transitionWasCancelled());
                       });
}

// ---- fluid

void FluidAnimationController::animateTransition(QWidget* from, QWidget* to) {
    auto context = context_;
    QWidget* container = context->containerView();
    if (to) {
        to->setParent(container);
        to->setGeometry(container->rect());
        to->show();
        to->raise();
    }
    // The liquid lives off screen; each frame its outline becomes the destination's mask.
    auto* fluid = new FluidView(nullptr, 0);
    // The size is set before the fill starts, and the outline is used as a mask in the arriving
    // view's coordinates without scaling.
    fluid->resize(from ? from->size() : container->size());
    fluid->updateStartElevation(0);
    fluid->fillDuration = 1.2;
    fluid->fillRepeatCount = 0;
    fluid->fillAutoReverse = false;
    fluid->beginAnimating();
    fluid->fillTo(1.0);
    const bool flip = !reverse;
    QPointer<QWidget> t(to), f(from);
    auto* link = new DisplayLink(
        [t, fluid, flip] {
            if (!t) return;
            QPainterPath path = fluid->liquidPath();
            // Maps y to height - y, mirroring the outline top to bottom: with height 800, y = 100
            // becomes 700. Only the forward direction does this.
            if (flip) path = QTransform(1, 0, 0, -1, 0, fluid->height()).map(path);
            t->setMask(QRegion(path.toFillPolygon().toPolygon()));
        },
        container);
    link->start();
    ViewAnimation::after(container, fluid->fillDuration, [=] {
        // The link's closure holds a plain pointer to the fluid view, so the link has to stop
        // before that view is deleted. The view has no parent and is deleted by hand.
        link->stop();
        link->deleteLater();
        delete fluid;
        // Without this the arriving view would stay clipped to the last outline.
        if (t) t->clearMask();
        if (f && !context->transitionWasCancelled()) f->hide();
        context->completeTransition(!context->transitionWasCancelled());
    });
}

// ---- edit

QRect EditScreen::restingGraphicsFrame() const {
    const ContentView* graphics = graphicsView();
    return graphics ? graphics->geometry() : QRect();
}

QRectF EditViewAnimationController::rectForImage(const QImage& image, const QWidget* view) {
    if (!view) return {};
    return rectForImage(image, view->rect());
}

QRectF EditViewAnimationController::rectForImage(const QImage& image, const QRect& frame) {
    // The picture is fitted whole and centred, and the frame's own offset is kept: 800 x 400 in a
    // 400 x 400 frame at (0, 100) gives 400 x 200 at (0, 200).
    const QSizeF size = aspectFitSize(QSizeF(image.size()), QSizeF(frame.size()));
    return QRectF(frame.x() + (frame.width() - size.width()) / 2, frame.y() + (frame.height() - size.height()) / 2,
                  size.width(), size.height());
}

void EditViewAnimationController::animateTransition(QWidget* from, QWidget* to) {
    auto context = context_;
    QWidget* container = context->containerView();
    if (to) {
        to->setParent(container);
        to->setGeometry(contentFrame(44));
        to->show();
        to->lower();
    }
    const double d = transitionDuration(*context);
    QPointer<QWidget> f(from);
    // The leaving screen is gone after half the flight. This run does not complete the transition;
    // the spring below does, after the picture has landed.
    ViewAnimation::run(container, d * 0.5, 0, TimingCurves::defaultCurve(), [f](double t) { setAlpha(f, 1 - t); },
                       [f, context](bool) {
                           if (f) AnimatedSnapshot::release(f, context->transitionWasCancelled());
                       });

    QWidget* fromImage = fromImageView();
    QWidget* toImage = toImageView();
    auto mapped = [container](QWidget* view, QRect frame) -> QRectF {
        // The frames are in the coordinates of the view's parent. A view without a parent has
        // nothing to map from, so its frame is taken as the container's already. mapTo needs the
        // container to be an ancestor of that parent.
        if (!view || !view->parentWidget()) return QRectF(frame);
        return QRectF(QRect(view->parentWidget()->mapTo(container, frame.topLeft()), frame.size()));
    };
    const QRectF S = mapped(fromImage, fromImageViewFrame());
    const QRectF T = mapped(toImage, toImageViewFrame());
    const QImage picture = image();
    // The picture where it rests in the edit screen: after the screen's layout, not where its
    // container is while a panel it opens with is still moving in.
    ContentView* graphics = editScreen ? editScreen->graphicsView() : nullptr;
    QRectF G;
    if (graphics) {
        const QRect rest = editScreen->restingGraphicsFrame();
        G = rectForImage(picture, rest);
        // The resting frame is relative to the graphics view's parent, so the parent's offset in
        // the container is added.
        if (QWidget* parent = graphics->parentWidget()) G.translate(parent->mapTo(container, QPoint(0, 0)));
    }
    const QRectF start = reverse ? G : S;
    const QRectF end = reverse ? T : G;

    auto* flying = new ImageView(picture, container);
    flying->setObjectName(QStringLiteral("editFlightPicture"));
    auto* toImageAsView = dynamic_cast<ImageView*>(toImage);
    // On the way back the flying copy takes the target's content mode, and below its crop too, so
    // that it matches the view it lands on; otherwise it fills its frame.
    flying->setContentMode(reverse && toImageAsView ? toImageAsView->contentMode() : ContentMode::AspectFill);
    if (reverse && toImageAsView && toImageAsView->contentMode() == ContentMode::AspectFill) {
        const QRectF r = toImageAsView->contentsRect();
        if (!r.isNull() && r != QRectF(0, 0, 1, 1)) flying->setContentsRect(r);
    }
    const double relativeRadius = editScreen ? editScreen->relativeCornerRadius() : 0;
    // The radius is a share of the longer side at rest: 0.1 on a 300 x 200 picture gives 30. It is
    // not changed during the flight.
    if (relativeRadius != 0) flying->setCornerRadius(relativeRadius * std::max(G.width(), G.height()));
    flying->setGeometry(start.toRect());
    flying->show();
    flying->raise();
    // Both real pictures are made transparent so that only the flying copy is seen; the completion
    // code below has to restore them on each path.
    setAlpha(fromImage, 0);
    setAlpha(toImage, 0);
    if (!reverse) {
        foundation::AppSounds::playSound(foundation::Sound::EditTransition);
        if (editScreen) editScreen->beginWaveAnimation(container, G);
    }
    QPointer<ImageView> fly(flying);
    QPointer<QWidget> fromI(fromImage), toI(toImage);
    const bool back = reverse;
    EditScreen* edit = editScreen;
    QPointer<QWidget> containerAlive(container);
    ViewAnimation::spring(container, d, 0, 0.7, 1,
                          [fly, start, end](double t) {
                              if (fly) fly->setGeometry(lerpRect(start, end, t).toRect());
                          },
                          [=](bool) {
                              auto finish = [=] {
                                  // The target picture appears first, under the flying copy, so
                                  // removing or fading the copy leaves no empty moment.
                                  setAlpha(toI, 1);
                                  // Without its container (the screens went with it) the
                                  // transition ends at once.
                                  if (back || !containerAlive) {
                                      setAlpha(fromI, 1);
                                      delete fly.data();
                                      context->completeTransition(!context->transitionWasCancelled());
                                      return;
                                  }
                                  ViewAnimation::run(container, d * 0.75, 0, TimingCurves::defaultCurve(),
                                                     [fly](double t) { setAlpha(fly, 1 - t); },
                                                     [=](bool) {
                                                         setAlpha(fromI, 1);
                                                         delete fly.data();
                                                         context->completeTransition(
                                                             !context->transitionWasCancelled());
                                                     });
                              };
                              // Going forward, the copy stays in place until the edit screen has
                              // its picture. The screen has to call finish in the end: nothing
                              // else here completes the transition or restores the source picture.
                              if (!back && edit && containerAlive)
                                  edit->whenImageLoaded(finish);
                              else
                                  finish();
                          });
}

// ---- the screens' bar, and the transition a host runs

void setNavigationBarHidden(QWidget* screen, bool hidden) {
    if (screen) screen->setProperty(kBarHiddenProperty, hidden);
}

bool navigationBarHidden(const QWidget* screen) {
    // A screen that was never marked has no such property, and an invalid variant converts to
    // false, so its bar counts as shown.
    return screen && screen->property(kBarHiddenProperty).toBool();
}

ScreenHost::Transition animatedTransition(std::shared_ptr<TransitionAnimationController> animator,
                                          QWidget* container,
                                          std::function<std::pair<QWidget*, QWidget*>()> screens) {
    QPointer<QWidget> c(container);
    return [animator = std::move(animator), c, screens = std::move(screens)](std::function<void()> done) {
        // With nothing to animate, the host is still told at once that the change has ended.
        if (!c || !animator) return done();
        // The views are asked for when the transition runs, not when it is built, so they match
        // the stack at that moment.
        const auto [from, to] = screens ? screens() : std::pair<QWidget*, QWidget*>();
        QPointer<QWidget> arriving(to);
        // Held until the loop's next turn: the animator's own code may still run after it
        // completed the move.
        auto holder = std::make_shared<std::shared_ptr<TransitionAnimationController>>(animator);
        animator->animateTransition(TransitionContext::make(c, from, to, [holder, c, arriving, done](bool) {
            // Some animators end with the arriving view below the bar; here it gets the whole
            // container, before the host's callback runs. The finished flag is not passed on, so a
            // cancelled move calls done as well.
            if (c && arriving) arriving->setGeometry(c->rect());
            QTimer::singleShot(0, [holder] { holder->reset(); });
            done();
        }));
    };
}

}  // namespace ui
