// The pager's own parts (the grid's one picture a page): the settle timer that reports the page
// under the middle once the list has come to rest on it, and a video page's play button with the
// player that plays the movie over the page until the next touch.
#pragma once

#include "library/PhotoCollectionModel.h"

#include <QObject>
#include <QPointer>

class QTimer;

namespace library {

class PhotoCellPainter;
class PhotoListView;
class VideoButtonView;
class VideoPlayerView;

class PhotoPager : public QObject {
    Q_OBJECT
public:
    // `grid`: the view the button and the player lie in, over `list`.
    PhotoPager(QWidget& grid, PhotoListView& list, PhotoLibrary& library, const PhotoCollectionModel& model,
               const PhotoCellPainter& painter);

    // The button and the player over the list again (after the grid has laid it out).
    void layout();
    // The play button for the selected page when it is a video; none in the grid.
    void updateDecorators();
    // Ends a movie playing over its page (the layout changes).
    void stopPlaying();

signals:
    // The list has come to rest on a page other than the selected one.
    void settled(int row);

private:
    void play();

    QWidget& grid_;
    PhotoListView& list_;
    PhotoLibrary& library_;
    const PhotoCollectionModel& model_;
    const PhotoCellPainter& painter_;
    QTimer* settle_;
    QPointer<VideoButtonView> playButton_;
    QPointer<VideoPlayerView> inlinePlayer_;
};

}  // namespace library
