#include "media/Text.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QStringList>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

#include "media/ImageGeometry.h"

namespace media {

namespace {

constexpr double kDefaultPointSize = 12;
// Points are the layout unit: a paint device of 72 dots per inch makes one point one pixel
// before the context's scale (2835 dots per metre is 72.009 per inch, which Qt rounds to 72).
constexpr int kDotsPerMeter = 2835;

bool hasGuiApplication() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

// The default family, registered once from the font files themselves.
QString defaultFamily() {
    static const QString family = [] {
        QString first;
        for (const char* file : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"}) {
            const int id = QFontDatabase::addApplicationFont(QStringLiteral(QUILLORA_FONT_DIR "/") +
                                                             QString::fromLatin1(file));
            const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
            if (first.isEmpty() && !families.isEmpty()) first = families.first();
        }
        return first.isEmpty() ? QStringLiteral("DejaVu Sans") : first;
    }();
    return family;
}

QFont makeFont(const TextAttributes& attributes) {
    const QString fallback = defaultFamily();
    QFont font(fallback);
    double size = kDefaultPointSize;
    if (attributes.font) {
        const Font& f = *attributes.font;
        const QString family = QString::fromStdString(f.family);
        if (!family.isEmpty() && QFontDatabase::hasFamily(family)) font.setFamily(family);
        if (f.pointSize > 0 && std::isfinite(f.pointSize)) size = f.pointSize;
        font.setWeight(static_cast<QFont::Weight>(std::clamp(f.weight, 100, 900)));
        font.setItalic(f.italic);
    }
    font.setPointSizeF(size);
    // Unhinted outlines scale with the context, so text measured in points fills the same
    // share of a picture at every scale.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

// A point-sized device for measuring.
const QImage& measuringDevice() {
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        image.setDotsPerMeterX(kDotsPerMeter);
        image.setDotsPerMeterY(kDotsPerMeter);
        return image;
    }();
    return device;
}

Qt::Alignment alignmentOf(const TextAttributes& attributes) {
    switch (attributes.paragraphStyle.value_or(ParagraphStyle{}).alignment) {
        case TextAlignment::Center: return Qt::AlignHCenter;
        case TextAlignment::Right: return Qt::AlignRight;
        case TextAlignment::Justified: return Qt::AlignJustify;
        case TextAlignment::Natural:
        case TextAlignment::Left: return Qt::AlignLeft;
    }
    return Qt::AlignLeft;
}

// Words break to the next line; a word longer than a line breaks between characters.
QTextOption::WrapMode wrapModeOf(const TextAttributes& attributes) {
    switch (attributes.paragraphStyle.value_or(ParagraphStyle{}).lineBreakMode) {
        case LineBreakMode::WordWrapping: return QTextOption::WrapAtWordBoundaryOrAnywhere;
        case LineBreakMode::CharWrapping: return QTextOption::WrapAnywhere;
        case LineBreakMode::Clipping: return QTextOption::NoWrap;
    }
    return QTextOption::NoWrap;
}

// The text laid out in lines from y = 0: in the width with the attributes' line breaking, or
// (width 0) one line per line of its own. Measuring and drawing share it, so a picture made
// from a measurement holds exactly what is drawn.
class Layout {
public:
    Layout(const std::string& text, double width, const TextAttributes& attributes)
        : layout_(QString::fromStdString(text).replace(QLatin1Char('\n'), QChar::LineSeparator),
                  makeFont(attributes), &measuringDevice()) {
        QTextOption option(alignmentOf(attributes));
        if (width > 0) {
            option.setWrapMode(wrapModeOf(attributes));
            layout_.setTextOption(option);
            lay(width);
            return;
        }
        // One line per line of the text: measured without a limit, then aligned within the
        // widest line.
        option.setWrapMode(QTextOption::NoWrap);
        layout_.setTextOption(option);
        lay(kUnlimitedWidth);
        lay(size_.width);
    }
    Size size() const { return size_; }
    void draw(QPainter& painter, QPointF origin) const { layout_.draw(&painter, origin); }

private:
    static constexpr double kUnlimitedWidth = 1e7;
    void lay(double width) {
        size_ = {};
        layout_.beginLayout();
        for (QTextLine line = layout_.createLine(); line.isValid(); line = layout_.createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, size_.height));
            size_.height += line.height();
            size_.width = std::max(size_.width, line.naturalTextWidth());
        }
        layout_.endLayout();
    }
    QTextLayout layout_;
    Size size_;
};

