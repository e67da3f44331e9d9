/*
 * Holds back engine updates while a frame is being drawn and then runs the newest one of each kind
 * on the main queue. An update goes into the slot of its kind and a check is posted; the check
 * either takes all the slots or, during a frame, leaves them for the check that the end of the
 * frame posts. The render view reports frames through two hooks, which are installed when an
 * update is queued for a view that does not have them yet. One mutex guards all the state, and
 * blocks run with it released because they call back into the queue.
 */
#include "parameters/AdjustmentController.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/dispatch/Queue.h"

namespace parameters {

namespace {

// The array size is fixed at 64: one entry too many fails to compile, but one too few leaves an
// empty name at the end, so change the count together with the list.
constexpr std::array<std::string_view, 64> kExcludedNames = {
    // Colour adjustment.
    "CA Grayscale On/Off",
    "CA Grayscale At End On/Off",
    "CA Temperature",
    "CA Photo Filter On/Off",
    "CA Photo Filter Strength",
    "CA Photo Filter R",
    "CA Photo Filter G",
    "CA Photo Filter B",
    "CA Shadows Strength",
    "CA Shadows Width",
    "CA Highlights Strength",
    "CA Highlights Width",
    "CA Yuan Shadows Strength",
    "CA Yuan Highlights Strength",
    "CA Exposure",
    "CA Exponential Brightness Strength",
    "CA Saturation Strength",
    "CA Exponential Saturation Strength",
    "CA Color Contrast Strength",
    "CA Luminance Contrast Strength",
    "CA Vibrancy Strength",
    "CA Effect Strength",
    "CA Tone Map",
    "CA Tone Map Strength",
    "CA Photo Filter Tone Map Strength Multiplier",
    "CA Vignette On/Off",
    "CA Vignette Begin",
    "CA Vignette End",
    "CA Vignette Black On/Off",
    // Gradient map and effect colours.
    "Gradient Map Type",
    "Three-tone Gradient Map Highlight R",
    "Three-tone Gradient Map Highlight G",
    "Three-tone Gradient Map Highlight B",
    "Three-tone Gradient Map Shadow R",
    "Three-tone Gradient Map Shadow G",
    "Three-tone Gradient Map Shadow B",
    "Three-tone Gradient Map Midtone R",
    "Three-tone Gradient Map Midtone G",
    "Three-tone Gradient Map Midtone B",
    // Line-boil animation.
    "Update Squiggle Type",
    "Update Squiggle Frequency",
    "Update Squiggle Amplitude",
    "Global Squiggle Based On",
    "Global Squiggle Cos Noise Mix",
    "Global Squiggle Cos Noise Freq Mult",
    "Update Squiggle Period",
    "Update Squiggle Oscillate On/Off",
    "Update Squiggle Color On/Off",
    "Update Squiggle Layer Shift",
    // Animated displacement.
    "Squiggle Original Multiply Method",
    "Squiggle Original Anim Frequency Mode",
    "Squiggle Original Anim Frequency Range Min",
    "Squiggle Original Anim Frequency Range Max",
    "Squiggle Original Anim Frequency Smoothstep Exp",
    "Squiggle Original Anim Amplitude Mode",
    "Squiggle Original Anim Amplitude Range Min",
    "Squiggle Original Anim Amplitude Range Max",
    "Squiggle Original Anim Amplitude Smoothstep Exp",
    "Squiggle Original Mask Range Min",
    "Squiggle Original Mask Range Max",
    "Squiggle Original Face On/Off",
    "Squiggle Original Eyes On/Off",
    "Squiggle Original Mouth On/Off",
    "Squiggle Original Invert Features On/Off",
};

}  // namespace

// Kept behind a shared_ptr, apart from the controller, because posted checks and render hooks can
// fire after the controller is gone.
struct AdjustmentController::State {
    struct Slot {
        UpdateBlock block;
        // A replacement takes a new number, so it also moves behind updates of other kinds that
        // arrived before it.
        std::uint64_t sequence = 0;  // arrival order across kinds
    };

