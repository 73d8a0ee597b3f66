// KivSketchAbstract: the sketch set, everything the editor's window animates on the render thread. It
// owns the sketches (kept stably sorted by layer), holds the 57 parameter values they display with a
// short animation towards new values, owns the quad renderer, and runs the frame: the host's pending
// changes, the value intake, the sketches' preparation, the texture passes and the direct pass. The
// product's set derives from it.
#pragma once

#include "core/signals/KivSignals.h"
#include "ui/menus/KivUserPrefs.h"
#include "ui/sketches/ZYLSketch.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <climits>
#include <cstdint>
#include <memory>
#include <set>
#include <utility>
#include <vector>

class MeterMessaging;
class KivRenderer;

namespace juce
{
class KivAudioProcessor;
class KivComponent;
class KivOpenGLContext;
class KivSketchControl;
struct KivOpenGLFramebuffer;
} // namespace juce

class KivSketchPublic;

class KivSketchAbstract : public KivSignals::Trackable
{
  public:
    static constexpr std::size_t numValues = 57;
    using ParameterPairs = std::vector<std::pair<float*, bool*>>;

    /** Render thread, under the host's mutex. channel may be null (no meters). */
    KivSketchAbstract(const ZYLSketch::VisualParams& visual, const ZYLSketch::AudioParams& audio,
                      std::shared_ptr<MeterMessaging> channel);
    ~KivSketchAbstract() override;
    KivSketchAbstract(const KivSketchAbstract&) = delete;
    KivSketchAbstract& operator=(const KivSketchAbstract&) = delete;

    /** Keeps, in order, the components that are sketch controls; the others are skipped. */
    virtual void addSketchComponents(const std::vector<std::shared_ptr<juce::KivComponent>>& components);
    virtual void prepareForDrawing(float seconds);
    virtual void tempoUpdated(double bpm);
    virtual bool isInterestedInFileDrag(const juce::StringArray& files);
    virtual void filesDropped(juce::KivAudioProcessor& processor, const juce::StringArray& files, int x, int y);
    virtual void onSetDarkMode();
    virtual void onSetAdvancedPaneOpen();
    /** After each frame's draw list is made: the set can follow which of its sketches show. */
    virtual void drawListMade() {}
    /** Message thread (the editor's tick), under the host's mutex, ahead of the frame: the work whose
        outcome decides whether the next frame would show anything new (a display's analysis of the
        audio), so that work that changes nothing wakes no frame. It runs only when frameCanFollow (a
        frame could be asked for now), as often as frames would be drawn for it: for a frame that
        comes anyway (frameComing) and when its own input may move what it shows. Without the
        sketches in the frame (a dialog over them) it only takes its input in. True while such work
        changed what a sketch shows and no frame has taken it yet. Nothing here. */
    virtual bool prepareAheadOfFrame(bool frameCanFollow, bool frameComing, bool withSketches);
    /** A key pressed on one of the bound sketch controls, forwarded by the host under its mutex on the
        message thread; true when a sketch used it. Nothing here. */
    virtual bool controlKeyPressed(const juce::KeyPress& key, juce::Component* origin);

    /** Appends a sketch and stable-sorts the sketches by layer (equal layers keep their order). */
    void addSketch(std::shared_ptr<ZYLSketch> sketch);
    /** Pairs (value i, flag i) for i = 0..56. */
    static ParameterPairs makeParametersArray(float* values, bool* flags);

    /** First in a frame: applies the host's pending changes, each read and cleared by its own flag.
        True when it applied any. */
    bool applyPendingChanges(KivSketchPublic& host);
    /** After the pending changes: value intake and animation, the scale when the host's layout changed, the
        sketches' preparation (denormals flushed), the draw list and the sketches' canvases. True when
        it took new values or a new layout from the host. */
    bool prepareFrame(juce::KivOpenGLContext& context, KivSketchPublic& host);
    /** The texture pass over layers from..to, into framebuffer (none: the bound one, the window's).
        The advanced pane's framebuffer takes its sketches, the window the others. */
    void drawImageUpToLayer(juce::KivOpenGLContext& context, juce::KivOpenGLFramebuffer* framebuffer,
                            int fromLayer, int toLayer);
    /** The direct pass for the advanced pane or the main one. The first call of each draws nothing. */
    void drawSketches(juce::KivOpenGLContext& context, bool advanced);
    /** Last in a frame, after both passes: advances the value animation; hands the focused sketch's ring to the host. */
    void endFrame();
    /** After a frame: whether the next one would show something new although nothing arrives (the
        values still animate, a listed layer still waits to be drawn, a listed sketch animates, or
        a direct pass was left out). While it says no, the picture stays as it is without frames. */
    bool wantsAnotherFrame();

