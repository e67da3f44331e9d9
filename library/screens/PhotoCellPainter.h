// The grid's cell painting: what a cell shows (its picture in the layout's content mode, or a
// placeholder while none is loaded or none can be made) and its decorators (the video strip with
// the duration, the small busy ring of a page whose full picture is on its way, the edit badge,
// the keyboard's focus mark), with the rules deciding which item gets which decorator. The rules
// read the file (its metadata, its movie's duration) once per picture version.
#pragma once

#include "library/PhotoCollectionModel.h"
#include "ui/ImageView.h"

#include <QImage>
#include <QStyledItemDelegate>

#include <functional>
#include <map>
#include <optional>

namespace library {

// The picture's version as the grid keys what it knows of it: its identifier, file time and size.
QString assetIdentity(const Asset& asset);
// How a layout shows a picture: fitted in the pager (and in the grid on a large screen), else
// filling its square.
ui::ContentMode photoContentMode(PhotoCollectionLayout layout);

// What a cell shows when it is painted.
struct PhotoCellContent {
    QImage image;  // null while none is loaded
    bool failed = false;  // no picture can be made of the file
    PhotoCollectionLayout layout = PhotoCollectionLayout::Grid;
    std::optional<QString> videoDuration;  // the video strip's text
    bool pictureOnItsWay = false;  // a page whose full picture is still being read
    bool editBadge = false;
    bool focusMark = false;  // the current cell while the keyboard is in use
};

class PhotoCellPainter {
public:
    PhotoCellPainter(const PhotoCollectionModel& model, const PhotoLibrary& library) : model_(model), library_(library) {}

    // Decorator rules.
    bool shouldShowEditDecorator(int row, PhotoCollectionLayout layout) const;
    bool shouldShowVideoDecorator(int row, PhotoCollectionLayout layout) const;
    bool shouldShowVideoPlayDecorator(int row, PhotoCollectionLayout layout) const;
    std::optional<QString> videoDecoratorDuration(int row, PhotoCollectionLayout layout) const;
    static QString durationText(double seconds);

    // Paints a cell whose square (the grid) or page (the pager) is `cell`.
    static void paint(QPainter& painter, const QRectF& cell, const PhotoCellContent& content);

private:
    const PhotoCollectionModel& model_;
    const PhotoLibrary& library_;
    mutable std::map<QString, bool> editedKnown_;
    mutable std::map<QString, double> durations_;
};

// The list's delegate: every item is `itemSize` large; `content` says what a row shows at paint
// time (none: nothing is drawn, its picture is flying elsewhere).
class PhotoCellDelegate : public QStyledItemDelegate {
public:
    PhotoCellDelegate(std::function<QSize()> itemSize, std::function<std::optional<PhotoCellContent>(int)> content,
                      QObject* parent);
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    std::function<QSize()> itemSize_;
    std::function<std::optional<PhotoCellContent>(int)> content_;
};

}  // namespace library
