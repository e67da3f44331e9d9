/*
 * Holds two fixed tables, one of looks and one of photographs, joined by the identifier string.
 * applyPreloadStyles finds a look by identifier and copies it into a PreloadStyles that the caller
 * owns, and loadExamplePhoto finds a photograph by the same identifier and decodes it from the
 * bundle. The tables are built on first use and never change afterwards, so references and row
 * pointers into them stay valid while the program runs. An identifier without a row is an ordinary
 * case in both lookups, answered by a cleared flag or a null image.
 */
#include "app/screens/ExamplePresets.h"

#include "platform/bundle/Bundle.h"
#include "ui/AppAppearance.h"

#include <QImageReader>

namespace screens {

namespace {
// The values are kept in single precision, as the stored presets have them.
std::optional<double> single(double value) { return static_cast<double>(static_cast<float>(value)); }
// Marks a value that a look does not give, which is different from giving 0: applyPreloadStyles
// skips an empty value but would copy a 0.
const std::optional<double> none;
}  // namespace

// Rows are found by identifier, not by position: the numbers have gaps (there is no 4 or 8), so
// photoCollectionExample5 sits at index 4. The last three columns share one type, so the compiler
// does not notice when two of them are exchanged. Values passed through single differ slightly
// from their decimal text, 0.15 becoming about 0.150000006, so comparing them with a double
// literal for equality fails.
const std::vector<ExamplePreset>& examplePresets() {
    static const std::vector<ExamplePreset> table = {
        {"photoCollectionExample0", "Toon Vision", "9fe5e7", "Noise", "NewAltCartoonStyleB5", none, none, none},
        {"photoCollectionExample1", "Split", "6be2a2", "Noise", "NewMessyStyle", single(0.15), none, none},
        {"photoCollectionExample2", "Energy", "fc8240", "Texture", "NewMessyStyle", none, none, none},
        {"photoCollectionExample3", "Cartoon Dog", "c9cecd", "Paced", "NewAltCartoonStyleB5", none, none, none},
        // This one tempo is stored in double precision.
        {"photoCollectionExample5", "Underwater", "b0b8a0", "Morph", "NewSmoothStyle", 0.418667, none, none},
        {"photoCollectionExample6", "Living Mural", "ae98c4", "Wiggle", "squiggleOriginalStyle", none, none, none},
        {"photoCollectionExample7", "Waterfall", "8b95a5", "Subtle", "NewSmoothStyle", none, none, none},
        {"photoCollectionExample9", "3D Bike", "d3b1a1", "Breathe", "NewSmoothStyle", none, none, none},
        {"photoCollectionExample10", "Color Spark", "ffcf01", "Sparkle", "GPU4ShockLStyle", none, none, none},
        {"photoCollectionExample11", "Magic Words", "ffafbc", "Offbeat", "squiggleOriginalStyle", none, none, none},
        {"photoCollectionExample12", "Technicolor", "f67e4c", "Edge", "GPU4ShockST3AStyle", none, none, single(0.3)},
        {"photoCollectionExample13", "Comp", "ce763f", "Shifty", "GPU4ShockST3AStyle", none, none, none},
        {"photoCollectionExample14", "Hatch", "CCCCCC", "Shifty", "ThinHatchedLineStyle1h1xx", none, none, none},
        {"photoCollectionExample15", "Light Pulse", "62d8ff", "Ripple", "NewSmoothStyle", single(0.405), single(0.9), none},
        {"photoCollectionExample16", "Jellyfish", "d145e2", "Wiggle", "NewSmoothStyle", single(0.75), none, none},
        {"photoCollectionExample17", "Confetti", "83dfd0", "Warp", "GPU4ShockST3AStyle", none, single(1.0), single(0.25)},
        {"photoCollectionExample18", "Gaze", "d6dbdf", "Noise", "graphicHatchStyle11", none, none, none},
        {"photoCollectionExample19", "Melt", "fde57b", "Warp", "GPU4ShockST3AStyle", none, single(1.0), single(0.25)},
        {"photoCollectionExample20", "Fun Times", "ffd7b9", "Zindle", "AlternateCartoonStyle1f", none, none, none},
        {"photoCollectionExample21", "Robot", "bcbdbf", "Zindle", "NewAltCartoonStyleB5", single(0.2), none, none},
        {"photoCollectionExample22", "Glasses", "c2bfb6", "Morph", "graphicHatchStyle11", none, none, none},
        {"photoCollectionExample23", "Liquid Sky", "ea8c72", "Morph", "NewSmoothStyle", none, single(1.0), single(0.2)},
        {"photoCollectionExample24", "Statue", "b4bfd1", "Wave", "AlternateCartoonStyle1f", none, single(0.45), single(0.015)},
        {"photoCollectionExample25", "Kimono", "fb5e5e", "Breathe", "ComicStyle0B", none, single(0.5), none},
        {"photoCollectionExample26", "Ferris Wheel", "00b0e1", "Edge", "GPU4ShockST3AStyle", none, single(0.5), none},
        {"photoCollectionExample27", "Umbrellas", "e1eae5", "Noise", "graphicHatchStyle11", none, none, none},
        {"photoCollectionExample28", "Love", "f4d9c6", "Wave", "NewAltCartoonStyleB5", single(0.5), none, none},
    };
    return table;
}

// A linear search for an exact, case-sensitive match. The result points into the shared table, so
// the caller must not delete it, and it is null when no row matches.
const ExamplePreset* examplePresetForIdentifier(std::string_view identifier) {
    for (const ExamplePreset& preset : examplePresets())
        if (identifier == preset.identifier) return &preset;
    return nullptr;
}

void applyPreloadStyles(PreloadStyles& preload, std::string_view identifier) {
    preload.shouldPreloadStyles = true;
    const ExamplePreset* preset = examplePresetForIdentifier(identifier);
    if (!preset) {
        // An unknown identifier clears the flag and the two style names, but the title, the colour
        // and the three numbers keep their earlier values. Readers have to look at
        // shouldPreloadStyles before using any of those.
        preload.shouldPreloadStyles = false;
        preload.preloadAnimationStyleName.clear();
        preload.preloadStyleName.clear();
        return;
    }
    preload.preloadTitle = QString::fromUtf8(preset->title);
    preload.preloadColor = ui::AppAppearance::colorWithHex(preset->color);
    preload.preloadAnimationStyleName = QString::fromUtf8(preset->animation);
    preload.preloadStyleName = QString::fromUtf8(preset->styleClass);
    // A value the row does not give keeps what was there (the edit screen clears all three once
    // it has applied them).
    if (preset->tempo) preload.preloadTempoValue = preset->tempo;
    // The test asks whether a value is present, not whether it is non-zero. The row for
    // photoCollectionExample1 gives only a tempo, so an amplitude or frequency left in the struct
    // by an earlier look survives this call.
    if (preset->amplitude) preload.preloadAmplitudeValue = preset->amplitude;
    if (preset->frequency) preload.preloadFrequencyValue = preset->frequency;
}

// Covers only some of the looks: examples 1, 9, 13, 14, 19 and 27 have no photograph, so a caller
// going through examplePresets must expect gaps. A photograph may serve two looks, as
// exampleAstronaut does for 0 and 20, so the resource name does not identify an example.
const std::vector<ExamplePhoto>& examplePhotos() {
    // Each example with a photograph that suits its look: faces for the looks that treat faces
    // apart, a pet, landscapes and water for the smooth ones, strong colours for the shock ones
    // (tools/make_example_photos.py writes them; README.md credits them).
    static const std::vector<ExamplePhoto> photos = {
        {"photoCollectionExample0", "exampleAstronaut"},
        {"photoCollectionExample2", "exampleCoffee"},
        {"photoCollectionExample3", "exampleChelsea"},
        {"photoCollectionExample5", "exampleSea"},
        {"photoCollectionExample6", "exampleMacaw"},
        {"photoCollectionExample7", "exampleByTheWater"},
        {"photoCollectionExample10", "exampleCitrus"},
        {"photoCollectionExample11", "exampleRocket"},
        {"photoCollectionExample12", "exampleHoneyBee"},
        {"photoCollectionExample15", "exampleSummerNight"},
        {"photoCollectionExample16", "exampleDeepField"},
        {"photoCollectionExample17", "exampleColorfulCups"},
        {"photoCollectionExample18", "exampleLemur"},
        {"photoCollectionExample20", "exampleAstronaut"},
        {"photoCollectionExample21", "examplePanda"},
        {"photoCollectionExample22", "exampleGraceHopper"},
        {"photoCollectionExample23", "exampleEveningGlow"},
        {"photoCollectionExample24", "exampleCamera"},
        {"photoCollectionExample25", "exampleCoffee"},
        {"photoCollectionExample26", "exampleBridge"},
        {"photoCollectionExample28", "exampleFallenLeaf"},
    };
    return photos;
}

// Gives a null image in three cases: the identifier has no photograph, the bundle lacks the file,
// or the file cannot be decoded. Callers can test all of them with isNull. Nothing is cached, so
// every successful call reads and decodes the file again.
QImage loadExamplePhoto(std::string_view identifier) {
    for (const ExamplePhoto& photo : examplePhotos()) {
        if (identifier != photo.identifier) continue;
        const auto path = platform::Bundle::pathForResource(photo.resourceName, "jpg");
        if (!path) return {};
        QImageReader reader(QString::fromStdString(path->string()));
        // Applies the orientation stored in the file while reading; without it a photograph saved
        // sideways with an orientation tag would appear sideways.
        reader.setAutoTransform(true);
        return reader.read();
    }
    return {};
}

}  // namespace screens
