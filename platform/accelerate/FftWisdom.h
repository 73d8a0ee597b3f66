// FFT plans kept between processes: FFTW's measured plans ("wisdom") in the user's cache folder, so
// that measuring them is paid once per machine instead of in every process that builds an engine.
#pragma once

#include <string>

namespace accel
{

/** The cache folder: $XDG_CACHE_HOME/Vantrelle when that variable holds an absolute path, else
    ~/.cache/Vantrelle; empty when neither can be found. */
std::string fftWisdomFolder();

/** The wisdom file of one precision in the cache folder, named by FFTW's version and the processor,
    so that a file never serves another FFTW or another machine; empty without a cache folder. */
std::string fftWisdomFile(bool doublePrecision);

/** Reads a whole file; false when it cannot be read. */
bool readWisdomText(const std::string& path, std::string& text);

/** Replaces a file with the text: written beside it and renamed over it, so that a reader sees the
    old file or the new one, never a part. Creates the folder. False when it cannot be written. */
bool writeWisdomTextAtomically(const std::string& path, const std::string& text);

/** Measures the plans that set-ups made by FFTW's estimate because no measured plan was known for
    them, and saves them with the wisdom the process loaded in the cache, for the processes started
    later. This process goes on planning from the wisdom it loaded at its first set-up, so a transform
    runs the same plan, and gives the same output, whenever in the process it is set up. Each plan is
    measured twice and, where the two measurements chose differently, the one that runs faster in
    turns is kept. Returns how many lengths were measured. Takes the planner lock for one measurement
    at a time, so set-ups made meanwhile wait at most for one. Not on the audio thread. */
int measureEstimatedFftPlans() noexcept;

/** True while a set-up has used an estimated plan that no measurement has replaced yet. */
bool hasEstimatedFftPlans() noexcept;

/** With true, set-ups measure the plans FFTW does not know yet at once, as they are made, instead of
    estimating them for now (benchmarks time the plans a warm cache gives). Off by default. */
void setFftPlansMeasuredAtOnce(bool atOnce) noexcept;

/** One line per plan the process's set-ups hold: precision, kind, length, whether it was made as a
    measured or an estimated plan, and FFTW's description of it. For benchmarks that compare the plans
    two planning rules give. */
std::string describeFftPlans();

} // namespace accel
