// The example photographs and the look each one opens with: a title and a colour for the card
// shown while it opens, a line-boil animation, a style, and for some a tempo, an amplitude or a
// frequency. The edit screen keeps these as its preload values and applies them when the
// picture is set.
#pragma once

#include <QColor>
#include <QImage>
#include <QString>

#include <optional>
#include <string_view>
#include <vector>

namespace screens {

struct ExamplePreset {
    const char* identifier;  // "photoCollectionExample" and a number
    const char* title;
    const char* color;       // six hexadecimal digits
    const char* animation;   // title of a line-boil animation
    const char* styleClass;  // class name of a listed style
    std::optional<double> tempo, amplitude, frequency;
};

// The table, in identifier order.
const std::vector<ExamplePreset>& examplePresets();
// Exact text comparison; null for any other identifier.
const ExamplePreset* examplePresetForIdentifier(std::string_view identifier);

// The edit screen's preload values.
struct PreloadStyles {
    bool shouldPreloadStyles = false;
    QString preloadTitle;
    QColor preloadColor;
    QString preloadAnimationStyleName;
    QString preloadStyleName;
    std::optional<double> preloadTempoValue, preloadAmplitudeValue, preloadFrequencyValue;
};

// Writes the preset of `identifier` into `preload`. An identifier without a preset turns the
// preload off and clears the two names; its title, colour and values stay as they were.
void applyPreloadStyles(PreloadStyles& preload, std::string_view identifier);

// The example photographs that ship with the program (resources/), each under the identifier of
// the preset it opens with.
struct ExamplePhoto {
    const char* identifier;
    const char* resourceName;  // a JPEG in the resource folder
};
const std::vector<ExamplePhoto>& examplePhotos();
// The photograph of an example, or a null image for an identifier without one (or a missing file).
QImage loadExamplePhoto(std::string_view identifier);

}  // namespace screens
