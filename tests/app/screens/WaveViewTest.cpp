// The wave control and the wave screen: a swipe's value range, the wave's shape, the pulse that
// other views borrow (not stacked, frozen by a tempo of 0), the progress form's ticks and frames,
// the wave screen's text, first-time hint and setting row, the text spelled out letter by letter,
// and the beat a button takes from the tempo.
#include "app/screens/WaveView.h"
#include "app/screens/WaveViewController.h"
#include "tests/ui/support/UiTestSupport.h"
#include "ui/ButtonView.h"

#include <QApplication>
#include <QPainter>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

namespace {

using screens::WaveView;
using screens::WaveViewController;
using screens::WaveType;

void pump(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Turns the event loop until the animations have brought the condition about (a generous limit).
bool pumpUntil(const std::function<bool()>& condition) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > 20000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

TEST(WaveView, ASwipeMovesTheValueByItsShareOfTheWidthWithinZeroToOne) {
    struct Case {
        double start, dx, padding, expected;
    };
    const Case cases[] = {
        {0.0, 200, 0, 1.0},    // the full width: exactly 1
        {0.5, 50, 0, 0.75},
        {0.5, 400, 0, 1.0},    // limited at 1
        {0.5, -400, 0, 0.0},   // and at 0
        {0.2, 90, 5, 0.2 + 90.0 / 190.0},  // the padding narrows the span to 200 - 2 x 5
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " + " << c.dx);
        WaveView wave;
        wave.resize(200, 100);
        wave.gesturePadding = c.padding;
        wave.setValue(c.start);
        std::vector<std::string> calls;
        wave.valueWillBeginChange = [&](double) { calls.push_back("begin"); };
        wave.valueChanged = [&](double) { calls.push_back("changed"); };
        wave.valueWillFinishChange = [&](double) { calls.push_back("finish"); };
        wave.beginSwipe();
        wave.moveSwipe(c.dx);
        wave.endSwipe();
        EXPECT_NEAR(wave.value(), c.expected, 1e-9);
        // The first step reports both the beginning and a change.
        EXPECT_EQ(calls, (std::vector<std::string>{"begin", "changed", "changed", "finish"}));
        EXPECT_EQ(wave.valueView()->width(), static_cast<int>(std::lround(200 * wave.value())));
        // The end of a swipe starts the control's pulse.
        EXPECT_TRUE(WaveView::hasWaveViewAnimation(wave.renderView()));
    }
}

TEST(WaveView, TheFlattenedCurveStaysJustUnderTheFullAmplitude) {
    screens::WaveRenderView view;
    view.amplitude = 10;
    view.frequency = 1;
    view.phase = 0;
    EXPECT_NEAR(view.yForStep(std::numbers::pi / 2), 10.0, 1e-12);
    view.useAlternativeCurvature = true;
    EXPECT_NEAR(view.yForStep(std::numbers::pi / 2), 10 * (1.05602 - 0.0640773 + 0.00672059), 1e-9);
    EXPECT_LT(view.yForStep(std::numbers::pi / 2), 10.0);
    view.amplitudeOffset = 2;
    EXPECT_NEAR(view.yForStep(std::numbers::pi / 2), 12 * (1.05602 - 0.0640773 + 0.00672059), 1e-9);
}

TEST(WaveView, ThePulseIsNotStackedAndATempoOfZeroFreezesIt) {
    QWidget carousel;
    carousel.resize(100, 40);
    WaveView::applyDefaultWaveViewAnimation(&carousel, 0.5);
    ASSERT_TRUE(WaveView::hasWaveViewAnimation(&carousel));
    WaveView::applyWaveViewAnimation(&carousel);  // a second request while one runs is ignored
    EXPECT_EQ(carousel.findChildren<QObject*>(QStringLiteral("kWaveViewAnimationKey")).size(), 1);
    EXPECT_TRUE(pumpUntil([&] { return WaveView::pulseScale(&carousel) > 1.0; })) << "the pulse moves";
    const double moving = WaveView::pulseScale(&carousel);
    EXPECT_GT(moving, 1.0);
    EXPECT_LE(moving, 1.025);

    // A tempo of 0 removes the default pulse from other views...
    WaveView::applyDefaultWaveViewAnimation(&carousel, 0);
    EXPECT_FALSE(WaveView::hasWaveViewAnimation(&carousel));
    EXPECT_EQ(WaveView::pulseScale(&carousel), 1.0);

    // ...and freezes the control's own pulse where it is.
    WaveView wave;
    wave.resize(200, 100);
    wave.beginAnimateView();
    EXPECT_TRUE(pumpUntil([&] { return WaveView::pulseScale(wave.renderView()) != 1.0; }));
    wave.setAmplitudeAnimationSpeed(0);
    const double frozen = WaveView::pulseScale(wave.renderView());
    pump(150);
    EXPECT_EQ(WaveView::pulseScale(wave.renderView()), frozen);
    EXPECT_EQ(WaveView::pulseRate(0), 0.0);
    EXPECT_DOUBLE_EQ(WaveView::pulseRate(1), 1.0);
}

TEST(WaveView, TheProgressFormSwingsBetweenItsLimitsAndPlaysTwoHundredFortyFrames) {
    WaveView wave(WaveView::ProgressAnimation{}, QRect(0, 0, 64, 64));
    const double s = 64 / 256.0;
    EXPECT_EQ(wave.valueView(), nullptr);
    EXPECT_NEAR(wave.renderView()->lineWidth, 13.8 * s, 1e-9);
    double low = 1e9, high = -1e9;
    for (int i = 0; i < 2000; ++i) {
        wave.animateProgressAnimation();
        low = std::min(low, wave.renderView()->amplitude);
        high = std::max(high, wave.renderView()->amplitude);
    }
    EXPECT_LE(high, 33.825001 * s + 0.25 * s + 1e-9);
    EXPECT_GE(low, -33.825001 * s - 0.25 * s - 1e-9);
    EXPECT_GT(high, 33.825001 * s - 0.25 * s);
    EXPECT_LT(low, -33.825001 * s + 0.25 * s);

    wave.setUseAlternativeProgressAnimation(true);
    EXPECT_EQ(wave.progressAnimationImages().size(), 240);
    wave.beginProgressAnimation();
    EXPECT_TRUE(wave.isProgressAnimating());
    wave.finishProgressAnimation();
    EXPECT_FALSE(wave.isProgressAnimating());
}

TEST(WaveScreen, TextHintAndSettingRow) {
    WaveViewController screen;
    screen.resize(360, 140);
    // No text shown yet: hiding does nothing.
    screen.setText(QString());
    pump(20);
    EXPECT_EQ(screen.waveViewLabel(), nullptr);

    screen.setText(QStringLiteral("OFF"));
    EXPECT_TRUE(pumpUntil([&] { return std::abs(screen.labelAlpha() - 1.0) < 1e-6 && std::abs(screen.waveAlpha() - 0.25) < 1e-6; }));
    ASSERT_NE(screen.waveViewLabel(), nullptr);
    EXPECT_EQ(screen.waveViewLabel()->text(), QStringLiteral("OFF"));
    EXPECT_NEAR(screen.labelAlpha(), 1.0, 1e-6);
    EXPECT_NEAR(screen.waveAlpha(), 0.25, 1e-6);
    EXPECT_FALSE(screen.waveView()->showValueView());
    screen.setText(QString());
    EXPECT_TRUE(pumpUntil([&] { return std::abs(screen.labelAlpha()) < 1e-6 && std::abs(screen.waveAlpha() - 1.0) < 1e-6; }));
    EXPECT_NEAR(screen.labelAlpha(), 0.0, 1e-6);
    EXPECT_NEAR(screen.waveAlpha(), 1.0, 1e-6);
    EXPECT_TRUE(screen.waveView()->showValueView());

    // The hint appears once for the life of the stored flag.
    bool shown = false;
    screen.hintShown = [&] { return shown; };
    screen.setHintShown = [&] { shown = true; };
    screen.viewWillAppear();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(pumpUntil([&] {
        return screen.waveViewLabel() && screen.waveViewLabel()->text() == QStringLiteral("Swipe to adjust");
    }));
    EXPECT_EQ(screen.waveViewLabel()->text(), QStringLiteral("Swipe to adjust"));
    EXPECT_TRUE(screen.waveViewLabelAnimating());
    screen.setText(QString());
    EXPECT_TRUE(pumpUntil([&] { return !screen.waveViewLabelAnimating(); }));
    screen.viewWillAppear();
    pump(400);
    EXPECT_FALSE(screen.waveViewLabelAnimating());

    // A tap on a setting reports it, also the one already selected; a selection made by the
    // program reports nothing but moves the row and the state together.
    std::vector<WaveType> reported;
    screen.waveTypeBlock = [&](WaveType type) { reported.push_back(type); };
    QPushButton* tempo = screen.waveSelectView()->buttonViews()[2];
    QTest::mouseClick(tempo, Qt::LeftButton);
    QTest::mouseClick(tempo, Qt::LeftButton);
    EXPECT_EQ(reported, (std::vector<WaveType>{WaveType::Tempo, WaveType::Tempo}));
    EXPECT_EQ(screen.waveType(), WaveType::Tempo);
    screen.selectWaveType(WaveType::Amplitude, false);
    EXPECT_EQ(reported.size(), 2u);
    EXPECT_EQ(screen.waveType(), WaveType::Amplitude);
    EXPECT_EQ(screen.waveSelectView()->selectedButton(), screen.waveSelectView()->buttonViews()[0]);
}

// The beat other views borrow runs linearly at the tempo: the default pulse's 0.4 s stretch is
// quickened by 0.25 + 0.75 x tempo, and a button draws it.
TEST(WaveView, AButtonBeatsLinearlyWithTheTempo) {
    uitest::FakeClock clock;
    const struct {
        double tempo, eighth, quarter, threeEighths;  // the scale at those fractions of one beat
    } cases[] = {{1, 1.00625, 1.0125, 1.01875}, {0.1, 1.00625, 1.0125, 1.01875}};
    for (const auto& c : cases) {
        ui::ButtonView button;
        button.resize(60, 60);
        WaveView::applyDefaultWaveViewAnimation(&button, c.tempo);
        const double beat = 2 * 0.4 / (0.25 + 0.75 * c.tempo);  // out and back
        clock.advance(beat / 8);
        EXPECT_NEAR(WaveView::pulseScale(&button), c.eighth, 5e-4) << "tempo " << c.tempo;
        clock.advance(beat / 8);
        EXPECT_NEAR(WaveView::pulseScale(&button), c.quarter, 5e-4) << "tempo " << c.tempo;
        clock.advance(beat / 8);
        EXPECT_NEAR(WaveView::pulseScale(&button), c.threeEighths, 5e-4) << "tempo " << c.tempo;
        clock.advance(beat / 2);
        EXPECT_NEAR(WaveView::pulseScale(&button), c.eighth, 5e-4) << "tempo " << c.tempo << ": on the way back";
        EXPECT_NE(button.graphicsEffect(), nullptr) << "the button draws the beat";
        WaveView::applyDefaultWaveViewAnimation(&button, 0);
        EXPECT_EQ(button.graphicsEffect(), nullptr) << "a tempo of 0 takes the beat off the button";
    }

    // What the button draws is stretched about its centre: a band 20 high in a 100-high button,
    // pulsed to twice its height, covers 40.
    QWidget window;
    window.resize(100, 100);
    window.setStyleSheet(QStringLiteral("background: black;"));
    auto& button = *new ui::ButtonView(&window);
    button.resize(100, 100);
    QImage band(100, 100, QImage::Format_ARGB32_Premultiplied);
    band.fill(Qt::transparent);
    QPainter(&band).fillRect(0, 40, 100, 20, Qt::white);
    button.setImage(band);
    button.setColor(Qt::white);
    WaveView::applyWaveViewAnimation(&button, 1.0, 1.0, 2.0);
    clock.advance(1.0);
    ASSERT_NEAR(WaveView::pulseScale(&button), 2.0, 1e-3);
    const QImage drawn = window.grab().toImage();
    auto lit = [&](int y) { return qGray(drawn.pixel(50, y)) > 128; };
    int rows = 0;
    for (int y = 0; y < drawn.height(); ++y) rows += lit(y) ? 1 : 0;
    EXPECT_NEAR(rows, 40, 3);
    WaveView::removeWaveViewAnimation(&button);
}

// "Swipe to adjust" and "OFF" are spelled out: each character comes 0.02 s after the one before
// and takes 0.5 s; the label's own text stays clear.
TEST(WaveScreen, TextAppearsLetterByLetter) {
    uitest::FakeClock clock;
    WaveViewController screen;
    screen.resize(360, 140);
    screen.show();
    screen.setText(QStringLiteral("OFF"));
    uitest::settle();
    screens::AppearingLabel* letters = screen.animatedTextLabel();
    ASSERT_NE(letters, nullptr);
    EXPECT_EQ(letters->text(), QStringLiteral("OFF"));
    ASSERT_EQ(letters->text().size(), 3);
    EXPECT_EQ(letters->characterProgress(0), 0);
    clock.advance(0.25);
    EXPECT_NEAR(letters->characterProgress(0), 0.5, 0.04);
    EXPECT_NEAR(letters->characterProgress(1), 0.46, 0.04);
    EXPECT_NEAR(letters->characterProgress(2), 0.42, 0.04);
    EXPECT_GT(letters->characterProgress(0), letters->characterProgress(2));
    clock.advance(0.3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(letters->characterProgress(i), 1) << i;
    EXPECT_EQ(screen.waveViewLabel()->palette().color(QPalette::WindowText).alpha(), 0)
        << "only the spelled-out letters are seen";
    EXPECT_GT(letters->width(), 0);
    EXPECT_NEAR(letters->geometry().center().x(), screen.waveViewLabel()->width() / 2.0, 2);

    // A new text while one shows is spelled out anew.
    screen.setText(QStringLiteral("Swipe to adjust"));
    uitest::settle();
    letters = screen.animatedTextLabel();
    ASSERT_NE(letters, nullptr);
    EXPECT_EQ(letters->text(), QStringLiteral("Swipe to adjust"));
    EXPECT_EQ(letters->characterProgress(14), 0);
    clock.advance(0.5 + 14 * 0.02 + 0.05);
    EXPECT_EQ(letters->characterProgress(14), 1);
}

}  // namespace
