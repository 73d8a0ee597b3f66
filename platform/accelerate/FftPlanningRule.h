// How the process plans its FFT set-ups, for benchmarks and tests: plans measured as set-ups are made,
// planning rules in scopes of their own, the plans the set-ups hold listed, and a fresh start.
#pragma once

#include <memory>
#include <string>

namespace accel
{

/** With true, set-ups measure the plans FFTW does not know yet at once, as they are made, instead of
    estimating them for now (benchmarks time the plans a warm cache gives). Off by default. */
void setFftPlansMeasuredAtOnce(bool atOnce) noexcept;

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
    back the process's own rule: the wisdom the process loaded and measured, what it found unmeasurable or dealt with, whether
    plans are measured at once, the pending lengths and the plans later set-ups share.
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

/** For tests: plans from here on as a new process of the plug-in would. The cache folder is read
    from the environment again at its next use and the cache at the next set-up; nothing planned,
    measured, pending or dealt with before counts (set-ups made before keep their plans), and the
    count of transforms done starts again. Only while no other thread makes set-ups and no measuring
    thread runs (fftMeasuringThreadRuns). */
void restartFftPlanningForTests();

} // namespace accel
