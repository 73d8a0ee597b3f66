// The base of undoable actions and the group of actions that forms one undo step.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

/** An action that can be performed again and reverted. */
class KivUndoableAction
{
public:
    virtual ~KivUndoableAction() = default;
    /** Performs or re-performs the action; false when it could not. */
    virtual bool Do() = 0;
    /** Reverts the action; false when it could not. */
    virtual bool Undo() = 0;
};

/** One step of the history: actions undone and redone together, and when the step was opened
    (milliseconds of the undo manager's clock). */
struct KivActionSet
{
    std::vector<std::shared_ptr<KivUndoableAction>> actions;
    int64_t creationTimeMs = 0;
};
