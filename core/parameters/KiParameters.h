// Ki_Parameters: the product's 57 parameter description records, in parameter-id order.
#pragma once

#include "core/parameters/KiParameter.h"
#include "core/parameters/KivDSPParameter.h"

#include <array>

/** One record per parameter id; the id is the position. Built at load, before any other load-time
    code of the plug-in runs, only read afterwards, and never destroyed. */
extern const std::array<KiParameter, ZYL0717ParameterCount>& Ki_Parameters;
