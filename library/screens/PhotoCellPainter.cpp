/*
 * Decides which decorators a cell gets and paints the cell from a ready `PhotoCellContent`. The
 * rule methods look up the row's asset in the model and remember costly answers in two maps keyed
 * by `assetIdentity`, so a changed file is read anew. The static `paint` reads no files and works
 * only from the content it is given. `PhotoCellDelegate` joins the list view to it: it asks its
 * content function for the row, adds the focus mark and chooses the rectangle to paint.
 */
#include "library/screens/PhotoCellPainter.h"

#include "foundation/AppConstants.h"
#include "media/VideoAsset.h"
#include "ui/AppAppearance.h"
#include "ui/KeyboardControls.h"

#include <QLinearGradient>
#include <QPainter>
#include <QStyle>

#include <cmath>

namespace library {

QString assetIdentity(const Asset& asset) {
    return QStringLiteral("%1@%2.%3")
        .arg(QString::fromStdString(asset.localIdentifier))
        .arg(asset.fileModified)
        .arg(asset.fileSize);
}

ui::ContentMode photoContentMode(PhotoCollectionLayout layout) {
    if (layout == PhotoCollectionLayout::Single || foundation::DeviceUtility::isIPad()) return ui::ContentMode::AspectFit;
    return ui::ContentMode::AspectFill;
}

namespace {

// A cell whose picture cannot be made: a dim tile with a picture frame struck through.
void paintPlaceholder(QPainter& p, const QRectF& r, bool failed) {
    // The tile is slightly brighter for a failure; while a picture is merely awaited, the plain
    // tile is all there is.
    p.fillRect(r, QColor(255, 255, 255, failed ? 18 : 10));
    if (!failed) return;
    // All measures follow from a fifth of the shorter side: a 100 by 100 cell gives s = 20 and a
    // centred frame of 40 by 32. The line widths have a lower bound, so they stay visible in small
    // cells.
    const double s = std::min(r.width(), r.height()) * 0.2;
    const QRectF frame(r.center().x() - s, r.center().y() - s * 0.8, 2 * s, 1.6 * s);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QColor mark(255, 255, 255, 80);
    p.setPen(QPen(mark, std::max(1.0, s / 9), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(frame, s / 8, s / 8);
    p.setPen(Qt::NoPen);
    p.setBrush(mark);
    p.drawEllipse(QPointF(frame.left() + s * 0.55, frame.top() + s * 0.5), s * 0.2, s * 0.2);
    QPolygonF mountains;
    mountains << QPointF(frame.left() + s * 0.15, frame.bottom() - s * 0.15) << QPointF(frame.left() + s * 0.8, frame.top() + s * 0.75)
              << QPointF(frame.left() + s * 1.15, frame.bottom() - s * 0.5) << QPointF(frame.left() + s * 1.4, frame.top() + s * 0.95)
              << QPointF(frame.right() - s * 0.15, frame.bottom() - s * 0.15);
    // The polygon closes itself from the last point to the first, which draws the ground line.
    p.drawPolygon(mountains);
    p.setPen(QPen(QColor(255, 255, 255, 110), std::max(1.5, s / 6), Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(frame.left() - s * 0.3, frame.bottom() + s * 0.3), QPointF(frame.right() + s * 0.3, frame.top() - s * 0.3));
    p.restore();
}

// A small busy ring in the corner of a page whose full picture is still on its way.
void paintProgressRing(QPainter& p, const QRectF& image) {
    if (image.isEmpty()) return;
    // A 40 point ring, 10 points in from the right and bottom edges of the picture itself, not of
    // the page.
    const QRectF ring(image.right() - 10 - 40, image.bottom() - 10 - 40, 40, 40);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ui::AppAppearance::defaultLightColor(), 2));
    p.setBrush(QColor(0, 0, 0, 50));
    p.drawEllipse(ring);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock: this
    // starts at the top and runs 120 degrees clockwise. The arc is the same at each paint.
    p.drawArc(ring.adjusted(6, 6, -6, -6), 90 * 16, -120 * 16);
    p.restore();
}

// The edit badge: a light patch with a small sun and "HDR".
void paintEditBadge(QPainter& p, const QPointF& origin) {
    const QRectF badge(origin.x() + 8, origin.y() + 8, 58, 24);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 200));
    p.drawRoundedRect(badge, 4, 4);
    const QColor dark = ui::AppAppearance::defaultDarkColor();
    p.setPen(QPen(dark, 1.5));
    p.setBrush(Qt::NoBrush);
    const QPointF sun = badge.topLeft() + QPointF(12, 12);
    p.drawEllipse(sun, 4, 4);
    for (int i = 0; i < 8; ++i) {
        // Eight rays, 45 degrees apart, each running from 6 to 8 points from the centre, outside
        // the disc of radius 4.
        const double a = i * M_PI / 4;
        p.drawLine(sun + QPointF(std::cos(a) * 6, std::sin(a) * 6), sun + QPointF(std::cos(a) * 8, std::sin(a) * 8));
    }
    p.setFont(ui::AppAppearance::defaultFontOfSize(13));
    p.drawText(QRectF(badge.left() + 24, badge.top() + 2, 40, 20), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("HDR"));
    p.restore();
}

// The video strip: a shadow across the bottom 20 points with the duration on the right.
void paintVideoStrip(QPainter& p, const QRectF& bottomOf, const QString& duration) {
    // Pen and font are left changed here; the caller's `restore` puts them back.
    const QRectF strip(bottomOf.left(), bottomOf.bottom() - 20, bottomOf.width(), 20);
    QLinearGradient shade(strip.topLeft(), strip.bottomLeft());
    shade.setColorAt(0, QColor(0, 0, 0, 0));
    shade.setColorAt(1, QColor(0, 0, 0, 178));
    p.fillRect(strip, shade);
    p.setPen(ui::AppAppearance::defaultLightColor());
    p.setFont(ui::AppAppearance::defaultFontOfSize(12));
    p.drawText(strip.adjusted(0, 0, -5, 0), Qt::AlignRight | Qt::AlignVCenter, duration);
}

}  // namespace

