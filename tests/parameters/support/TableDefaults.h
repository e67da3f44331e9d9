// The default of every parameter key as the parameter table states it, expanded here from
// parameters/ParameterTable.def (with the option names of ParameterOptions.def and the range rows of
// AdjustmentRanges.h) on its own, apart from the vocabulary the library builds from the same table:
// the tests compare what the vocabulary, the records and the engine report with the table itself.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "parameters/ParameterVocabulary.h"

namespace testing_support {

struct TableDefault {
    std::string key;
    parameters::Kind kind;
    parameters::TextForm text;
    float min;  // the range in own units
    float max;
    float value;                        // the default in own units
    std::optional<std::string> option;  // an option text form: the name of the default's index

    // The default as a getter reads it (the normalised value).
    float normalized() const;
};

// Every key: the global rows, then per layer the layer rows and each channel's rows.
const std::vector<TableDefault>& tableDefaults();

// The value a getter reported for a key (`reported`) and its text form (`text`, as the key's text
// conversion gives it for that value) against the table's default.
::testing::AssertionResult holdsTableDefault(const TableDefault& row, float reported,
                                             const std::optional<std::string>& text);

}  // namespace testing_support
