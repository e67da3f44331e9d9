/*
 * Draws one tile with two stacked child widgets: a blob whose fill, mask and border warp with an
 * elastic grid, and a transparent layer above it for the picture and texts, which stay unwarped.
 * setObject sends a record through refresh, which caches the picture, texts and fonts that
 * paintContents later draws. setSelected swaps masks and fonts through setSelectionView, which
 * refresh also calls for a selected cell, so a new record gets the selected look as well. A cell
 * returned to the pool keeps its record until the next setObject. The mask images are drawn here
 * too, in black, and the blob tints them with the record's highlight colour.
 */
#include "app/screens/StyleCollectionViewCell.h"

#include "app/screens/CroppedImages.h"
#include "media/BundleImages.h"
#include "ui/AppAppearance.h"
#include "ui/Artwork.h"
#include "ui/ImageView.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace screens {

namespace {

// The picture and the labels: not warped with the blob, so drawn on a layer above it.
class PaintLayer : public QWidget {
public:
    // The function runs at each repaint. The cell passes a lambda that captures itself, which
    // holds because the layer is its child and is destroyed with it.
    PaintLayer(QWidget* parent, std::function<void(QPainter&)> paint) : QWidget(parent), paint_(std::move(paint)) {
        setAttribute(Qt::WA_TranslucentBackground);
        // The mouse goes through to the strip, which finds the item from the tile frames.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paint_(p);
    }

private:
    std::function<void(QPainter&)> paint_;
};

constexpr double kBorderWidth = 5;
constexpr double kSelectionPush = 0.025;
constexpr double kPictureInset = 6;
constexpr double kDescriptionGap = 16;
// The blob's grid rests 5 points right of and below its frame's origin; the cell's tile margin
// takes that into account.
constexpr double kGridOffset = 5;

// Every word starts with a capital, the rest in small letters.
QString capitalized(const QString& text) {
    // Any character that is not white space ends the start of a word, even if it is no letter:
    // "(new) look" becomes "(new) Look", and a hyphen does not begin a new word.
    QString out = text.toLower();
    bool start = true;
    for (QChar& c : out) {
        if (start && c.isLetterOrNumber()) c = c.toUpper();
        start = c.isSpace();
    }
    return out;
}

// The app's fonts are sized in pixels or in points.
QFont scaledFont(const QFont& font, double factor) {
    // pixelSize() is -1 for a font sized in points, so the test finds the unit in use. Pixel sizes
    // are whole numbers and must stay above 0: 19 * 0.9 = 17.1 becomes 17.
    QFont scaled(font);
    if (font.pixelSize() > 0) scaled.setPixelSize(std::max(1, static_cast<int>(std::lround(font.pixelSize() * factor))));
    else scaled.setPointSizeF(font.pointSizeF() * factor);
    return scaled;
}

// A negative radius becomes 0, so callers may subtract half a pen width from a small radius
// without testing the result.
QPainterPath roundedPath(const QRectF& r, double radius) {
    // A radius beyond half the shorter side is limited by it (a capsule).
    const double limited = std::clamp(radius, 0.0, std::min(r.width(), r.height()) / 2);
    QPainterPath path;
    path.addRoundedRect(r, limited, limited);
    return path;
}

}  // namespace

std::shared_ptr<StyleCollectionViewObject> StyleCollectionViewObject::objectWithColor(const QColor& color,
                                                                                      std::function<void()> block) {
    auto object = std::make_shared<StyleCollectionViewObject>();
    object->color = color;
    object->block = std::move(block);
    return object;
}

// Takes one of the two base names, or a name that begins with one and ends in "Selected". Other
// names give a null image, which refresh treats as a record without a mask.
QImage tileMaskImage(const QString& name) {
    double relativeRadius;
    if (name.startsWith(QLatin1String("collectionStyleMask"))) relativeRadius = 0.5;
    else if (name.startsWith(QLatin1String("collectionAnimationMask"))) relativeRadius = 0.3;
    else return {};
    const bool selected = name.endsWith(QLatin1String("Selected"));
    if (name != QLatin1String(relativeRadius == 0.5 ? "collectionStyleMask" : "collectionAnimationMask") &&
        !selected)
        return {};
    return StyleCollectionViewCell::drawTileImage([&](QPainter& p, const QRectF& tile) {
        // A factor of 0.5 asks for half the tile's width, which roundedPath limits to a capsule;
        // 0.3 gives rounder corners without going that far unless the tile is low.
        const double radius = tile.width() * relativeRadius;
        if (selected) {
            p.fillPath(roundedPath(tile, radius), Qt::black);
        } else {
            // A ring with a faint body, so a resting tile reads as a tile and the chosen one stands out.
            const QRectF ring = tile.adjusted(2.5, 2.5, -2.5, -2.5);
            // The pen is centred on its path, so moving the path in by 2.5 keeps the stroke of 5
            // inside the tile. The radius shrinks by the same amount, which keeps both curves
            // parallel.
            p.fillPath(roundedPath(tile, radius), QColor(0, 0, 0, 60));
            p.setPen(QPen(Qt::black, 5));
            p.drawPath(roundedPath(ring, radius - 2.5));
        }
    });
}

