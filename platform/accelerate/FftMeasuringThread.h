// The thread that measures the FFT plans set-ups estimated, one per copy of this code in a process. No
// instance owns it: an engine host holds a claim on it while it lives, and closing an instance never
// waits for a measurement.
#pragma once

namespace accel
{

/** An engine host's claim on the measurement of the estimated FFT plans.

    The measurement runs on a thread of its own, started when plans wait to be measured while a claim
    lives, and asked to measure by requestMeasuring(). It measures one length at a time and saves each
    in the cache as soon as it is done (FftWisdom.h). While a claim lives it goes on, also after the
    claim that asked for it is gone; when the last claim goes, it stops at the next planner call,
    leaves the lengths not yet done for the claims made later in the process or for a later process,
    and ends. A claim never waits for it. */
class FftMeasuringClaim
{
  public:
    /** Counts the holder in; starts the thread (which waits until measuring is asked for) when plans
        wait to be measured. Not on the audio thread. */
    FftMeasuringClaim();
    /** Counts the holder out. Never waits for the measurement. */
    ~FftMeasuringClaim();
    FftMeasuringClaim(const FftMeasuringClaim&) = delete;
    FftMeasuringClaim& operator=(const FftMeasuringClaim&) = delete;

    /** Asks for the waiting plans to be measured, now and whenever more come to wait while claims
        live. Neither locks nor allocates: for the audio thread. */
    void requestMeasuring() noexcept;
};

/** Called by set-ups that estimated a plan: starts the thread when a claim lives and none runs, else
    tells the running one that more plans wait. Not on the audio thread. */
void wakeFftMeasuring() noexcept;

/** For tests: whether the measuring thread of this copy runs. */
bool fftMeasuringThreadRuns() noexcept;

} // namespace accel
