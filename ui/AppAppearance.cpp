/*
 * Colours, fonts, title widgets and localised text are turned into ready Qt values here. Colours
 * are parsed or adjusted as foundation::Color and come back through toQColor, which forces them
 * into range. The string table and the language list are shared by the whole process behind one
 * mutex, and the preferred language decides which title font is used.
 */
#include "ui/AppAppearance.h"

#include "foundation/Color.h"

#include <QLabel>
#include <QLocale>
#include <QPalette>
#include <QRegularExpression>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>

namespace ui {

void fillBackground(QWidget* widget, const QColor& color) {
    // A child widget does not paint its Window role by itself; without this flag the palette
    // colour would not show.
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
}

QColor toQColor(const foundation::Color& color) {
    double r = 0, g = 0, b = 0, a = 1;
    color.getRGBA(r, g, b, a);
    // Adjusted components can leave 0 to 1, and fromRgbF gives an invalid colour for an alpha
    // outside it. So 1.08 becomes 1, while NaN and infinities become 0; std::clamp alone would let
    // NaN through.
    auto c = [](double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; };
    return QColor::fromRgbF(c(r), c(g), c(b), c(a));
}

foundation::Color fromQColor(const QColor& color) {
    return foundation::Color::rgb(color.redF(), color.greenF(), color.blueF(), color.alphaF());
}

namespace {
std::mutex gTableMutex;
std::map<QString, QString> gTable;
// The languages the app set (none set: the system's).
std::optional<QStringList> gLanguages;
}  // namespace

QString Localization::string(const QString& key) {
    std::lock_guard lock(gTableMutex);
    auto it = gTable.find(key);
    // An entry with empty text is treated like a missing one. The result is a copy, so it stays
    // valid when the table is replaced.
    if (it == gTable.end() || it->second.isEmpty()) return key;
    return it->second;
}

void Localization::setTable(std::map<QString, QString> table) {
    std::lock_guard lock(gTableMutex);
    // Replaces the whole table rather than merging: keys that are only in the old one answer
    // themselves from now on.
    gTable = std::move(table);
}

void Localization::setPreferredLanguages(QStringList languages) {
    std::lock_guard lock(gTableMutex);
    // An empty list still counts as set: preferredLanguage then answers empty instead of asking
    // the system.
    gLanguages = std::move(languages);
}

QString Localization::preferredLanguage() {
    QStringList languages;
    {
        std::lock_guard lock(gTableMutex);
        languages = gLanguages ? *gLanguages : QLocale::system().uiLanguages();
    }
    if (languages.isEmpty()) return {};
    // Both "en-GB" and "en_GB" give "en". Letter case is kept, which matters to callers comparing
    // with "en".
    return languages.front().split(QRegularExpression("[-_]")).front();
}

QColor AppAppearance::colorWithHex(const char* hex) {
    return toQColor(foundation::Color::fromHex(hex));
}

QColor AppAppearance::defaultTransparentCameraBackgroundColor() {
    QColor c = defaultCameraBackgroundColor();
    c.setAlphaF(0.5);
    return c;
}

QColor AppAppearance::defaultDarkShadowColor() {
    // The widened float is about -0.1000000015, not the double -0.1.
    return toQColor(fromQColor(defaultShadowColor()).adjust(0, 0, static_cast<double>(-0.1f)));
}

QColor AppAppearance::defaultAppHighlightColorForColor(const QColor& color) {
    return toQColor(fromQColor(color).adjust(0, -0.04, 0.11));
}

namespace {
QFont font(const char* family, double size, QFont::Weight weight) {
    QFont f(QString::fromLatin1(family));
    // Steers Qt to a sans-serif face when the named family is not installed.
    f.setStyleHint(QFont::SansSerif);
    // Sizes are in points of the screen's layout, which are our pixels.
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    f.setWeight(weight);
    return f;
}
}  // namespace

QFont AppAppearance::defaultFontOfSize(double size, QFont::Weight) {
    return font("Avenir Next", size, QFont::DemiBold);
}
QFont AppAppearance::defaultBoldFontOfSize(double size) { return font("Avenir Next", size, QFont::Bold); }
QFont AppAppearance::defaultExtraBoldFontOfSize(double size) { return font("Avenir Next", size, QFont::Black); }
QFont AppAppearance::defaultTitleFontOfSize(double size) { return font("Maagkramp", size, QFont::Bold); }

QFont AppAppearance::defaultLocalizedTitleFontOfSize(double size) {
    // Only an exact "en" gets the title face; an empty language falls through to the default font.
    if (Localization::preferredLanguage() == QLatin1String("en")) return defaultTitleFontOfSize(size);
    QFont f;
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    f.setWeight(QFont::Medium);
    return f;
}

QString AppAppearance::defaultAppNameString() {
    return Localization::string(QStringLiteral("Quillora"));
}

QLabel* AppAppearance::titleViewWithString(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(defaultTitleFont());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, defaultTitleColor());
    label->setPalette(palette);
    // Must follow setFont, as the size depends on the font. titleViewWithViews lays views out by
    // their current size.
    label->adjustSize();
    return label;
}

QWidget* AppAppearance::titleViewWithViews(QWidget* a, QWidget* b, double spacing, QWidget* parent) {
    const QSize sa = a->size(), sb = b->size();
    auto* container = new QWidget(parent);
    // For 40 by 20 and 60 by 30 with spacing 8 the container is 108 by 30, with the first view at
    // (0, 5) and the second at (48, 0). There is no layout, so later size changes are not
    // followed.
    container->resize(static_cast<int>(sa.width() + spacing + sb.width()), std::max(sa.height(), sb.height()));
    // The container now owns both views and deletes them with itself.
    a->setParent(container);
    b->setParent(container);
    a->move(0, (container->height() - sa.height()) / 2);
    b->move(static_cast<int>(sa.width() + spacing), (container->height() - sb.height()) / 2);
    return container;
}

}  // namespace ui
