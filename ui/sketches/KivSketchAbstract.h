// KivSketchAbstract: the sketch set, everything the editor's window animates on the render thread.
// This base holds the set's state that the editor and its render frame reach and gives every
// operation its base behaviour; the product's set derives from it.
#pragma once

#include "core/signals/KivSignals.h"
#include "ui/menus/KivUserPrefs.h"
#include "ui/sketches/ZYLSketch.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <climits>
#include <memory>
#include <vector>

class MeterMessaging;
class KivRenderer;

namespace juce
{
class KivAudioProcessor;
class KivComponent;
class KivOpenGLContext;
struct KivOpenGLFramebuffer;
} // namespace juce

class KivSketchPublic;

class KivSketchAbstract : public KivSignals::Trackable
{
  public:
    /** Render thread, under the host's mutex. channel may be null (no meters). */
    KivSketchAbstract(const ZYLSketch::VisualParams& visual, const ZYLSketch::AudioParams& audio,
                      std::shared_ptr<MeterMessaging> channel);
    virtual ~KivSketchAbstract();

    /** Keeps the components that are bound to sketches; the base set has none and keeps nothing. */
    virtual void addSketchComponents(const std::vector<std::shared_ptr<juce::KivComponent>>& components);
    virtual void prepareForDrawing(float seconds);
    virtual void tempoUpdated(double bpm);
    virtual bool isInterestedInFileDrag(const juce::StringArray& files);
    virtual void filesDropped(juce::KivAudioProcessor& processor, const juce::StringArray& files, int x, int y);
    virtual void onSetDarkMode();
    virtual void onSetAdvancedPaneOpen();

    /** Frame step 1: applies the host's pending changes, each read and cleared by its own flag. */
    void applyPendingChanges(KivSketchPublic& host);
    /** Frame steps 2 to 7: when the host's layout changed, takes the context's total scale and
        makes the renderer; prepares the sketches for a step of 1/60 s. */
    void prepareFrame(juce::KivOpenGLContext& context, KivSketchPublic& host);
    /** The texture pass over layers from..to, into framebuffer (none: the window's). */
    void drawImageUpToLayer(juce::KivOpenGLContext& context, juce::KivOpenGLFramebuffer* framebuffer,
                            int fromLayer, int toLayer);
    /** The direct pass for the advanced pane or the main one. The first call of each draws nothing. */
    void drawSketches(juce::KivOpenGLContext& context, bool advanced);
    /** Frame step 9: advances the value animation. */
    void endFrame();

    void setDarkMode(juce::KivUserPrefs::DarkMode mode);
    void setEnablement(bool metering);
    void setLanguage(KivLanguage::Language language);
    void setFocus(int focus);
    /** Releases every sketch's resources, then the renderer's GPU objects and the renderer. */
    void releaseResources();

    ZYLSketch::VisualParams visualParams;
    ZYLSketch::AudioParams audioParams;
    std::shared_ptr<MeterMessaging> meterChannel;
    bool useGPU;
    std::unique_ptr<KivRenderer> renderer;
    bool meteringEnabled = false;
    bool valuesPending = true;
    bool skipMainDirectPass = true;
    bool skipAdvancedDirectPass = true;
    std::atomic<bool> advancedPaneOpen{false};
    std::atomic<float> advancedPaneOffset{0.0f};
    std::int32_t hoveredIndex = -1;
    std::int32_t focusValue = -1;
    std::atomic<std::int32_t> focusedIndex{-1};
    /** The total pixel scale the sketches' textures were made for; 0 makes the next frame with a
        changed layout release and remake every canvas. */
    float scale = 0.0f;
};
