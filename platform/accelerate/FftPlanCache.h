// The FFT plan cache: FFTW's measured plans ("wisdom") and the transforms that cannot be measured
// within the planning bound, kept in the user's cache folder between processes, so that measuring is
// paid once per machine instead of in every process that builds an engine (FftMeasuring.h tells how
// they get there). The files are only ever read, and replaced whole, inside that folder.
#pragma once

#include "platform/accelerate/FftPlanning.h"

#include <cstddef>
#include <string>
#include <vector>

namespace accel
{

/** The cache folder: $XDG_CACHE_HOME/Vantrelle when that variable holds an absolute path, else
    ~/.cache/Vantrelle; empty when neither can be found. Read from the environment once per process,
    at the first call: the measurement uses it beside the audio, when a host may change its
    environment on another thread. */
std::string fftPlanCacheFolder();

/** The folder the rule above gives for these values of XDG_CACHE_HOME and HOME (null: unset). */
std::string fftPlanCacheFolderFor(const char* xdgCacheHome, const char* home);

/** The wisdom file of one precision in the cache folder, named by FFTW's version and the processor,
    so that a file never serves another FFTW or another machine; empty without a cache folder. */
std::string fftWisdomFile(bool doublePrecision);

/** The file beside the wisdom file that lists the transforms whose measurement could not finish
    within the planning bound ("<kind> <points> <tries> <load per processor>" a line): they run
    FFTW's estimate and are measured again only a few times, on a machine less busy than when they
    last failed. Empty without a cache folder. */
std::string fftUnmeasurablePlansFile(bool doublePrecision);

/** The largest cache file read. The plug-in's own files hold a few tens of kilobytes; a larger one
    is damaged (or not the plug-in's), is read as empty, and is replaced whole at the next save. */
constexpr std::size_t kMaxPlanCacheFileBytes = std::size_t(1) << 20;

/** Reads a whole cache file; false when it is missing, cannot be read, is not a regular file (a named
    pipe, a device, a folder or a link in its place is refused unread, never waited on or followed) or
    is larger than kMaxPlanCacheFileBytes. */
bool readPlanCacheFile(const std::string& path, std::string& text);

/** Replaces a file with the text: written beside it and renamed over it, so that a reader sees the
    old file or the new one, never a part. Makes the file's own folder when missing. False when it
    cannot be written, and when something else than a regular file stands in its place (a link among
    them, never followed), which stays as it is. */
bool writePlanCacheFile(const std::string& path, const std::string& text);

/** For tests: how many times this copy of the code has read a cache file. */
int fftPlanCacheReads() noexcept;

namespace planning
{

/** FFTW's wisdom text without its records of measurements cut short by the planning bound ("TIMEOUT"):
    FFTW refuses every later measurement of such a transform under that bound at once, so a record
    kept in the cache would stop the transform from ever being measured. */
std::string withoutTimeoutRecords(const std::string& wisdom);

/** How many processes try to measure a transform before it runs the estimate for good. */
constexpr int kUnmeasurableTries = 3;

/** Whether a transform that could not be measured is tried once more at the machine's load now: it
    has been tried fewer than kUnmeasurableTries times, and the machine is now at most half as busy as
    when it last failed (or that is not known). */
bool worthMeasuringAgain(const UnmeasurablePlan& plan, double loadPerProcessorNow) noexcept;

/** The unmeasurable-plans file's text: one "<kind> <points> <tries> <load>" line per transform, in
    order, the load with two decimals and every digit before them. */
std::string formatUnmeasurablePlans(const UnmeasurablePlans& plans);

/** The largest load per processor a line of the unmeasurable-plans file may give: far beyond any real
    machine's, so that a larger figure is a damaged line. */
constexpr double kMaxListedLoadPerProcessor = 1e6;

/** Reads that text; a line it does not know is skipped, and so is one whose load is above
    kMaxListedLoadPerProcessor. A line of an earlier file, "<kind> <points>" alone, is one try at an
    unknown load. */
UnmeasurablePlans parseUnmeasurablePlans(const std::string& text);

/** For tests: the cache folder is read from the environment again at its next use. */
void forgetPlanCacheFolder();

/** Adds `from`'s records to `into`, keeping of a transform in both the record of more tries. */
void mergeUnmeasurablePlans(UnmeasurablePlans& into, const UnmeasurablePlans& from);

/** What the cache holds now for a precision: its wisdom without records of measurements cut short,
    and its unmeasurable transforms. */
struct PlanCacheContents
{
    std::string wisdom;
    UnmeasurablePlans unmeasurable;
};
PlanCacheContents readPlanCache(bool doublePrecision);

/** Under the planner lock: reads the cache into this copy's planning state and FFTW at the first call
    for the precision; the copy plans from that wisdom from then on. */
template <typename T> void loadPlanCacheOnce(PlanningState<T>& state);

/** Under the planner lock: FFTW's wisdom from two texts, as text: what the first holds, and what the
    second adds to it. A text FFTW refuses (damaged, or from another FFTW) adds nothing: FFTW takes a
    text whole or not at all. Leaves FFTW's wisdom nobody's planning wisdom. */
template <typename T> std::string mergedWisdom(const std::string& first, const std::string& second);

/** Saves what this copy measured of a precision: replaces the wisdom file with what it holds now and
    `measured`, and the unmeasurable-plans file with what it lists now, `unmeasurableNow` added and
    `measuredNow` taken out, as is every transform whose measured plan the wisdom saved holds (an
    empty list removes its file), under the wisdom file's writers' lock. Other processes and the other
    copy in this one save into the same files, and each keeps what the others saved. A file that
    cannot be locked or written keeps what it held; with anything but a regular file in a file's place
    (a link among them) nothing is saved. Takes the planner lock once, for the merge and the look-up
    of the listed transforms in what it gives. Not on the audio thread. */
template <typename T>
void savePlanCache(const std::string& measured, const UnmeasurablePlans& unmeasurableNow,
                   const std::vector<PlanShape>& measuredNow);

} // namespace planning
} // namespace accel
