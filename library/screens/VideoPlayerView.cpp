/*
 * Plays a movie's frames without sound handling of its own here: a worker thread decodes them,
 * waits until each is due and posts it to the player's thread, which keeps it as the current frame
 * and signals a repaint. The view draws that frame, owns the play button and, while playing,
 * watches the application's mouse presses to stop at the next one. Each run of the worker carries
 * a generation number, and a posted frame or end whose number is no longer current is ignored.
 * Reaching the end, a touch and a call from the owner go through the view's stop(), which rewinds,
 * replays or reports.
 */
#include "library/screens/VideoPlayerView.h"

#include "media/VideoSource.h"
#include "platform/process/Starts.h"
#include "platform/qt/HandOff.h"
#include "ui/ImageView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <chrono>
#include <cstring>
#include <cmath>

namespace library {

// ---- the player ----

MoviePlayer::MoviePlayer(std::filesystem::path movie, int maxSide, QObject* parent)
    : QObject(parent), movie_(std::move(movie)), maxSide_(maxSide) {}

// The worker uses this object's members, so it must be joined before they go.
MoviePlayer::~MoviePlayer() { stopWorker(); }

void MoviePlayer::stopWorker() {
    if (!worker_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        // Changed under the mutex the worker waits with; otherwise the notify could fall between
        // its check and its sleep, and the join would last until the next frame is due.
        stop_ = true;
    }
    wake_.notify_all();
    worker_.join();
    // Reset only after the join, when no worker reads it, so that the next one doesn't quit at
    // once.
    stop_ = false;
}

void MoviePlayer::play() {
    if (playing_) return;
    // A run that ended by itself leaves a finished but still joinable thread, and assigning over
    // one of those terminates the program.
    stopWorker();
    playing_ = true;
    const std::uint64_t generation = ++generation_;
    const double from = position_;
    worker_ = platform::startThread("a movie player's thread", [this, from, generation] { run(from, generation); });
    // No thread to play on: the movie stays at its frame, paused.
    if (!worker_.joinable()) playing_ = false;
}

void MoviePlayer::pause() {
    if (!playing_) return;
    playing_ = false;
    ++generation_;  // frames already on their way are dropped
    stopWorker();
}

void MoviePlayer::seekToZero() {
    const bool wasPlaying = playing_;
    pause();
    // pause() has joined the worker and retired its generation, so no late frame can overwrite
    // this zero. The last frame stays on show until a new one arrives.
    position_ = 0;
    if (wasPlaying) play();
}

void MoviePlayer::run(double from, std::uint64_t generation) {
    // Frames come in presentation order; each is handed over when its time has come on a clock
    // that starts at `from`. Frames before `from` are decoded and skipped.
    auto finish = [this, generation](bool failed) {
        platform::qt::postTo(
            this,
            [this, generation, failed] {
                if (generation != generation_) return;
                if (failed) failed_ = true;
                // With None the player still counts as playing after its last frame, and whoever
                // listens to didPlayToEnd has to pause or rewind it. With Pause, or after a
                // failure, it is already paused when the signal goes out.
                if (failed || actionAtItemEnd == ActionAtItemEnd::Pause) {
                    playing_ = false;
                    ++generation_;
                }
                emit didPlayToEnd();
            });
    };
    std::string error;
    auto source = media::VideoSource::open(movie_, &error);
    if (!source) return finish(true);
    if (from > 0) source->seek(from);
    const media::AffineTransform transform = source->info().preferredTransform;
    // Playing from 3 s puts the start 3 s in the past, so a frame stamped 3.04 s is due 40 ms from
    // now.
    const auto start = std::chrono::steady_clock::now() - std::chrono::duration<double>(from);
    media::DecodedFrame frame;
    bool any = false;
    while (!stop_) {
        const media::VideoSource::Read read = source->read(frame);
        if (read == media::VideoSource::Read::End) break;
        if (read == media::VideoSource::Read::Failed) {
            // A damaged or cut-short file: playback ends where the readable frames end.
            if (!any) return finish(true);
            break;
        }
        any = true;
        const double t = media::videoFrameSeconds(frame);
        {
            // Sleeps until the frame is due, but wakes at once when stopWorker() sets stop_. A
            // frame already late is passed on without waiting, so slow decoding doesn't shift the
            // clock.
            std::unique_lock lock(mutex_);
            wake_.wait_until(lock, start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(t)),
                             [this] { return stop_.load(); });
        }
        if (stop_) return;
        const media::DecodedFrame upright = media::applyQuarterTurn(frame, transform);
        QImage image(upright.width, upright.height, QImage::Format_RGB32);
        // Copied row by row, as the two pictures may pad their rows differently; each pixel takes
        // 4 bytes.
        for (int y = 0; y < upright.height; ++y)
            std::memcpy(image.scanLine(y), upright.pixels.data() + static_cast<std::size_t>(y) * upright.bytesPerRow,
                        static_cast<std::size_t>(upright.width) * 4);
        if (maxSide_ > 0 && std::max(image.width(), image.height()) > maxSide_)
            image = image.scaled(maxSide_, maxSide_, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // Captures the picture and its time by value, since the worker goes on to the next frame
        // before this runs.
        platform::qt::postTo(
            this,
            [this, generation, image, t] {
                if (generation != generation_) return;
                frame_ = image;
                position_ = t;
                emit frameChanged();
            });
    }
    // A worker told to stop reports no end; otherwise a pause could look like a finished movie.
    if (!stop_) finish(false);
}

// ---- the play button ----

namespace {
constexpr int kButtonSide = 70;
constexpr int kPatchSide = 40;
}  // namespace

VideoButtonView::VideoButtonView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(false);
}

