// Setting and reading parameters on the engine's parameter records. A setter converts the
// normalised value into the field's own units, applies its change test and, when the value really
// changed, does what its effect asks of the engine (mark derived data stale, carry out a colour
// stage's change) through `ParameterEffects`, so the same code serves the engine and the tests.
#pragma once

#include "engine/ParameterEffects.h"
#include "parameters/ParameterVocabulary.h"

namespace parameters {

// The records and the effects belong to the engine (engine/ParameterEffects.h).
using engine::ParameterEffects;
using engine::ParameterRecords;

// Runs the parameter's setter with the normalised value x.
void applySetter(const Parameter& parameter, const ParameterRecords& records, ParameterEffects& effects,
                 float x);
// The parameter's normalised value as its getter reads it from the records (never writes).
float readGetter(const Parameter& parameter, const ParameterRecords& records);

}  // namespace parameters
