// A copy of an engine's parameter records, kept by the thread that sets the parameters (the render
// view's main thread) while the engine itself lives on the renderer queue. Every setting handed to
// the engine is run on the copy too, through the same setters, so the copy reads what the engine
// will read once it has taken the settings handed to it, and a reader never waits for the engine.
// Not thread-safe: one thread owns it.
#pragma once

#include <memory>

#include "parameters/ParameterId.h"

namespace engine {
struct ParameterState;
}

namespace parameters {

class ParameterMirror {
public:
    // Records at their own initial values (those of an engine's records before the engine's
    // constructor switches Layer0's Color and Edge on); for a view without an engine.
    ParameterMirror();
    // A copy of an engine's records as they are.
    explicit ParameterMirror(const engine::ParameterState& state);
    ~ParameterMirror();
    ParameterMirror(const ParameterMirror& other);
    ParameterMirror& operator=(const ParameterMirror& other);

    // Runs the parameter's setter with the normalised value on the copy, as the engine's registry
    // runs it (held to the range, converted, change-tested), without the engine's side effects.
    void set(ParameterId id, float value);
    // The parameter's normalised value as the engine's getter reads it.
    float value(ParameterId id) const;
    // The copied records.
    const engine::ParameterState& state() const { return *state_; }

private:
    std::unique_ptr<engine::ParameterState> state_;
};

}  // namespace parameters