    /** The frame once the framework paints the window instead of OpenGL (message thread, under the
        host's mutex; no OpenGL call): the value intake and animation, the sketches' preparation and
        the draw list, as prepareFrame without canvases. True when a listed layer wants redrawing. */
    bool prepareFrameWithoutOpenGL(KivSketchPublic& host);
    /** Paints the 2D layers of the listed sketches of one target (the advanced pane's strip or the
        window) through the framework, layer by layer, each at its row in unscaled units; g is scaled
        to those units. Layers outside g's clip are left out. A sketch whose drawing throws joins the
        failed ids. Message thread. */
    void paintLayers(juce::Graphics& g, bool advanced);

    /** The event with its position and mouse-down position made relative to the sketch's rectangle
        (advanced-pane rows also by the pane offset). */
    juce::MouseEvent getMouseEventRelativeToSketch(const juce::MouseEvent& event, const ZYLSketch& sketch) const;

    /** On every sketch outside the sidebar: dark exactly when the mode is On; then onSetDarkMode. */
    void setDarkMode(juce::KivUserPrefs::DarkMode mode);
    /** Switching on resets every sketch first; every sketch takes the flag and is marked dirty. */
    void setEnablement(bool metering);
    void setLanguage(KivLanguage::Language language);
    /** Stores the focus value and gives it to every sketch. */
    void setFocus(int focus);
    /** Releases every sketch's resources, then the renderer's GPU objects and the renderer. */
    void releaseResources();

    /** Changing the animation time recomputes the progress step and the coefficient. */
    void setAnimationTime(float milliseconds);

    std::vector<std::shared_ptr<juce::KivSketchControl>> sketchControls;
    ZYLSketch::VisualParams visualParams;
    ZYLSketch::AudioParams audioParams;
    std::shared_ptr<MeterMessaging> meterChannel;
    ParameterPairs targetPairs;
    ParameterPairs displayedPairs;
    bool useGPU;
    std::vector<std::shared_ptr<ZYLSketch>> sketches;
    std::vector<std::shared_ptr<ZYLSketch>> drawList;
    /** Sketches whose drawing threw; never drawn again. */
    std::set<std::int32_t> failedIds;
    std::unique_ptr<KivRenderer> renderer;
    bool meteringEnabled = false;
    bool valuesPending = true;
    bool skipMainDirectPass = true;
    bool skipAdvancedDirectPass = true;
    /** A direct pass of the current frame drew nothing (the first of each): the next frame draws it. */
    bool directPassLeftOut = false;
    std::atomic<bool> advancedPaneOpen{false};
    std::atomic<float> advancedPaneOffset{0.0f};
    std::int32_t hoveredIndex = -1;
    std::int32_t focusValue = -1;
    std::atomic<std::int32_t> focusedIndex{-1};

    std::array<float, numValues> targetNormalised{};
    std::array<float, numValues> displayedNormalised{};
    std::array<float, numValues> targetRaw{};
    std::array<float, numValues> displayedRaw{};
    std::array<bool, numValues> targetChanged{};
    std::array<bool, numValues> displayedChanged{};

    KivSignals::Signal<void()> animationFinished;
    std::atomic<bool> animating{false};
    std::atomic<float> progress{1.0f};
    std::atomic<float> animationTime{100.0f};
    std::atomic<float> progressStep{1.0f / 6.0f};
    std::atomic<float> base;
    bool nextChangeJumps = true;
    bool animateChanges = true;
    float frameRate = 60.0f;
    std::atomic<float> coefficient;
    std::atomic<bool> emitPending{false};
    /** The total pixel scale the sketches' textures were made for; 0 makes the next frame with a
        changed layout release and remake every canvas. */
    float scale = 0.0f;

  private:
    /** The value intake, the finished signal and the animation step. */
    /** The value intake and animation step; true when new values arrived. */
    bool stepValues(KivSketchPublic& host);
    /** The set's and the sketches' preparation (denormals flushed), the draw
        list and, when asked, the sketches' canvases. */
    void prepareSketches(bool layoutChanged, bool withCanvases);
    bool intakeValues(KivSketchPublic& host);
    void stepAnimation();
    void rebuildDrawList(bool layoutChanged);
    void makeCanvases();
    bool culled(const ZYLSketch& sketch) const noexcept;
    /** A listed sketch whose layer is due to be drawn (dirty, drawn at all, not failed). */
    bool layerDue(ZYLSketch& sketch);

    KivSketchPublic* frameHost = nullptr;
};
