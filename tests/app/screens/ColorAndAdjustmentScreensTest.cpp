// The colour screen with its palettes and HSL picker, and the adjustment screen: what they show,
// and the engine parameters they write (through fakes of the render view).
#include "app/screens/AdjustmentViewController.h"
#include "app/screens/ColorPalettes.h"
#include "app/screens/ColorViewController.h"
#include "parameters/AdjustmentTarget.h"
#include "parameters/ParameterText.h"
#include "tests/parameters/support/AdjustmentTargets.h"
#include "tests/ui/support/UiTestSupport.h"
#include "ui/AppAppearance.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {

using screens::ColorPalettes;
using screens::ColorView;
using screens::ColorViewController;

class FakeSink : public screens::ParameterSink {
public:
    void setParameter(const std::string& name, float value) override { numbers.emplace_back(name, value); }
    float parameter(const std::string&) override { return 0; }
    void setParameterText(const std::string& name, const std::string& text) override { texts.emplace_back(name, text); }
    std::optional<std::string> parameterText(const std::string&) override { return std::nullopt; }
    std::vector<std::pair<std::string, float>> numbers;
    std::vector<std::pair<std::string, std::string>> texts;
};

// The render view as the adjustment list reaches it: values by parameter name, every set logged.
using FakeRenderView = testing_support::FakeTarget;

double rgbDistanceSquared(const foundation::Color& a, const foundation::Color& b) {
    double r1, g1, b1, a1, r2, g2, b2, a2;
    a.getRGBA(r1, g1, b1, a1);
    b.getRGBA(r2, g2, b2, a2);
    return (r1 - r2) * (r1 - r2) + (g1 - g2) * (g1 - g2) + (b1 - b2) * (b1 - b2);
}

double lightnessOf(const foundation::Color& c) {
    double L, A, B, alpha;
    c.getLab(L, A, B, alpha);
    return L;
}

TEST(ColorPalettes, InkAndPaperPalettes) {
    const auto ink = ColorPalettes::customInkColors();
    ASSERT_EQ(ink.size(), 67u);
    EXPECT_EQ(ink.front().hexString(), foundation::Color::fromHex("000000").hexString());
    // Each group runs from dark to light: the greys are the first seven.
    for (int i = 1; i < 7; ++i) EXPECT_LE(lightnessOf(ink[i - 1]), lightnessOf(ink[i]));

    const auto paper = ColorPalettes::customPaperColors();
    ASSERT_FALSE(paper.empty());
    EXPECT_LE(paper.size(), 66u);
    EXPECT_EQ(paper.front().hexString(), foundation::Color::fromHex("ffffff").hexString());
    for (std::size_t i = 0; i < paper.size(); ++i)
        for (std::size_t j = i + 1; j < paper.size(); ++j)
            EXPECT_GT(rgbDistanceSquared(paper[i], paper[j]), 0.00017258746635909268) << i << " " << j;

    const auto parsed = ColorPalettes::colorsFromText("a #FF0000 and #0f0, not #12 or #gggggg; #00Ff00ff");
    ASSERT_EQ(parsed.size(), 3u);
    EXPECT_EQ(parsed[1].hexString(), foundation::Color::fromHex("00ff00").hexString());
}

