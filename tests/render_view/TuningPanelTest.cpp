// The tuning panel over an engine driven on the test thread, offscreen: its rows, the filter, slider
// moves and Undo, and the clipboard commands.
#include "render_view/TuningPanel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <string>
#include <vector>

#include "graphics/Graphics.h"
#include "parameters/EngineAdjustmentTarget.h"
#include "parameters/ParameterVocabulary.h"
#include "render_view/TuningText.h"
#include "tests/render_view/support/EngineTarget.h"

namespace {

using render_view::TuningPanel;

// An engine on a fresh off-screen device, counting the redraws the panel asks for.
class CountingTarget : public test::EngineTarget {
public:
    void reconstructAndDrawView(bool) override { ++redraws; }
    void squiggleCacheShouldUpdate() override { ++cacheMarks; }
    int redraws = 0;
    int cacheMarks = 0;
};

struct Alert {
    QString title, message;
};

// One panel for the whole suite: building 1,500 rows is the slow part.
class Panel : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "test";
        static char* argv[] = {name, nullptr};
        app = new QApplication(argc, argv);
        target = new CountingTarget;
        ASSERT_TRUE(target->start());
        container = new QWidget;
        container->resize(400, 800);
        TuningPanel::Hooks hooks;
        hooks.isAnimating = [] { return animating; };
        hooks.alert = [](const QString& title, const QString& message) { alerts.push_back({title, message}); };
        panel = new TuningPanel(*target, container, hooks);
        container->show();
    }
    static void TearDownTestSuite() {
        delete container;  // the panel goes with it
        delete target;
        delete app;
    }
    void SetUp() override {
        alerts.clear();
        animating = false;
        if (!panel->isShown()) panel->toggleTestAdjustments();
        panel->testAdjustmentsFilter("");
        for (const auto& [name, value] : target->adjustmentDefaults()) {
            target->setAdjustment(name, value);
            panel->updateAdjustment(name, value);
        }
    }
    // A slider dragged by hand to a value.
    static void drag(const std::string& name, float value) {
        QSlider* slider = panel->slider(name);
        slider->setSliderDown(true);
        slider->setValue(static_cast<int>(value * 1000000));
        slider->setSliderDown(false);
    }
    static void openMenu() {
        if (!panel->isCommandMenuOpen()) QTest::mouseClick(container->findChild<QToolButton*>("tuningAction"), Qt::LeftButton);
    }
    static void command(const char* title) {
        openMenu();
        QTest::mouseClick(panel->commandButton(title), Qt::LeftButton);
    }

    static inline QApplication* app = nullptr;
    static inline CountingTarget* target = nullptr;
    static inline QWidget* container = nullptr;
    static inline TuningPanel* panel = nullptr;
    static inline std::vector<Alert> alerts;
    static inline bool animating = false;
};

TEST_F(Panel, RowsInCatalogueOrderAndTheFilter) {
    const std::vector<parameters::Parameter>& vocabulary = parameters::vocabulary();
    const std::vector<std::string> listed = panel->listedNames();
    ASSERT_EQ(listed.size(), vocabulary.size());
    for (std::size_t k = 0; k < listed.size(); k += 97) EXPECT_EQ(listed[k], vocabulary[k].key);
    EXPECT_EQ(panel->scrollView()->widget()->height(), (2 * static_cast<int>(listed.size()) + 3) * 200);
    EXPECT_EQ(panel->slider("Sk Strength")->value(), 1000000);  // its default, 1

    // Typing into the field lists the rows whose name holds the text in any case.
    QTest::keyClicks(panel->filterField(), "edge");
    const std::vector<std::string> edges = panel->listedNames();
    std::size_t expected = 0;
    for (const parameters::Parameter& p : vocabulary)
        if (QString::fromStdString(p.key).contains("edge", Qt::CaseInsensitive)) ++expected;
    ASSERT_GT(expected, 0u);
    EXPECT_EQ(edges.size(), expected);
    for (const std::string& name : edges) EXPECT_NE(QString::fromStdString(name).indexOf("Edge"), -1) << name;
    EXPECT_EQ(panel->scrollView()->widget()->height(), (2 * static_cast<int>(expected) + 3) * 200);
    EXPECT_TRUE(panel->slider(edges[0])->parentWidget()->isVisibleTo(panel->scrollView()->widget()));
    EXPECT_FALSE(panel->slider("Sk Strength")->parentWidget()->isVisibleTo(panel->scrollView()->widget()));

    // Store keeps only the listed rows; Save always writes every row.
    command("Store");
    EXPECT_FALSE(panel->isCommandMenuOpen());
    EXPECT_EQ(std::count(panel->storedText().begin(), panel->storedText().end(), '\n'),
              static_cast<long>(expected));
    EXPECT_EQ(panel->storedText().find("Sk Strength"), std::string::npos);
    command("Save");
    const std::string saved = QGuiApplication::clipboard()->text().toStdString();
    EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), static_cast<long>(vocabulary.size()));
    EXPECT_NE(saved.find("@\"Sk Strength\" : @1.000000f,\n"), std::string::npos);
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[1].message, "Adjustments save to Clipboard");
}

