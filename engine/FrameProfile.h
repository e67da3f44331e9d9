// Where a frame's time goes, for the benchmark: when profiling is on, every full-screen pass is
// finished before and after it is drawn and its milliseconds are added up under its stage and its
// program's name; stages (nested scopes named by the frame code) are timed the same way. Off, the
// only cost is one test of a flag per pass.
#pragma once

#include <string>
#include <vector>

#include "engine/ProgramEntries.h"

namespace HM::Graphics {
class IShaderProgram;
}

namespace engine::profile {

void setEnabled(bool enabled);
bool enabled();

// A timed scope: nested stages are joined with '/'.
class Stage {
public:
    explicit Stage(const char* name);
    ~Stage();
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

private:
    bool active_ = false;
    double start_ = 0.0;
    std::size_t length_ = 0;
};

// Called around a pass's draw (only when enabled): finishes the work before it, then after it.
double passBegin();
void passEnd(double begin, const HM::Graphics::IShaderProgram* program);

struct Line {
    std::string name;
    double ms = 0.0;
    int count = 0;
};

struct Report {
    std::vector<Line> passes;  // "stage: program", heaviest first
    std::vector<Line> stages;  // heaviest first
    std::vector<std::string> undrawn;  // programs in the cache that no pass drew with
};

// What was gathered since the last call, sorted; the gathering starts again.
Report take();

// The name of a program's label ("LayerBlend", "FlowXDoG L1 Edge", "ColorChangeLayer2").
std::string entryName(const ProgramLabel& label);

}  // namespace engine::profile
