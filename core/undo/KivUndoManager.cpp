// The plug-in's undo history.
#include "core/undo/KivUndoManager.h"

#include <sys/time.h>

namespace
{
// Keeps done and undone sets in one vector split by an index, which undo and redo move by one.
// Adding an action first cuts off the sets above the index, then joins the last set or opens a new
// one. Undo and redo both raise the new-set flag, so an action added afterwards starts its own
// step.
constexpr std::size_t reservedSets = 1000;
}

int64_t KivUndoManager::wallClockMs()
{
    timeval now{};
    gettimeofday(&now, nullptr);
    return int64_t(now.tv_sec) * 1000 + int64_t(now.tv_usec) / 1000;
}

KivUndoManager::KivUndoManager(Clock clock) : mClock(std::move(clock))
{
    mActionSets.reserve(reservedSets);
}

KivUndoManager::~KivUndoManager()
{
    // Emptied before the signal goes out, so a listener that queries the manager sees the same
    // state it is told.
    mActionSets.clear();
    mCurrentIndex = 0;
    mNewSetFlag = true;
    mUndoRedoState(false, false);
}

bool KivUndoManager::addToUndoStack(KivUndoableAction* action, bool perform)
{
    return addToUndoStack(std::shared_ptr<KivUndoableAction>(action), perform);
}

bool KivUndoManager::addToUndoStack(std::shared_ptr<KivUndoableAction> owned, bool perform)
{
    if (perform)
        owned->Do();

    // With 5 sets and the index at 3, sets 3 and 4 are dropped.
    if (mCurrentIndex < mActionSets.size())
        mActionSets.erase(mActionSets.begin() + mCurrentIndex, mActionSets.end());

    if (mActionSets.empty() || mNewSetFlag)
    {
        auto set = std::make_shared<KivActionSet>();
        set->creationTimeMs = mClock();
        mActionSets.push_back(std::move(set));
    }
    mNewSetFlag = false;
    mActionSets.back()->actions.push_back(std::move(owned));
    mCurrentIndex = static_cast<unsigned int>(mActionSets.size());
    mUndoRedoState(true, false);
    return true;
}

void KivUndoManager::undo()
{
    if (mActionSets.empty() || mCurrentIndex == 0)
        return;

    // Hold the set: an action's Undo may reach back into this manager.
    const auto set = mActionSets[mCurrentIndex - 1];
    bool complete = true;
    // Newest first, since later actions may build on earlier ones; the first failure ends the loop
    // and the index stays.
    for (auto it = set->actions.rbegin(); it != set->actions.rend() && complete; ++it)
        complete = (*it)->Undo();
    if (complete)
        --mCurrentIndex;
    mNewSetFlag = true;
    sendUndoRedoState();
}

void KivUndoManager::redo()
{
    if (mActionSets.empty() || mCurrentIndex >= mActionSets.size())
        return;

    // Held by its own shared pointer for the same reason as in undo().
    const auto set = mActionSets[mCurrentIndex];
    bool complete = true;
    for (auto it = set->actions.begin(); it != set->actions.end() && complete; ++it)
        complete = (*it)->Do();
    if (complete)
        ++mCurrentIndex;
    mNewSetFlag = true;
    sendUndoRedoState();
}

int64_t KivUndoManager::newestDoneSetCreationTimeMs() const noexcept
{
    if (mCurrentIndex == 0 || mActionSets.empty())
        return 0;
    return mActionSets[mCurrentIndex - 1]->creationTimeMs;
}
