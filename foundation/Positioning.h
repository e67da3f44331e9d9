// Layout geometry: rectangle functions and the PositioningUtility operations, as pure functions.
// The view-moving forms live with the views; they call these for the numbers. Relative heights are
// measured from the bottom: 0 is the bottom edge, 1 the top.
#pragma once

#include "foundation/Geometry.h"

#include <vector>

namespace foundation {

Point PositioningRectCenter(const Rect& r);
Point PositioningPointOffset(Point p, double dx, double dy);
Rect PositioningRectAlignLeft(const Rect& r, const Rect& s);
Rect PositioningRectAlignRight(const Rect& r, const Rect& s);
Rect PositioningRectAlignTop(const Rect& r, const Rect& s);
Rect PositioningRectAlignBottom(const Rect& r, const Rect& s);
Rect PositioningRectCenterXAlignTop(const Rect& r, const Rect& s);
Rect PositioningRectCenterXAlignBottom(const Rect& r, const Rect& s);
Rect PositioningRectCenterInRect(const Rect& r, const Rect& s);
Rect PositioningRectAlignRightCenterY(const Rect& r, const Rect& s);
Rect PositioningRectOffsetX(Rect s, double d);
Rect PositioningRectOffsetY(Rect s, double d);
Rect PositioningRectAddHeight(Rect s, double d);
Rect PositioningRectWithSize(double width, double height);
Rect PositioningRectWithSquareSize(double side);
Rect PositioningRectPortrait(const Rect& s);

struct PositioningUtility {
    static Rect rectWithSizeCenteredInRect(Size size, const Rect& r);
    static Rect rectWithSizeCenteredInRectSize(Size size, Size r);
    // Rounds to an even pixel count, snapping to a reference one pixel away (see the .cpp).
    static double roundedDimension(double value, double reference);
    static Size roundedSize(Size size, Size reference);

    // Centres for a view of frame `view` placed in another view whose bounds have size `other`.
    static Point centerOf(Size other);
    static Point centerXOf(Size other, const Rect& view);
    static Point centerYOf(Size other, const Rect& view);
    static Point relativeCenterX(Size other, double r);
    static Point relativeCenterY(Size other, double r);
    static Point relativeXY(Size other, double rx, double ry);
    // Frame origins: x (resp. y) moved so the view's middle sits at the relative place.
    static double relativeX(Size other, double viewWidth, double r);
    static double relativeY(Size other, double viewHeight, double r);

    // Direction from p to q, radians (computed in single precision).
    static double angleBetweenPoints(Point p, Point q);

    // Centres of a row of `count` views, each `viewWidth` wide, spread over `width` at `centerY`.
    static std::vector<Point> rowCenters(int count, double viewWidth, double width, double centerY,
                                         bool spaceToEdges = false, double edgePadding = 0);
    // Frame origins of a centred row raised into a tent: `frames` are the views' current frames
    // (each taken to be as wide as the first), `superWidth` the first view's superview width.
    static std::vector<Point> tentOrigins(const std::vector<Rect>& frames, double superWidth, double arc,
                                          double spacing);
    // Centres of `count` views along a circular arc from the start point's to the end point's direction.
    static std::vector<Point> circleCenters(int count, Point center, double radius, Point start, Point end,
                                            double distanceFromCircle);
};

}  // namespace foundation
