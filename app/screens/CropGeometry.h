// The crop editor's arithmetic, without widgets: the crop rectangle with its eight handles, and
// the editor's state (the rectangle over the picture, the picture's zoom and offset under it, the
// quarter turns and the fine rotation). The crop view draws and animates what these compute.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

#include <array>
#include <functional>
#include <vector>

namespace screens {

// Rounds to the nearest whole number, halves away from zero, in single precision.
double roundPoint(double v);

enum class CropHandle { TopLeft, TopRight, BottomLeft, BottomRight, Top, Left, Bottom, Right, None };

// The rectangle drawn over the picture, with its grid and handles. Frames are in the editor's
// coordinates; the handles in the rectangle's own (origin at its top left).
class CropRectView {
public:
    static constexpr double kHandleSize = 44;
    static constexpr double kMinimumSide = 2 * kHandleSize;

    QRectF frame() const { return frame_; }
    void setFrame(const QRectF& frame) { frame_ = frame; }

    bool showsGridMajor = true;
    bool showsGridMinor = false;
    bool keepingAspectRatio() const { return keeping_; }
    void setKeepingAspectRatio(bool on);
    double fixedAspectRatio() const { return fixedRatio_; }

    // Handles in the order they are stacked (the first hit wins).
    static constexpr std::array<CropHandle, 8> kHandles = {CropHandle::TopLeft, CropHandle::TopRight,
                                                           CropHandle::BottomLeft, CropHandle::BottomRight,
                                                           CropHandle::Top, CropHandle::Left,
                                                           CropHandle::Bottom, CropHandle::Right};
    QRectF handleFrame(CropHandle handle) const;
    // The handle under a point in the rectangle's coordinates; None lets the touch through.
    CropHandle handleAt(const QPointF& point) const;

    // Grid line positions along one side of length `extent`: the thirds (major) and the ninths
    // between them (minor), each taken to the nearest whole point.
    static std::vector<double> majorLines(double extent);
    static std::vector<double> minorLines(double extent);

    QRectF constrainedRectWithRectBasisOfWidth(QRectF r) const;
    QRectF constrainedRectWithRectBasisOfHeight(QRectF r) const;
    // The frame a handle's drag gives, from the frame when the drag began.
    QRectF cropRectMakeWithHandle(CropHandle handle) const;

    // A drag of one handle: the pan's translation in the rectangle's coordinates.
    enum class PanState { Began, Changed, Ended, Cancelled };
    void handlePan(CropHandle handle, PanState state, QPointF translation);
    CropHandle activeHandle() const { return active_; }
    QRectF initialRect() const { return initial_; }
    QPointF translation() const { return translation_; }

    std::function<void()> didBeginEditing;
    std::function<void()> editingChanged;
    std::function<void()> didEndEditing;

private:
    QRectF frame_;
    bool keeping_ = false;
    double fixedRatio_ = 1;
    QRectF initial_;
    CropHandle active_ = CropHandle::None;
    CropHandle dragging_ = CropHandle::None;
    QPointF start_, translation_;
};

// The crop editor's state. The picture lies in a scroll view whose frame is the crop rectangle;
// its content (the "zooming view") is the picture fitted into the editing area at zoom 1.
struct CropScrollState {
    QRectF frame;        // the crop rectangle, editor coordinates
    double zoom = 1;     // content scale
    QPointF offset;      // content offset, content coordinates times zoom
    double minimumZoom = 1;
};

class CropViewModel {
public:
    static constexpr double kMaximumZoom = 20;

    // Lays out for the editor's bounds and whether the screen is upright (portrait); a change of
    // uprightness rebuilds the picture and keeps the crop and both angles.
    void layout(QSizeF bounds, bool portrait);
    QSizeF bounds() const { return bounds_; }

    QSizeF imageSize() const { return image_; }
    // A different picture size drops the picture views; the next layout builds them uncropped.
    void setImageSize(QSizeF size);
    bool hasPictureViews() const { return built_; }

