// A carousel tile: the record that says what one tile shows and what choosing it does, and the
// cell that draws it. The tile's body is an elastic blob that wobbles when the tile is chosen;
// inside it sit a tinted mask image (or a border), an optional picture and a large title, and a
// small description hangs below the tile.
#pragma once

#include "ui/ElasticView.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <QTransform>
#include <QWidget>

class QPainter;

#include <functional>
#include <memory>

namespace screens {

struct StyleCollectionViewObject {
    static std::shared_ptr<StyleCollectionViewObject> objectWithColor(const QColor& color, std::function<void()> block);
    static std::shared_ptr<StyleCollectionViewObject> objectWithBlock(std::function<void()> block) {
        return objectWithColor(QColor(), std::move(block));
    }

    QColor color;           // what the tile stands for (read back by its owner); not drawn
    QColor highlightColor;  // tint of the masks; border of a tile without a mask
    QString imageName;      // a bundle image shown as a template in the app's tint colour
    QImage image;           // a picture shown as it is; wins over imageName
    QImage maskImage;       // template drawn in the blob while not selected
    QImage maskSelectedImage;
    QString title;
    double relativeTitleSize = 1.0;
    QString styleDescription;
    double relativeCornerRadius = 0.5;  // of the tile's width (blob) and the picture's width
    std::function<void()> block;
    bool selectable = true;
    bool category = false;  // a section heading: a translucent white capsule
};
using StyleCollectionViewObjectPtr = std::shared_ptr<StyleCollectionViewObject>;

// The mask images the pickers give their tiles, drawn for the tile size: the resting mask is a
// ring, the selected one a filled body. "collectionStyleMask", "collectionStyleMaskSelected",
// "collectionAnimationMask", "collectionAnimationMaskSelected"; any other name gives a null image.
QImage tileMaskImage(const QString& name);

// The elastic body of a tile: a rounded shape on the spring grid of ui::ElasticView, filled,
// bordered or showing a template image.
class TileBlobView : public ui::ElasticView {
public:
    TileBlobView(QWidget* parent, QSizeF size);
    void setCornerRadius(double radius);
    double cornerRadius() const { return cornerRadius_; }
    void setBorder(const QColor& color, double width);
    QColor borderColor() const { return borderColor_; }
    double borderWidth() const { return borderWidth_; }
    // The template image and its tint (null image: none).
    void setMask(const QImage& image, const QColor& tint);
    const QImage& mask() const { return mask_; }
    void setTransform(const QTransform& t);
    // The tile's rectangle in this view's coordinates (the resting grid's corners).
    QRectF restRect() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double cornerRadius_ = 0;
    QColor borderColor_;
    double borderWidth_ = 0;
    QImage mask_, tintedMask_;
    QTransform transform_;
};

class StyleCollectionViewCell : public QWidget {
public:
    static constexpr double kTileWidth = 104;
    static constexpr double kTileHeight = 86;
    // Room around the tile inside the cell widget: the wobble reaches past the tile's edges and
    // the description hangs below it.
    static constexpr double kMargin = 24;
    static constexpr double kBottomMargin = 48;

    explicit StyleCollectionViewCell(QWidget* parent = nullptr);

    void setObject(StyleCollectionViewObjectPtr object);
    const StyleCollectionViewObjectPtr& object() const { return object_; }
    void refresh();
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    void performSelectionAnimation();
    void prepareForReuse();
    // Applied to the blob only.
    void setTransform(const QTransform& t) { blob_->setTransform(t); }
    // Places the cell so that its tile covers `tileFrame` of the parent.
    void setTileFrame(const QRectF& tileFrame);
    QRectF tileFrame() const { return tileFrame_; }

    static QFont font(const QFont& font, double relativeSize);
    // A tile-sized picture (a mask or a ring) drawn by `draw` into the tile's rectangle, at twice
    // the tile's size for sharp edges when warped; transparent where nothing is drawn.
    static QImage drawTileImage(const std::function<void(QPainter&, const QRectF& tile)>& draw);

    // What is drawn (for tests and the gallery).
    TileBlobView* backgroundColorView() const { return blob_; }
    QFont shownTitleFont() const { return titleFont_; }
    QFont shownDescriptionFont() const { return descriptionFont_; }
    QString titleText() const { return titleText_; }
    QString descriptionText() const { return descriptionText_; }
    QImage shownPicture() const { return picture_; }
    // In the tile's coordinates (origin at the tile's top left).
    QRectF pictureFrame() const;
    QRectF descriptionFrame() const;

    const QFont defaultFont, selectedFont, categoryFont, descriptionFont, selectedDescriptionFont;

private:
    void setSelectionView();
    void paintContents(QPainter& p) const;
    void drawLabel(QPainter& p, const QString& text, QFont font, const QRectF& frame) const;

    StyleCollectionViewObjectPtr object_;
    TileBlobView* blob_;
    QWidget* overlay_;
    bool selected_ = false;
    QRectF tileFrame_;
    QImage picture_;
    QString titleText_, descriptionText_;
    QFont titleFont_, descriptionFont_;
};

}  // namespace screens