TEST(ColorView, ValueMappingAtTheEnds) {
    uitest::FakeClock clock;
    ColorView picker;
    picker.resize(320, 240);
    picker.show();
    int told = 0;
    picker.colorChanged = [&](const QColor&) { ++told; };

    picker.setColor(QColor(255, 0, 0));
    EXPECT_EQ(told, 0);  // a colour set from outside is not reported back
    EXPECT_NEAR(std::fmod(picker.hue(), 1.0), 0, 1e-6);  // red: hue 0, or 1 round the circle
    EXPECT_NEAR(picker.saturation(), 1, 1e-6);
    EXPECT_NEAR(picker.lightness(), 0.5, 1e-6);
    EXPECT_NEAR(picker.lightnessSlideView()->value(), 0.5, 1e-6);

    // The lightness slider runs from black to white through the colour.
    const auto& lg = picker.lightnessSlideView()->gradientColors;
    ASSERT_EQ(lg.size(), 5);
    EXPECT_EQ(lg.front(), QColor(0, 0, 0));
    EXPECT_EQ(lg.back(), QColor(255, 255, 255));
    EXPECT_EQ(lg[2], QColor(255, 0, 0));
    // The saturation slider from the grey of this lightness to the full colour.
    const auto& sg = picker.saturationSlideView()->gradientColors;
    EXPECT_EQ(sg.front().red(), sg.front().green());
    EXPECT_EQ(sg.back(), QColor(255, 0, 0));

    // Dragging each slider to its ends.
    picker.animateColorView(true);
    clock.advance(1);
    ui::SlideView* l = picker.lightnessSlideView();
    l->pan(ui::SlideView::PanState::Began, -10000);
    EXPECT_EQ(picker.color(), QColor(0, 0, 0));
    l->pan(ui::SlideView::PanState::Ended, 10000);
    EXPECT_EQ(picker.color(), QColor(255, 255, 255));
    EXPECT_EQ(told, 2);
    picker.setLightness(0.25);
    // The hue indicator shows the hue at half lightness, whatever the lightness.
    EXPECT_EQ(picker.hueSlideView()->valueColor, QColor(255, 0, 0));
    picker.hueSlideView()->pan(ui::SlideView::PanState::Began, 10000);
    EXPECT_NEAR(picker.hue(), 1, 1e-9);
    EXPECT_EQ(picker.hueSlideView()->valueColor, QColor(255, 0, 0));  // hue 1 wraps round to red
    picker.saturationSlideView()->pan(ui::SlideView::PanState::Began, -10000);
    EXPECT_EQ(picker.color().red(), picker.color().blue());  // no saturation: grey
}

TEST(ColorView, TouchesGoToTheNearestIndicator) {
    ColorView picker;
    picker.resize(320, 240);
    picker.show();
    picker.setColor(QColor::fromHslF(0.5f, 0.5f, 0.5f));  // all three indicators in one column
    const auto at = [&](ui::SlideView* s) { return QPointF(s->mapTo(&picker, s->valueLocation().toPoint())); };
    const QPointF h = at(picker.hueSlideView()), s = at(picker.saturationSlideView());
    EXPECT_EQ(picker.routeTouch(h), picker.hueSlideView());
    EXPECT_EQ(picker.routeTouch(s), picker.saturationSlideView());
    // As far from the hue as from the saturation indicator: the tie goes to lightness.
    EXPECT_EQ(picker.routeTouch((h + s) / 2), picker.lightnessSlideView());
    // The chosen slider comes to the front.
    picker.routeTouch(h);
    EXPECT_EQ(picker.containerView()->children().last(), picker.hueSlideView());

    ColorView noHue(nullptr, true);
    noHue.resize(320, 240);
    noHue.show();
    // The arcs' tops (the views keep room above them for the indicators).
    const auto arcTop = [](ui::SlideView* v) { return v->y() + static_cast<int>(v->topInset()); };
    EXPECT_EQ(arcTop(noHue.saturationSlideView()), 240 - 62);
    EXPECT_EQ(arcTop(noHue.lightnessSlideView()), 240 - 62 - 24);
}

