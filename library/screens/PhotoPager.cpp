/*
 * Horizontal scrolling in the Single layout restarts a 150 ms one-shot timer, and when it runs out
 * the row in the middle of the list is emitted if it isn't the selected one. On a video page a
 * play button lies over the list; pressing it hides the button and puts a player on top, whose
 * stoppedBlock shows the button again and disposes of the player.
 */
#include "library/screens/PhotoPager.h"

#include "library/screens/PhotoCellPainter.h"
#include "library/screens/PhotoListView.h"
#include "library/screens/VideoPlayerView.h"

#include <QScrollBar>
#include <QTimer>

namespace library {

PhotoPager::PhotoPager(QWidget& grid, PhotoListView& list, PhotoLibrary& library, const PhotoCollectionModel& model,
                       const PhotoCellPainter& painter)
    : grid_(grid), list_(list), library_(library), model_(model), painter_(painter), settle_(new QTimer(this)) {
    settle_->setSingleShot(true);
    settle_->setInterval(150);
    connect(settle_, &QTimer::timeout, this, [this] {
        // The layout may have changed in the 150 ms since the last scroll step, so it is checked
        // again.
        if (model_.photoCollectionLayout != PhotoCollectionLayout::Single) return;
        const std::optional<int> row = list_.middleRow();
        if (row && *row != model_.lastSelectedIndex()) emit settled(*row);
    });
    connect(list_.horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (model_.photoCollectionLayout == PhotoCollectionLayout::Single) settle_->start();
    });
}

void PhotoPager::layout() {
    if (playButton_) playButton_->setGeometry(list_.geometry());
    if (inlinePlayer_) inlinePlayer_->setGeometry(list_.geometry());
}

void PhotoPager::stopPlaying() {
    if (inlinePlayer_) inlinePlayer_->stop(false);
}

void PhotoPager::updateDecorators() {
    const int row = model_.lastSelectedIndex();
    const bool button = model_.photoCollectionLayout == PhotoCollectionLayout::Single &&
                        painter_.shouldShowVideoPlayDecorator(row, PhotoCollectionLayout::Single);
    if (!button) {
        // Deleting the button also nulls the QPointer, so the next video page makes a new one.
        delete playButton_.data();
        return;
    }
    if (!playButton_) {
        playButton_ = new VideoButtonView(&grid_);
        playButton_->block = [this] { play(); };
    }
    playButton_->setGeometry(list_.geometry());
    playButton_->show();
    playButton_->raise();
}

void PhotoPager::play() {
    auto asset = model_.assetAtIndex(model_.lastSelectedIndex());
    if (!asset) return;
    auto* player = new VideoPlayerView(&grid_);
    inlinePlayer_ = player;
    player->setGeometry(list_.geometry());
    player->setPlayerItem(library_.absolutePath(*asset));
    player->stoppedBlock = [this, player] {
        // updateDecorators() may have deleted the button while the movie played.
        if (playButton_) playButton_->show();
        // This runs from inside the player's own stop(), so the deletion waits for the event loop.
        player->deleteLater();
    };
    playButton_->hide();
    player->show();
    player->raise();
    player->play();
}

}  // namespace library
