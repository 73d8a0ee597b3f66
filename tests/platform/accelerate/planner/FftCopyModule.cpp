// A module that holds a copy of the FFT set-ups, built twice and linked as the plug-in modules are
// (hidden symbols, static libraries kept out of the export table), so that a test can load two copies
// with their own statics into one process, as a host that loads the VST3 and the LV2 plug-in does, and
// drive each through these entry points.
#include "platform/accelerate/FftSetup.h"
#include "platform/accelerate/FftPlanCache.h"
#include "platform/accelerate/FftMeasuring.h"
#include "platform/accelerate/FftPlanningRule.h"

#include <string>
#include <vector>

namespace
{

std::vector<accel::FftSetup<float>*> floats;
std::vector<accel::FftSetup<double>*> doubles;
std::string wisdomFiles[2];
std::string plans;

} // namespace

extern "C"
{

    /** Makes a set-up of 2^log2n points (float, or double with doublePrecision) and keeps it; 0 when it
        could not be made. */
    __attribute__((visibility("default"))) int fftCopyMakeSetup(int doublePrecision, unsigned log2n)
    {
        if (doublePrecision != 0)
        {
            doubles.push_back(accel::createFftSetup<double>(log2n));
            return doubles.back() != nullptr;
        }
        floats.push_back(accel::createFftSetup<float>(log2n));
        return floats.back() != nullptr;
    }

    /** Destroys the set-ups kept, and with them the plans they alone held. */
    __attribute__((visibility("default"))) void fftCopyDestroySetups()
    {
        for (auto* setup : floats)
            accel::destroyFftSetup(setup);
        for (auto* setup : doubles)
            accel::destroyFftSetup(setup);
        floats.clear();
        doubles.clear();
    }

    /** Measures the plans the set-ups were given by estimate; how many lengths were measured. */
    __attribute__((visibility("default"))) int fftCopyMeasure()
    {
        return accel::measurePendingFftPlans();
    }

    /** Whether a length this copy's set-ups ran the estimate of is pending. */
    __attribute__((visibility("default"))) int fftCopyHasPending()
    {
        return accel::hasPendingFftPlans() ? 1 : 0;
    }

    /** The plans this copy's set-ups hold, one line each (describeFftPlans). */
    __attribute__((visibility("default"))) const char* fftCopyDescribePlans()
    {
        plans = accel::describeFftPlans();
        return plans.c_str();
    }

    /** The cache file this copy reads its measured plans from. */
    __attribute__((visibility("default"))) const char* fftCopyWisdomFile(int doublePrecision)
    {
        std::string& file = wisdomFiles[doublePrecision != 0 ? 1 : 0];
        file = accel::fftWisdomFile(doublePrecision != 0);
        return file.c_str();
    }

} // extern "C"