// ---- decorator rules ----

bool PhotoCellPainter::shouldShowEditDecorator(int row, PhotoCollectionLayout layout) const {
    // Tested first, so that painting the grid never causes a metadata read.
    if (layout != PhotoCollectionLayout::Single) return false;
    auto asset = model_.assetAtIndex(row);
    if (!asset) return false;
    // The rule reads the file's metadata: it is asked once per picture version.
    const QString key = assetIdentity(*asset);
    auto found = editedKnown_.find(key);
    if (found != editedKnown_.end()) return found->second;
    auto metadata = model_.metadataForIndex(row);
    // Both marks are needed. Unreadable metadata counts as not edited, and that answer is kept
    // too, so the file is not tried again until its key changes.
    const bool edited = metadata && metadata->hasSoftwareMetadata("Quillora") && metadata->hasKeyword("Quillora Edit");
    editedKnown_.emplace(key, edited);
    return edited;
}

bool PhotoCellPainter::shouldShowVideoDecorator(int row, PhotoCollectionLayout layout) const {
    auto asset = model_.assetAtIndex(row);
    // The strip belongs to the grid and the play mark to the pager, so no cell gets both.
    return layout == PhotoCollectionLayout::Grid && asset && asset->mediaType == MediaType::Video;
}

bool PhotoCellPainter::shouldShowVideoPlayDecorator(int row, PhotoCollectionLayout layout) const {
    auto asset = model_.assetAtIndex(row);
    return layout == PhotoCollectionLayout::Single && asset && asset->mediaType == MediaType::Video;
}

