// FFT plans kept between processes: FFTW's measured plans ("wisdom") in the user's cache folder, so
// that measuring them is paid once per machine instead of in every process that builds an engine.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace accel
{

/** The cache folder: $XDG_CACHE_HOME/Vantrelle when that variable holds an absolute path, else
    ~/.cache/Vantrelle; empty when neither can be found. */
std::string fftWisdomFolder();

/** The wisdom file of one precision in the cache folder, named by FFTW's version and the processor,
    so that a file never serves another FFTW or another machine; empty without a cache folder. */
std::string fftWisdomFile(bool doublePrecision);

/** Reads a whole file; false when it cannot be read or is not a regular file (a named pipe, a device
    or a folder in its place is refused unread, never waited on). */
bool readWisdomText(const std::string& path, std::string& text);

/** Replaces a file with the text: written beside it and renamed over it, so that a reader sees the
    old file or the new one, never a part. Creates the folder. False when it cannot be written, and
    when something else than a regular file stands in its place, which stays as it is. */
bool writeWisdomTextAtomically(const std::string& path, const std::string& text);

/** The file beside the wisdom file that names the transforms whose measurement could not finish
    within the planning bound: they run FFTW's estimate in every process and are never measured
    again. Empty without a cache folder. */
std::string fftSettledPlansFile(bool doublePrecision);

/** Measures the plans that set-ups made by FFTW's estimate because no measured plan was known for
    them, one length after the other, and saves each transform in the cache as soon as it is done,
    together with what the cache holds by then (other processes save into it too), for the processes
    started later. This process goes on planning from the wisdom it loaded at its first set-up, so a
    transform runs the same plan, and gives the same output, whenever in the process it is set up.
    Each plan is measured several times and, where the measurements chose differently, the choices are
    timed in turns on each processor the thread may use (the thread moves between them and gets its
    processors back); the one that loses least against the fastest on each is kept. A transform none
    of whose measurements finished within the planning bound is settled on the estimate
    (fftSettledPlansFile). Returns how many lengths were measured or settled. Takes the planner lock
    for one measurement at a time, so set-ups made meanwhile wait at most for one. Not on the audio
    thread. */
int measureEstimatedFftPlans() noexcept;

/** True while a length that a set-up planned by estimate waits to be measured or is being measured
    (a transform settled on the estimate waits for nothing). */
bool hasEstimatedFftPlans() noexcept;

/** With true, set-ups measure the plans FFTW does not know yet at once, as they are made, instead of
    estimating them for now (benchmarks time the plans a warm cache gives). Off by default. */
void setFftPlansMeasuredAtOnce(bool atOnce) noexcept;

/** For tests: the planning bound of each measurement, in seconds (2 s, the bound under which set-ups
    look plans up, unless a test lowers it so that measurements are cut short). */
void setFftMeasuringTimeLimit(double seconds) noexcept;

/** Where a measurement is when the measuring hook is called. */
struct FftMeasuringStep
{
    bool doublePrecision;
    unsigned log2n;
    /** The transforms this copy of the code has measured (or settled) and saved so far in the
        process. */
    int transformsDone;
};

/** For tests: called inside every measurement just before FFTW plans, on the thread that measures,
    with the planner lock held; a hook that waits holds the measurement there. Empty: none. Setting
    a hook waits for a call of the one before that is under way: let a hook that holds go first. */
void setFftMeasuringHook(std::function<void(const FftMeasuringStep&)> hook);

/** One line per plan that the set-ups made under the current planning rule hold (see
    ScopedFftPlanningRule): precision, kind, length, whether it was made as a measured or an estimated
    plan, and FFTW's description of it. For benchmarks that compare the plans two planning rules give. */
std::string describeFftPlans();

/** How set-ups made under a ScopedFftPlanningRule get their plans. */
enum class FftPlanningRule
{
    /** Each set-up's own-length plans measured as it is made, from no wisdom at all: as every process
        planned before measured plans were kept in the cache. */
    measuredAfresh,
    /** From the given wisdom texts, as a process whose cache held them: measured plans where a text
        holds one, FFTW's estimate elsewhere (empty texts: estimates alone, as with an empty cache). */
    fromWisdom
};

/** For benchmarks that compare planning rules on engines in one process, in turns. While the object
    lives, set-ups made in the process plan by its rule and share no plan with set-ups made before or
    after it (which keep theirs); the set-ups made under it keep their plans when it ends. Its end puts
    back the process's own rule: FFTW's wisdom, the wisdom the process loaded and measured, whether
    plans are measured at once, the lengths waiting to be measured and the plans later set-ups share.
    One at a time, and only while no other thread makes set-ups or measures plans. */
class ScopedFftPlanningRule
{
  public:
    /** floatWisdom and doubleWisdom: FFTW's exported wisdom, read with fromWisdom only. A text FFTW
        refuses (damaged, or from another FFTW) is ignored, as a damaged cache file is: that precision
        plans by estimate, and wisdomAccepted() is false. */
    explicit ScopedFftPlanningRule(FftPlanningRule rule, const std::string& floatWisdom = {},
                                   const std::string& doubleWisdom = {});
    ~ScopedFftPlanningRule();
    ScopedFftPlanningRule(const ScopedFftPlanningRule&) = delete;
    ScopedFftPlanningRule& operator=(const ScopedFftPlanningRule&) = delete;

    /** False when a non-empty wisdom text given was refused. */
    bool wisdomAccepted() const noexcept { return mWisdomAccepted; }

  private:
    struct Saved;
    std::unique_ptr<Saved> mSaved;
    bool mWisdomAccepted = true;
};

} // namespace accel
