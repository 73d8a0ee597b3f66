// What the FFT planning rule gave an engine host, for tools/bench-startup.sh's comparison of rules: the
// plans it holds, written out for reading, the process's FFT wisdom kept for replaying them, and under
// callgrind one dump per benchmark row.
#pragma once

#include <string>

/** Called when a row's engine host is built, before it renders. Under callgrind, dumps what was
    collected so far, the previous row's blocks, named by that row (the last row's blocks go to the
    dump at the end of the process). With QUANDREL_BENCH_PLAN_DUMP naming a file, appends the row's
    name and the FFT plans the process's set-ups hold to it. With QUANDREL_BENCH_SAVE_WISDOM set,
    writes the process's FFTW wisdom over the wisdom files of the cache folder ($XDG_CACHE_HOME/
    Vantrelle): a later process planning by the plug-in's rule from that folder gets the plans this one
    measured (a replay of a measuring process's plans, under callgrind say, where measuring would choose
    at valgrind's pace). Only for processes whose plans are measured at set-up: nothing may plan while
    the wisdom is read. */
void recordEnginePlans(const std::string& row);

/** With QUANDREL_BENCH_SAVE_WISDOM set, writes the process's FFTW wisdom over the wisdom files of the
    cache folder, as recordEnginePlans does; for benchmarks of transforms alone. */
void keepProcessWisdom();