// The image has two pixels for each tile unit, and the scaled painter lets draw work in tile
// units. No device pixel ratio is set, so the image reports the doubled size and has to be drawn
// into a target rectangle, as the blob does.
QImage StyleCollectionViewCell::drawTileImage(const std::function<void(QPainter&, const QRectF& tile)>& draw) {
    const double scale = 2;
    QImage image(QSize(static_cast<int>(kTileWidth * scale), static_cast<int>(kTileHeight * scale)),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    draw(p, QRectF(0, 0, kTileWidth, kTileHeight));
    return image;
}

// ---- the blob ----

TileBlobView::TileBlobView(QWidget* parent, QSizeF size)
    : ui::ElasticView(parent, size, Qt::transparent, 0, 1, 0.1, 3) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TileBlobView::setCornerRadius(double radius) {
    cornerRadius_ = radius;
    update();
}

void TileBlobView::setBorder(const QColor& color, double width) {
    borderColor_ = color;
    borderWidth_ = width;
    update();
}

void TileBlobView::setMask(const QImage& image, const QColor& tint) {
    mask_ = image;
    // Tinted once here, so the repaints during a wobble can draw the finished image.
    tintedMask_ = ui::Artwork::tinted(image, tint);
    update();
}

void TileBlobView::setTransform(const QTransform& t) {
    // The carousel lays its tiles out again on every scroll and sway step: an unchanged tile is
    // not drawn again.
    if (t == transform_) return;
    transform_ = t;
    update();
}

// The control points form a grid of three by three, counted row by row: 0 and 8 are opposite
// corners, and 0, 2, 8 and 6 go round the four corners in the order paintEvent needs.
QRectF TileBlobView::restRect() const { return QRectF(restPoint(0), restPoint(8)); }

void TileBlobView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF rest = restRect();
    // The rounded tile follows the grid's corners: the rectangle at rest mapped onto the quad of
    // the corners as they are now, then the blob's own transform about the tile's centre.
    QTransform warp;
    const QPolygonF from({rest.topLeft(), rest.topRight(), rest.bottomRight(), rest.bottomLeft()});
    const QPolygonF to({controlPoint(0), controlPoint(2), controlPoint(8), controlPoint(6)});
    // Fails when the corners do not form a usable quad, for instance when they fall on one line;
    // the tile is then drawn unwarped for that frame.
    if (!QTransform::quadToQuad(from, to, warp)) warp = QTransform();
    const QPointF c = rest.center();
    // Qt applies the left factor first: the centre goes to the origin, the transform acts there,
    // and the centre goes back. Without the two moves a scale would also shift the tile. For the
    // same reason the warp stands before this product in the next line.
    const QTransform around = QTransform::fromTranslate(-c.x(), -c.y()) * transform_ * QTransform::fromTranslate(c.x(), c.y());
    p.setTransform(warp * around);
    const QPainterPath body = roundedPath(rest, cornerRadius_);
    if (fillColor.alpha() > 0) p.fillPath(body, fillColor);
    if (!tintedMask_.isNull()) {
        p.save();
        // The mask is a rectangular image, so the clip keeps it within the rounded body even if
        // its own corners are rounded less.
        p.setClipPath(body);
        p.drawImage(rest, tintedMask_);
        p.restore();
    }
    // A default-made QColor is invalid and counts as no border.
    if (borderWidth_ > 0 && borderColor_.isValid() && borderColor_.alpha() > 0) {
        // The border lies inside the tile's edge.
        const double h = borderWidth_ / 2;
        p.setPen(QPen(borderColor_, borderWidth_));
        p.setBrush(Qt::NoBrush);
        p.drawPath(roundedPath(rest.adjusted(h, h, -h, -h), cornerRadius_ - h));
    }
}

