// The change details of one fetch result, computed from the difference between the assets it
// held and those the index holds now: removed indexes (in the old result), inserted and changed
// indexes (in the new one) and moves of assets that stayed.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "library/Asset.h"

namespace library {

struct ChangeDetails {
    FetchResult fetchResultBeforeChanges;
    FetchResult fetchResultAfterChanges;
    std::vector<std::size_t> removedIndexes;   // ascending, old positions
    std::vector<std::size_t> insertedIndexes;  // ascending, new positions
    std::vector<std::size_t> changedIndexes;   // ascending, new positions
    std::vector<std::pair<std::size_t, std::size_t>> moves;  // (old position, new position)
    bool hasIncrementalChanges = true;

    bool hasMoves() const { return !moves.empty(); }
    bool empty() const {
        return removedIndexes.empty() && insertedIndexes.empty() && changedIndexes.empty() && moves.empty();
    }
};

// The details between two fetch results of one collection. Assets are matched by identifier; an
// asset whose content stamps differ is changed; assets that stayed but whose order among the
// stayers changed are moves (the fewest that explain the new order).
ChangeDetails changeDetails(const FetchResult& before, const FetchResult& after);

}  // namespace library
