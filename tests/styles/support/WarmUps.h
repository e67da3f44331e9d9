// What the cases of the warm-ups have in common: quick compiles on small pictures, and markers
// that leave only some looks to warm.
#pragma once

#include <functional>
#include <set>
#include <string>

namespace styles_test {

// Compiles without the optimiser's passes, drawing on the calling thread (the same programs), in
// a program cache of the process's own, and has the warm-ups draw two small pictures (one 4:3,
// one 3:2, as the app's). Programs compiled on one context are read back from that cache on the
// others, as the app's cache does after a warm-up.
void compileQuickly();

// Marks every listed look warm but those titled in `left` (as a warm-up or a look used before
// leaves them), after taking away any marker an earlier case of this process left.
void markWarmAllBut(const std::set<std::string, std::less<>>& left);

}  // namespace styles_test
