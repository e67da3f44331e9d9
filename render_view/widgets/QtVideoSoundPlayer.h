// A stored video's sound played beside its frames through Qt Multimedia (a media player on the
// default audio output), mixed with other programs' sound.
#pragma once

#include <memory>

#include "render_view/VideoAssetController.h"

class QMediaPlayer;
class QAudioOutput;

namespace render_view {

class QtVideoSoundPlayer : public VideoSoundPlayer {
public:
    QtVideoSoundPlayer();
    ~QtVideoSoundPlayer() override;
    void play(const std::filesystem::path& video, double fromSeconds) override;
    void stop() override;

private:
    std::unique_ptr<QMediaPlayer> player_;
    std::unique_ptr<QAudioOutput> output_;
};

}  // namespace render_view