// ---- the cell ----

StyleCollectionViewCell::StyleCollectionViewCell(QWidget* parent)
    : QWidget(parent), defaultFont(ui::AppAppearance::defaultAppNameFontOfSize(34)),
      selectedFont(ui::AppAppearance::defaultAppNameFontOfSize(36)),
      categoryFont(ui::AppAppearance::defaultExtraBoldFontOfSize(19)),
      descriptionFont(ui::AppAppearance::defaultAppNameFontOfSize(18)),
      selectedDescriptionFont(ui::AppAppearance::defaultAppNameFontOfSize(19)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The cell is larger than its tile because a widget cannot paint outside its own rectangle,
    // and the wobble and the description need room beyond the tile.
    resize(static_cast<int>(kMargin * 2 + kTileWidth), static_cast<int>(kMargin + kTileHeight + kBottomMargin));
    // m and the grid's own 5 add up to kMargin, the origin paintContents moves to, so the blob and
    // the labels line up.
    const double m = kMargin - kGridOffset;
    blob_ = new TileBlobView(this, QSizeF(kTileWidth, kTileHeight));
    blob_->setGeometry(0, 0, static_cast<int>(kTileWidth + 2 * m), static_cast<int>(kTileHeight + 2 * m));
    blob_->setCornerRadius(kTileWidth / 2);
    // Created after the blob and therefore stacked above it.
    overlay_ = new PaintLayer(this, [this](QPainter& p) { paintContents(p); });
    overlay_->setGeometry(rect());
    titleFont_ = defaultFont;
    descriptionFont_ = descriptionFont;
}

QFont StyleCollectionViewCell::font(const QFont& font, double relativeSize) {
    if (relativeSize == 1) return font;
    return scaledFont(font, relativeSize);
}

void StyleCollectionViewCell::setObject(StyleCollectionViewObjectPtr object) {
    object_ = std::move(object);
    refresh();
}

void StyleCollectionViewCell::refresh() {
    blob_->show();
    // Cleared first, so that whatever the new record leaves empty does not show the previous
    // record's contents. Without a record the texts and picture go blank and the blob keeps its
    // last look.
    picture_ = QImage();
    titleText_.clear();
    descriptionText_.clear();
    if (!object_) {
        overlay_->update();
        return;
    }
    const StyleCollectionViewObject& o = *object_;
    if (o.category) {
        blob_->fillColor = QColor::fromRgbF(1, 1, 1, 0.25);
        blob_->setBorder(QColor::fromRgbF(1, 1, 1, 0.25), kBorderWidth);
        blob_->setMask(QImage(), QColor());
    } else {
        blob_->fillColor = Qt::transparent;
        if (!o.maskImage.isNull()) {
            blob_->setMask(o.maskImage, o.highlightColor);
        } else {
            blob_->setMask(QImage(), QColor());
            // A record without a mask image is shown by an outline in its highlight colour.
            blob_->setBorder(o.highlightColor, kBorderWidth);
        }
    }
    // A ready image wins over a name and keeps its own colours; an image loaded by name takes the
    // app's tint.
    if (!o.image.isNull()) {
        picture_ = o.image;
    } else if (!o.imageName.isEmpty()) {
        picture_ = ui::Artwork::tinted(toQImage(media::imageNamed(o.imageName.toStdString(), false)),
                                       ui::AppAppearance::defaultAppTintColor());
    }
    if (!o.title.isEmpty()) {
        titleText_ = o.title;
        titleFont_ = font(o.category ? categoryFont : selected_ ? selectedFont : defaultFont, o.relativeTitleSize);
    }
    if (!o.styleDescription.isEmpty()) {
        descriptionText_ = capitalized(o.styleDescription);
        descriptionFont_ = selected_ ? selectedDescriptionFont : descriptionFont;
    }
    // Comes after the choices above, because for a selected cell it replaces the resting mask and
    // the fonts.
    if (selected_) setSelectionView();
    // The factor applies to the tile's width: 0.5 gives half of it, the same radius the
    // constructor sets.
    blob_->setCornerRadius(kTileWidth * o.relativeCornerRadius);
    overlay_->update();
}

void StyleCollectionViewCell::setSelected(bool selected) {
    selected_ = selected;
    setSelectionView();
}

