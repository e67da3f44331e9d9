// The editing screens for quillora-gallery: the crop screen and its transition, the colour screen
// with its HSL picker, the adjustment screen, the round toggle buttons and the introduction screen,
// each in its main states.
#include "app/ScreenStack.h"
#include "app/screens/AdjustmentViewController.h"
#include "app/screens/CircularButtons.h"
#include "app/screens/ColorView.h"
#include "app/screens/ColorViewController.h"
#include "app/screens/CropTransition.h"
#include "app/screens/CropViewController.h"
#include "app/screens/CroppedImages.h"
#include "app/screens/ExamplePresets.h"
#include "app/screens/ExampleView.h"
#include "app/screens/HelpViewController.h"
#include "app/screens/IntroViewController.h"
#include "app/screens/StylePickers.h"
#include "parameters/AdjustmentStyle.h"
#include "parameters/AdjustmentTarget.h"
#include "parameters/ParameterText.h"
#include "styles/StyleRegistry.h"
#include "ui/AppAppearance.h"
#include "ui/ImageView.h"
#include "ui/ViewUtility.h"

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <numbers>

using SaveFn = std::function<void(QWidget*, const QString&, const QString&)>;
using AdvanceFn = std::function<void(double)>;

namespace {

// Engine values for the adjustment screen to show, without an engine.
class GalleryValues : public parameters::AdjustmentTarget {
public:
    // Being alive is what makes this object the adjustment target: it registers itself here and
    // sets the target back to null when it goes. Two of them must not overlap, because the first
    // to be destroyed would clear the target for the other.
    GalleryValues() { parameters::setAdjustmentTarget(this); }
    ~GalleryValues() override { parameters::setAdjustmentTarget(nullptr); }
    void setAdjustment(const std::string& key, float value) override { values[key] = value; }
    // A key that has not been set reads as 0.5. The lookup goes through find(), as operator[]
    // would insert the key and return 0.
    float getAdjustment(const std::string& key) override {
        auto found = values.find(key);
        return found == values.end() ? 0.5f : found->second;
    }
    std::optional<std::string> adjustmentValueDescription(const std::string& key, float value) override {
        return parameters::describeValue(key, value);
    }
    float adjustmentValueForDescription(const std::string& key, const std::string& text) override {
        return parameters::parseValue(key, text);
    }
    // Hands out a reference to the member, so it is good for as long as this object lives.
    const parameters::AdjustmentDefaults& adjustmentDefaults() override { return defaults; }
    // There is no renderer behind these values, so redraw requests end here and the two render
    // callbacks below are dropped without being called.
    void reconstructAndDrawView(bool) override {}
    void setGraphicsWillBeginRender(std::function<void()>) override {}
    void setGraphicsDidFinishRender(std::function<void()>) override {}
    void setSquiggleFramerate(double) override {}
    void squiggleCacheShouldUpdate() override {}
    float strength() override { return 1; }
    std::map<std::string, float> values;
    parameters::AdjustmentDefaults defaults;
};

// The caller owns the result, and widgets parented to it are deleted with it. It comes back
// hidden: the callers build their child widgets first and then call show(), since Qt shows
// existing children with their parent but leaves later ones hidden.
std::unique_ptr<QWidget> backdrop(int w, int h) {
    auto widget = std::make_unique<QWidget>();
    widget->resize(w, h);
    widget->setAutoFillBackground(true);
    QPalette p = widget->palette();
    p.setColor(QPalette::Window, ui::AppAppearance::defaultBackgroundColor());
    widget->setPalette(p);
    return widget;
}

// Two separate runs on the same converted picture: the crop screen alone, driven through its
// controls, and then the transition that brings it in and takes it away.
void crop(const SaveFn& save, const AdvanceFn& advance, const QImage& photo) {
    const media::ImageRef picture = screens::fromQImage(photo);
    auto show = [&](screens::CropViewController& c) {
        c.resize(375, 667);
        c.show();
        c.setImage(picture);
        c.setRotationOffsetEnabled(true);
        c.appear();
        advance(0.6);
    };
    {
        screens::CropViewController c;
        show(c);
        save(&c, QStringLiteral("crop"), QStringLiteral("uncropped"));
        c.chooseAspect(4);  // 3:4 on this square picture
        advance(0.6);
        save(&c, QStringLiteral("crop"), QStringLiteral("aspect-3x4"));
        c.rotate();
        advance(0.8);
        save(&c, QStringLiteral("crop"), QStringLiteral("turned"));
        // No time passes between these three turns and the reset, so the 0.8 s that follow have to
        // cover all four calls.
        c.rotate();
        c.rotate();
        c.rotate();
        c.reset();
        advance(0.8);
        screens::CropView* v = c.cropView();
        // A copy from before the press. The drag goal is therefore 120 left of and 60 above the
        // corner as it was, whatever the drag does to the crop rectangle meanwhile.
        const QRectF r = v->cropRect();
        v->pressAt(r.bottomRight());
        v->moveTo(r.bottomRight() - QPointF(120, 60));
        // Saved with the press still held and before any time passes; the next picture shows the
        // state 0.6 s after the release.
        save(&c, QStringLiteral("crop"), QStringLiteral("dragging"));
        v->release();
        advance(0.6);
        save(&c, QStringLiteral("crop"), QStringLiteral("dragged"));
        // The rectangle is read again for its centre, because r dates from before the drag.
        v->wheel(v->cropRect().center(), 8, true);
        save(&c, QStringLiteral("crop"), QStringLiteral("fine-rotation"));
    }
    {
        // The flight from the edit screen's picture to the crop screen and back.
        auto container = backdrop(375, 667);
        // The container owns this view, which in turn owns the picture in it, so neither is
        // deleted by hand.
        auto* edit = new QWidget(container.get());
        edit->setGeometry(container->rect());
        auto* shown = new ui::ImageView(photo, edit);
        shown->setContentMode(ui::ContentMode::AspectFit);
        shown->setGeometry(0, 80, 375, 480);
        container->show();
        auto* c = new screens::CropViewController;
        c->setImage(picture);
        // The ratio is set before presenting, so the flight already heads for a square crop.
        c->cropView()->setCropAspectRatio(1);
        screens::CropTransition::present(container.get(), edit, shown, c, photo);
        // Pictures at 0.12, 0.24 and 0.36 s into the flight; the one called in-end follows at 1.56
        // s.
        for (int i = 1; i <= 3; ++i) {
            advance(0.12);
            save(container.get(), QStringLiteral("crop-transition"), QStringLiteral("in-t%1").arg(i));
        }
        advance(1.2);
        save(container.get(), QStringLiteral("crop-transition"), QStringLiteral("in-end"));
        screens::CropTransition::dismiss(container.get(), c, edit, shown, photo);
        for (int i = 1; i <= 2; ++i) {
            advance(0.15);
            save(container.get(), QStringLiteral("crop-transition"), QStringLiteral("out-t%1").arg(i));
        }
        // Nothing is saved after this. It lets the dismissal run on to 1.5 s before the container
        // is destroyed.
        advance(1.2);
    }
}

void colour(const SaveFn& save, const AdvanceFn& advance) {
    // The first pass is ink and the second paper, each on a fresh backdrop so that no selection
    // carries over.
    for (bool paper : {false, true}) {
        auto host = backdrop(375, 220);
        auto* screen = new screens::ColorViewController(host.get(), paper);
        screen->setGeometry(host->rect());
        host->show();
        screen->selectTile(paper ? 4 : 9);
        // Comes after the selection, since it is the selected tile that has to be brought into
        // view.
        screen->scrollToSelectedObject();
        advance(0.3);
        save(host.get(), QStringLiteral("colour"), paper ? QStringLiteral("paper") : QStringLiteral("ink"));
        // Paper is shown in its resting state alone; the steps that open the picker belong to the
        // ink pass.
        if (paper) continue;
        screen->tapColorButton();
        // Short enough to catch the picker on its way; the next picture is taken at 1.35 s after
        // the tap.
        advance(0.15);
        save(host.get(), QStringLiteral("colour"), QStringLiteral("unfolding"));
        advance(1.2);
        save(host.get(), QStringLiteral("colour"), QStringLiteral("picker"));
        screen->colorView()->setLightness(0.7);
        advance(0.2);
        save(host.get(), QStringLiteral("colour"), QStringLiteral("picker-light"));
    }
    // The picker by itself, without the colour screen around it. It gets its colour before it is
    // animated in.
    auto host = backdrop(375, 200);
    auto* picker = new screens::ColorView(host.get());
    picker->setGeometry(host->rect());
    host->show();
    picker->setColor(QColor(40, 150, 220));
    picker->animateColorView(true);
    advance(1.2);
    save(host.get(), QStringLiteral("hslpicker"), QStringLiteral("blue"));
}

void adjustments(const SaveFn& save, const AdvanceFn& advance) {
    // Declared first so that it is destroyed last: the screen goes before the list it points to,
    // and both go while the target is still registered.
    GalleryValues values;
    parameters::AdjustmentObjectController list;
    screens::AdjustmentViewController screen(nullptr, &list);
    screen.resize(375, 160);
    screen.show();
    advance(0.3);
    save(&screen, QStringLiteral("adjustment"), QStringLiteral("first"));
    // The entry is found by its title, so it may move within the list. With no match the selection
    // stays as it is, and the slider change below would go to whatever is selected.
    for (int i = 0; i < 30; ++i)
        if (screen.adjustmentCollectionViewObjects()[i]->title == QStringLiteral("Amplitude")) {
            screen.selectEntry(i);
            break;
        }
    // The block is handed a function to run and runs it at once. It is installed before the slider
    // moves, so it is in place for that change.
    screen.valueBlock = [](std::function<void()> apply) { apply(); };
    screen.sliderView()->setValue(0.8);
    advance(0.6);
    save(&screen, QStringLiteral("adjustment"), QStringLiteral("amplitude-changed"));
    screen.selectEntry(28);  // Crop
    advance(0.6);
    save(&screen, QStringLiteral("adjustment"), QStringLiteral("crop"));
}

void toggles(const SaveFn& save, const AdvanceFn& advance) {
    auto host = backdrop(200, 90);
    auto* colour = new screens::ColorButtonView(host.get());
    colour->setGeometry(25, 20, 50, 50);
    colour->setColor(QColor(0xe7, 0x46, 0x1f));
    auto* adjust = new screens::AdjustmentButtonView(host.get());
    adjust->setGeometry(125, 20, 50, 50);
    host->show();
    save(host.get(), QStringLiteral("toggles"), QStringLiteral("off"));
    // Both buttons are switched before the clock moves, so one picture after 0.5 s holds the on
    // state of each.
    colour->toggleShowing();
    adjust->toggleShowing();
    advance(0.5);
    save(host.get(), QStringLiteral("toggles"), QStringLiteral("on"));
}

void intro(const SaveFn& save, const AdvanceFn& advance) {
    // A screen of the app's stack, which calls its appearance hooks (the stack made first, to go last).
    app::ScreenStack stack;
    screens::IntroViewController screen;
    stack.resize(375, 667);
    stack.show();
    stack.setRoot(&screen);
    // The time names count from setRoot(): 1.3, then 1.3 + 1.2 = 2.5, and the end at 6 s.
    advance(1.3);
    save(&screen, QStringLiteral("intro"), QStringLiteral("t1.3"));
    advance(1.2);
    save(&screen, QStringLiteral("intro"), QStringLiteral("t2.5"));
    advance(3.5);
    save(&screen, QStringLiteral("intro"), QStringLiteral("end"));
    screen.continueTouched();
    advance(0.3);
    save(&screen, QStringLiteral("intro"), QStringLiteral("leaving"));
    // Gives the leaving screen another second before it and the stack are destroyed.
    advance(1);
}

void pickers(const SaveFn& save, const AdvanceFn& advance) {
    // Not mentioned again below: being registered as the adjustment target while the pickers live
    // is its whole job.
    GalleryValues values;
    auto host = backdrop(375, 200);
    auto* styles = new screens::StyleViewController(host.get());
    styles->setGeometry(0, 40, 375, 160);
    host->show();
    advance(0.2);
    save(host.get(), QStringLiteral("style-picker"), QStringLiteral("default"));
    screens::StyleCollectionView* carousel = styles->collectionView();
    // The tap point is taken from the cell's present tile frame, after the first layout has had
    // 0.2 s, so it holds no fixed coordinates.
    carousel->tapAt(carousel->cellForItem(2)->tileFrame().center());
    // Four pictures 0.05 s apart follow the wobble up to 0.2 s; the settled one is taken at 1.7 s.
    for (int i = 1; i <= 4; ++i) {
        advance(0.05);
        save(host.get(), QStringLiteral("style-picker"), QStringLiteral("tapped-wobbling-%1").arg(i));
    }
    advance(1.5);
    save(host.get(), QStringLiteral("style-picker"), QStringLiteral("tapped-settled"));
    // Dragged: the tiles far from the finger lag behind.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(60, 60), carousel->mapToGlobal(QPointF(60, 60)),
                      Qt::LeftButton, Qt::LeftButton, {});
    // sendEvent() delivers at once and does not take ownership, so the event can live on the
    // stack; postEvent() would need one from the heap.
    QCoreApplication::sendEvent(carousel, &press);
    for (int i = 1; i <= 6; ++i) {
        // The finger goes 12 to the left per step, from 60 to 48 and at last to 60 - 72 = -12,
        // past the widget's left edge. A move reports no button of its own but lists the left one
        // as still held.
        QMouseEvent move(QEvent::MouseMove, QPointF(60 - 12 * i, 60), carousel->mapToGlobal(QPointF(60 - 12 * i, 60)),
                         Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(carousel, &move);
        // One frame at 60 per second after each move, so the drag is spread over 0.1 s and the lag
        // between tiles has time to build up.
        advance(1 / 60.0);
    }
    save(host.get(), QStringLiteral("style-picker"), QStringLiteral("dragging"));
    // Let go exactly where the last move ended, so the release adds no further travel. The list of
    // held buttons is now empty.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(-12, 60), carousel->mapToGlobal(QPointF(-12, 60)),
                        Qt::LeftButton, Qt::NoButton, {});
    QCoreApplication::sendEvent(carousel, &release);
    advance(3);
    save(host.get(), QStringLiteral("style-picker"), QStringLiteral("released"));

