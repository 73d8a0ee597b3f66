// The plug-in's undo history: a stack of action sets with a current index between done and undone steps.
#pragma once

#include "core/signals/KivSignals.h"
#include "core/undo/KivUndoableAction.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

/** Keeps the undo history for the message thread. Sets 0 .. index - 1 are done (undone newest first);
    sets index .. count - 1 were undone and can be redone (oldest first). Which actions share a set is
    decided by the new-set flag alone: the next action opens a new set while it is set. */
class KivUndoManager
{
public:
    /** Milliseconds of wall-clock time; tests pass their own clock. */
    using Clock = std::function<int64_t()>;

    /** The wall clock: seconds x 1000 plus microseconds / 1000. */
    static int64_t wallClockMs();

    explicit KivUndoManager(Clock clock = &KivUndoManager::wallClockMs);
    virtual ~KivUndoManager();

    KivUndoManager(const KivUndoManager&) = delete;
    KivUndoManager& operator=(const KivUndoManager&) = delete;

    /** Records an action, taking ownership; with perform true its Do is called once first. Undone
        steps are dropped. Always returns true. */
    bool addToUndoStack(KivUndoableAction* action, bool perform);
    /** The same for an action already shared (made with its count in one allocation). */
    bool addToUndoStack(std::shared_ptr<KivUndoableAction> action, bool perform);

    /** One step back; does nothing (and tells nobody) at the bottom of the history. */
    void undo();
    /** One step forward; does nothing (and tells nobody) at the top of the history. */
    void redo();

    bool canUndo() const noexcept { return mCurrentIndex != 0; }
    bool canRedo() const noexcept { return mCurrentIndex < mActionSets.size(); }

    /** Emits the can-undo/can-redo signal with the current state. */
    void sendUndoRedoState() { mUndoRedoState(canUndo(), canRedo()); }

    const std::vector<std::shared_ptr<KivActionSet>>& getActionSets() const noexcept { return mActionSets; }
    unsigned int getCurrentIndex() const noexcept { return mCurrentIndex; }
    bool getNewSetFlag() const noexcept { return mNewSetFlag; }
    /** Makes the next added action open a new set. */
    void setNewSetFlag() noexcept { mNewSetFlag = true; }

    /** Creation time of the set just below the current index, or 0 when there is none. */
    int64_t newestDoneSetCreationTimeMs() const noexcept;

    int64_t nowMs() const { return mClock(); }

    /** Emitted with (can undo, can redo) after every add, undo and redo that changed something. */
    KivSignals::Signal<void(bool, bool)> mUndoRedoState;

private:
    std::vector<std::shared_ptr<KivActionSet>> mActionSets;
    unsigned int mCurrentIndex = 0;
    bool mNewSetFlag = true;
    Clock mClock;
};
