// The edit screen's changes: everything the user changes about the drawing goes through here. A
// pick of a child screen's entry (an animation or a look, by its position in the list), the wave's
// amplitude, frequency and tempo (through the wave binding) and the level of detail; each change
// of a kind goes through the change throttle (EditUpdateThrottle). Before a new picture is set, an
// example's look, animation and wave values are applied, or everything goes back as the settings
// say. Share is enabled while no drawing the user waits for is under way.
#pragma once

#include "app/EditChildScreens.h"
#include "app/EditExampleCard.h"
#include "app/EditSession.h"
#include "app/EditUpdateThrottle.h"
#include "app/EditWaveBinding.h"
#include "app/MoxelAppSettings.h"
#include "app/screens/ExamplePresets.h"

#include <QObject>

#include <functional>
#include <memory>
#include <string_view>

namespace parameters {
class AdjustmentAnimationController;
class AdjustmentStyleController;
}  // namespace parameters
namespace render_view {
class GraphicsView;
}

namespace app {

class EditDocument;
class EditLookPreparation;

class EditChanges : public QObject {
    Q_OBJECT
public:
    using UpdateKind = EditUpdateThrottle::Kind;

    // Applies the start-up look and animation without drawing, and hears the pickers and the wave
    // control of `children` from then on; a change makes `document`'s results out of date and is
    // awaited through `looks` (every look applied is warmed there first); `share` is enabled as
    // `looks` says.
    EditChanges(MoxelAppSettings& settings, const EditSession& session, EditDocument& document,
                EditChildScreens& children, EditLookPreparation& looks, QWidget& share);
    ~EditChanges() override;

    // A look or an animation picked is applied at once unless one of its kind was applied within
    // the update interval; every other change, and picks in quick succession, wait in the throttle
    // (the latest of each kind, once per interval).
    void applyGraphicsBlock(UpdateKind kind, std::function<void()> block, bool cache = false,
                            bool blockHandlesRender = false);
    void setDetailLevelForImage(unsigned level, bool async = false);
    // A picker reported the entry at `index`: it is applied through the throttle.
    void picked(EditChild child, int index);

    EditWaveBinding& waveBinding() const { return *waveBinding_; }

    // Before a picture is set: an example's look and wave values, or a reset as the settings say.
    void willSetImage();
    bool shouldReset() const { return shouldReset_; }
    // The next picture starts afresh (the look, animation and wave go back as the settings say).
    void startAnew() { shouldReset_ = true; }
    // The example (look, animation, wave values, card) the next picture opens with.
    void setPreloadStyles(const screens::PreloadStyles& preload) { preload_ = preload; }

signals:
    // An example's look and wave values were applied for the picture on its way: its card.
    void exampleApplied(const app::EditExampleCard::Content& card);

private:
    render_view::GraphicsView& renderView() const;
    // Picking a style or an animation puts the default detail level back without a redraw of its own.
    void resetDetailLevelQuietly();
    void applyExample();
    void resetAsTheSettingsSay();
    parameters::AdjustmentStyleController& styleController() const { return *session_.styles; }
    parameters::AdjustmentAnimationController& animationController() const { return *session_.animations; }

    MoxelAppSettings& settings_;
    const EditSession session_;
    EditDocument& document_;
    EditChildScreens& children_;
    EditLookPreparation& looks_;
    EditUpdateThrottle throttle_;
    std::unique_ptr<EditWaveBinding> waveBinding_;
    screens::PreloadStyles preload_;
    bool shouldReset_ = false;
};

}  // namespace app
