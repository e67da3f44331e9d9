// The app's catalogue of looks: colours (built from hex text on each request), fonts, the product
// name as display text, title views and shadows; and the localised-text lookup the views use.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <map>
#include <string>

class QImage;
class QLabel;
class QRect;
class QWidget;

namespace foundation {
class Color;
}

namespace ui {

struct Background;
class GradientView;

QColor toQColor(const foundation::Color& color);
foundation::Color fromQColor(const QColor& color);
// Paints the widget's background with the colour (its window role), behind its children.
void fillBackground(QWidget* widget, const QColor& color);

// Localised text by key. A key missing from the table answers the key itself, never an empty
// text (a label would otherwise show nothing).
struct Localization {
    static QString string(const QString& key);
    // A key written in the source (UTF-8).
    static QString string(const char* key) { return string(QString::fromUtf8(key)); }
    // The app installs its string table (key to text); tests install small ones.
    static void setTable(std::map<QString, QString> table);
    // The first preferred language code ("en" for "en-GB"); empty when none.
    static QString preferredLanguage();
    static void setPreferredLanguages(QStringList languages);
};

// The table's text for a key written in the source (UTF-8): Localization::string.
inline QString localized(const char* key) {
    return Localization::string(key);
}

struct AppAppearance {
    static QColor colorWithHex(const char* hex);

    static QColor defaultBackgroundColor() { return colorWithHex("25201f"); }
    static QColor defaultEditBackgroundColor() { return defaultBackgroundColor(); }
    static QColor defaultCameraBackgroundColor() { return defaultBackgroundColor(); }
    static QColor defaultPhotoCollectionBackgroundColor() { return defaultBackgroundColor(); }
    static QColor defaultWindowColor() { return defaultBackgroundColor(); }
    static QColor defaultDarkColor() { return defaultBackgroundColor(); }
    static QColor defaultTransparentCameraBackgroundColor();
    static QColor defaultForegroundColor() { return QColor::fromRgbF(1, 1, 1, 1); }
    static QColor defaultBarTintColor() { return defaultForegroundColor(); }
    static QColor defaultCameraTintColor() { return defaultForegroundColor(); }
    static QColor defaultPhotoCollectionTintColor() { return defaultForegroundColor(); }
    static QColor defaultTitleColor() { return defaultForegroundColor(); }
    static QColor defaultCameraTitleColor() { return defaultForegroundColor(); }
    static QColor defaultPhotoCollectionTitleColor() { return defaultForegroundColor(); }
    static QColor defaultLightColor() { return defaultForegroundColor(); }
    static QColor defaultButtonColor() { return colorWithHex("a0a0a0"); }
    static QColor defaultTintColor() { return defaultButtonColor(); }
    static QColor defaultNeutralColor() { return defaultTintColor(); }
    static QColor defaultShadowColor() { return defaultLightColor(); }
    static QColor defaultDarkShadowColor();
    static QColor defaultAmplitudeColor() { return colorWithHex("493e8f"); }
    static QColor defaultFrequencyColor() { return colorWithHex("493e8f"); }
    static QColor defaultTempoColor() { return colorWithHex("493e8f"); }
    static QColor defaultStyleColor() { return colorWithHex("c12b49"); }
    static QColor defaultAnimationStyleColor() { return colorWithHex("e7461f"); }
    static QColor defaultStyleHighlightColor() { return colorWithHex("df3152"); }
    static QColor defaultAnimationStyleHighlightColor() { return colorWithHex("f65a31"); }
    static QColor defaultAppTintColor() { return defaultAnimationStyleHighlightColor(); }
    static QColor defaultCameraButtonTintColor() { return defaultAnimationStyleHighlightColor(); }
    static QColor defaultAdjustmentHighlightColor() { return colorWithHex("5e52b3"); }
    static QColor defaultAppHighlightColorForColor(const QColor& color);

    // Fonts. The phone's typefaces are not on Linux: the families are asked for by name and Qt
    // substitutes the closest installed face.
    static QFont defaultFontOfSize(double size, QFont::Weight weight);
    static QFont defaultFontOfSize(double size) { return defaultFontOfSize(size, QFont::DemiBold); }
    static QFont defaultButtonFontOfSize(double size) { return defaultFontOfSize(size); }
    static QFont defaultFont() { return defaultFontOfSize(17); }
    static QFont defaultButtonFont() { return defaultButtonFontOfSize(16); }
    static QFont defaultSmallButtonFont() { return defaultButtonFontOfSize(16); }
    static QFont defaultBoldFontOfSize(double size);
    static QFont defaultExtraBoldFontOfSize(double size);
    static QFont defaultTitleFontOfSize(double size);
    static QFont defaultAppNameFontOfSize(double size) { return defaultTitleFontOfSize(size); }
    static QFont defaultTitleFont() { return defaultTitleFontOfSize(22); }
    static QFont defaultAppNameFont() { return defaultAppNameFontOfSize(24); }
    // The display face for English, the system font of medium weight otherwise.
    static QFont defaultLocalizedTitleFontOfSize(double size);
    static QFont defaultLocalizedTitleFont() { return defaultLocalizedTitleFontOfSize(22); }

    static QString defaultLocalizedTitleString(const QString& text) { return text; }
    // The product name as display text ("Quillora" through the string table).
    static QString defaultAppNameString();

    // A label with the title font and colour, sized to fit.
    static QLabel* titleViewWithString(const QString& text, QWidget* parent = nullptr);
    // Two views side by side with a spacing, centred vertically in a new container.
    static QWidget* titleViewWithViews(QWidget* a, QWidget* b, double spacing, QWidget* parent = nullptr);
    // Shadows keep the view's own settings (the catalogue's shadow chain changes nothing).
    static void setDefaultShadowAppearance(QWidget*) {}

    // A background from the colour at the bottom right to the colour more saturated (+0.15) and
    // brighter (+0.2) at the top left.
    static Background gradientColorForColor(const QColor& color);
    // A vertical gradient through eight deep blues and greys, following its parent's size.
    static GradientView* defaultGradientView(const QRect& frame, QWidget* parent = nullptr);

    // The backdrop: one view for the whole process, made over the first screen that asks for it
    // (from 44 points above the screen's top to its bottom, under everything on that screen) and
    // answered unchanged to every later caller. The setters cross-fade a new colour, view or
    // picture over the old one (0.3 s when animated, else at once) and then take the old one away;
    // a picture is shown shrunk to 1/32 of the screen, blurred and darkened.
    static QWidget* backgroundView(QWidget* controller);
    static void setBackground(QWidget* controller, const QColor& color, bool animated = false);
    static void setBackground(QWidget* controller, QWidget* view, bool animated = false);
    // A null picture fades the shown picture out.
    static void setBackground(QWidget* controller, const QImage& image, bool animated = false);
};

}  // namespace ui