QString PhotoCellPainter::durationText(double seconds) {
    // Rounded to the nearest second before it is split, so 59.5 becomes 60 and reads "1:00", never
    // "0:60". 65 gives "1:05" and 3725 gives "1:02:05"; only the leading number goes without
    // padding.
    const long total = static_cast<long>(std::floor(seconds + 0.5));
    const long h = total / 3600, m = (total / 60) % 60, s = total % 60;
    if (total >= 3600) return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(total / 60).arg(s, 2, 10, QLatin1Char('0'));
}

std::optional<QString> PhotoCellPainter::videoDecoratorDuration(int row, PhotoCollectionLayout layout) const {
    // A true answer also means that the row has an asset, which the dereference below relies on.
    if (!shouldShowVideoDecorator(row, layout)) return std::nullopt;
    auto asset = model_.assetAtIndex(row);
    const QString key = assetIdentity(*asset);
    auto found = durations_.find(key);
    if (found == durations_.end()) {
        // The movie is opened on the calling thread, but once per key. One that cannot be opened
        // is remembered as 0 and shows "0:00".
        auto video = media::VideoAsset::open(library_.absolutePath(*asset));
        found = durations_.emplace(key, video ? video->facts().duration : 0.0).first;
    }
    return durationText(found->second);
}

// ---- painting ----

void PhotoCellPainter::paint(QPainter& p, const QRectF& cell, const PhotoCellContent& content) {
    const bool single = content.layout == PhotoCollectionLayout::Single;
    const ui::ContentMode mode = photoContentMode(content.layout);
    const QImage& image = content.image;
    p.save();
    // A filling picture is larger than its cell in one direction; without the clip it would run
    // over the neighbours.
    p.setClipRect(cell);
    if (image.isNull()) {
        paintPlaceholder(p, cell, content.failed);
    } else {
        // Smooth scaling is kept for the pager's single page; the many cells of the grid are drawn
        // without it.
        p.setRenderHint(QPainter::SmoothPixmapTransform, single);
        ui::drawImage(p, image, cell, mode);
    }
    // The part of the cell that the picture covers: a 400 by 200 picture in a 100 by 100 cell
    // gives 100 by 50, starting 25 down. The strip and the busy ring then sit on the picture and
    // not on the empty margin. Without a picture the whole cell counts.
    const QRectF fitted = image.isNull() ? cell : ui::imageRectForContentMode(QSizeF(image.size()), cell, ui::ContentMode::AspectFit);
    if (content.videoDuration) paintVideoStrip(p, mode == ui::ContentMode::AspectFit ? fitted : cell, *content.videoDuration);
    if (single) {
        if (content.pictureOnItsWay) paintProgressRing(p, fitted);
        if (content.editBadge) paintEditBadge(p, cell.topLeft());
    }
    // Drawn last, so that neither the picture nor a decorator covers it.
    if (content.focusMark) ui::drawFocusRing(p, cell, 4);
    p.restore();
}

PhotoCellDelegate::PhotoCellDelegate(std::function<QSize()> itemSize,
                                     std::function<std::optional<PhotoCellContent>(int)> content, QObject* parent)
    : QStyledItemDelegate(parent), itemSize_(std::move(itemSize)), content_(std::move(content)) {}

QSize PhotoCellDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const { return itemSize_(); }

void PhotoCellDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    std::optional<PhotoCellContent> content = content_(index.row());
    if (!content) return;
    // Overwrites whatever the content function set: the mark needs both the focused item and a
    // keyboard in use.
    content->focusMark = (option.state & QStyle::State_HasFocus) && ui::keyboardFocusShown();
    // A page fills the rectangle the view gives, while a grid cell keeps exactly the item size
    // from the top left, even if the view's rectangle is larger.
    const QRectF cell = content->layout == PhotoCollectionLayout::Single ? QRectF(option.rect)
                                                                         : QRectF(option.rect.topLeft(), QSizeF(itemSize_()));
    PhotoCellPainter::paint(*p, cell, *content);
}

}  // namespace library