    auto other = backdrop(375, 200);
    auto* animations = new screens::AnimationStyleViewController(other.get());
    animations->setGeometry(0, 40, 375, 160);
    other->show();
    // Index 0 is the entry saved as off; the default is chosen afterwards so that both states are
    // drawn.
    animations->resetStyleToIndex(0);
    advance(0.3);
    save(other.get(), QStringLiteral("animation-picker"), QStringLiteral("off"));
    animations->resetStyleToDefault();
    advance(0.3);
    save(other.get(), QStringLiteral("animation-picker"), QStringLiteral("default"));
}

// The example card over its example photo, as the edit screen shows it while the example opens.
void exampleCard(const SaveFn& save, const AdvanceFn& advance) {
    for (const screens::ExamplePhoto& photo : screens::examplePhotos()) {
        // The identifier ties a photo to its preset. A photo added to the list needs a preset
        // under the same identifier, as the title, style, animation and colour are all read from
        // it.
        const screens::ExamplePreset* preset = screens::examplePresetForIdentifier(photo.identifier);
        auto host = backdrop(375, 667);
        auto* picture = new ui::ImageView(screens::loadExamplePhoto(photo.identifier), host.get());
        picture->setContentMode(ui::ContentMode::AspectFit);
        picture->setGeometry(0, 80, 375, 480);
        auto* card = new screens::ExampleView(host.get());
        card->setExampleTitle(QString::fromUtf8(preset->title));
        // What the edit screen writes there: the animation and the style.
        QString look;
        // Finds the title of the listed look whose class the preset names. Without a match look
        // stays empty and the description ends after the dot. The title is converted with its
        // length, so it needs no closing zero.
        for (const styles::ListedLook& listed : styles::listedLooks())
            if (listed.className == preset->styleClass) look = QString::fromUtf8(listed.title.data(), listed.title.size());
        card->setExampleDescription(QString::fromUtf8(preset->animation) + QStringLiteral(" · ") + look);
        card->setExampleColor(ui::AppAppearance::colorWithHex(preset->color));
        // Measured once both texts are set. The fraction is cut off: labels 151.6 wide give 151 +
        // 48 = 199, and the card then starts at (375 - 199) / 2 = 88.
        const int width = static_cast<int>(card->widthForLabels()) + 48;
        card->setGeometry((375 - width) / 2, 260, width, 90);
        host->show();
        card->beginAppearAnimation();
        const QString name = QString::fromUtf8(photo.resourceName);
        advance(0.1);
        save(host.get(), QStringLiteral("example-card"), name + QStringLiteral("-appearing"));
        advance(2.0);
        save(host.get(), QStringLiteral("example-card"), name);
        card->beginDisappearAnimation();
        advance(0.15);
        save(host.get(), QStringLiteral("example-card"), name + QStringLiteral("-leaving"));
        // Time for the card to finish leaving before the backdrop that owns it is destroyed.
        advance(1.0);
    }
}