TEST(ColorViewController, ResetSwitchesEffectColoursOffAndPaletteChoicesFollowTheUser) {
    uitest::FakeClock clock;
    FakeSink sink;
    ColorViewController screen(nullptr, false, &sink);
    screen.resize(375, 200);
    screen.show();
    std::vector<QColor> told;
    screen.valueBlock = [&](const QColor& c) { told.push_back(c); };
    EXPECT_EQ(screen.colors().size(), 67u);
    EXPECT_EQ(screen.color(), screen.colors().front());

    screen.selectTile(5);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told.back(), screen.colors()[5]);
    screen.selectTile(500);  // past the palette: nothing
    EXPECT_EQ(told.size(), 1u);

    // Unfold: the picker starts from the tile's colour; a change there is a custom colour.
    screen.tapColorButton();
    ASSERT_TRUE(screen.colorView());
    EXPECT_EQ(screen.colorView()->color(), screen.colors()[5]);
    screen.tapColorButton();  // while it moves the button takes no taps
    EXPECT_TRUE(screen.colorButton()->showing());
    clock.advance(1.5);
    EXPECT_EQ(screen.collectionAlpha(), 0);
    screen.colorView()->setHue(0.3);
    EXPECT_TRUE(screen.customColorSelected());
    EXPECT_EQ(screen.collectionView()->selectedIndex(), -1);
    const QColor custom = screen.colorView()->color();
    screen.tapColorButton();  // fold
    clock.advance(1.5);
    screen.tapColorButton();  // unfold again: the custom colour stays
    clock.advance(1.5);
    EXPECT_EQ(screen.colorView()->color(), custom);
    EXPECT_EQ(told.back(), custom);
    screen.tapColorButton();
    clock.advance(1.5);
    screen.selectTile(9);  // a palette tap ends the custom colour
    EXPECT_FALSE(screen.customColorSelected());
    screen.tapColorButton();
    clock.advance(1.5);
    EXPECT_EQ(screen.colorView()->color().rgb(), screen.colors()[9].rgb());

    // Reset: effect colours off in the engine, the default tile selected, the picker folded.
    screen.setDefaultColor(screen.colors()[3]);
    screen.resetColorToDefault();
    clock.advance(1.5);
    ASSERT_EQ(sink.texts.size(), 1u);
    EXPECT_EQ(sink.texts[0], (std::pair<std::string, std::string>{"Gradient Map Type", "None"}));
    EXPECT_EQ(screen.collectionView()->selectedIndex(), 3);
    EXPECT_FALSE(screen.colorButton()->showing());
    EXPECT_EQ(screen.color(), screen.colors()[3]);

    // A default outside the palette selects nothing, and the reset runs no tile.
    ColorViewController other(nullptr, true, &sink);
    other.setDefaultColor(QColor(1, 2, 3));
    other.resetColorToDefault();
    EXPECT_EQ(other.collectionView()->selectedIndex(), -1);
    EXPECT_EQ(other.colors().front().rgb(), QColor(255, 255, 255).rgb());
}

TEST(ColorViewController, WithoutASinkTheResetReachesTheRenderView) {
    FakeRenderView engine;
    ColorViewController screen;
    screen.resetColorToDefault();
    ASSERT_EQ(engine.log.size(), 1u);
    EXPECT_EQ(engine.log[0].first, "Gradient Map Type");
    EXPECT_FLOAT_EQ(engine.log[0].second, parameters::parseValue("Gradient Map Type", "None"));
    EXPECT_EQ(screens::ParameterSink::renderView().parameterText("Gradient Map Type"),
              parameters::describeValue("Gradient Map Type", engine.log[0].second));
}

