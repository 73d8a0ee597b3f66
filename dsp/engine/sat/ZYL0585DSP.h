// The shared blocks of the saturation stages (tube, tape and opto), in the namespace ZYL0585DSP.
#pragma once

#include "dsp/engine/sat/ZYL0585Bias.h"
#include "dsp/engine/sat/ZYL0585CalcGR.h"
#include "dsp/engine/sat/ZYL0585Lmtr.h"
#include "dsp/engine/sat/ZYL0585SatOversampling.h"
#include "dsp/engine/sat/ZYL0585THD.h"
