// The framework's plug-in creation hook, and how the LV2 entry finds the processor the framework's
// wrapper made through it.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace quandrel::plugin
{

/** The processor that the creation hook made last on the calling thread, or null. The framework's LV2
    wrapper creates its processor inside its instantiate call, on the caller's thread; the LV2 entry
    clears this, calls it, and reads it back. */
juce::AudioProcessor* processorCreatedOnThisThread() noexcept;
void forgetProcessorCreatedOnThisThread() noexcept;

} // namespace quandrel::plugin