    QRectF editingRect() const { return editing_; }
    QRectF insetRect() const { return inset_; }
    // The picture's rectangle at zoom 1 (the zooming view's size).
    QSizeF fittedSize() const { return fitted_; }

    const CropScrollState& scroll() const { return scroll_; }
    QRectF cropRect() const { return scroll_.frame; }
    double cropAspectRatio() const;

    CropRectView& cropRectView() { return rectView_; }
    const CropRectView& cropRectView() const { return rectView_; }
    bool resizing() const { return resizing_; }

    // Coordinates: the zooming view's (picture fitted at zoom 1) to the editor's and back.
    QPointF zoomingToView(QPointF p) const;
    QRectF viewToZooming(const QRectF& r) const;
    // The picture's outline in the editor's coordinates (turned by the fine rotation).
    QPolygonF imageOutline() const;
    QTransform imageViewTransform() const;

    void setCropRect(const QRectF& r) { zoomToCropRect(r, false); }
    void zoomToCropRect(const QRectF& r, bool center);
    void setCropAspectRatio(double ratio, bool center = true);
    void setImageCropRect(const QRectF& r);
    void setRelativeImageCropRect(const QRectF& r);
    void resetCropRect();

    // Scroll view gestures: a drag of the picture and a pinch about a point (editor coordinates).
    void pan(QPointF delta);
    void pinch(double factor, QPointF center);

    int rotation() const { return rotation_; }
    void setRotation(int rotation);
    double rotationAngle() const;
    // An angle within 0.001 of a quarter turn sets that turn; others are ignored.
    void setRotationAngle(double angle);
    double rotationOffsetAngle() const;
    void setRotationOffsetAngle(double angle);
    // One step of the two-finger rotation; a step that would pass 45 degrees is ignored.
    void rotateBy(double angle);
    // The whole editor's transform for the quarter turns, about the editor's centre.
    QTransform rotationTransform() const;

    QRectF zoomedCropRect() const;
    QRectF relativeCroppedImageRect() const;
    bool isCropped() const;

    // Handle drags reported by the rectangle: the rectangle kept on the picture while it moves,
    // then the new rectangle scaled to fill the editing area.
    void beginResizing() { resizing_ = true; }
    void resizeChanged();
    void endResizing();
    QRectF cappedCropRect(const QRectF& r) const;

    bool isPad = false;

private:
    void buildPictureViews();
    void updateMinimumZoom();
    void zoomToRect(const QRectF& z);
    void clampOffset();

    QSizeF bounds_;
    bool portrait_ = true;
    bool laidOut_ = false;
    QSizeF image_;
    bool built_ = false;
    QRectF editing_, inset_;
    QSizeF fitted_;
    CropScrollState scroll_;
    CropRectView rectView_;
    bool resizing_ = false;
    int rotation_ = 0;
    double offsetAngle_ = 0;
};

// The aspect menu: its entries after "Cancel" ("Original", "Square", then six ratios) and the
// width-to-height ratio each sets, measured in the picture's own, unturned frame.
struct CropAspectMenu {
    static constexpr int kEntryCount = 8;
    // The reference size is the screen's initial crop rectangle's size, or the picture's when
    // that rectangle is square (the zero rectangle included).
    static QSizeF referenceSize(const QRectF& initialCropRect, QSizeF imageSize);
    // Landscape ratios are listed when the reference's shape differs from whether the editor is
    // turned a quarter or three quarters, so the labels describe the shape seen on screen.
    static bool listsLandscape(QSizeF reference, int rotation);
    static std::vector<const char*> titles(QSizeF reference, int rotation);
    // 0 for an entry outside the menu or a picture without height (no ratio to apply).
    static double ratio(int entry, QSizeF reference, QSizeF imageSize);
};

// The largest rectangle of the aspect ratio centred inside a rectangle (empty for an empty size).
QRectF rectWithAspectRatioInsideRect(QSizeF aspect, const QRectF& bounds);

}  // namespace screens