// Each hint pointing at a control, the last one next to the window's right edge.
void helpBubbles(const SaveFn& save, const AdvanceFn& advance, const QImage& photo) {
    // The target is in the coordinates of the 375 by 667 backdrop, and the name goes into the
    // names of the saved pictures.
    struct Item {
        int type;
        QRect target;
        const char* name;
    } items[] = {
        {screens::HelpSlider, QRect(150, 520, 75, 40), "slider"},
        {screens::HelpShowOriginal, QRect(160, 300, 60, 60), "show-original"},
        {screens::HelpShare, QRect(320, 20, 44, 34), "share-top-right"},
        {screens::HelpCanvas, QRect(150, 560, 60, 44), "canvas"},
        {screens::HelpDetail, QRect(300, 420, 60, 40), "detail-right-edge"},
    };
    for (const Item& item : items) {
        // Over the edit screen's picture, as the bubbles are meant to be seen.
        auto host = backdrop(375, 667);
        auto* picture = new ui::ImageView(photo, host.get());
        picture->setContentMode(ui::ContentMode::AspectFill);
        picture->setGeometry(host->rect());
        // A plain coloured block in place of a real control, made after the picture so that it
        // lies above it.
        auto* control = new QWidget(host.get());
        control->setGeometry(item.target);
        control->setAutoFillBackground(true);
        QPalette p = control->palette();
        p.setColor(QPalette::Window, ui::AppAppearance::defaultAnimationStyleHighlightColor());
        control->setPalette(p);
        host->show();
        // Set before the bubble is presented, as presentHelpType() is given the control but no
        // window.
        ui::ViewUtility::setKeyWindow(host.get());
        // The rectangle is in the control's own coordinates, hence the origin at 0, 0: the
        // slider's becomes 0, 0, 75, 40 instead of its place in the backdrop.
        screens::HelpViewController::presentHelpType(item.type, QRectF(QPointF(0, 0), item.target.size()), control,
                                                     {});
        advance(0.12);
        save(host.get(), QStringLiteral("help"), QString::fromLatin1(item.name) + QStringLiteral("-entering"));
        advance(1.2);
        save(host.get(), QStringLiteral("help"), QString::fromLatin1(item.name));
        // The bubble is dismissed and given a second to go while the backdrop still exists.
        ui::ViewUtility::dismissFullScreenViewWithDismissAction();
        advance(1.0);
        // The backdrop is deleted at the end of this pass, so the key window must not go on
        // pointing at it.
        ui::ViewUtility::setKeyWindow(nullptr);
    }
}

}  // namespace

// The groups run one after another and each cleans up its own widgets. This also keeps the
// GalleryValues of pickers() and adjustments() apart, so one is gone before the next registers.
// The crop group expects a square photo.
void drawScreens(const SaveFn& save, const AdvanceFn& advance, const QImage& photo) {
    crop(save, advance, photo);
    colour(save, advance);
    pickers(save, advance);
    exampleCard(save, advance);
    helpBubbles(save, advance, photo);
    adjustments(save, advance);
    toggles(save, advance);
    intro(save, advance);
}
