// What the processor's messages do on the editor's side. The editor's module installs these handlers;
// until one is installed, a message that reaches an editor does nothing.
#pragma once

#include "core/processor/KivAudioSettings.h"

#include <atomic>
#include <memory>

class MeterMessaging;

namespace juce
{
class KivAudioProcessorEditor;
}

/** The receiving ends of the processor's editor messages, one handler per kind of message. Each runs
    on the thread that drains the ring the message came through. */
struct KivEditorMessages
{
    using Editor = juce::KivAudioProcessorEditor;

    /** Render thread: new audio settings and the metering channel of the engine in use. */
    using AudioSettingsOpenGL = void (*)(Editor&, const KivAudioSettings&,
                                         const std::weak_ptr<MeterMessaging>&);
    /** Message thread: new audio settings (stored in the editor's copy, with its arrival flag raised). */
    using AudioSettings = void (*)(Editor&, const KivAudioSettings&);
    /** The host's tempo in beats per minute; renderThread tells which of the editor's two tempo
        records it updates. */
    using Tempo = void (*)(Editor&, double bpm, bool renderThread);
    /** Render thread: the processor was reset; the sketches reset and start again. */
    using Reset = void (*)(Editor&);

    static inline std::atomic<AudioSettingsOpenGL> audioSettingsOpenGL{nullptr};
    static inline std::atomic<AudioSettings> audioSettings{nullptr};
    static inline std::atomic<Tempo> tempo{nullptr};
    static inline std::atomic<Reset> reset{nullptr};
};