void StyleCollectionViewCell::setSelectionView() {
    // selected_ is stored by now even without a record, and refresh applies it when one arrives.
    if (!object_) return;
    const StyleCollectionViewObject& o = *object_;
    if (selected_) {
        if (!o.title.isEmpty()) {
            titleFont_ = font(selectedFont, o.relativeTitleSize);
            descriptionFont_ = selectedDescriptionFont;
        }
        blob_->setMask(o.maskSelectedImage, o.highlightColor);
    } else {
        titleFont_ = font(o.category ? categoryFont : defaultFont, o.relativeTitleSize);
        descriptionFont_ = descriptionFont;
        blob_->setMask(o.maskImage, o.highlightColor);
    }
    overlay_->update();
}

void StyleCollectionViewCell::performSelectionAnimation() {
    // The default push of our spring model throws a tile's corners about 50 points out, past its
    // neighbours; a quarter of it gives the wobble a chosen tile is meant to have.
    blob_->beginDefaultPushAnimation(kSelectionPush);
}

void StyleCollectionViewCell::prepareForReuse() {
    picture_ = QImage();
    // object_ itself stays. Its resting mask goes back on and selected_ is cleared, so the cell
    // leaves the pool unselected and the next setObject fills in the rest.
    if (object_) blob_->setMask(object_->maskImage, object_->highlightColor);
    titleText_.clear();
    descriptionText_.clear();
    selected_ = false;
    blob_->show();
    overlay_->update();
}

void StyleCollectionViewCell::setTileFrame(const QRectF& tileFrame) {
    tileFrame_ = tileFrame;
    // The widget moves to whole pixels, while tileFrame_ keeps the exact frame for hit tests and
    // the keyboard mark. The tile begins kMargin inside the cell, hence the subtraction. The
    // frame's size is not used here; the constructor fixed the cell's.
    move(static_cast<int>(std::lround(tileFrame.x() - kMargin)), static_cast<int>(std::lround(tileFrame.y() - kMargin)));
}

QRectF StyleCollectionViewCell::pictureFrame() const {
    // Relative to the tile's corner and not the cell's, like the other frames paintContents draws
    // into.
    return QRectF(0, 0, kTileWidth, kTileHeight).adjusted(kPictureInset, kPictureInset, -kPictureInset, -kPictureInset);
}

QRectF StyleCollectionViewCell::descriptionFrame() const {
    // The cell's bounds moved down so that the text's centre is 16 points below the tile.
    return QRectF(0, 0, kTileWidth, kTileHeight).translated(0, kTileHeight * 0.5 + kDescriptionGap);
}

void StyleCollectionViewCell::drawLabel(QPainter& p, const QString& text, QFont f, const QRectF& frame) const {
    // One line, centred; the font shrinks to fit the width, down to a quarter of its size.
    const double natural = QFontMetricsF(f).horizontalAdvance(text);
    if (natural > frame.width() && natural > 0) {
        // A text 130 wide in a frame of 104 is scaled by 0.8. One of 520 would need 0.2 and is
        // held at 0.25. f is a copy, so the stored font keeps its size for the next text.
        f = scaledFont(f, std::max(0.25, frame.width() / natural));
    }
    p.setFont(f);
    p.setPen(ui::AppAppearance::defaultLightColor());
    p.drawText(frame, Qt::AlignCenter | Qt::TextSingleLine, text);
}

void StyleCollectionViewCell::paintContents(QPainter& p) const {
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // From here on the tile's top left corner is the origin.
    p.translate(kMargin, kMargin);
    if (!picture_.isNull()) {
        const QRectF frame = pictureFrame();
        p.save();
        // AspectFill can make the picture larger than its frame, and the clip cuts off the
        // surplus. The radius uses the record's factor on the narrower picture frame, so it is
        // smaller than the tile's own and the picture follows the outline.
        p.setClipPath(roundedPath(frame, frame.width() * (object_ ? object_->relativeCornerRadius : 0.5)));
        ui::drawImage(p, picture_, frame, ui::ContentMode::AspectFill);
        p.restore();
    }
    // After the picture, so that the title stays readable on top of it.
    if (!titleText_.isEmpty()) drawLabel(p, titleText_, titleFont_, QRectF(0, 0, kTileWidth, kTileHeight));
    if (!descriptionText_.isEmpty()) drawLabel(p, descriptionText_, descriptionFont_, descriptionFrame());
}

}  // namespace screens