VideoButtonView* VideoButtonView::videoButton(QWidget* parent) {
    auto* view = new VideoButtonView(parent);
    view->resize(kButtonSide, kButtonSide);
    return view;
}

VideoButtonView* VideoButtonView::videoButtonWithScale(double scale, QWidget* parent) {
    auto* view = videoButton(parent);
    view->setButtonScale(scale);
    return view;
}

QColor VideoButtonView::defaultEffectViewColor() { return QColor::fromRgbF(0.2f, 0.2f, 0.2f, 0.3f); }
QColor VideoButtonView::defaultPressedEffectViewColor() { return QColor::fromRgbF(0, 0, 0, 0.4f); }

void VideoButtonView::setButtonScale(double scale) {
    scale_ = scale;
    updateMask();
    update();
}

// At scale 1 in a 400x300 view this is the 70x70 square at (165, 115). The mask, the hit tests and
// the view's touch filter all rely on it.
QRect VideoButtonView::buttonRect() const {
    const int side = static_cast<int>(std::lround(kButtonSide * scale_));
    return QRect(width() / 2 - side / 2, height() / 2 - side / 2, side, side);
}

void VideoButtonView::updateMask() {
    // Only the button takes touches: everything else of the view lets them through to the views
    // beneath (a full-size button view over a picture catches only taps on the button).
    setMask(QRegion(buttonRect(), QRegion::Ellipse));
}

// The mask is centred in the widget, so it has to be made anew for each size.
void VideoButtonView::resizeEvent(QResizeEvent*) { updateMask(); }

void VideoButtonView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = QRectF(rect()).center();
    const double patch = kPatchSide * scale_;
    // The blurred patch, a disc under the triangle.
    p.setPen(Qt::NoPen);
    p.setBrush(pressed_ ? defaultPressedEffectViewColor() : defaultEffectViewColor());
    // At scale 1 the disc's radius is 20 + 12 = 32, just inside the ring's 33.
    p.drawEllipse(c, patch / 2 + 12 * scale_, patch / 2 + 12 * scale_);
    // The play image: a ring and a white triangle.
    const double r = kButtonSide * scale_ / 2 - 2 * scale_;
    p.setPen(QPen(QColor(255, 255, 255, 230), 2.5 * scale_));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, r, r);
    QPainterPath triangle;
    const double t = 13 * scale_;
    // The base lies 7.8 to the left of the centre and the tip 13 to the right at scale 1, which
    // brings the triangle's centre of gravity within a point of the ring's centre.
    triangle.moveTo(c.x() - t * 0.6, c.y() - t);
    triangle.lineTo(c.x() + t * 1.0, c.y());
    triangle.lineTo(c.x() - t * 0.6, c.y() + t);
    triangle.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(triangle);
}

void VideoButtonView::mousePressEvent(QMouseEvent* event) {
    // An ignored press is passed on to the parent widget.
    if (!buttonRect().contains(event->position().toPoint())) return event->ignore();
    pressed_ = true;
    update();
}

void VideoButtonView::mouseMoveEvent(QMouseEvent* event) {
    const bool inside = buttonRect().contains(event->position().toPoint());
    if (inside != pressed_) {
        pressed_ = inside;  // dragging off the button restores the normal colour
        update();
    }
}

void VideoButtonView::mouseReleaseEvent(QMouseEvent* event) {
    const bool inside = buttonRect().contains(event->position().toPoint());
    const bool wasPressed = pressed_;
    pressed_ = false;
    update();
    // Sliding off the button before letting go cancels the press. The block comes last, after the
    // button's own state is settled, because it may hide the button.
    if (inside && wasPressed && block) block();
}

// ---- the player view ----

VideoPlayerView::VideoPlayerView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setShowsPlayButton(true);
}

VideoPlayerView::~VideoPlayerView() {
    // Cleared first, so that the stop() below doesn't call back to the owner about a view being
    // destroyed.
    stoppedBlock = nullptr;
    stop(false);
    if (watchingTouches_) qApp->removeEventFilter(this);
}

void VideoPlayerView::setPlayerItem(const std::filesystem::path& movie) {
    setPlayer(std::make_shared<MoviePlayer>(movie));
}

