/*
 * Compares two fetch results by identifier and describes how one became the other. Two maps from
 * identifier to position sort the assets into removed, inserted and staying ones. The stayers' old
 * positions, listed in new order, then show which of them moved.
 */
#include "library/ChangeDetails.h"

#include <algorithm>
#include <unordered_map>

namespace library {

std::optional<std::size_t> FetchResult::indexOf(const std::string& localIdentifier) const {
    for (std::size_t i = 0; i < assets.size(); ++i)
        if (assets[i].localIdentifier == localIdentifier) return i;
    return std::nullopt;
}

ChangeDetails changeDetails(const FetchResult& before, const FetchResult& after) {
    ChangeDetails d;
    d.fetchResultBeforeChanges = before;
    d.fetchResultAfterChanges = after;
    std::unordered_map<std::string, std::size_t> oldIndex, newIndex;
    // For a repeated identifier emplace keeps the first position.
    for (std::size_t i = 0; i < before.assets.size(); ++i) oldIndex.emplace(before.assets[i].localIdentifier, i);
    for (std::size_t i = 0; i < after.assets.size(); ++i) newIndex.emplace(after.assets[i].localIdentifier, i);

    for (std::size_t i = 0; i < before.assets.size(); ++i)
        if (!newIndex.count(before.assets[i].localIdentifier)) d.removedIndexes.push_back(i);

    // The stayers in new order, with their old positions.
    std::vector<std::size_t> stayNew, stayOld;
    for (std::size_t i = 0; i < after.assets.size(); ++i) {
        auto it = oldIndex.find(after.assets[i].localIdentifier);
        if (it == oldIndex.end()) {
            d.insertedIndexes.push_back(i);
            continue;
        }
        // An asset can be listed here and among the moves as well.
        if (!(before.assets[it->second] == after.assets[i])) d.changedIndexes.push_back(i);
        stayNew.push_back(i);
        stayOld.push_back(it->second);
    }

    // The longest run of stayers already in order keeps its place; every other stayer moved.
    std::size_t n = stayOld.size();
    // tails[p] is the smallest old position that ends a rising run of p + 1 stayers, and
    // tailIndex[p] says which stayer that is. From A B C D to C A B D the old positions are 2, 0,
    // 1, 3: the run 0, 1, 3 stays and only C moves, as (2, 0).
    std::vector<std::size_t> tails, tailIndex, previous(n, SIZE_MAX);
    for (std::size_t k = 0; k < n; ++k) {
        auto pos = std::lower_bound(tails.begin(), tails.end(), stayOld[k]) - tails.begin();
        if (static_cast<std::size_t>(pos) == tails.size()) {
            tails.push_back(stayOld[k]);
            tailIndex.push_back(k);
        } else {
            tails[pos] = stayOld[k];
            tailIndex[pos] = k;
        }
        previous[k] = pos > 0 ? tailIndex[pos - 1] : SIZE_MAX;
    }
    std::vector<bool> inOrder(n, false);
    // Walks the longest run backwards from its end; SIZE_MAX ends the chain, or skips it when
    // nothing stayed.
    for (std::size_t k = tailIndex.empty() ? SIZE_MAX : tailIndex.back(); k != SIZE_MAX; k = previous[k])
        inOrder[k] = true;
    for (std::size_t k = 0; k < n; ++k)
        if (!inOrder[k]) d.moves.emplace_back(stayOld[k], stayNew[k]);
    return d;
}

}  // namespace library
