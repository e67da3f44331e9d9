// quillora-gallery --out DIR [--photo FILE] [--part NAME]: draws every view of the UI toolkit and
// every screen of the application in its main states off screen and writes DIR/<view>-<state>.png,
// plus a few frames of each transition and animation; `--part` draws one group of them
// (`--list-parts` names the groups). Time is simulated, so the frames are the same on every run.
#include "app/MoxelAppSettings.h"
#include "app/MoxelViewController.h"
#include "app/OpenedFiles.h"
#include "app/ScreenStack.h"
#include "app/SettingsView.h"
#include "app/SettingsViewController.h"
#include "app/ShareScreens.h"
#include "app/SplashViewController.h"
#include "render_view/widgets/VideoButtonView.h"
#include "ui/ActivityView.h"
#include "ui/AnimatedImageView.h"
#include "ui/AnimatedSnapshot.h"
#include "ui/AnimationUtility.h"
#include "ui/AppAppearance.h"
#include "ui/Artwork.h"
#include "ui/Backgrounds.h"
#include "ui/ButtonSelectView.h"
#include "ui/ButtonView.h"
#include "ui/CircularProgressView.h"
#include "ui/Clock.h"
#include "ui/ColorPaletteButtonView.h"
#include "ui/ContentView.h"
#include "ui/ElasticView.h"
#include "ui/FluidView.h"
#include "ui/GradientView.h"
#include "ui/Labels.h"
#include "ui/ParallaxView.h"
#include "ui/PhotoSliderView.h"
#include "ui/ViewUtility.h"
#include "ui/ImageTransitions.h"
#include "ui/OverlayTransitions.h"
#include "ui/PageDisplayView.h"
#include "ui/ShapeView.h"
#include "ui/ScreenTransitions.h"
#include "ui/SlideView.h"
#include "ui/SliderView.h"
#include "ui/TextDisplay.h"

#include <QAnimationDriver>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QPainter>
#include <QSaveFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

namespace {

// Simulated time for Qt's animations and the media clock.
class Clock : public QAnimationDriver {
public:
    // From here on Qt's animations and the media clock both read `ms_`, so they can't drift apart
    // and move only when `advance(double)` is called.
    Clock() {
        install();
        ui::MediaClock::setSource([this] { return ms_ / 1000.0; });
        // One endless animation keeps the driver running: a driver that stops and starts again
        // would be mixed with the real clock by Qt's animation timer.
        keepAlive_.start();
    }
    // The media clock's source captures `this`, so it is cleared before the object goes.
    ~Clock() override {
        ui::MediaClock::setSource(nullptr);
        uninstall();
    }
    // Whole milliseconds since the driver last started, not since the program began: with `ms_` at
    // 1016.67 and a start at 1000 it gives 16.
    qint64 elapsed() const override { return static_cast<qint64>(ms_ - started_); }
    // The driver's own step (one tick at the time it has) stays callable beside the timed one.
    using QAnimationDriver::advance;
    // Moves time on in steps of 1/60 s, so animations pass through their frames as they would on a
    // screen. 0.05 s makes three steps; 0.04 s makes two full ones and a last one cut to 6.67 ms,
    // so that time ends exactly where asked. The 1e-9 keeps rounding from adding a tiny extra
    // step.
    void advance(double seconds) {
        const double end = ms_ + seconds * 1000;
        while (ms_ < end - 1e-9) {
            ms_ = std::min(end, ms_ + 1000.0 / 60);
            QAnimationDriver::advance();
            QCoreApplication::processEvents();
        }
        // processEvents does not carry out deleteLater on its own, so views that finished
        // animations have given up are deleted here; otherwise they could linger into later
        // pictures.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

protected:
    // The start time is noted before the base class starts, so that elapsed() counts from 0.
    void start() override {
        started_ = ms_;
        QAnimationDriver::start();
    }

private:
    // Both begin at the same value, so elapsed() is 0 before the first step.
    double ms_ = 1000, started_ = 1000;
    ui::DisplayLink keepAlive_{[] {}};
};

// Holds what the parts share: the photograph, the output folder and the one simulated clock. The
// clock is not reset between parts, so time runs on from one to the next, and a part has to play
// its animations out before its views go.
class Gallery {
public:
    // Needs a QApplication, since the clock is installed as the animation driver with the object
    // and the parts make widgets.
    Gallery(QString dir, QImage photo) : dir_(std::move(dir)), photo_(std::move(photo)) {}

    // A dark backdrop of the given size for a view.
    std::unique_ptr<QWidget> host(int w, int h) {
        // Returned hidden; `save` shows it. A view that must be on screen before its first picture
        // needs a show() from the caller.
        auto widget = std::make_unique<QWidget>();
        widget->resize(w, h);
        widget->setAutoFillBackground(true);
        QPalette p = widget->palette();
        p.setColor(QPalette::Window, ui::AppAppearance::defaultBackgroundColor());
        widget->setPalette(p);
        return widget;
    }