    mutable std::mutex mutex;
    bool on = false;
    // True between the two frame hooks, and set only if the queue is on when the frame begins.
    bool busy = false;
    std::uint64_t nextSequence = 0;
    // Indexed by the value of UpdateKind, so kUpdateKindCount must grow with that enum.
    std::array<Slot, kUpdateKindCount> slots;
    // The render view handed to the queue, when one was.
    bool targetHanded = false;
    // Null is a valid handed value and means no view at all, which is why targetHanded is a
    // separate flag.
    AdjustmentTarget* target = nullptr;
    // The render view that carries our hooks, and its registration when it is the registered one.
    AdjustmentTarget* hookedTarget = nullptr;
    // Empty until hooks have been put on a registered view, and so unequal to any generation
    // number.
    std::optional<std::uint64_t> hookedGeneration;

    // The mutex must be held by the caller, as for clearLocked(); it is not recursive, so neither
    // function may lock it again.
    AdjustmentTarget* targetLocked() const { return targetHanded ? target : adjustmentTarget(); }

    void clearLocked() {
        for (Slot& slot : slots) slot = Slot{};
    }

    // The main-queue check: nothing while a frame renders; otherwise takes every waiting update
    // (emptying the slots in the same step) and runs them, oldest first, outside the lock.
    static void check(const std::shared_ptr<State>& state) {
        std::vector<Slot> taken;
        {
            std::lock_guard lock(state->mutex);
            // Nothing is posted again here: the waiting updates stay in their slots, and
            // didFinishRender() posts the next check.
            if (state->busy) return;
            for (Slot& slot : state->slots) {
                if (slot.block) taken.push_back(std::exchange(slot, Slot{}));
            }
        }
        // Slots are visited in enum order, which is not arrival order. If Style holds number 5 and
        // Animation number 3, the animation runs first.
        std::sort(taken.begin(), taken.end(),
                  [](const Slot& a, const Slot& b) { return a.sequence < b.sequence; });
        // A block calls target(), which locks the same mutex, so running it under the lock would
        // deadlock. It may also queue new updates, which go into the emptied slots.
        for (Slot& slot : taken) slot.block();
    }

    static void post(const std::shared_ptr<State>& state) {
        // The task owns a reference to the state, so it can run after the controller is destroyed;
        // it then finds empty slots.
        platform::dispatch::mainQueue().async([state] { check(state); });
    }

    static void willBeginRender(const std::shared_ptr<State>& state) {
        std::lock_guard lock(state->mutex);
        if (state->on) state->busy = true;
    }

