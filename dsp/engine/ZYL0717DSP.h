// The product's chain engine. It owns its two section wrappers: the filter and emphasis wrapper
// (dsp/engine/filter/) and the tube and tape wrapper; they are nested in it and defined apart.
#pragma once

/** The chain engine, seen here only as the scope of its wrappers. */
class ZYL0717DSP
{
  public:
    /** The filter section and the emphasis pair around the saturating stages. */
    class FilterWrapper;
    /** The tape, tube and opto stages with their gain-reduction collectors and the drive meter. */
    class TubeTapeWrapper;
};
