// GPUIsOkForZYL: whether the editor may draw its sketches with GPU acceleration on this machine.
#pragma once

/** Decided once per process, on the first call; the editor copies it when it loads, and the GPU
    Acceleration preference takes it as its default ("Enabled" when true). */
bool GPUIsOkForZYL();