    static void didFinishRender(const std::shared_ptr<State>& state) {
        bool queueOn = false;
        {
            std::lock_guard lock(state->mutex);
            // Cleared even when the queue was turned off during the frame; otherwise it would
            // still count as busy when turned on again and hold its updates.
            state->busy = false;  // whatever the queue's state: the frame is over
            queueOn = state->on;
        }
        if (queueOn) post(state);
    }
};

AdjustmentController::AdjustmentController() : state_(std::make_shared<State>()) {}
AdjustmentController::~AdjustmentController() {
    std::lock_guard lock(state_->mutex);
    // Needed because a posted check can keep the state alive beyond this point, and the waiting
    // blocks may hold a pointer to this controller.
    state_->clearLocked();
    state_->on = false;
}

AdjustmentController& AdjustmentController::shared() {
    // The queue of code outside an edit session (a session has its own); never destroyed.
    static AdjustmentController* controller = new AdjustmentController();
    return *controller;
}

const std::array<std::string_view, 64>& AdjustmentController::excludedAdjustmentNames() {
    return kExcludedNames;
}

AdjustmentNameSet AdjustmentController::adjustmentsToExcludeFromAdjustmentSets() {
    return AdjustmentNameSet(kExcludedNames.begin(), kExcludedNames.end());
}

// Installs no hooks itself; the next update queued while the queue is on does that.
void AdjustmentController::setTarget(AdjustmentTarget* target) {
    std::lock_guard lock(state_->mutex);
    state_->targetHanded = true;
    state_->target = target;
}

AdjustmentTarget* AdjustmentController::target() const {
    std::lock_guard lock(state_->mutex);
    return state_->targetLocked();
}

void AdjustmentController::setAdjustments(AdjustmentDictionary dictionary) {
    // Shared so that copying the block does not copy the whole dictionary.
    auto shared = std::make_shared<const AdjustmentDictionary>(std::move(dictionary));
    executeRenderBlock(UpdateKind::Style, [this, shared] {
        AdjustmentTarget* target = this->target();
        if (!target) return;
        const AdjustmentNameSet excluded = adjustmentsToExcludeFromAdjustmentSets();
        target->setAdjustments(*shared, &excluded, true);
        target->reconstructAndDrawView(false);
    });
}

void AdjustmentController::setUseAdjustmentsRenderQueue(bool on) {
    std::lock_guard lock(state_->mutex);
    // Updates still waiting are dropped, not run, when the queue is turned off.
    if (!on) state_->clearLocked();
    state_->on = on;
}

bool AdjustmentController::useAdjustmentsRenderQueue() const {
    std::lock_guard lock(state_->mutex);
    return state_->on;
}

// With the queue off, the block has run by the time this returns. With it on, the block is stored,
// replacing a waiting one of the same kind, and runs later on the main queue.
void AdjustmentController::executeRenderBlock(UpdateKind kind, UpdateBlock block) {
    if (!block) return;
    AdjustmentTarget* hookTarget = nullptr;
    bool runNow = false;
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->on) {
            runNow = true;  // outside the lock
        } else {
            if (state_->targetHanded) {
                // Compared by address, so the hooks are installed once per view and not with every
                // update.
                if (state_->target && state_->hookedTarget != state_->target) {
                    state_->hookedTarget = state_->target;
                    state_->hookedGeneration.reset();
                    hookTarget = state_->target;
                }
            } else {
                const std::uint64_t generation = adjustmentTargetGeneration();
                if (state_->hookedGeneration != generation) {
                    // With no view registered the generation is not recorded, so the next update
                    // looks again.
                    if (AdjustmentTarget* target = adjustmentTarget()) {
                        state_->hookedGeneration = generation;
                        state_->hookedTarget = target;
                        hookTarget = target;
                    }
                }
            }
            State::Slot& slot = state_->slots[static_cast<std::size_t>(kind)];
            slot.block = std::move(block);
            slot.sequence = state_->nextSequence++;
        }
    }
    if (runNow) {
        block();
        return;
    }
    if (hookTarget) {
        // The hooks hold the queue weakly: a render view that outlives a queue calls nothing.
        std::weak_ptr<State> weak = state_;
        // Installed after the lock is released, so a view that calls a hook straight away would
        // not deadlock.
        hookTarget->setGraphicsWillBeginRender([weak] {
            if (auto state = weak.lock()) State::willBeginRender(state);
        });
        hookTarget->setGraphicsDidFinishRender([weak] {
            if (auto state = weak.lock()) State::didFinishRender(state);
        });
    }
    // Posted even during a frame: that check returns early and the end of the frame brings
    // another. Several updates may post several checks; the first one that is free to run takes
    // everything and the rest find nothing.
    renderAdjustments();
}

void AdjustmentController::renderAdjustments() {
    State::post(state_);
}

void AdjustmentController::clearRenderQueue() {
    std::lock_guard lock(state_->mutex);
    state_->clearLocked();
}

void AdjustmentController::graphicsWillBeginRender() {
    State::willBeginRender(state_);
}

void AdjustmentController::graphicsDidFinishRender() {
    State::didFinishRender(state_);
}

bool AdjustmentController::isBusy() const {
    std::lock_guard lock(state_->mutex);
    return state_->busy;
}

std::size_t AdjustmentController::pendingCount() const {
    std::lock_guard lock(state_->mutex);
    // Counts filled slots, so the result is at most 3 however many updates were queued.
    return static_cast<std::size_t>(std::count_if(state_->slots.begin(), state_->slots.end(),
                                                  [](const State::Slot& slot) { return bool(slot.block); }));
}

}  // namespace parameters
