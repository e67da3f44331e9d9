// Applying parameter dictionaries to the engine, and the latest-only queue through which style
// changes, line-boil animation changes and live line-boil preview frames reach it while the edit
// screen is shown.
//
// The queue keeps one slot per kind of update. While the render view draws a frame (between its
// before-frame and after-frame hooks) updates wait in their slots, each replacing the older update
// of its kind; when the frame ends, the waiting updates run on the main queue, oldest kind first,
// at most one of each kind. Slots are taken and emptied in one step under the queue's lock, so an
// update is either run or replaced by a newer one of its kind, never lost beside it. While the
// queue is off, updates run at once on the caller's thread.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

#include "parameters/AdjustmentTarget.h"

namespace parameters {

// The kinds of update that share the queue; each keeps its own newest-wins slot.
enum class UpdateKind { Style, Animation, Preview };
inline constexpr std::size_t kUpdateKindCount = 3;

// A callable that changes engine parameters and asks for a redraw.
using UpdateBlock = std::function<void()>;

class AdjustmentController {
public:
    AdjustmentController();
    // Drops the waiting updates: they may refer to controllers that go with this one.
    ~AdjustmentController();
    AdjustmentController(const AdjustmentController&) = delete;
    AdjustmentController& operator=(const AdjustmentController&) = delete;

    // The process-wide queue (lives for the whole process).
    static AdjustmentController& shared();

    // The render view the updates go to. A queue handed a view (an edit session hands its own)
    // uses that view alone, and nothing once handed null; a queue never handed one uses the
    // registered render view (adjustmentTarget()). Main thread.
    void setTarget(AdjustmentTarget* target);
    AdjustmentTarget* target() const;

    // The 64 names that applying a dictionary neither sets nor resets, in their fixed order, and as
    // a set made anew on each request.
    static const std::array<std::string_view, 64>& excludedAdjustmentNames();
    static AdjustmentNameSet adjustmentsToExcludeFromAdjustmentSets();

    // Queues (as a style update) a block that applies the dictionary to the queue's render view:
    // resets what the dictionary neither names nor excludes, sets its entries, asks for one redraw.
    void setAdjustments(AdjustmentDictionary dictionary);

    void setUseAdjustmentsRenderQueue(bool on);
    bool useAdjustmentsRenderQueue() const;
    void executeRenderBlock(UpdateKind kind, UpdateBlock block);
    // Posts the check that runs the waiting updates to the main queue.
    void renderAdjustments();
    // Drops every waiting update.
    void clearRenderQueue();

    // The frame hooks the queue installs on the render view (renderer queue, any thread).
    void graphicsWillBeginRender();
    void graphicsDidFinishRender();

    bool isBusy() const;
    std::size_t pendingCount() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace parameters
