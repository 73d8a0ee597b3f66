// Measuring one pending length (FftMeasuring.h tells the whole story): the measuring thread's step.
#pragma once

#include "platform/accelerate/FftPlanning.h"

#include <functional>

namespace accel
{
namespace planning
{

enum class MeasuringStep
{
    /** The length's transforms were measured (or found unmeasurable), each saved in the cache as it
        was done. */
    measured,
    /** Every transform of the length was found measured, or unmeasurable, in the cache already, or is
        not worth measuring at the machine's load now. */
    known,
    /** A transform was left unmeasured and the length is pending again: goOn said stop, or memory ran
        out. */
    abandoned
};

/** Measures the transforms a set-up of this length wants, saving each in the cache as soon as it is
    done. goOn is asked before each planner call and before the choices are timed; when it answers
    false, the transform in hand is dropped. Takes the planner lock for one planner call at a time,
    after anyone who waits for it. Not on the audio thread. */
MeasuringStep measureLength(const PendingLength& length, const std::function<bool()>& goOn);

// The test hooks' side of a measurement (FftMeasuring.cpp).

/** The planning bound of each measurement, in seconds. */
double measuringTimeLimit() noexcept;
/** Calls the measuring hook, if any; under the planner lock. */
void runMeasuringHook(bool doublePrecision, unsigned log2n);
/** Counts a transform measured (or found unmeasurable) and saved. */
void countTransformDone() noexcept;

} // namespace planning
} // namespace accel
