// What the cases of the warm-ups have in common: quick compiles on small pictures, and markers
// that leave only some looks to warm.
#pragma once

#include <functional>
#include <set>
#include <string>

#include "styles/LookWarmUp.h"

namespace styles_test {

// Compiles without the optimiser's passes, drawing on the calling thread (the same programs), in
// a program cache of the process's own, and has the warm-ups draw two small pictures (one 4:3,
// one 3:2, as the app's). Programs compiled on one context are read back from that cache on the
// others, as the app's cache does after a warm-up.
void compileQuickly();
// The same, for a program this process starts and may kill: in the program cache of the process
// that started it (named in the environment it inherited), never a folder of its own, which a
// process killed would leave behind.
void compileQuicklyInTheStartersCache();

// Takes away every look's marker (any an earlier case of this process left): every look is cold.
void markNoLookWarm();

// Marks every listed look warm in both walk forms but those titled in `left` (as a warm-up or a look used before
// leaves them), after taking away any marker an earlier case of this process left.
void markWarmAllBut(const std::set<std::string, std::less<>>& left);

// A look's draws shared over workers (`shared`, of two or more) against one worker making them all
// (`whole`): each walks the whole frame, the same frame as the one alone (what it decides from the
// pictures read back does not depend on the draws skipped), each draw is made once between them,
// and more than one makes draws.
void expectEachDrawMadeOnce(const styles::WorkerDraws& shared, const styles::WorkerDraws& whole);

}  // namespace styles_test