void VideoPlayerView::setPlayer(std::shared_ptr<MoviePlayer> player) {
    // The old player is shared and may live on elsewhere, so its signals are cut off before it is
    // let go.
    disconnect(frameConnection_);
    disconnect(endConnection_);
    player_ = std::move(player);
    if (!player_) {
        update();
        return;
    }
    frameConnection_ = connect(player_.get(), &MoviePlayer::frameChanged, this, [this] { update(); });
    endConnection_ = connect(player_.get(), &MoviePlayer::didPlayToEnd, this, [this] { playerItemDidReachEnd(); });
    // Starts the movie over if the player handed in was already playing. The loop and mute
    // settings are then carried over, as they may have been made before there was a player.
    player_->seekToZero();
    player_->actionAtItemEnd = loop_ ? MoviePlayer::ActionAtItemEnd::None : MoviePlayer::ActionAtItemEnd::Pause;
    player_->setMuted(mute_);
    update();
}

void VideoPlayerView::setShowsPlayButton(bool show) {
    if (show == showsPlayButton()) return;
    if (show) {
        videoButtonView_ = VideoButtonView::videoButton(this);
        videoButtonView_->block = [this] { play(); };
        layoutButton();
        videoButtonView_->show();
    } else {
        delete videoButtonView_;
        videoButtonView_ = nullptr;
    }
}

void VideoPlayerView::setShouldLoopVideo(bool loop) {
    loop_ = loop;
    if (player_) player_->actionAtItemEnd = loop ? MoviePlayer::ActionAtItemEnd::None : MoviePlayer::ActionAtItemEnd::Pause;
}

void VideoPlayerView::setShouldMuteAudio(bool mute) {
    mute_ = mute;
    if (player_) player_->setMuted(mute);
}

bool VideoPlayerView::event(QEvent* event) {
    // Being given a parent starts playback; losing one does not.
    if (event->type() == QEvent::ParentChange && parentWidget() && shouldAutoPlay) play();
    return QWidget::event(event);
}

void VideoPlayerView::play() {
    if (playing_) return;
    playing_ = true;
    if (videoButtonView_) {
        // The button fades, and the next touch anywhere stops playback: a touch on the button's
        // area is used up by that, any other also reaches what lies beneath.
        videoButtonView_->hide();
        // The filter sits on the application because the next press may land on any widget.
        // Without a play button it isn't installed, and touches don't stop the movie.
        qApp->installEventFilter(this);
        watchingTouches_ = true;
    }
    if (player_) player_->play();
}

void VideoPlayerView::stop(bool replay) {
    if (!playing_) return;
    if (watchingTouches_) {
        qApp->removeEventFilter(this);
        watchingTouches_ = false;
    }
    // Cleared before the player and the callbacks are called, so that a nested stop() returns at
    // once and the replay below gets past the check in play().
    playing_ = false;
    if (player_) {
        // Paused first, so that seekToZero() finds the player at rest and rewinds without starting
        // it again.
        player_->pause();
        if (shouldSeekToStartOnStop) player_->seekToZero();
    }
    if (videoButtonView_) videoButtonView_->show();
    // A looping movie doesn't call stoppedBlock: it starts again when `replay` is set and
    // otherwise stays stopped.
    if (loop_) {
        if (replay) play();
    } else if (stoppedBlock) {
        // Called through a copy, since the block may replace stoppedBlock or destroy this view
        // while it runs.
        auto block = stoppedBlock;
        block();
    }
}

void VideoPlayerView::playerItemDidReachEnd() {
    if (playing_) stop(true);
}

bool VideoPlayerView::eventFilter(QObject* watched, QEvent* event) {
    // An application filter also sees the press on its way through objects that are not widgets,
    // such as the window, so only its delivery to a widget counts.
    if (watchingTouches_ && event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The event's own position is relative to the widget pressed, hence the way over global
        // coordinates.
        const QPoint here = mapFromGlobal(mouse->globalPosition().toPoint());
        const bool onButton = videoButtonView_ && videoButtonView_->geometry().contains(here) &&
                              videoButtonView_->buttonRect().contains(here - videoButtonView_->pos());
        // stop() may run a stoppedBlock that deletes this view, so nothing of it is touched
        // afterwards unless the pointer still holds.
        QPointer<VideoPlayerView> self(this);
        stop(true);
        // True uses the press up; false lets it go on to the widget it was meant for.
        return self && onButton;
    }
    return QWidget::eventFilter(watched, event);
}

void VideoPlayerView::layoutButton() {
    if (!videoButtonView_) return;
    videoButtonView_->move(width() / 2 - videoButtonView_->width() / 2, height() / 2 - videoButtonView_->height() / 2);
}

void VideoPlayerView::resizeEvent(QResizeEvent*) { layoutButton(); }

void VideoPlayerView::paintEvent(QPaintEvent*) {
    // Until the first frame arrives nothing is drawn, and what lies beneath stays visible.
    if (!player_ || player_->currentFrame().isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    ui::drawImage(p, player_->currentFrame(), QRectF(rect()), ui::ContentMode::AspectFit);
}

}  // namespace library
