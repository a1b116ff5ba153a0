#pragma once

#include <functional>
#include <utility>
#include <vector>

// The history and the drafts are read from disk in the background. A change made before the
// read has finished is applied at once to the list in memory and kept, to be applied again
// to the list that was read, so that the read never undoes it.
namespace sculptory::generation::detail {

template <typename List>
using ListChange = std::function<void(List&)>;

// `current` with `change` applied; while the list is still being read (`loaded` false) the
// change is also kept in `pending`.
template <typename List>
List withChange(const List& current, bool loaded, std::vector<ListChange<List>>& pending, ListChange<List> change)
{
    List changed = current;
    change(changed);
    if (!loaded)
        pending.push_back(std::move(change));
    return changed;
}

// Applies the kept changes to the list just read and forgets them. True when there were any:
// the list on disk is then behind the one in memory and must be saved again.
template <typename List>
bool applyPending(List& read, std::vector<ListChange<List>>& pending)
{
    for (const ListChange<List>& change : pending)
        change(read);
    const bool changed = !pending.empty();
    pending.clear();
    return changed;
}

} // namespace sculptory::generation::detail