TEST_F(Panel, SliderMovesUndoAndDefaults) {
    const int redraws = target->redraws;
    drag("Sk Strength", 0.25f);
    EXPECT_FLOAT_EQ(target->getAdjustment("Sk Strength"), 0.25f);
    EXPECT_EQ(panel->valueLabel("Sk Strength")->text(), "0.2500000");
    EXPECT_EQ(target->redraws, redraws + 1);

    // Undo swaps the slider's value with the one it had when the drag began, again and again.
    command("Undo");
    EXPECT_TRUE(panel->isCommandMenuOpen());  // Undo leaves the menu open
    EXPECT_FLOAT_EQ(target->getAdjustment("Sk Strength"), 1.0f);
    EXPECT_EQ(panel->slider("Sk Strength")->value(), 1000000);
    panel->testAdjustmentsUndo();
    EXPECT_FLOAT_EQ(target->getAdjustment("Sk Strength"), 0.25f);

    // While the frame ticker runs a release applies the value but asks for no redraw.
    animating = true;
    const int before = target->redraws;
    drag("Sk Tone Curve Strength", 0.5f);
    EXPECT_FLOAT_EQ(target->getAdjustment("Sk Tone Curve Strength"), 0.5f);
    EXPECT_EQ(target->redraws, before);
    animating = false;

    // A double click on a name puts that one parameter back; Defaults puts back all.
    QTest::mouseDClick(panel->nameLabel("Sk Tone Curve Strength"), Qt::LeftButton);
    EXPECT_NEAR(target->getAdjustment("Sk Tone Curve Strength"), 0.7f, 1e-6f);
    EXPECT_FLOAT_EQ(target->getAdjustment("Sk Strength"), 0.25f);
    command("Defaults");
    EXPECT_FLOAT_EQ(target->getAdjustment("Sk Strength"), 1.0f);
    EXPECT_EQ(panel->slider("Sk Strength")->value(), 1000000);
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts.back().message, "Adjustments reset to default");
}

TEST_F(Panel, LoadApplyAndReplace) {
    // Load reads the clipboard: good lines load and move their rows, bad ones are reported.
    QGuiApplication::clipboard()->setText(
        "@\"Sk Strength\" : @0.250000f,\n@\"No Such Parameter\" : @0.5f,\n@\"Moxel Style\" : @\"None\",\n");
    command("Load");
    EXPECT_FLOAT_EQ(target->getAdjustment("Sk Strength"), 0.25f);
    EXPECT_EQ(panel->slider("Sk Strength")->value(), 250000);
    EXPECT_FLOAT_EQ(target->getAdjustment("Moxel Style"), target->adjustmentValueForDescription("Moxel Style", "None"));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_TRUE(alerts[0].message.contains("No Such Parameter")) << alerts[0].message.toStdString();

    // Store, change, Apply: the stored values come back. Replace loads the stored text edited.
    panel->testAdjustmentsFilter("Sk Strength");
    command("Store");
    EXPECT_EQ(panel->storedText(), "@\"Sk Strength\" : @0.250000f,\n");
    drag("Sk Strength", 0.9f);
    command("Apply");
    EXPECT_FLOAT_EQ(target->getAdjustment("Sk Strength"), 0.25f);

    command("Replace");
    QDialog* dialog = panel->replaceDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->isVisible());
    QTest::keyClicks(dialog->findChild<QLineEdit*>("replace"), "0.25");
    QTest::keyClicks(dialog->findChild<QLineEdit*>("replacement"), "0.75");
    dialog->accept();
    EXPECT_FLOAT_EQ(target->getAdjustment("Sk Strength"), 0.75f);
    EXPECT_EQ(panel->storedText(), "@\"Sk Strength\" : @0.250000f,\n");  // the stored text is kept
    // An empty search text replaces nothing: the stored text loads as it is.
    panel->applyReplace("", "x");
    EXPECT_FLOAT_EQ(target->getAdjustment("Sk Strength"), 0.25f);
}

TEST_F(Panel, HiddenPanelRefreshesOnShowing) {
    panel->toggleTestAdjustments();
    EXPECT_FALSE(panel->isShown());
    EXPECT_FALSE(panel->scrollView()->isVisible());
    EXPECT_TRUE(panel->toggleButton()->isVisible());
    target->setAdjustment("Sk Strength", 0.5f);
    panel->updateAdjustment("Sk Strength", 0.5f);  // as the view reports every write
    EXPECT_EQ(panel->slider("Sk Strength")->value(), 1000000);
    QTest::mouseClick(panel->toggleButton(), Qt::LeftButton);
    EXPECT_TRUE(panel->isShown());
    EXPECT_EQ(panel->slider("Sk Strength")->value(), 500000);
    EXPECT_TRUE(panel->filterField()->isVisible());
}

}  // namespace
