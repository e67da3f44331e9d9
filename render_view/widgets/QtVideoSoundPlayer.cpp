/*
 * Plays a video file's sound through a media player and audio output made on the first play() and
 * reused afterwards, so stop() before any play does nothing.
 */
#include "render_view/widgets/QtVideoSoundPlayer.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>

#include <cmath>

namespace render_view {

QtVideoSoundPlayer::QtVideoSoundPlayer() = default;

QtVideoSoundPlayer::~QtVideoSoundPlayer() { stop(); }

void QtVideoSoundPlayer::play(const std::filesystem::path& video, double fromSeconds) {
    if (!player_) {
        player_ = std::make_unique<QMediaPlayer>();
        output_ = std::make_unique<QAudioOutput>();
        player_->setAudioOutput(output_.get());
    }
    player_->setSource(QUrl::fromLocalFile(QString::fromStdString(video.string())));
    // Qt positions are in milliseconds: 1.25 s becomes 1250.
    if (fromSeconds > 0) player_->setPosition(static_cast<qint64>(std::llround(fromSeconds * 1000)));
    player_->play();
}

void QtVideoSoundPlayer::stop() {
    if (player_) player_->stop();
}

}  // namespace render_view
