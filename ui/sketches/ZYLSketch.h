// ZYLSketch: one animated element of the editor window (a meter, a display, the lettering). It is keyed
// by its sketch id's row in Ki_Sketches, draws into its own 2D layer (a texture composited as a quad)
// and/or directly with OpenGL, and may take mouse and key input from the sketch host. Also what a
// sketch set is made with: the window it draws in and the audio it shows.
#pragma once

#include "core/parameters/KivLanguage.h"
#include "core/processor/KivAudioSettings.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

struct KiSketch;
class SkiaCanvasWithBackingTexture;

namespace gfx
{
class Canvas;
}

namespace juce
{
class KivOpenGLContext;
class MouseEvent;
class KeyPress;
} // namespace juce

class ZYLSketch
{
  public:
    /** The unscaled window (826 by 428) and whether sketches draw through the GPU. */
    struct VisualParams
    {
        std::int32_t width = 826;
        std::int32_t height = 428;
        bool useGPU = false;
    };

    /** The processor's audio settings. */
    using AudioParams = KivAudioSettings;

    /** The settings a set is made with before the processor reported its own: 64 frames at 44100 Hz,
        two inputs, two outputs, no latency. */
    static constexpr AudioParams defaultAudioParams() noexcept
    {
        return {64, 64, 44100.0, 44100.0, 2, 2, 0};
    }

    enum MouseEventType : std::int32_t
    {
        Enter = 0,
        Exit = 1,
        Down = 2,
        Up = 3,
        Move = 4,
        Drag = 5
    };

    /** What shouldDraw is asked about: 0 before compositing the layer, 1 before the direct drawing. */
    enum Layer : std::int32_t
    {
        SkiaLayer = 0,
        GLLayer = 1
    };

    /** The ring about a focused sketch element, relative to the sketch's rectangle. Colour 0xAARRGGBB;
        the default draws nothing visible. */
    struct FocusRingData
    {
        std::int32_t parameterId = 0;
        std::uint32_t colour = 0;
        float x = 0.0f;
        float y = 0.0f;
        float w = 0.0f;
        float h = 0.0f;
        float cornerRadius = 0.0f;
    };

    /** Parameter changes a sketch reports from input: (parameter id, normalised value). */
    using Changes = std::vector<std::pair<std::uint32_t, float>>;

    /** Whether a sketch takes mouse and key input (its mouseEvent answers events). */
    enum class Input : bool
    {
        None = false,
        Mouse = true
    };

    /** Builds the sketch for its row; throws std::out_of_range when the id has no row. A sketch that
        overrides mouseEvent says so with Input::Mouse: the host routes events to no other sketch. */
    explicit ZYLSketch(std::int32_t sketchId, Input input = Input::None);
    virtual ~ZYLSketch();
    ZYLSketch(const ZYLSketch&) = delete;
    ZYLSketch& operator=(const ZYLSketch&) = delete;

    virtual void prepareForDrawing(float seconds);
    /** Called instead of prepareForDrawing on a frame that leaves the sketch out (the pane closed or
        its page not shown): nothing of it is drawn, so whatever it animates may take its end state
        at once instead of asking for frames later. Does nothing here. */
    virtual void prepareWhileHidden();
    virtual void draw(juce::KivOpenGLContext* context);
    virtual void releaseResources();
    virtual FocusRingData getFocusRingData();
    /** Message thread, under the host's mutex. Appends the changes it wants; true when handled. */
    virtual bool mouseEvent(MouseEventType type, const juce::MouseEvent& event, Changes& changes);
    virtual bool sketchKeyPressed(const juce::KeyPress& key);
    virtual void updateSkiaBackground(gfx::Canvas* canvas);
    virtual void reset();
    virtual void setLanguage(KivLanguage::Language language);
    virtual void setDarkMode(bool dark);
    virtual void setFocus(std::int32_t focus);
    /** True unless the row shows metered audio and metering is switched off. */
    virtual bool shouldDraw(Layer layer);
    /** Whether the next preparation would change the picture without anything new arriving (a
        meter still travelling towards its reading): the editor draws frames while a listed sketch
        says so, and none for a picture that stays as it is. False here. */
    virtual bool isAnimating() const;

    /** Marks the 2D layer for redrawing; a sketch without one never becomes dirty. */
    void markDirty() noexcept { dirty = usesSkiaLayer; }

    const std::int32_t sketchId;
    const KiSketch* const row;
    /** Set at construction: mouse events are routed to the sketch (and so keys, once it took a press). */
    const bool takesInput;
    /** The row lies wholly in the sidebar, which keeps its light colours in dark mode. */
    const bool inSidebar;
    bool usesSkiaLayer = true;
    float drawTimeSmoothing = 0.7356422f;
    bool dirty = false;
    std::int32_t layer = 0;
    KivLanguage::Language language = KivLanguage::Language(12);
    bool darkMode = false;
    bool enabled = true;
    std::int32_t focus = -1;
    std::shared_ptr<SkiaCanvasWithBackingTexture> canvas;
    /** Milliseconds, smoothed over the layer's redraws. */
    float smoothedDrawTime = 0.0f;
};