    // Pictures the widget at the present simulated moment: no time passes here, so the caller
    // advances the clock first. A child that was shown or hidden explicitly is left as it is,
    // which is why views that should stay out of a later picture are hidden with hide() and not
    // merely left alone.
    void save(QWidget* widget, const QString& view, const QString& state) {
        // Children made since the last picture show with their window.
        for (auto* child : widget->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (!child->isVisible() && !child->testAttribute(Qt::WA_WState_ExplicitShowHide)) child->show();
        widget->show();
        // Lets pending layout and paint events run before the widget is grabbed.
        QCoreApplication::processEvents();
        const QString path = dir_ + QLatin1Char('/') + view + QLatin1Char('-') + state + QStringLiteral(".png");
        // Written beside the picture of an earlier run and renamed over it when whole.
        QSaveFile file(path);
        // The chain stops at the first failure. Without the commit the temporary file is dropped
        // and the picture of an earlier run stays as it was. A failure is printed and the drawing
        // goes on.
        const bool ok = file.open(QIODevice::WriteOnly) && widget->grab().save(&file, "PNG") && file.commit();
        if (!ok) std::fprintf(stderr, "could not write %s: %s\n", qPrintable(path), qPrintable(file.errorString()));
        ++written_;
    }

    int written() const { return written_; }
    const QImage& photo() const { return photo_; }
    Clock clock;

private:
    QString dir_;
    QImage photo_;
    int written_ = 0;
};

// Tries the given file, then a sample picture of scikit-image, then draws a gradient, so the
// result is never null. A file that can't be read falls through to the next choice without a
// message.
QImage samplePhoto(const QString& file) {
    QImage image;
    if (!file.isEmpty()) image.load(file);
    if (image.isNull()) image.load(QStringLiteral("/usr/lib/python3/dist-packages/skimage/data/astronaut.png"));
    if (image.isNull()) {
        // 512 x 384, a ratio of 4:3, so it fills the 240 x 180 views used below without being cut.
        image = QImage(512, 384, QImage::Format_RGB32);
        QPainter p(&image);
        QLinearGradient g(0, 0, 512, 384);
        g.setColorAt(0, QColor(40, 90, 160));
        g.setColorAt(1, QColor(230, 150, 60));
        p.fillRect(image.rect(), g);
    }
    // One pixel format for the three sources, without transparency, so the views draw them alike.
    return image.convertToFormat(QImage::Format_RGB32);
}

// Numbers each frame in its middle, so that a picture shows which one the animation has reached.
// Scaling by expanding keeps the proportions: a square photograph gives 240 x 240 frames, a 4:3
// one 240 x 180.
QList<QImage> boilFrames(const QImage& photo, int n) {
    QList<QImage> frames;
    for (int i = 0; i < n; ++i) {
        QImage f = photo.scaled(240, 180, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        QPainter p(&f);
        p.setPen(QPen(Qt::white, 3));
        p.setFont(QFont(QStringLiteral("Sans"), 28, QFont::Bold));
        p.drawText(f.rect(), Qt::AlignCenter, QStringLiteral("frame %1").arg(i));
        frames.push_back(f);
    }
    return frames;
}

// Each block builds its views under a host of its own, brings them into a state, lets simulated
// time pass where the state needs it, and saves. The views are made with `new` and belong to the
// host, which deletes them at the end of the block.
void views(Gallery& g) {
    const QImage& photo = g.photo();
    {
        auto h = g.host(240, 180);
        auto* v = new ui::ImageView(photo, h.get());
        v->setGeometry(h->rect());
        // One view goes through the three modes; no time passes between them.
        for (auto [mode, name] : {std::pair{ui::ContentMode::ScaleToFill, "fill"}, std::pair{ui::ContentMode::AspectFit, "fit"},
                                  std::pair{ui::ContentMode::AspectFill, "aspectfill"}}) {
            v->setContentMode(mode);
            g.save(h.get(), QStringLiteral("imageview"), QString::fromLatin1(name));
        }
    }
    {
        auto h = g.host(240, 180);
        auto* v = new ui::AnimatedImageView(h.get());
        v->setGeometry(h->rect());
        v->setImage(photo.scaled(240, 180));
        g.save(h.get(), QStringLiteral("animatedimage"), QStringLiteral("still"));
        v->setAnimationImages(boilFrames(photo, 4));
        // Four frames in a third of a second, so each stays for 1/12 s.
        v->setAnimationDuration(4 / 12.0);
        v->startAnimatingAtFrame(2);
        g.save(h.get(), QStringLiteral("animatedimage"), QStringLiteral("frame2"));
        // One frame lasts 83.3 ms, which is five steps of the clock. The extra 10 ms carry the
        // time clearly past the boundary, so that frame 3 is showing and rounding can't leave
        // frame 2.
        g.clock.advance(1 / 12.0 + 0.01);
        g.save(h.get(), QStringLiteral("animatedimage"), QStringLiteral("frame3"));
    }
    {
        auto h = g.host(320, 320);
        auto* v = new ui::ImageContentView(h.get());
        v->setGeometry(h->rect());
        v->setZoomEnabled(true);
        v->setImage(photo);
        g.save(h.get(), QStringLiteral("contentview"), QStringLiteral("fit"));
        // Zooms about a point 40% across and 30% down, off the centre, and gives the zoom half a
        // second to play.
        v->zoomRectWithCenter(QPointF(photo.width() * 0.4, photo.height() * 0.3));
        g.clock.advance(0.5);
        g.save(h.get(), QStringLiteral("contentview"), QStringLiteral("zoomed"));
        // A third of the width and a sixth of the height: 512 x 384 becomes 170 x 64, twice as
        // wide in proportion as before.
        v->setImage(photo.scaled(photo.width() / 3, photo.height() / 6));
        g.save(h.get(), QStringLiteral("contentview"), QStringLiteral("wide"));
    }
    {
        auto h = g.host(260, 70);
        auto* s = new ui::SliderView(h.get());
        s->setGeometry(10, 5, 240, 60);
        s->setSliderPositionWithValue(0.5);
        g.save(h.get(), QStringLiteral("slider"), QStringLiteral("default"));
        // A drag made by calling the handler directly, without mouse events: it begins at 120 and
        // ends at 60.
        s->pan(ui::SliderView::PanState::Began, 120, -1);
        s->pan(ui::SliderView::PanState::Ended, 60, -1);
        g.clock.advance(0.3);
        g.save(h.get(), QStringLiteral("slider"), QStringLiteral("dragged"));
        s->setSliderColor(ui::AppAppearance::defaultStyleColor());
        s->setValue(0.95);
        g.clock.advance(0.3);
        g.save(h.get(), QStringLiteral("slider"), QStringLiteral("coloured"));
    }
    {
        auto h = g.host(320, 80);
        auto* s = new ui::SlideView(h.get());
        // The arc's top at y = 20; the view reaches above it by the room it keeps.
        const auto place = [s] {
            // The top inset moves the view up and makes it taller by the same amount, so its
            // bottom stays at y = 80. With an inset of 12 it begins at y = 8 and is 72 high.
            const int inset = static_cast<int>(s->topInset());
            s->setGeometry(0, 20 - inset, 320, 60 + inset);
        };
        place();
        g.save(h.get(), QStringLiteral("slideview"), QStringLiteral("plain"));
        s->useGradient = true;
        s->showValue = true;
        s->curvature = 0.4;
        s->setShowValueIndicator(true);
        // The inset is read again after the options have changed, since the room the view asks for
        // may differ now.
        place();
        s->setValue(0.7);
        g.save(h.get(), QStringLiteral("slideview"), QStringLiteral("gradient"));
        s->animateSlideView(true, {});
        // Stops part way through the reveal; the second that follows the picture lets it finish
        // before the view is deleted.
        g.clock.advance(0.15);
        g.save(h.get(), QStringLiteral("slideview"), QStringLiteral("reveal-half"));
        g.clock.advance(1);
    }
    {
        auto h = g.host(420, 60);
        auto* row = new ui::ButtonSelectView(h.get());
        row->setGeometry(h->rect());
        row->setButtonTitles({QStringLiteral("Amplitude"), QStringLiteral("Frequency"), QStringLiteral("Tempo")});
        g.clock.advance(0.5);
        g.save(h.get(), QStringLiteral("buttonselect"), QStringLiteral("first"));
        row->setSelectedIndex(2, true);
        // The move from the first to the third title is animated: 0.1 s catches it under way, and
        // the next half second brings it to rest.
        g.clock.advance(0.1);
        g.save(h.get(), QStringLiteral("buttonselect"), QStringLiteral("moving"));
        g.clock.advance(0.5);
        g.save(h.get(), QStringLiteral("buttonselect"), QStringLiteral("third"));
    }
    {
        auto h = g.host(80, 80);
        auto* b = new ui::StyleButtonView(h.get());
        b->setGeometry(10, 10, 60, 60);
        g.save(h.get(), QStringLiteral("stylebutton"), QStringLiteral("off"));
        b->toggleShowing(false);
        g.save(h.get(), QStringLiteral("stylebutton"), QStringLiteral("on"));
    }
    {
        auto h = g.host(120, 120);
        auto* p = new ui::CircularProgressView(h.get());
        p->setGeometry(10, 10, 100, 100);
        p->setShowLabel(false);
        g.save(h.get(), QStringLiteral("circularprogress"), QStringLiteral("new"));
        p->setProgress(0.3);
        g.save(h.get(), QStringLiteral("circularprogress"), QStringLiteral("ring30"));
        // The look is set through plain members and the progress then through its setter. One view
        // goes through the states in turn, so a setting holds until it is changed: the thickness
        // set for "gradient80" still applies to "label".
        p->relativeThickness = 1;
        p->progressColor = ui::AppAppearance::defaultLightColor();
        p->setProgress(0.65);
        g.save(h.get(), QStringLiteral("circularprogress"), QStringLiteral("pie65"));
        p->relativeThickness = 0.3;
        p->roundedCorners = true;
        p->useGradient = true;
        p->inverted = false;
        p->clockwise = true;
        p->setProgress(0.8);
        g.save(h.get(), QStringLiteral("circularprogress"), QStringLiteral("gradient80"));
        p->useGradient = false;
        p->progressColor = ui::AppAppearance::defaultStyleColor();
        p->setShowLabel(true);
        p->setShowProgressLabel(true);
        p->setProgress(0.42);
        g.save(h.get(), QStringLiteral("circularprogress"), QStringLiteral("label"));
        p->setOrientation(3, true);
        g.clock.advance(0.3);
        g.save(h.get(), QStringLiteral("circularprogress"), QStringLiteral("label-turned"));
        auto* frosted = new ui::CircularProgressView(h.get());
        frosted->setGeometry(10, 10, 100, 100);
        frosted->setShowLabel(false);
        // Hidden explicitly, so `save` does not show it again behind the frosted ring.
        p->hide();
        frosted->useVisualEffect = true;
        frosted->setProgressColor(ui::Background::withBlur(QColor(255, 255, 255, 60)));
        frosted->setProgress(0.6);
        g.save(h.get(), QStringLiteral("circularprogress"), QStringLiteral("frosted"));
    }
    {
        auto h = g.host(160, 160);
        auto* a = new ui::MoxelActivityView(h.get());
        a->setGeometry(30, 30, 100, 100);
        a->show();
        g.save(h.get(), QStringLiteral("activity"), QStringLiteral("icon"));
        a->beginAnimating();
        g.clock.advance(1.6);
        g.save(h.get(), QStringLiteral("activity"), QStringLiteral("breathing"));
        // The breathing is cut off rather than played out, so that it can't alter the progress
        // picture.
        a->finishAnimatingImmediately();
        a->setProgress(0.4);
        g.save(h.get(), QStringLiteral("activity"), QStringLiteral("progress"));
        a->hide();
        // Begun and ended through static calls that are given the host, apart from the view `a`
        // above, which is hidden first.
        auto* c = ui::MoxelActivityView::beginAnimateActivityViewCheckmarkInView(h.get());
        g.clock.advance(0.8);
        g.save(h.get(), QStringLiteral("activity"), QStringLiteral("checkmark"));
        (void)c;
        ui::MoxelActivityView::finishAnimateActivityView();
        // Lets the checkmark leave before its host is deleted.
        g.clock.advance(1);
    }
    {
        auto h = g.host(200, 120);
        auto* t = ui::TextDisplayView::withHeaderOfSize(28, 14, h.get());
        t->setGeometry(h->rect());
        t->setHeaderText(QStringLiteral("Hatched"));
        t->setDetailText(QStringLiteral("24 pictures"));
        t->show();
        g.save(h.get(), QStringLiteral("textdisplay"), QStringLiteral("detail"));
        // The detail line is switched off before the header is made to run over two lines, so the
        // second picture shows the header alone.
        t->setShowsDetailText(false);
        t->setHeaderIsMultiline(true);
        t->setHeaderFont(ui::AppAppearance::defaultFontOfSize(20));
        t->setHeaderText(QStringLiteral("Hatched lines\nboiling"));
        g.save(h.get(), QStringLiteral("textdisplay"), QStringLiteral("multiline"));
        t->setOrientation(4, true);
        g.clock.advance(0.3);
        g.save(h.get(), QStringLiteral("textdisplay"), QStringLiteral("turned"));
        // A second host in the same block, since this view needs a wider and lower backdrop.
        auto h2 = g.host(300, 80);
        auto* d = new ui::DisplayView(h2.get());
        d->move(0, 20);
        d->setText(QStringLiteral("Line boil"));
        d->show();
        g.clock.advance(0.3);
        g.save(h2.get(), QStringLiteral("displayview"), QStringLiteral("shown"));
        d->setColor(ui::AppAppearance::defaultStyleColor());
        d->setTextColor(ui::AppAppearance::defaultDarkColor());
        d->setFont(ui::AppAppearance::defaultFontOfSize(18));
        d->setText(QStringLiteral("Ink wash"));
        g.clock.advance(0.3);
        g.save(h2.get(), QStringLiteral("displayview"), QStringLiteral("coloured"));
    }
    {
        auto h = g.host(240, 240);
        auto* under = new ui::ImageView(photo, h.get());
        under->setContentMode(ui::ContentMode::AspectFill);
        under->setGeometry(h->rect());
        auto* o = ui::TransitionFactory::activityTransitionFor(ui::TransitionFactory::blackTransitionWithAlpha(0.6),
                                                               QStringLiteral("Rendering"));
        // The fade takes 0.2 s, so the picture after 0.1 s shows it half done. The next is taken
        // at 0.4 s, with the overlay fully there.
        ui::TransitionUtility::fadeToTransition(o, under, 0.2);
        g.clock.advance(0.1);
        g.save(h.get(), QStringLiteral("overlay"), QStringLiteral("activity-fading"));
        g.clock.advance(0.3);
        g.save(h.get(), QStringLiteral("overlay"), QStringLiteral("activity-text"));
        ui::TransitionUtility::fadeFromLastTransitionForView(under, 0.1);
        // Three times the length of the fade-out, so that the first overlay is gone before the
        // second is laid over the same view.
        g.clock.advance(0.3);
        auto* p = ui::TransitionFactory::progressTransitionFor(ui::TransitionFactory::blackTransitionWithAlpha(0.6));
        ui::TransitionUtility::fadeToTransition(p, under, 0);
        // The ring is looked up among the overlay's children; without one the overlay is pictured
        // as it is.
        if (auto* ring = p->findChild<ui::CircularProgressView*>()) ring->setProgress(0.6);
        g.clock.advance(0.1);
        g.save(h.get(), QStringLiteral("overlay"), QStringLiteral("progress"));
    }
    {
        auto h = g.host(300, 90);
        const char* names[] = {"iconForeground", "checkmark", "style", "backButton", "styleDetailDismiss"};
        int x = 5;
        for (const char* name : names) {
            // Drawn at twice the size of its view, 110 for 55. The five stand 58 apart from x = 5,
            // so the last ends at 292, within the 300 of the host.
            auto* v = new ui::ImageView(ui::Artwork::image(QString::fromLatin1(name), QSize(110, 110)), h.get());
            v->setGeometry(x, 17, 55, 55);
            v->setContentMode(ui::ContentMode::AspectFit);
            v->show();
            x += 58;
        }
        g.save(h.get(), QStringLiteral("artwork"), QStringLiteral("all"));
    }
    {
        auto h = g.host(330, 60);
        const QColor colors[] = {ui::AppAppearance::defaultBackgroundColor(), ui::AppAppearance::defaultButtonColor(),
                                 ui::AppAppearance::defaultStyleColor(), ui::AppAppearance::defaultAnimationStyleColor(),
                                 ui::AppAppearance::defaultAdjustmentHighlightColor(), ui::AppAppearance::defaultAmplitudeColor(),
                                 ui::AppAppearance::defaultAppTintColor(), ui::AppAppearance::defaultDarkShadowColor()};
        auto* label = new QLabel(h.get());
        QImage swatch(330, 60, QImage::Format_RGB32);
        QPainter p(&swatch);
        // The bound has to match the number of colours above; eight fields of 41 take 328 of the
        // 330 pixels.
        for (int i = 0; i < 8; ++i) p.fillRect(i * 41, 0, 41, 40, colors[i]);
        p.fillRect(0, 40, 330, 20, ui::AppAppearance::defaultBackgroundColor());
        p.setPen(ui::AppAppearance::defaultTitleColor());
        p.setFont(ui::AppAppearance::defaultFontOfSize(11));
        p.drawText(QRect(0, 40, 330, 20), Qt::AlignCenter, ui::AppAppearance::defaultAppNameString());
        // The painter is ended before the picture is turned into a pixmap, since its drawing must
        // be complete by then.
        p.end();
        label->setPixmap(QPixmap::fromImage(swatch));
        label->resize(330, 60);
        label->show();
        g.save(h.get(), QStringLiteral("appearance"), QStringLiteral("colours"));
    }
}

// Goes on as views() does, one host to a block. Several views here take over widgets made without
// a parent, such as the card, the parallax layers and the toolbar's pictures' neighbours in their
// hosts.
void moreViews(Gallery& g) {
    const QImage& photo = g.photo();
    {
        // The round play button over a picture that carries a video.
        auto h = g.host(320, 240);
        auto* picture = new QLabel(h.get());
        picture->setPixmap(QPixmap::fromImage(photo.scaled(320, 240, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)));
        picture->setGeometry(0, 0, 320, 240);
        auto* button = new render_view::VideoButtonView(h.get());
        button->setGeometry(0, 0, 320, 240);
        g.save(h.get(), QStringLiteral("video-button"), QStringLiteral("shown"));
    }
    {
        auto h = g.host(160, 160);
        auto* e = new ui::ElasticView(h.get(), QSizeF(100, 100), ui::AppAppearance::defaultStyleColor(), 1.2, 2, 0.4, 15);
        e->setGeometry(0, 0, 160, 160);
        g.save(h.get(), QStringLiteral("elastic"), QStringLiteral("rest"));
        e->beginDefaultPushAnimation(0.1);
        // Three steps of the clock, to catch the bounce in motion.
        g.clock.advance(3 / 60.0);
        g.save(h.get(), QStringLiteral("elastic"), QStringLiteral("push"));
        auto* pic = new ui::ElasticView(h.get(), QSizeF(100, 100));
        pic->setGeometry(0, 0, 160, 160);
        // The earlier view lies at the same place, so it is hidden and its bounce stays out of
        // this picture.
        e->hide();
        pic->setImage(photo.scaled(100, 100));
        pic->beginDefaultPushAnimation(0.1);
        g.clock.advance(3 / 60.0);
        g.save(h.get(), QStringLiteral("elastic"), QStringLiteral("image-push"));
        // Lets the bounce come to rest before the next view takes its place.
        g.clock.advance(2);
        auto* held = new ui::ElasticView(h.get(), QSizeF(100, 100));
        held->setGeometry(0, 0, 160, 160);
        pic->hide();
        auto* card = new QLabel(QStringLiteral("Boil"));
        card->setAlignment(Qt::AlignCenter);
        card->setFont(ui::AppAppearance::defaultFontOfSize(26));
        card->setStyleSheet(QStringLiteral("background: #f3c24a; color: #202020"));
        card->resize(100, 100);
        // The card was made without a parent and is handed to the view here, so that a live widget
        // is bounced in place of a colour or a picture.
        held->setContentView(card);
        g.save(h.get(), QStringLiteral("elastic"), QStringLiteral("content"));
        held->beginDefaultPushAnimation(0.1);
        g.clock.advance(3 / 60.0);
        g.save(h.get(), QStringLiteral("elastic"), QStringLiteral("content-push"));
        g.clock.advance(2);
    }
    {
        auto h = g.host(200, 120);
        auto* v = new ui::GradientView(h.get());
        v->setGeometry(h->rect());
        g.save(h.get(), QStringLiteral("gradient"), QStringLiteral("diagonal"));
        v->setAnimationDuration(1);
        v->startAnimating();
        // Longer than the one second set for the animation, so the picture shows the colours after
        // the change.
        g.clock.advance(1.2);
        g.save(h.get(), QStringLiteral("gradient"), QStringLiteral("next-hues"));
        // Stopped at once, so that the darkened picture is taken of a gradient at rest.
        v->stopAnimatingImmediately();
        v->setDarkness(0.5);
        g.save(h.get(), QStringLiteral("gradient"), QStringLiteral("dark"));
        auto c = g.host(100, 100);
        auto* conic = new ui::ImageView(ui::ConicGradients::drawToImage(ui::ConicGradients::spectrumGradient({50, 50}), QSize(100, 100)), c.get());
        conic->setGeometry(c->rect());
        g.save(c.get(), QStringLiteral("conicgradient"), QStringLiteral("spectrum"));
    }
    {
        auto h = g.host(320, 60);
        auto* s = new ui::PhotoSliderView(h.get());
        // The strip itself is 40 high from y = 15. The view is larger by the room it keeps above
        // and below, so its top is moved up by the upper room.
        s->setGeometry(0, 15 - static_cast<int>(ui::PhotoSliderView::kTopRoom), 320,
                       40 + static_cast<int>(ui::PhotoSliderView::kTopRoom + ui::PhotoSliderView::kRingRoom));
        s->refreshWithPhotoBlock([&](double t) {
            QImage i = photo.scaled(80, 80, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            QPainter p(&i);
            // The tint tells the photos of the strip apart: t = 0.5 gives hue 0.4. Up to t = 1 the
            // hue ends at 0.8, short of coming round to the red it began with.
            p.fillRect(i.rect(), QColor::fromHsvF(t * 0.8, 0.6, 0.6, 0.45));
            return i;
        });
        g.save(h.get(), QStringLiteral("photoslider"), QStringLiteral("middle"));
        s->selectPhotoView(1);
        g.clock.advance(0.5);
        g.save(h.get(), QStringLiteral("photoslider"), QStringLiteral("second"));
    }
    {
        auto h = g.host(200, 140);
        auto* v = new ui::ParallaxView(h.get());
        v->setGeometry(h->rect());
        auto* back = new ui::ImageView(photo);
        back->setContentMode(ui::ContentMode::AspectFill);
        // 1.2 times the view's 200 x 140, the same factor that is passed with it to
        // setBackgroundView.
        back->resize(240, 168);
        v->setBackgroundView(back, 1.2);
        auto* mid = new ui::ImageView(ui::Artwork::image(QStringLiteral("iconForeground"), QSize(80, 80)));
        mid->setGeometry(40, 40, 50, 50);
        v->addLayer(mid);
        auto* front = new ui::ImageView(ui::Artwork::image(QStringLiteral("style"), QSize(80, 80)));
        front->setGeometry(120, 60, 40, 40);
        v->setFrontView(front);
        g.save(h.get(), QStringLiteral("parallax"), QStringLiteral("rest"));
        v->setContentOffset({40, -20});
        g.save(h.get(), QStringLiteral("parallax"), QStringLiteral("offset"));
        h->resize(260, 180);
        // No layout ties the view to its host, so both are resized by hand.
        v->resize(260, 180);
        g.save(h.get(), QStringLiteral("parallax"), QStringLiteral("resized"));
        v->setBackgroundImage(photo.scaled(300, 200));
        g.save(h.get(), QStringLiteral("parallax"), QStringLiteral("image"));
    }
    {
        auto h = g.host(200, 120);
        auto* under = new ui::ImageView(photo, h.get());
        under->setContentMode(ui::ContentMode::AspectFill);
        under->setGeometry(h->rect());
        auto* panel = new QWidget(h.get());
        panel->setGeometry(30, 30, 140, 60);
        h->show();
        ui::ViewBackground::set(panel, ui::Background::withBlur(QColor(0, 0, 0, 60), 12));
        g.save(h.get(), QStringLiteral("background"), QStringLiteral("blur"));
        // Set on the same panel, in place of the blur.
        ui::ViewBackground::set(panel, ui::Background::withGradient({QColor(0, 0, 0, 0), QColor(0, 0, 0, 180)}));
        g.save(h.get(), QStringLiteral("background"), QStringLiteral("gradient"));
    }
    {
        auto h = g.host(220, 90);
        auto* bar = new ui::ImageBarButton(ui::Artwork::image(QStringLiteral("backButton"), QSize(24, 24)), true,
                                           ui::AppAppearance::defaultNeutralColor(), h.get());
        bar->move(5, 5);
        const char* names[] = {"checkmark", "style", "styleDetailDismiss"};
        const QColor colors[] = {ui::AppAppearance::defaultAnimationStyleColor(), ui::AppAppearance::defaultStyleColor(),
                                 ui::AppAppearance::defaultAmplitudeColor()};
        QList<ui::ButtonView*> buttons;
        for (int i = 0; i < 3; ++i) {
            // Picture and colour are paired by their index. The buttons stand at x = 60, 115 and
            // 170; the caption below uses 115 as well and so sits under the middle one.
            auto* b = new ui::ButtonView(h.get());
            b->setGeometry(60 + i * 55, 5, 50, 50);
            b->setImage(ui::Artwork::image(QString::fromLatin1(names[i]), QSize(100, 100)));
            b->setColor(colors[i]);
            buttons.push_back(b);
        }
        g.save(h.get(), QStringLiteral("toolbarbuttons"), QStringLiteral("off"));
        // Index 1 is the "style" button, the one that gets the caption.
        buttons[1]->toggleShowing(false);
        auto* caption = new QLabel(QStringLiteral("Style"), h.get());
        caption->setStyleSheet(QStringLiteral("color: #a0a0a0"));
        caption->setGeometry(115, 58, 50, 20);
        caption->setAlignment(Qt::AlignCenter);
        g.save(h.get(), QStringLiteral("toolbarbuttons"), QStringLiteral("style-on"));
    }
    {
        auto h = g.host(240, 140);
        auto* glow = new ui::GlowLabel(QStringLiteral("Quillora"), h.get());
        glow->setGeometry(0, 0, 240, 45);
        glow->setAlignment(Qt::AlignCenter);
        glow->setFont(ui::AppAppearance::defaultFontOfSize(26));
        glow->setStyleSheet(QStringLiteral("color: white"));
        glow->glowAmount = 6;
        glow->glowColor = ui::AppAppearance::defaultAnimationStyleHighlightColor();
        auto* bold = new ui::BoldLabel(QStringLiteral("Hatched"), h.get());
        bold->setGeometry(0, 45, 240, 45);
        bold->setAlignment(Qt::AlignCenter);
        bold->setFont(ui::AppAppearance::defaultFontOfSize(24));
        bold->setStyleSheet(QStringLiteral("color: white"));
        bold->strokeWidth = 1.5;
        auto* pen = new ui::AnimatedPathLabel(h.get());
        pen->setGeometry(0, 90, 240, 50);
        pen->font = ui::AppAppearance::defaultFontOfSize(30);
        pen->text = QStringLiteral("Boil");
        pen->strokeWidth = 1.5;
        pen->duration = 1;
        pen->beginAnimating();
        // Half of the one second the writing takes. With the 0.6 s after it the time is 1.1 s,
        // just past the end, so the word is complete.
        g.clock.advance(0.5);
        g.save(h.get(), QStringLiteral("labels"), QStringLiteral("glow-bold-writing"));
        g.clock.advance(0.6);
        g.save(h.get(), QStringLiteral("labels"), QStringLiteral("glow-bold-written"));
        pen->disappearAnimationPositiveDirection();
        g.clock.advance(1);
        g.save(h.get(), QStringLiteral("labels"), QStringLiteral("pen-unwriting"));
        pen->drawAnimationReverseDirection();
        g.clock.advance(1);
        g.save(h.get(), QStringLiteral("labels"), QStringLiteral("pen-reverse"));
        // Time for the reversed writing to end before the label is deleted.
        g.clock.advance(1.5);
    }
    {
        auto h = g.host(240, 120);
        auto* shape = new ui::ShapeView(h.get());
        shape->setGeometry(h->rect());
        shape->setPoints({{20, 90}, {70, 30}, {120, 80}, {170, 25}, {220, 70}});
        g.save(h.get(), QStringLiteral("shape"), QStringLiteral("curve"));
        // The same five x positions with other heights, so the curve moves up and down point by
        // point.
        shape->animateToPoints({{20, 40}, {70, 90}, {120, 40}, {170, 95}, {220, 40}});
        g.clock.advance(0.1);
        g.save(h.get(), QStringLiteral("shape"), QStringLiteral("springing"));
        g.clock.advance(1);
    }
    {
        auto h = g.host(160, 160);
        auto* fluid = new ui::FluidView(h.get(), 0.3);
        fluid->setGeometry(h->rect());
        fluid->updateStartElevation(0.3);
        fluid->beginAnimating();
        g.clock.advance(0.3);
        g.save(h.get(), QStringLiteral("fluid"), QStringLiteral("low"));
        // No way back and no repeats, and a fill of one second, so the advance of one second below
        // ends on the level asked for.
        fluid->fillAutoReverse = false;
        fluid->fillRepeatCount = 0;
        fluid->fillDuration = 1;
        fluid->fillTo(0.7);
        g.clock.advance(1);
        g.save(h.get(), QStringLiteral("fluid"), QStringLiteral("filled"));
        // Ended before `roll` is changed and the animation begun afresh.
        fluid->finishAnimating();
        fluid->roll = 0.01;
        fluid->beginAnimating();
        // Sine and cosine of the same angle make a direction of length 1, tilted by 0.2 radians,
        // about 11 degrees: roughly 0.199 and 0.980.
        fluid->addTiltAnimations(0, std::sin(0.2), 0, std::cos(0.2));
        g.clock.advance(0.5);
        g.save(h.get(), QStringLiteral("fluid"), QStringLiteral("tilted"));
        fluid->finishAnimating();
    }
    {
        auto h = g.host(92, 54);
        auto* palette = new ui::ColorPaletteButtonView(h.get());
        palette->setGeometry(10, 10, 72, 34);
        palette->setColor(ui::AppAppearance::defaultDarkColor());
        g.save(h.get(), QStringLiteral("palettebutton"), QStringLiteral("hidden"));
        palette->toggleShowing();
        g.clock.advance(1);
        g.save(h.get(), QStringLiteral("palettebutton"), QStringLiteral("showing"));
    }
    {
        auto h = g.host(320, 120);
        auto* pages = new ui::PageDisplayView(h.get());
        pages->setGeometry(h->rect());
        pages->setPageText({QStringLiteral("Amplitude"), QStringLiteral("Frequency"), QStringLiteral("Tempo")});
        pages->animateToNextPage();
        // Catches the pages between the first and the second; one more second brings the second to
        // rest.
        g.clock.advance(0.15);
        g.save(h.get(), QStringLiteral("pagedisplay"), QStringLiteral("paging"));
        g.clock.advance(1.0);
        g.save(h.get(), QStringLiteral("pagedisplay"), QStringLiteral("page2"));
    }
}

// A screen filled with a colour and a title, for the transitions (its navigation bar hidden).
ui::Screen* screen(const QString& title, const QColor& color, const QImage& picture = QImage()) {
    // Returned without a parent: the callers hand it to a screen stack as the root, or as the
    // screen to present or push.
    auto* w = new ui::Screen;
    ui::setNavigationBarHidden(w, true);
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, color);
    w->setPalette(p);
    auto* label = new QLabel(title, w);
    label->setStyleSheet(QStringLiteral("QLabel { color: white; font-size: 22px; font-weight: bold; }"));
    label->move(20, 60);
    if (!picture.isNull()) {
        auto* image = new ui::ImageView(picture, w);
        // transitions() looks the view up under this name as the start of the picture's flight, so
        // the two must agree. Without a picture there is no such view.
        image->setObjectName(QStringLiteral("picture"));
        image->setContentMode(ui::ContentMode::AspectFill);
        image->setGeometry(20, 120, 90, 90);
    }
    return w;
}

// The least that the edit transition asks of an edit screen: the picture that flies and the view
// it lands in. It lets the transition run without a real editor. `content` is borrowed; it belongs
// to the screen it is a child of.
struct Editor : ui::EditScreen {
    ui::ImageContentView* content = nullptr;
    QImage picture;
    QImage displayImage() const override { return picture; }
    ui::ContentView* graphicsView() const override { return content; }
};

// Pictures movement at fixed moments: a change is started, time is advanced in equal parts with a
// picture after each, and then by enough to end the movement, before the host goes and takes the
// views with it.
void transitions(Gallery& g) {
    // Scaled to fit 256 x 256 with its proportions kept: 512 x 384 becomes 256 x 192.
    const QImage photo = g.photo().scaled(256, 256, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    struct Kind {
        const char* name;
        // Makes a new controller for each change, so that no state is carried from one run to the
        // next.
        std::function<std::shared_ptr<ui::TransitionAnimationController>()> make;
        // The length used for timing the pictures, in seconds. It is not passed to the controller,
        // so it has to be kept in step with the controller's own duration by hand.
        double length;
    } kinds[] = {
        {"fade", [] { return std::make_shared<ui::FadeAnimationController>(); }, 0.4},
        {"bounce", [] { return std::make_shared<ui::BounceAnimationController>(); }, 0.6},
        {"zoom", [] { return std::make_shared<ui::ZoomAnimationController>(); }, 0.55},
        {"tile", [] { return std::make_shared<ui::TileAnimationController>(); }, 1.2},
        {"fluid", [] { return std::make_shared<ui::FluidAnimationController>(); }, 1.2},
    };
    // Each through the app's screen stack, as the stack runs a change: the arriving screen shown
    // over the leaving one, the transition, then the leaving screen hidden.
    for (const auto& kind : kinds) {
        auto h = g.host(240, 360);
        auto* stack = new app::ScreenStack(h.get());
        stack->setGeometry(h->rect());
        stack->show();
        auto* library = screen(QStringLiteral("Library"), QColor(0x3a, 0x33, 0x31), photo);
        stack->setRoot(library);
        // On screen before the change, as in the program: the stack has its size when the change runs.
        h->show();
        auto* next = screen(QStringLiteral("Settings"), ui::AppAppearance::defaultAdjustmentHighlightColor());
        // The stack is given the arriving screen together with its transition, and runs both as
        // the clock advances.
        stack->present(next, stack->animated(kind.make()));
        for (int i = 1; i <= 3; ++i) {
            // Pictures at a quarter, a half and three quarters: for the fade of 0.4 s at 0.1, 0.2
            // and 0.3 s.
            g.clock.advance(kind.length / 4);
            g.save(h.get(), QStringLiteral("transition-%1").arg(QLatin1String(kind.name)), QStringLiteral("t%1").arg(i));
        }
        // Twice the length again, 2.75 lengths in all, leaving room for springs and for what the
        // stack does once the transition is over.
        g.clock.advance(kind.length * 2);
        g.save(h.get(), QStringLiteral("transition-%1").arg(QLatin1String(kind.name)), QStringLiteral("end"));
    }
    // The edit transition: the picture flies from the library into the editor.
    auto h = g.host(240, 360);
    auto* stack = new app::ScreenStack(h.get());
    stack->setGeometry(h->rect());
    stack->show();
    auto* library = screen(QStringLiteral("Library"), QColor(0x3a, 0x33, 0x31), photo);
    stack->setRoot(library);
    auto* editScreen = screen(QString(), ui::AppAppearance::defaultEditBackgroundColor());
    // A local that the animator points to, so it has to last until the flight is over; the second
    // advanced before the "end" picture gives it the time.
    Editor editor;
    editor.picture = photo;
    // A child of the edit screen, so it is deleted with that screen and not by the struct.
    editor.content = new ui::ImageContentView(editScreen);
    editor.content->setGeometry(0, 0, 240, 360);
    editor.content->setZoomEnabled(true);
    editor.content->setImage(photo);
    auto animator = std::make_shared<ui::PhotoEditViewAnimationController>();
    animator->editScreen = &editor;
    // Found by the name that screen() gives its picture; the flight starts from this view.
    animator->librarySelectedImageView = library->findChild<ui::ImageView*>(QStringLiteral("picture"));
    // On screen before the push, so the stack and the views have their sizes when the flight is
    // worked out.
    h->show();
    stack->push(editScreen, stack->animated(animator));
    for (int i = 1; i <= 3; ++i) {
        // Pictures at 0.12, 0.24 and 0.36 s.
        g.clock.advance(0.12);
        g.save(h.get(), QStringLiteral("transition-edit"), QStringLiteral("t%1").arg(i));
    }
    g.clock.advance(1);
    g.save(h.get(), QStringLiteral("transition-edit"), QStringLiteral("end"));

    // View animations: a bounce and a staggered scale-in.
    auto a = g.host(240, 100);
    QList<QWidget*> dots;
    for (int i = 0; i < 4; ++i) {
        auto* dot = new ui::ImageView(ui::Artwork::image(QStringLiteral("iconForeground"), QSize(100, 100)), a.get());
        // Four views 58 apart, the last ending at x = 234 of 240.
        dot->setGeometry(10 + i * 58, 25, 50, 50);
        dot->show();
        dots.push_back(dot);
    }
    ui::AnimationUtility::animateViews(dots, ui::AnimationUtility::scaleInWithBounce());
    for (int i = 1; i <= 3; ++i) {
        // Short steps of 0.07 s, to catch the views at different stages of coming in.
        g.clock.advance(0.07);
        g.save(a.get(), QStringLiteral("animation-scaleinbounce"), QStringLiteral("t%1").arg(i));
    }
    g.clock.advance(1);
    g.save(a.get(), QStringLiteral("animation-scaleinbounce"), QStringLiteral("end"));

    auto r = g.host(200, 140);
    auto* picture = new ui::ImageView(photo, r.get());
    picture->setContentMode(ui::ContentMode::AspectFill);
    picture->setGeometry(r->rect());
    r->show();
    ui::AnimationUtility::animateView(picture, ui::AnimationUtility::reveal(true, false, 0.6, 0, {0, 0}, {1, 1}, {0.5, 0.5}));
    for (int i = 1; i <= 2; ++i) {
        g.clock.advance(0.1);
        g.save(r.get(), QStringLiteral("animation-reveal"), QStringLiteral("t%1").arg(i));
    }
    // Plays the reveal to its end while the view still exists.
    g.clock.advance(1);
}

// The application's screens at the window size ./run opens (1280 x 800).
void screenPictures(Gallery& g) {
    // Applies to the launch, settings and root screens and to the choice row; the share screens
    // below use smaller hosts.
    constexpr int kWidth = 1280, kHeight = 800;

    // The launch screen: the name writing itself, then the icon dropping in.
    {
        auto h = g.host(kWidth, kHeight);
        auto* splash = new app::SplashViewController(true, h.get());
        splash->setGeometry(h->rect());
        g.save(h.get(), QStringLiteral("screen-launch"), QStringLiteral("start"));
        // Begun after the "start" picture, with no callback for its end. The pictures that follow
        // are at 0.4, 1.4 and 2.6 s from here, as the waits add up.
        splash->beginAnimating({});
        g.clock.advance(0.4);
        g.save(h.get(), QStringLiteral("screen-launch"), QStringLiteral("t0.4"));
        g.clock.advance(1.0);
        g.save(h.get(), QStringLiteral("screen-launch"), QStringLiteral("t1.4"));
        g.clock.advance(1.2);
        g.save(h.get(), QStringLiteral("screen-launch"), QStringLiteral("end"));
    }

    // The settings screen: the root page, a switch turned off, the advanced page.
    {
        // A settings file in a folder of its own, so the user's settings are neither read nor
        // changed. The order matters: locals go in reverse, so the host with the screen goes
        // first, then the settings, then the folder.
        QTemporaryDir dir;
        app::MoxelAppSettings settings(dir.filePath(QStringLiteral("settings.json")));
        auto h = g.host(kWidth, kHeight);
        // At the bottom of a screen stack, which runs its appearance (its icon animates once it
        // has appeared).
        auto* stack = new app::ScreenStack(h.get());
        stack->setGeometry(h->rect());
        auto* screen = new app::SettingsViewController(settings, stack);
        stack->setRoot(screen);
        stack->show();
        g.clock.advance(0.5);
        g.save(h.get(), QStringLiteral("screen-settings"), QStringLiteral("root"));
        // Takes the first switch found under that name and clicks it as a user would. Without one
        // the page is pictured unchanged.
        if (auto* reset = screen->settingsView()->findChild<app::SwitchControl*>(QStringLiteral("switch")))
            reset->click();
        g.clock.advance(0.1);
        g.save(h.get(), QStringLiteral("screen-settings"), QStringLiteral("reset-off"));
        screen->openAdvanced();
        // Part way through the slide; the further 0.8 s complete it.
        g.clock.advance(0.25);
        g.save(h.get(), QStringLiteral("screen-settings"), QStringLiteral("advanced-sliding"));
        g.clock.advance(0.8);
        g.save(h.get(), QStringLiteral("screen-settings"), QStringLiteral("advanced"));
    }

    // The settings builder's choice row and the page of its options, after a choice.
    {
        auto h = g.host(kWidth, kHeight);
        auto* root = new app::SettingsView(h.get());
        root->setGeometry(h->rect());
        int quality = 1;
        // The block holds `quality` by reference: the row reads the choice through the first
        // function and writes it through the second. The lists run side by side, so the starting
        // value 1 belongs to "Medium" and its text.
        root->setLayout([root, &quality] {
            root->addHeader(QStringLiteral("EXPORT"));
            root->addCheckbox(QStringLiteral("Quality"), QStringLiteral("How large saved pictures are."),
                              {QStringLiteral("Small"), QStringLiteral("Medium"), QStringLiteral("Full size")},
                              {QStringLiteral("Quick to share."), QStringLiteral("A balance of size and detail."),
                               QStringLiteral("Every pixel of the picture.")},
                              {0, 1, 2}, [&quality] { return quality; }, [&quality](int value) { quality = value; });
        });
        root->show();
        g.clock.advance(0.1);
        g.save(h.get(), QStringLiteral("settings-choice"), QStringLiteral("row"));
        // The row's button is told from lower ones by its height of more than 20 pixels. The loop
        // ends with the first click, since the page may change under the list it walks.
        for (auto* button : root->contentView()->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly))
            if (button->height() > 20) {
                button->click();
                break;
            }
        g.clock.advance(0.8);
        g.save(h.get(), QStringLiteral("settings-choice"), QStringLiteral("options"));
    }

    // The share screens: the destination chooser, the format chooser with save and share titles,
    // and the share sheet of a still (no album here: its entry is off).
    {
        auto h = g.host(480, 260);
        auto* buttons = new app::ButtonShareViewController(h.get());
        buttons->move((h->width() - buttons->width()) / 2, (h->height() - buttons->height()) / 2);
        g.save(h.get(), QStringLiteral("screen-share"), QStringLiteral("destinations"));
    }
    // One chooser with both sets of titles, and a different GIF size for each: 640 x 400 for
    // saving, 1280 x 800 for sharing.
    for (bool share : {false, true}) {
        auto h = g.host(420, 260);
        auto* formats = new app::ShareViewController(h.get());
        formats->setUseShareText(share);
        formats->setGifSize(share ? 1280 : 640, share ? 800 : 400);
        formats->move((h->width() - formats->width()) / 2, (h->height() - formats->height()) / 2);
        g.save(h.get(), QStringLiteral("screen-share"), share ? QStringLiteral("formats-share") : QStringLiteral("formats-save"));
    }
    {
        auto h = g.host(420, 520);
        app::ShareSheetContext context;
        media::SharedFiles result;
        // The picture is the one member filled in, which makes the result a still.
        result.picture = app::imageFromQImage(g.photo());
        auto* sheet = new app::ShareSheet(result, nullptr, context, h.get());
        sheet->move((h->width() - sheet->width()) / 2, (h->height() - sheet->height()) / 2);
        g.save(h.get(), QStringLiteral("screen-share"), QStringLiteral("sheet"));
        // Deleted by hand: `result` and `context` were declared after the host and go before it,
        // so the sheet would otherwise outlast them.
        delete sheet;
    }
    {
        // The sheet while its result is made: the progress and Cancel.
        auto h = g.host(420, 300);
        auto* sheet = new app::ShareSheet(app::ShareSheetContext{}, h.get());
        sheet->setProgress(0.4);
        // Fitted once the progress is set, and before the sheet is centred, which depends on its
        // final size.
        sheet->adjustSize();
        sheet->move((h->width() - sheet->width()) / 2, (h->height() - sheet->height()) / 2);
        g.save(h.get(), QStringLiteral("screen-share"), QStringLiteral("sheet-making"));
        delete sheet;
    }

    // The root screen: the library's stand-in and a picture opened.
    {
        // As for the settings screen: a folder of its own, and the host gone before the settings
        // it was given.
        QTemporaryDir dir;
        app::MoxelAppSettings settings(dir.filePath(QStringLiteral("settings.json")));
        auto h = g.host(kWidth, kHeight);
        auto* root = new app::MoxelViewController(settings, h.get());
        root->setGeometry(h->rect());
        g.save(h.get(), QStringLiteral("screen-root"), QStringLiteral("library"));
        app::OpenedPicture picture;
        picture.image = app::imageFromQImage(g.photo());
        // Goes the way the program does when a picture is opened, so the change from library to
        // editor runs as part of it.
        root->openPicture(picture);
        // The picture flies in from the library, which fades.
        g.clock.advance(0.15);
        g.save(h.get(), QStringLiteral("screen-root"), QStringLiteral("picture-flying"));
        // Well past the flight, so the editor is pictured at rest.
        g.clock.advance(1.5);
        g.save(h.get(), QStringLiteral("screen-root"), QStringLiteral("picture"));
    }
}

}  // namespace

// The still camera (CameraGallery.cpp).
void drawCamera(const std::function<void(QWidget*, const QString&, const QString&)>& save,
                const std::function<void(double)>& advance, const QImage& photo);

// The editing screens (ScreensGallery.cpp).
void drawScreens(const std::function<void(QWidget*, const QString&, const QString&)>& save,
                 const std::function<void(double)>& advance, const QImage& photo);

// The library's screens (LibraryGallery.cpp).
void drawLibraryScreens(const std::function<void(QWidget*, const QString&, const QString&)>& save,
                        const std::function<void(double)>& advance, const QImage& photo);
// The edit screen (EditScreenGallery.cpp).
void drawEditScreen(const std::function<void(QWidget*, const QString&, const QString&)>& save,
                    const std::function<void(double)>& advance, const QImage& photo);
// An example and the crop screen over the edit screen (EditScreenGallery.cpp).
void drawEditScreenExample(const std::function<void(QWidget*, const QString&, const QString&)>& save,
                           const std::function<void(double)>& advance, const QImage& photo);

namespace {
// Every Qt warning printed while the screens are drawn is a fault of a screen: each is shown as
// "Qt warning while drawing: ..." and the gallery fails. The offscreen platform's notes on what it
// cannot do for a window are not warnings of ours.
int gQtWarnings = 0;
// The handler that was in place before, kept so that harmless messages still come out as usual. It
// is null until main has installed ours.
QtMessageHandler gDefaultHandler = nullptr;
// Qt calls this for each message from the moment main installs it. Debug and info messages and the
// platform's notes are passed on; warnings and anything graver are printed and counted, and main
// turns a count above 0 into a failed run.
void galleryMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtDebugMsg || type == QtInfoMsg || message.startsWith(QLatin1String("This plugin does not support"))) {
        // Null if a message comes before main has stored the earlier handler.
        if (gDefaultHandler) gDefaultHandler(type, context, message);
        return;
    }
    ++gQtWarnings;
    std::fprintf(stderr, "Qt warning while drawing: %s\n", qPrintable(message));
}

// The groups of views the gallery draws, in order; `--part NAME` draws one of them.
struct Part {
    // The name typed after `--part` and printed by `--list-parts`. Both members are plain
    // pointers, so the table can be constexpr.
    const char* name;
    void (*draw)(Gallery&);
};

// Fits functions that know nothing of Gallery to the signature Part needs. The function is a
// template argument, so each use is a plain function whose address can stand in the table; a
// lambda holding it could not be turned into such a pointer.
template <void (*Draw)(const std::function<void(QWidget*, const QString&, const QString&)>&,
                       const std::function<void(double)>&, const QImage&)>
void throughSave(Gallery& g) {
    // Both functions are temporaries that last until Draw returns. The edit screen's helper keeps
    // references to them, so nothing a part makes may use them after its return.
    Draw([&g](QWidget* w, const QString& view, const QString& state) { g.save(w, view, state); },
         [&g](double seconds) { g.clock.advance(seconds); }, g.photo());
}

// A run without `--part` draws these from top to bottom. As they share one clock, a new entry
// starts at whatever time the ones before it have reached. An entry added here is known to
// `--part` and `--list-parts` as well.
constexpr Part kParts[] = {
    {"views", views},
    {"more-views", moreViews},
    {"app-screens", screenPictures},
    {"transitions", transitions},
    {"editing-screens", throughSave<drawScreens>},
    {"library", throughSave<drawLibraryScreens>},
    {"edit-screen", throughSave<drawEditScreen>},
    {"edit-screen-example", throughSave<drawEditScreenExample>},
    {"camera", throughSave<drawCamera>},
};

// The whole name must match, case included; otherwise the result is null. The pointer leads into
// kParts, which lets main compare addresses to pick the part.
const Part* partNamed(const char* name) {
    for (const Part& part : kParts)
        if (!std::strcmp(part.name, name)) return &part;
    return nullptr;
}

// Returns the exit code 2, so that main can print the text and leave in one statement.
int usage() {
    std::fprintf(stderr, "usage: quillora-gallery --out DIR [--photo FILE] [--part NAME] | --list-parts\n");
    return 2;
}

}  // namespace

// Exit codes: 0 when done, 1 when the folder can't be made or Qt gave warnings, 2 for wrong
// arguments. The arguments are read before QApplication exists, so a mistake is reported without
// starting Qt's platform.
int main(int argc, char** argv) {
    QString out, photo;
    const Part* only = nullptr;
    for (int i = 1; i < argc; ++i) {
        // An option that needs a value is accepted only with another argument after it. A trailing
        // `--out` falls through to the usage text. An option given twice takes the later value.
        if (!std::strcmp(argv[i], "--out") && i + 1 < argc) {
            out = QString::fromLocal8Bit(argv[++i]);
        } else if (!std::strcmp(argv[i], "--photo") && i + 1 < argc) {
            photo = QString::fromLocal8Bit(argv[++i]);
        } else if (!std::strcmp(argv[i], "--part") && i + 1 < argc) {
            // `i` now stands on the value, which is why the message below can print argv[i] as the
            // unknown name.
            only = partNamed(argv[++i]);
            if (only == nullptr) {
                std::fprintf(stderr, "no part %s (--list-parts names them)\n", argv[i]);
                return 2;
            }
        } else if (!std::strcmp(argv[i], "--list-parts") && argc == 2) {
            // Accepted only as the sole argument; together with others it leads to the usage text.
            for (const Part& part : kParts) std::printf("%s\n", part.name);
            return 0;
        } else {
            return usage();
        }
    }
    // The folder is required: there is no default place for the pictures.
    if (out.isEmpty()) return usage();
    // Must come before QApplication, which picks its platform when it is made. A value set by the
    // user is kept, so the gallery can be run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Installed once QApplication exists, so messages from its start are not counted against the
    // screens.
    gDefaultHandler = qInstallMessageHandler(galleryMessageHandler);
    // Makes missing parent folders too, and succeeds if the folder is already there.
    if (!QDir().mkpath(out)) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(out));
        return 1;
    }
    // Made after `app` and so destroyed before it: the clock is taken out of Qt while the
    // application still exists.
    Gallery gallery(out, samplePhoto(photo));
    // `only` points into this same table, so comparing addresses finds the chosen part; null means
    // the whole table.
    for (const Part& part : kParts)
        if (only == nullptr || only == &part) part.draw(gallery);
    // Checked after the drawing, so the pictures are there to look at even when the run counts as
    // failed.
    if (gQtWarnings > 0) {
        std::fprintf(stderr, "%d Qt warnings while drawing\n", gQtWarnings);
        return 1;
    }
    std::printf("wrote %d pictures to %s\n", gallery.written(), qPrintable(out));
    return 0;
}