QColor textColor(const TextAttributes& attributes) {
    const Color c = attributes.foregroundColor.value_or(Color{0, 0, 0, 1});
    return QColor::fromRgbF(static_cast<float>(std::clamp(c.red, 0.0, 1.0)),
                            static_cast<float>(std::clamp(c.green, 0.0, 1.0)),
                            static_cast<float>(std::clamp(c.blue, 0.0, 1.0)),
                            static_cast<float>(std::clamp(c.alpha, 0.0, 1.0)));
}

// Paints the laid-out text with Qt into a layer of the canvas's size under the canvas's transform,
// then composites the layer through the canvas's blend mode, alpha and clip.
void paintText(Canvas& canvas, const std::string& text, double width, Point origin, const Rect* clip,
               const TextAttributes& attributes) {
    if (!canvas.isValid() || text.empty() || !hasGuiApplication()) return;
    QImage layer(canvas.width(), canvas.height(), QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull()) return;
    layer.fill(Qt::transparent);
    layer.setDotsPerMeterX(kDotsPerMeter);
    layer.setDotsPerMeterY(kDotsPerMeter);
    const Layout layout(text, width, attributes);
    {
        QPainter painter(&layer);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        const AffineTransform t = canvas.deviceTransform();
        painter.setTransform(QTransform(t.a, t.b, t.c, t.d, t.tx, t.ty));
        if (clip) painter.setClipRect(QRectF(clip->x, clip->y, clip->width, clip->height));
        painter.setPen(textColor(attributes));
        layout.draw(painter, QPointF(origin.x, origin.y));
    }
    // Format_ARGB32_Premultiplied is B, G, R, A in memory on this little-endian machine, with
    // rows of exactly width x 4 bytes.
    canvas.drawLayer(layer.constBits(), static_cast<std::size_t>(layer.sizeInBytes()));
}

}  // namespace

Size sizeWithAttributes(const std::string& text, const TextAttributes& attributes) {
    if (text.empty() || !hasGuiApplication()) return {};
    return Layout(text, 0, attributes).size();
}

Size sizeWithAttributes(const std::string& text, double width, const TextAttributes& attributes) {
    if (text.empty() || !hasGuiApplication() || !(width > 0)) return {};
    return Layout(text, width, attributes).size();
}

void drawText(Canvas& canvas, const std::string& text, Point point, const TextAttributes& attributes) {
    paintText(canvas, text, 0, point, nullptr, attributes);
}

void drawText(Canvas& canvas, const std::string& text, Rect rect, const TextAttributes& attributes) {
    if (rect.isEmpty()) return;
    paintText(canvas, text, rect.width, {rect.x, rect.y}, &rect, attributes);
}

ImageRef imageWithText(const std::string& text, const TextAttributes& attributes) {
    const Size size = sizeWithAttributes(text, attributes);
    if (!(size.width > 0 && size.height > 0)) return nullptr;
    return beginImageContextWithSize(size, false, 0,
                                     [&](Canvas& c) { drawText(c, text, Point{0, 0}, attributes); });
}

ImageRef imageWithText(const std::string& text, Rect rect, const TextAttributes& attributes) {
    return beginImageContextWithSize({rect.width, rect.height}, false, 0, [&](Canvas& c) {
        if (attributes.paragraphStyle) {
            drawText(c, text, rect, attributes);
            return;
        }
        const double height = sizeWithAttributes(text, rect.width, attributes).height;
        drawText(c, text, Rect{rect.x, rect.y + (rect.height - height) / 2, rect.width, height}, attributes);
    });
}

ImageRef drawText(const Image& image, const std::string& text, Rect rect, const Color& color,
                  const TextAttributes& attributes) {
    if (!image.bitmap()) return nullptr;
    const Size size = image.size();
    TextAttributes colored = attributes;
    colored.foregroundColor = color;
    return beginImageContextWithSize(size, false, image.scale(), [&](Canvas& c) {
        drawImageInRect(c, image, {0, 0, size.width, size.height});
        drawText(c, text, rect, colored);
    });
}

}  // namespace media
