/*
 * Checks the app's colours and its shared backdrop against worked numbers and rendered pixels. The
 * gradient tests look at returned values only. The backdrop test is one long sequence in which
 * each step starts from the layers the previous one left: colour, cross-fade to another colour,
 * picture over it, picture gone. Fades run on the fake clock, and settle() follows each advance
 * before the layers are counted again.
 */
#include "ui/AnimatedSnapshot.h"
#include "ui/AppAppearance.h"
#include "ui/Backgrounds.h"
#include "ui/GradientView.h"

#include "foundation/AppConstants.h"
#include "tests/ui/support/UiTestSupport.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

namespace {

TEST(AppAppearance, GradientColourRunsFromTheColourToABrighterMoreSaturatedOne) {
    // Saturation is (max - min) / max of the channels and brightness is max / 255. For c12b49 the
    // channels are 193, 43 and 73, which gives 150 / 193 = 0.777 and 0.757; the second colour
    // raises them to 0.927 and 0.957.
    struct Case {
        const char* hex;
        double saturation, brightness;  // of the second colour
    } cases[] = {
        {"c12b49", 150.0 / 193 + 0.15, 193.0 / 255 + 0.2},
        {"493e8f", 81.0 / 143 + 0.15, 143.0 / 255 + 0.2},
        {"f65a31", 197.0 / 246 + 0.15, 1.0},  // the brightness clamps at 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex);
        const QColor color = ui::AppAppearance::colorWithHex(c.hex);
        const ui::Background b = ui::AppAppearance::gradientColorForColor(color);
        ASSERT_TRUE(b.isGradient());
        // An assertion that stops the test, because both entries are indexed below.
        ASSERT_EQ(b.gradient.size(), 2);
        EXPECT_EQ(b.gradient[0], color);
        EXPECT_NEAR(b.gradient[1].hsvHueF(), color.hsvHueF(), 1e-3);
        EXPECT_NEAR(b.gradient[1].hsvSaturationF(), std::min(1.0, c.saturation), 2e-3);
        EXPECT_NEAR(b.gradient[1].valueF(), std::min(1.0, c.brightness), 2e-3);
        EXPECT_EQ(b.start, QPointF(1, 1));
        EXPECT_EQ(b.end, QPointF(0, 0));
    }
}

TEST(AppAppearance, DefaultGradientViewIsVerticalThroughEightColours) {
    QWidget parent;
    // The view belongs to the parent on the stack and is deleted with it.
    ui::GradientView* view = ui::AppAppearance::defaultGradientView(QRect(0, 0, 120, 200), &parent);
    EXPECT_EQ(view->parentWidget(), &parent);
    EXPECT_EQ(view->geometry(), QRect(0, 0, 120, 200));
    EXPECT_EQ(view->orientation(), 0);
    EXPECT_EQ(view->darkness(), 0);
    QStringList hex;
    // name() gives "#rrggbb" and mid(1) drops the sign. Joined into one string, a single
    // comparison covers the number, order and value of the colours.
    for (const QColor& c : view->shownColors()) hex << c.name().mid(1);
    EXPECT_EQ(hex.join(QLatin1Char(' ')).toStdString(), "081f31 11273a 0f2638 293947 2e3642 2a2a36 141820 151821");
}

// The backdrop's children, bottom first.
QList<QWidget*> layers(QWidget* backdrop) {
    QList<QWidget*> list;
    // Only direct children count as layers. Snapshot helpers are skipped, so a layer that is
    // fading counts once.
    for (QWidget* w : backdrop->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (!dynamic_cast<ui::AnimatedSnapshot*>(w)) list << w;
    return list;
}

TEST(AppAppearance, OneBackdropCrossFadesColoursViewsAndPictures) {
    // Declared before the widgets, so the clock is still there when they are destroyed, the
    // backdrop with its parent.
    uitest::FakeClock clock;
    QWidget first, second;
    first.resize(320, 480);
    second.resize(320, 480);
    // Made before the backdrop, so the backdrop comes first among the children only if it was put
    // beneath the existing ones.
    auto* content = new QWidget(&first);
    first.show();
    QWidget* backdrop = ui::AppAppearance::backgroundView(&first);
    ASSERT_NE(backdrop, nullptr);
    EXPECT_EQ(ui::AppAppearance::backgroundView(&second), backdrop) << "one for the process";
    EXPECT_EQ(backdrop->parentWidget(), &first) << "it stays where it was made";
    const foundation::Rect screen = foundation::AppConstants::screenBounds();
    // The top is 44 above the parent and the height 44 more than the screen, so the bottom edge
    // still falls at the screen's height.
    EXPECT_EQ(backdrop->geometry(), QRect(0, -44, static_cast<int>(std::lround(screen.width)),
                                          static_cast<int>(std::lround(screen.height)) + 44));
    EXPECT_EQ(first.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).first(), backdrop)
        << "under the screen's own views";
    EXPECT_NE(content, backdrop);

    // A colour at once, then another faded over it in 0.3 s; the old one goes at the end.
    ui::AppAppearance::setBackground(&first, QColor(Qt::red));
    ASSERT_EQ(layers(backdrop).size(), 1);
    ui::AppAppearance::setBackground(&first, QColor(Qt::blue), true);
    // Half of the 0.3 s fade. The next advance brings the total to 0.45 s, past its end.
    clock.advance(0.15);
    EXPECT_EQ(layers(backdrop).size(), 2) << "both while the new one fades in";
    clock.advance(0.3);
    uitest::settle();
    QList<QWidget*> now = layers(backdrop);
    ASSERT_EQ(now.size(), 1);
    EXPECT_EQ(now[0]->palette().color(QPalette::Window), QColor(Qt::blue));
    EXPECT_EQ(now[0]->geometry(), backdrop->rect());

    // A picture: small, blurred and darkened, over the colour.
    QImage picture(640, 480, QImage::Format_RGB32);
    // One even grey, so blurring leaves the middle as it was and only the darkening changes it.
    picture.fill(QColor(200, 200, 200));
    ui::AppAppearance::setBackground(&first, picture);
    now = layers(backdrop);
    // No time has passed, so an unanimated picture must be there at once. The colour layer stays
    // beneath it.
    ASSERT_EQ(now.size(), 2);
    QWidget* shown = now[1];
    EXPECT_EQ(shown->objectName(), QStringLiteral("backdropImage"));
    const QImage drawn = shown->grab().toImage();
    const QColor middle = drawn.pixelColor(drawn.width() / 2, drawn.height() / 2);
    // The veil lets 0.35 of the light through: 200 * 0.35 = 70. The layer is grabbed by itself, so
    // the blue beneath plays no part.
    EXPECT_NEAR(middle.red(), 200 * 0.35, 4) << "under a black veil of 0.65";
    // Without a picture the shown one fades out and goes.
    ui::AppAppearance::setBackground(&first, QImage(), true);
    clock.advance(0.4);
    uitest::settle();
    now = layers(backdrop);
    ASSERT_EQ(now.size(), 1);
    // What is left is the colour layer, uncovered again.
    EXPECT_NE(now[0]->objectName(), QStringLiteral("backdropImage"));
}

}  // namespace
