/*
 * Moves one picture between two screens by flying a snapshot of it over both. An End describes
 * where the picture sits on a screen and how to hide it there; present() and dismiss() build one
 * for the crop view and one for the edit picture and hand them to animate(). That hides both real
 * pictures, flies the snapshot from source to target, shows the target, fades the snapshot out and
 * then shows the source again. The callbacks run later, when widgets may be gone, so they hold
 * them through QPointer.
 */
#include "app/screens/CropTransition.h"

#include "app/screens/CropViewController.h"
#include "ui/Animation.h"
#include "ui/AnimatedSnapshot.h"
#include "ui/ImageView.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>

namespace screens {

SnapshotView::SnapshotView(const QImage& image, bool fill, QWidget* parent)
    : QWidget(parent), image_(image), fill_(fill) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The default name marks the flying picture; animate() renames the copy used for the fade, so
    // the two can be told apart among the container's children.
    setObjectName(QString::fromLatin1(kObjectName));
}

void SnapshotView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Fading works through the painter: the animations lower alpha and call update(), and no
    // graphics effect is needed.
    p.setOpacity(alpha);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    ui::drawImage(p, image_, QRectF(rect()), fill_ ? ui::ContentMode::AspectFill : ui::ContentMode::AspectFit);
}

CropTransition::End CropTransition::editEnd(QWidget* picture) {
    End end;
    end.widget = picture;
    end.frame = picture ? QRectF(picture->rect()) : QRectF();
    QPointer<QWidget> guard(picture);
    // The guard matters because this runs again when the flight ends, by which time the picture
    // may have been destroyed. A null picture gives an end that does nothing here.
    end.setVisible = [guard](bool visible) {
        if (guard) ui::AnimatedSnapshot::setOpacity(guard, visible ? 1 : 0);
    };
    return end;
}

CropTransition::End CropTransition::cropEnd(CropViewController* crop) {
    End end;
    CropView* view = crop->cropView();
    end.widget = view;
    const bool cropped = crop->isCropped();
    end.frame = cropped ? view->cropRectFrameOnScreen() : view->imageFrameOnScreen();
    QPointer<CropView> guard(view);
    // The cropped flag is captured by value, so a rectangle hidden at the start is also shown at
    // the end, even if the crop state changes in between.
    end.setVisible = [guard, cropped](bool visible) {
        if (!guard) return;
        if (cropped) guard->setCropRectHidden(!visible);
        guard->setPictureHidden(!visible);
    };
    return end;
}

void CropTransition::animate(QWidget* container, QWidget* outgoing, QWidget* incoming, const End& source,
                             const End& target, const QImage& snapshot, bool reverse,
                             std::function<void(bool)> completion) {
    const double d = kDuration;
    // Reparenting hides a widget, so show() has to follow it.
    incoming->setParent(container);
    incoming->setGeometry(container->rect());
    incoming->show();
    incoming->lower();
    // Delivers the pending layout request now instead of on the next event loop pass, since the
    // positions are mapped right below.
    QCoreApplication::sendPostedEvents(incoming, QEvent::LayoutRequest);

    // Maps an end into the container's coordinates, for which its widget must lie inside the
    // container. The corner is rounded to whole pixels, the size is not. An end without a widget
    // gives an empty rectangle at the origin.
    const auto inContainer = [container](const End& end) {
        return end.widget ? QRectF(end.widget->mapTo(container, end.frame.topLeft().toPoint()), end.frame.size())
                          : QRectF();
    };
    const QRectF A = inContainer(source), B = inContainer(target);
    // Both pictures are hidden before the grab below; otherwise the fading copy would contain the
    // picture a second time, next to the flying one.
    if (source.setVisible) source.setVisible(false);
    if (target.setVisible) target.setVisible(false);

    // The old screen fades in half the time as a picture of itself, then is taken out of the
    // container: its own views carry opacity effects, which cannot be drawn inside another one.
    auto* fading = new SnapshotView(outgoing->grab().toImage(), true, container);
    fading->setObjectName(QStringLiteral("cropTransitionFade"));
    fading->setGeometry(outgoing->geometry());
    fading->show();
    outgoing->hide();
    QPointer<SnapshotView> fadingGuard(fading);
    QPointer<QWidget> out(outgoing);
    ui::ViewAnimation::run(container, d / 2,
                           [fadingGuard](double t) {
                               if (!fadingGuard) return;
                               fadingGuard->alpha = 1 - t;
                               fadingGuard->update();
                           },
                           [out, fadingGuard](bool finished) {
                               if (fadingGuard) fadingGuard->deleteLater();
                               // After a completed fade the outgoing screen stays hidden; it comes
                               // back only when the fade was cut short.
                               if (out && !finished) out->show();
                           });

    auto* shot = new SnapshotView(snapshot, !reverse, container);
    shot->setGeometry(A.toRect());
    shot->show();
    shot->raise();

    QPointer<SnapshotView> guard(shot);
    auto sourceEnd = source, targetEnd = target;
    ui::ViewAnimation::spring(
        container, d, 0, 0.7, 1,
        [guard, A, B](double t) {
            if (guard) guard->setGeometry(ui::lerpRect(A, B, t).toRect());
        },
        [container = QPointer<QWidget>(container), guard, sourceEnd, targetEnd, d, completion](bool finished) {
            // The real picture appears while the snapshot still covers it, so no frame is left
            // without a picture.
            if (targetEnd.setVisible) targetEnd.setVisible(true);
            if (!container) {  // the screens went with it: the transition ends here
                if (sourceEnd.setVisible) sourceEnd.setVisible(true);
                if (completion) completion(false);
                return;
            }
            // The second stage takes the same duration as the flight: 0.4 s to fly, then 0.4 s to
            // fade.
            ui::ViewAnimation::spring(
                container, d, 0, 0.7, 1,
                [guard](double t) {
                    if (!guard) return;
                    guard->alpha = 1 - t;
                    guard->update();
                },
                [guard, sourceEnd, completion, finished](bool) {
                    // Undoes the hiding on the screen that was left, so its picture is there when
                    // that screen is next shown. The completion gets the flight's result, not the
                    // fade's.
                    if (sourceEnd.setVisible) sourceEnd.setVisible(true);
                    if (guard) guard->deleteLater();
                    if (completion) completion(finished);
                });
        });
}

void CropTransition::present(QWidget* container, QWidget* editScreen, QWidget* editPicture, CropViewController* crop,
                             const QImage& snapshot, std::function<void(bool)> completion) {
    // Parent and geometry come first because cropEnd() reads its frame from the laid out crop
    // view; animate() would set them too late for that.
    crop->setParent(container);
    crop->setGeometry(container->rect());
    crop->layOutAppearing();
    crop->cropView()->finishAnimations();
    animate(container, editScreen, crop, editEnd(editPicture), cropEnd(crop), snapshot, false, std::move(completion));
}

void CropTransition::dismiss(QWidget* container, CropViewController* crop, QWidget* editScreen, QWidget* editPicture,
                             const QImage& snapshot, std::function<void(bool)> completion) {
    // The crop frame is read from the live view before animate() touches either screen.
    animate(container, crop, editScreen, cropEnd(crop), editEnd(editPicture), snapshot, true, std::move(completion));
}

}  // namespace screens
