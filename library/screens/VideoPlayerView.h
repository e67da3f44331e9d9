// Playing a video outside the render view: `MoviePlayer` decodes a movie file with our video
// source (libavformat) on a thread of its own and hands out its frames at their times; `VideoPlayerView` shows
// a player's frames fitted in the view, with an optional play button, looping, automatic start and
// a callback when playback stops; `VideoButtonView` is the round play button that lets every touch
// outside the button through to what lies beneath.
//
// Sound is not played: the movies the library shows are played silently (muting is kept as a
// setting of the player for the callers that ask for it).
#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace library {

class MoviePlayer : public QObject {
    Q_OBJECT
public:
    enum class ActionAtItemEnd { Pause = 1, None = 2 };

    // A player for the movie file; `maxSide` bounds the decoded frame size (0: the movie's own).
    explicit MoviePlayer(std::filesystem::path movie, int maxSide = 1280, QObject* parent = nullptr);
    ~MoviePlayer() override;

    const std::filesystem::path& movie() const { return movie_; }
    bool isPlaying() const { return playing_; }
    // Seconds from the start of the frame shown last.
    double currentTime() const { return position_; }
    const QImage& currentFrame() const { return frame_; }
    // Whether the movie could not be read (known once playback ran into it).
    bool failed() const { return failed_; }

    void play();
    void pause();
    void seekToZero();
    bool isMuted() const { return muted_; }
    void setMuted(bool muted) { muted_ = muted; }
    ActionAtItemEnd actionAtItemEnd = ActionAtItemEnd::Pause;

signals:
    void frameChanged();
    // The last frame has been shown (the player has paused, or starts again when looping).
    void didPlayToEnd();

private:
    void stopWorker();
    void run(double from, std::uint64_t generation);

    std::filesystem::path movie_;
    int maxSide_;
    QImage frame_;
    double position_ = 0;
    bool playing_ = false;
    bool failed_ = false;
    bool muted_ = false;
    std::thread worker_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> generation_{0};
};

class VideoButtonView : public QWidget {
    Q_OBJECT
public:
    explicit VideoButtonView(QWidget* parent = nullptr);
    static VideoButtonView* videoButton(QWidget* parent = nullptr);
    static VideoButtonView* videoButtonWithScale(double scale, QWidget* parent = nullptr);

    std::function<void()> block;  // a tap on the button
    // Reads 0: the scale is applied, not kept as a value.
    double buttonScale() const { return 0; }
    void setButtonScale(double scale);
    bool isPressed() const { return pressed_; }
    // The button's area in the view's coordinates (touches elsewhere go through).
    QRect buttonRect() const;

    static QColor defaultEffectViewColor();
    static QColor defaultPressedEffectViewColor();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    void updateMask();
    double scale_ = 1;
    bool pressed_ = false;
};

class VideoPlayerView : public QWidget {
    Q_OBJECT
public:
    explicit VideoPlayerView(QWidget* parent = nullptr);
    ~VideoPlayerView() override;

    // The "player item": a movie file, played by a new player of this view.
    void setPlayerItem(const std::filesystem::path& movie);
    // A player shared with whoever handed it in; null removes it.
    void setPlayer(std::shared_ptr<MoviePlayer> player);
    const std::shared_ptr<MoviePlayer>& player() const { return player_; }

    bool showsPlayButton() const { return videoButtonView_ != nullptr; }
    void setShowsPlayButton(bool show);
    VideoButtonView* videoButtonView() const { return videoButtonView_; }
    bool shouldSeekToStartOnStop = true;
    bool shouldIgnoreMuteSwitch = true;
    bool shouldAutoPlay = false;
    bool shouldLoopVideo() const { return loop_; }
    void setShouldLoopVideo(bool loop);
    bool shouldMuteAudio() const { return mute_; }
    void setShouldMuteAudio(bool mute);

    bool isPlaying() const { return playing_; }
    void play();
    void stop() { stop(true); }
    void stop(bool replay);
    std::function<void()> stoppedBlock;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void playerItemDidReachEnd();
    void layoutButton();

    std::shared_ptr<MoviePlayer> player_;
    QPointer<VideoButtonView> videoButtonView_;
    bool loop_ = false;
    bool mute_ = false;
    bool playing_ = false;
    bool watchingTouches_ = false;
    QMetaObject::Connection frameConnection_, endConnection_;
};

}  // namespace library
