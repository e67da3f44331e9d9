#include "engine/FrameProfile.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <iterator>
#include <set>

#include "engine/ProgramCache.h"
#include "graphics/Graphics.h"

namespace engine::profile {

namespace {

bool gEnabled = false;
std::string gStage;
std::map<std::string, Line> gPasses;
std::map<std::string, Line> gStages;
std::set<const HM::Graphics::IShaderProgram*> gDrawn;

double now() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void finish() {
    if (HM::Graphics::IDevice* device = HM::Graphics::currentDevice()) device->finish();
}

void add(std::map<std::string, Line>& lines, const std::string& name, double ms) {
    Line& line = lines[name];
    line.name = name;
    line.ms += ms;
    ++line.count;
}

std::vector<Line> sorted(std::map<std::string, Line>& lines) {
    std::vector<Line> out;
    for (auto& [name, line] : lines) out.push_back(line);
    std::sort(out.begin(), out.end(), [](const Line& a, const Line& b) { return a.ms > b.ms; });
    lines.clear();
    return out;
}

// The profile's names of the entries and of the sub-layer kinds, from the rows that make the
// enumerations.
constexpr const char* kEntryNames[] = {
#define QP_PROGRAM_ENTRY(name, step) #name,
#include "engine/ProgramEntries.def"
#undef QP_PROGRAM_ENTRY
};
static_assert(std::size(kEntryNames) == kProgramEntryCount);

constexpr const char* kKindNames[] = {
#define QP_SUB_LAYER_KIND(name, step) #name,
#include "engine/SubLayerKinds.def"
#undef QP_SUB_LAYER_KIND
};
static_assert(std::size(kKindNames) == kSubLayerKindCount);

}  // namespace

void setEnabled(bool enabled) {
    gEnabled = enabled;
}

bool enabled() {
    return gEnabled;
}

Stage::Stage(const char* name) {
    if (!gEnabled) return;
    active_ = true;
    finish();
    length_ = gStage.size();
    if (!gStage.empty()) gStage += '/';
    gStage += name;
    start_ = now();
}

Stage::~Stage() {
    if (!active_) return;
    finish();
    add(gStages, gStage, now() - start_);
    gStage.resize(length_);
}

double passBegin() {
    finish();
    return now();
}

void passEnd(double begin, const HM::Graphics::IShaderProgram* program) {
    finish();
    const double ms = now() - begin;
    gDrawn.insert(program);
    std::string name = "?";
    if (const ProgramCache* cache = ProgramCache::current()) {
        // A program several passes share is counted for the pass that asked for it last.
        if (const std::optional<ProgramLabel> asking = cache->labelAskingFor(program)) name = entryName(*asking);
    }
    add(gPasses, (gStage.empty() ? std::string("frame") : gStage) + ": " + name, ms);
}

Report take() {
    Report report{sorted(gPasses), sorted(gStages), {}};
    if (const ProgramCache* cache = ProgramCache::current()) {
        for (const ProgramLabel& label : cache->labels())
            if (gDrawn.count(cache->program(label)) == 0) report.undrawn.push_back(entryName(label));
    }
    gDrawn.clear();
    return report;
}

std::string entryName(const ProgramLabel& label) {
    if (label.entry == ProgramEntry::SubLayer) {
        static const char* const kSubLayers[3] = {"Color", "Edge", "Mask"};
        const int kind = static_cast<int>(label.kind);
        if (kind >= 0 && kind < kSubLayerKindCount && label.subLayer >= 0 && label.subLayer < 3)
            return std::string(kKindNames[kind]) + " L" + std::to_string(label.layer) + " " +
                   kSubLayers[label.subLayer];
    }
    if (label.entry == ProgramEntry::ColorChange) return "ColorChangeLayer" + std::to_string(label.layer);
    const int entry = static_cast<int>(label.entry);
    if (entry >= 0 && entry < kProgramEntryCount) return kEntryNames[entry];
    return "entry " + std::to_string(entry);
}

}  // namespace engine::profile
