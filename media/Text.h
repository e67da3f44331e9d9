// Text measured and drawn into drawing contexts, and pictures made from texts. Sizes are in
// points; a picture of text is made at the screen's scale, so its pixels follow the screen.
// Fonts and layout come from Qt Gui (QFont, QPainter). The default font, used when the attributes
// name none or name a family that is not installed, is DejaVu Sans at 12 points, read from its
// file, so that results do not depend on the machine's font configuration. Text needs a
// QGuiApplication: without one every measurement is empty and no text picture is made.
#pragma once

#include <optional>
#include <string>

#include "media/Canvas.h"
#include "media/Geometry.h"
#include "media/Image.h"

namespace media {

struct Font {
    std::string family;     // empty: the default family
    double pointSize = 12;  // 0 or less: 12
    int weight = 400;       // 100 (thin) to 900 (black); 400 regular, 600 semibold, 700 bold
    bool italic = false;
};

enum class TextAlignment { Natural, Left, Center, Right, Justified };
// Where lines break when text is laid out in a rectangle: at words, at any character, or only at
// the text's own line ends (longer lines are clipped).
enum class LineBreakMode { WordWrapping, CharWrapping, Clipping };

struct ParagraphStyle {
    TextAlignment alignment = TextAlignment::Natural;
    LineBreakMode lineBreakMode = LineBreakMode::WordWrapping;
};

// What a text is drawn with; each value is optional, as in an attribute dictionary. Without a
// foreground colour the text is black; without a paragraph style it is laid out with the default
// one (natural alignment, word wrapping).
struct TextAttributes {
    std::optional<Font> font;
    std::optional<Color> foregroundColor;
    std::optional<ParagraphStyle> paragraphStyle;
};

// The size the text takes on one line per line of its own (line ends start new lines): the
// widest line's advance, and the lines' height.
Size sizeWithAttributes(const std::string& text, const TextAttributes& attributes);
// The size the text takes when laid out in the width with the attributes' line breaking.
Size sizeWithAttributes(const std::string& text, double width, const TextAttributes& attributes);

// Draws the text with its top left at the point, one line per line of its own.
void drawText(Canvas& canvas, const std::string& text, Point point, const TextAttributes& attributes);
// Draws the text laid out in the rectangle from its top, clipped to it.
void drawText(Canvas& canvas, const std::string& text, Rect rect, const TextAttributes& attributes);

// The text drawn at (0, 0) in a transparent picture of its measured size at the screen's scale;
// null for an empty text.
ImageRef imageWithText(const std::string& text, const TextAttributes& attributes);
// A transparent picture of the rectangle's size at the screen's scale with the text drawn in the
// rectangle. Without a paragraph style in the attributes the text is centred vertically: it is
// drawn in the band of its measured height (laid out in the rectangle's width) whose top is at
// y + (rectangle height - text height) / 2. With a paragraph style it is drawn in the rectangle
// from its top.
ImageRef imageWithText(const std::string& text, Rect rect, const TextAttributes& attributes);
// The picture at its size and scale with the text drawn over it in the colour, laid out in the
// rectangle (points of the picture); null without a bitmap.
ImageRef drawText(const Image& image, const std::string& text, Rect rect, const Color& color,
                  const TextAttributes& attributes);

}  // namespace media