TEST(AdjustmentViewController, TheSliderWritesTheParameterItsEntryNames) {
    uitest::FakeClock clock;
    FakeRenderView engine;
    engine.values["Update Squiggle Amplitude"] = 0.25f;  // the amplitude's resting value
    parameters::AdjustmentObjectController list;
    screens::AdjustmentViewController screen(nullptr, &list);
    screen.resize(375, 160);
    screen.show();
    const auto& entries = screen.adjustmentCollectionViewObjects();
    ASSERT_EQ(entries.size(), 30u);
    EXPECT_EQ(screen.adjustment()->name(), list.adjustments()[0]->name());  // the first is bound

    int amplitude = -1, crop = -1, save = -1;
    for (int i = 0; i < 30; ++i) {
        if (entries[i]->title == QStringLiteral("Amplitude")) amplitude = i;
        if (entries[i]->title == QStringLiteral("Crop")) crop = i;
        if (entries[i]->title == QStringLiteral("Save to Clipboard")) save = i;
    }
    ASSERT_GE(amplitude, 0);
    screen.selectEntry(amplitude);
    EXPECT_EQ(screen.adjustment()->name(), "Amplitude");
    EXPECT_NEAR(screen.sliderView()->value(), 0.25, 1e-6);  // moved to the current value

    std::vector<std::function<void()>> actions;
    screen.valueBlock = [&](std::function<void()> apply) { actions.push_back(std::move(apply)); };
    screen.sliderView()->setValue(0.75);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_TRUE(engine.log.empty());  // the host decides when it runs
    actions[0]();
    ASSERT_EQ(engine.log.size(), 1u);
    EXPECT_EQ(engine.log[0].first, "Update Squiggle Amplitude");
    EXPECT_FLOAT_EQ(engine.log[0].second, 0.75f);
    EXPECT_TRUE(entries[amplitude]->hasValue);
    screen.sliderView()->setValue(0.25);  // back to the default: the dot goes
    EXPECT_FALSE(entries[amplitude]->hasValue);

    int crops = 0;
    screen.cropBlock = [&] { ++crops; };
    screen.selectEntry(crop);
    EXPECT_EQ(crops, 1);
    EXPECT_EQ(screen.sliderAlpha(), 0);
    screen.selectEntry(save);
    EXPECT_EQ(screen.sliderAlpha(), 0);  // the clipboard leaves the slider as it was
    const QString text = QGuiApplication::clipboard()->text();
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 30);
    for (const QString& line : lines) EXPECT_TRUE(line.endsWith(QLatin1Char(';'))) << line.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("\n")));
    EXPECT_EQ(lines[crop], QStringLiteral("Crop = 0.000000;"));
    screen.selectEntry(amplitude);
    EXPECT_EQ(screen.sliderAlpha(), 1);

    screen.setCropAdjustmentHidden(true);
    EXPECT_EQ(screen.collectionView()->visibleCount(), 29);
    screen.resetAdjustmentsToDefault();
    EXPECT_EQ(screen.adjustment()->name(), list.adjustments()[0]->name());
    for (const auto& entry : entries) EXPECT_FALSE(entry->hasValue);
}

// A strip of names narrower than the view moves right by half the room it leaves; a tap on an
// entry that cannot be chosen is still told to the will-select callback, and changes nothing.
TEST(AdjustmentCollectionView, ANarrowStripIsCentredAndEveryTapIsAnnounced) {
    screens::AdjustmentCollectionView strip;
    strip.resize(600, 46);
    std::vector<std::string> log;
    std::vector<std::shared_ptr<screens::AdjustmentCollectionViewObject>> entries;
    for (const char* title : {"Width", "Heading", "Blur"}) {
        auto entry = std::make_shared<screens::AdjustmentCollectionViewObject>();
        entry->title = QString::fromUtf8(title);
        entry->block = [&log, title] { log.push_back(std::string("block ") + title); };
        entries.push_back(entry);
    }
    entries[1]->selectable = false;
    strip.setObjects(entries);
    strip.willSelectBlock = [&](int index) { log.push_back("will " + std::to_string(index)); };
    strip.didSelectBlock = [&](int index) { log.push_back("did " + std::to_string(index)); };

    const double span = strip.cellRect(2).right() - strip.cellRect(0).left();
    ASSERT_LT(span, 600);
    EXPECT_NEAR(strip.cellRect(0).left(), 18 + (600 - span) / 2, 1e-9);
    EXPECT_DOUBLE_EQ(strip.contentOffset(), 0);

    strip.tapIndex(0);
    strip.tapIndex(1);
    EXPECT_EQ(log, (std::vector<std::string>{"will 0", "block Width", "did 0", "will 1"}));
    EXPECT_EQ(strip.selectedIndex(), 0) << "the chosen entry stays chosen";

    // A strip wider than the view starts at its inset.
    strip.resize(120, 46);
    EXPECT_DOUBLE_EQ(strip.cellRect(0).left(), 18);
}

}  // namespace
