// KivAudioProcessorEditor: the plug-in's window. Built on the message thread when the host asks for a
// view; ticks every 16 ms (values, page slide, focus ring, the frame record); composites every frame
// with OpenGL on the framework's render thread, or lets the framework paint it when OpenGL cannot run;
// keeps its size from the host's scale, the user's window size and the advanced pane.
#pragma once

#include "core/parameters/KiParameter.h"
#include "core/processor/KivAudioSettings.h"
#include "core/signals/KivSignals.h"
#include "core/tables/KiInterfaceTables.h"
#include "ui/controls/KivAnimationController.h"
#include "ui/controls/KivControl.h"
#include "ui/controls/KivFocusRing.h"
#include "ui/controls/KivHUDControl.h"
#include "ui/controls/KivKeyboardFocusKeeper.h"
#include "ui/controls/KivMetaComponent.h"
#include "ui/editor/GPUIsOkForZYL.h"
#include "ui/editor/KivFocusRingParent.h"
#include "ui/editor/KivHostKeys.h"
#include "ui/editor/KivHostWindowHints.h"
#include "ui/editor/KivLayoutComponent.h"
#include "ui/editor/KivModalViewer.h"
#include "ui/editor/KivOpenGLFramebuffer.h"
#include "ui/editor/KivPopupMenuHandler.h"
#include "ui/editor/KivPointerCatchUp.h"
#include "ui/editor/KivWindowSize.h"
#include "ui/editor/KivWindowVisibility.h"
#include "ui/editor/ZYLTripleBuffer.h"
#include "ui/graphics/KivComposedFrame.h"
#include "ui/graphics/KivLookAndFeel.h"
#include "ui/graphics/KivOpenGLContext.h"
#include "ui/graphics/KivSkiaComponent.h"
#include "ui/menus/KivPopupInfo.h"
#include "ui/menus/KivPopupMenu.h"
#include "ui/menus/KivTaskButtons.h"
#include "ui/menus/KivToolbar.h"
#include "ui/menus/KivUserPrefs.h"
#include "ui/presets/KivPresetView.h"
#include "ui/sketches/KivSketchPublic.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_opengl/juce_opengl.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class KivRenderer;
class KivPresetController;
struct KivCPUUsage;
class MeterMessaging;

namespace juce
{

class KivAudioProcessor;

class KivAudioProcessorEditor : public AudioProcessorEditor,
                                public KivPopupMenuHandler,
                                public KivSignals::Trackable,
                                public FileDragAndDropTarget,
                                public Timer,
                                public OpenGLRenderer,
                                public KivKeyboardFocusKeeper,
                                private ComponentBoundsConstrainer,
                                private FocusChangeListener,
                                private DarkModeSettingListener
{
  public:
    /** What one tick hands to the render frame. */
    struct GPUData
    {
        float advPageOffset = 0.0f; ///< unscaled units: 0, -364 or -728 at rest
        std::vector<KivSkiaComponent::Scaffold::ScaffoldWithData> scaffolds;
        std::shared_ptr<KivFocusRing::Data> focusRingData; ///< null while nothing has a ring
    };

    /** Where a context menu was asked for. */
    struct ContextMenuData
    {
        Point<int> position;
        Component* component = nullptr;
    };

    /** The result of the last frame's set-up. */
    enum GLStatus : int
    {
        glNotStarted = 0,
        glFailed = 1,
        glRunning = 2
    };

    /** Time allowed from the editor's first showing to the first frame before the framework paints
        it instead: making a context on a software renderer under load can take seconds, and far
        longer under a sanitizer. */
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    static constexpr std::int64_t firstFrameTimeoutNs = 80'000'000'000;
#else
    static constexpr std::int64_t firstFrameTimeoutNs = 10'000'000'000;
#endif
    /** Idle time of the render thread after which a tick wakes it. */
    static constexpr std::int64_t wakeAfterNs = 4'000'000;
    static constexpr int tickMs = 16;
    /** The tick's period while the window cannot be seen: values, pages and focus are still taken,
        at a pace that costs next to nothing; the window shown again ticks at once and every tickMs. */
    static constexpr int hiddenTickMs = 250;

    explicit KivAudioProcessorEditor(KivAudioProcessor& processor);
    ~KivAudioProcessorEditor() override;

    // Framework component.
    void mouseDown(const MouseEvent& e) override;
    bool hitTest(int x, int y) override;
    void paint(Graphics& g) override;
    /** Draws the window when OpenGL does not (see KivAudioProcessorEditorPaint.cpp). */
    void paintOverChildren(Graphics& g) override;
    void resized() override;
    int getControlParameterIndex(Component& component) override;
    void setScaleFactor(float newScale) override;

    // Timer and render thread.
    void timerCallback() override;
    void newOpenGLContextCreated() override;
    void openGLContextClosing() override;
    void renderOpenGL() override;
    /** Releases everything that belongs to the context. Render thread. */
    void releaseOpenGL();
    /** Render thread: new audio settings and the channel of the engine in use. */
    void updateAudioSettingsOpenGL(ZYLSketch::AudioParams settings, std::weak_ptr<MeterMessaging> channel);

    // Size.
    /** Applies and stores a window size in percent. */
    void setUIScale(float percent);
    void applyBoundsToComponent(Component& component, Rectangle<int> bounds) override;
    void resizeStart() override;
    void resizeEnd() override;

    // Files, focus, engine.
    bool isInterestedInFileDrag(const StringArray& files) override;
    void filesDropped(const StringArray& files, int x, int y) override;
    void globalFocusChanged(Component* focused) override;
    /** The editor reports its own keyboard focus to its keeper half (KivKeyboardFocusKeeper). */
    void focusGained(FocusChangeType cause) override;
    void focusLost(FocusChangeType cause) override;
    /** Tells the keeper when no component of the editor holds the keys any longer. */
    void focusOfChildComponentChanged(FocusChangeType cause) override;
    /** Whether the keyboard focus lies in the host's window around the editor's (asked of the
        server). */
    bool hostKeepsWindowFocus() override;
    void darkModeSettingChanged() override;
    /** A new engine was built: enables the controls whose parameters are now in use. */
    void dspCreated();

    // The window's contents (KivAudioProcessorEditorControls.cpp).
    /** Builds panes, pages, controls, chrome and their connections, stacked in rootContainer. */
    void addPluginControls();
    /** Makes a control for every product record and places it (see buildParameterControls). */
    void createParameterControls();
    /** Makes and places the controls of a record table; the table is the product's own except in
        tests. Records must outlive the editor. */
    void buildParameterControls(std::span<const KiParameter> records);
    /** Opens or closes the advanced pane; force writes the state even when it is unchanged. */
    void setAdvancedPaneOpen(bool open, bool force);
    /** A head-up cell's value for the host; indices past the parameter list are ignored. */
    void hudValueChanged(int index, float value);

    // Values, locks and A/B (KivAudioProcessorEditorValues.cpp).
    /** Shows a parameter's new normalised value on its control, in the sketches, in the dimming of
        dependent controls and in the preset's dirty state. */
    void updateParameter(unsigned index, float value, bool fromHost);
    /** Flips a parameter's lock (kept when presets switch) and shows the locks on the controls. */
    void toggleParameterLockState(unsigned index);
    /** A control's A/B request: a click of the A/B toggle or copy button. */
    void handleABAction(KivControl::ABAction action);

    // Toolbar and task-button actions (KivAudioProcessorEditorActions.cpp).
    void toolbarButtonClicked(KiTaskButtonId id, int value);
    void toolbarOptionClicked(KiTaskButtonId id);
    void toolbarCommandClicked(KiTaskButtonId id);
    void taskButtonClicked(KiTaskButtonId id, int value);
    /** Selects the current preset again by its identifier, so its stored values apply again. */
    void reloadCurrentPreset();
    /** The setting URL text of the 57 raw values in parameter order (see KivSettingURL::write). */
    static String buildStateRepresentationURLStringFromValues(const std::array<float, 57>& values);

    // Modal state machine (KivAudioProcessorEditorModal.cpp).
    /** The editor's modal states: what shows on top of the controls. */
    enum KivModalState : int
    {
        PresetViewClosed = 0,
        PresetViewOpen = 1,
        PresetDialog = 2,
        MessageDialog = 3 ///< a message (KivMessageModal) in the modal viewer
    };
    /** The one transition; push keeps the state being left for a later closeModal. */
    void changeModalState(KivModalState state, bool push, const KivModalViewer::ModalSettings& settings);
    void openModal(KivModalState state, KivModalViewer::ModalSettings settings);
    void closeModal();
    void closeMultipleModals(unsigned count);
    /** Hides the modal viewer and uncovers every control. */
    void hideModal();
    /** Puts a dialog into the modal viewer and shows it. */
    void showModalViewer(std::shared_ptr<KivComponent> dialog, KivModalViewer::ModalSettings settings);
    /** The component the keyboard focus given to the editor goes to while the modal viewer shows a
        dialog: the dialog (the viewer itself while it holds none); none while no dialog shows. */
    Component* modalFocusTarget() const;
    /** While a dialog shows it holds the keys: a focus that lands on the editor or on another of its
        components (a covered control the window gives its focus back to) moves to the dialog. */
    void keepKeysWithDialog(Component* focused);
    /** Set when a dialog showed while the window could not give it the keyboard focus (a message as
        the editor opens, before its window is on the screen): the dialog takes it once the window can
        be seen and the host's window around it holds the focus (giveOwedModalFocus). Cleared when the
        dialog has the focus or goes. */
    bool modalFocusOwed = false;
    /** Called each tick while a dialog is owed the focus: moves the focus from the host's window to
        the dialog, so that Return and Escape reach it without a click first. The focus of another
        window (another program's, or the host's before the window manager gave it the focus) is
        left alone. */
    void giveOwedModalFocus(bool canBeSeen);
    /** A preference the store could not keep: the first in this editor's life (while its preferences
        loaded or since) is told in a message dialog over whatever shows; later ones only reach the
        diagnostics report. The preference keeps its value until the editor closes. */
    void preferenceNotStored(const KivUserPrefs::StoreFailure& failure);
    /** Whether this editor told of a preference the store could not keep. */
    bool preferenceFailureTold = false;
    /** The texts of that message dialog. */
    static constexpr const char* preferenceFailureTitle = "Preferences Not Saved";
    static constexpr const char* preferenceFailureNote = "Changed preferences apply until the window closes.";

    // Menus (KivAudioProcessorEditorMenus.cpp).
    /** Builds the context menu for a point of rootContainer (component null: from a button) and
        shows it asynchronously. */
    void triggerContextMenu(ContextMenuData data);
    /** Shows an already built menu at data.position with the context menu's result handler. */
    void triggerSubMenu(ContextMenuData data, KivPopupMenu menu);
    KivPopupMenu buildPrefSubMenu();
    KivPopupMenu buildLangSubMenu();
    KivPopupMenu buildDiagSubMenu();
    /** The one result handler of every editor menu; editor is null when it closed meanwhile. */
    static void popupMenuFinishedCallback(int itemId, KivAudioProcessorEditor* editor, PopupInfo info);

    // Dark mode and display preferences (KivAudioProcessorEditorDisplayPrefs.cpp).
    /** Stores and applies a dark mode choice (Auto follows systemDarkMode). */
    void setDarkMode(KivUserPrefs::DarkMode mode);
    /** Hands the language, resolved dark mode and hover markers to every control. */
    void updateControlDisplayPrefs();

    // Keyboard focus order (KivKeyboardFocusTraverser.h).
    class KivKeyboardFocusTraverser;
    /** A new traverser over the parameter controls in the product's tab order, for one focus move. */
    std::unique_ptr<ComponentTraverser> createKeyboardFocusTraverser() override;

    // Rules of the control factory, public for tests.
    /** The advanced page of a page control: its x in the strip, from the page start at 466, in
        steps of 364. */
    static unsigned advancedPageOf(const KiParameter& record) noexcept;
    /** A number control's value area in control units: the band of height 20 across its body of
        w x h (a circle's chord 20 high plus w - h), centred; a body at most 20 high keeps its height
        and loses h/2 at either end. */
    static Rectangle<float> numberValueArea(const KiParameter& record) noexcept;

    // Rules the editor follows, public for tests.
    /** A GL_VERSION text whose first word is a version of at least 3.2. */
    static bool glVersionIsUsable(const char* version) noexcept;
    /** The "AdvancedPaneIsOpen" attribute's reading: its first non-blank character is 1, t, T, y or Y. */
    static bool attributeSaysOpen(const String& value) noexcept;
    /** A focus ring owner's bounds around an element's rectangle: 8 units on every side. */
    static Rectangle<int> ringBoundsAround(Rectangle<int> element) noexcept;
    /** Whether new settings need a new sketch set: the fields the sketches read differ. */
    static bool audioSettingsDiffer(const ZYLSketch::AudioParams& a,
                                    const ZYLSketch::AudioParams& b) noexcept;
    /** The page slide's final timing: 500 ms (30 ticks), keeping 0.001 of the distance after a
        whole slide, the next change jumping. */
    static void setUpPageSlide(KivAnimationController& slide) noexcept;
    /** Width in pixels of the advanced strip for a frame width and a total pixel scale. */
    static int stripWidthFor(int frameWidth, double totalScale) noexcept;

    // Seams for tests.
    /** The steady clock, in nanoseconds. */
    static std::function<std::int64_t()>& steadyClock();
    /** Whether the GPU may be used (the load-time flag). */
    static bool (*&gpuIsOk())();
    /** The system's dark mode (Xvfb reports none). */
    static std::function<bool()>& systemDarkModeSource();
    /** Runs first in every frame, on the render thread (before the frame's start time is taken). */
    static std::function<void()>& frameHook();
    /** Runs last in every frame drawn, on the render thread, with the frame's width and height in
        pixels; the frame is still in the bound framebuffer. */
    static std::function<void(int, int)>& frameDrawnHook();
    /** Runs last when the OpenGL context was made, on the render thread, before its first frame. */
    static std::function<void()>& contextMadeHook();
    /** The work area (the screen less its panels and docks) of the display the window is on, in
        the editor's units; empty when there is no display. The window never grows past it. */
    static std::function<Rectangle<int>(const Component&)>& workAreaSource();
    /** While set, editors built give every parameter a blank control (its value only, no place in
        the window): an editor without its controls, beside which benchmarks weigh them. */
    static bool& blankParameterControls();

    KivSignals::Signal<void(KivLanguage::Language)> languageSignal;
    bool systemDarkMode = false;
    KivAudioProcessor& audioProcessor;
    KivUserPrefs userPrefs;
    KivUserPrefs::GPUAcceleration gpuAcceleration = KivUserPrefs::GPUAcceleration::Reduced;
    SharedResourcePointer<KivLookAndFeelWrapper> lookAndFeel;
    std::shared_ptr<KivCPUUsage> cpuUsage;
    KivOpenGLContext openGLContext;
    Image mainLayoutImage;
    Image advancedLayoutImage;
    Image advancedImage;
    KivOpenGLFramebuffer advancedFramebuffer;
    KivSketchPublic sketchHost;
    std::vector<std::shared_ptr<KivMetaComponent>> advancedPages;
    KivMetaComponent advancedPane;
    KivMetaComponent rootContainer;
    KivMetaComponent mainPane;
    KivMetaComponent sidebarPane;
    KivLayoutComponent mainLayout;
    KivLayoutComponent advancedLayout;
    std::shared_ptr<KivHUDControl> hudControl;
    std::shared_ptr<KivPresetView> presetView;
    std::shared_ptr<KivTaskButtons> taskButtons;
    std::shared_ptr<KivMainToolbar> mainToolbar;
    std::shared_ptr<KivBannerToolbar> mainBanner;
    std::shared_ptr<KivBannerToolbar> advancedBanner;
    std::vector<std::shared_ptr<KivBannerToolbar>> bannerToolbars;
    std::unique_ptr<KivModalViewer> modalViewer;
    /** The tooltip window, there only while the mouse is over the editor or a tip shows: the
        framework's window asks the X server where the pointer is every 123 ms, and its global mouse
        listener makes the desktop ask again every 100 ms, for as long as it exists. */
    std::unique_ptr<KivTooltipWindow> tooltipWindow;
    /** Delay before a tip shows, in ms. */
    static constexpr int tooltipDelayMs = 700;
    /** Per tick: makes the tooltip window when the mouse is over the editor, drops it when the
        mouse is elsewhere and no tip shows. Reads the framework's record of the component under
        the mouse, which the window system's pointer events keep up to date. */
    void updateTooltipWindow();
    std::vector<std::shared_ptr<KivControl>> controls;
    /** A section switch that lists a source among the parameters it counts, and that the source can
        dim, with the switch's flag telling whether that source counts. */
    struct SectionSource
    {
        unsigned source;
        unsigned section;
        std::atomic<bool>* counts;
    };
    /** The section pass's pairs, in source order. */
    std::vector<SectionSource> sectionSources;
    /** KivControl::dimmedChanges when the last section pass began; a pass finds nothing to change
        while no control's dimmed state changed since then. */
    std::optional<std::uint64_t> sectionPassDimmedChanges;
    /** Lets each section switch count a source exactly while that source is not dimmed itself. */
    void recountSectionSources();
    Point<int> layoutPixelSize;
    /** Render thread: the pixel size of the window at the last frame. */
    Point<int> framePixelSize;
    /** Render thread: the pixel size of the buffers the OpenGL context was made with, which its first
        frame draws into; empty from that frame on. */
    std::optional<Point<int>> madePixelSize;
    /** Render thread: the resolved advanced strip holds a picture drawn since the layout images were
        last made: the artwork alone (the whole strip), or the artwork with its sketches as they
        were drawn at the page offset stripKeptOffset (pixels; the columns shown there). It is
        shown again as it is until the sketches change or the offset moves. */
    bool stripKept = false;
    bool stripHoldsSketches = false;
    float stripKeptOffset = 0.0f;
    /** Render thread: the main artwork is opaque in every row from the left edge up to this pixel
        column (read back when the layout images are made). */
    int mainOpaqueColumns = 0;
    /** Render thread: the clear colour, the kept strip at the page offset backgroundOffset (pixels)
        and the main artwork composed once, copied into every frame while none of them changes. */
    Image backgroundImage;
    bool backgroundKept = false;
    float backgroundOffset = 0.0f;
    /** Render thread: the window as it stood after everything under the components and the
        components up to the first that changed, kept while nothing under the components changes. */
    KivComposedFrame composedFrame;
    /** Render thread: the frame's components in compositing order (storage kept between frames), and
        the place in it of the first that changed in the last frame. */
    KivComposedFrame::Order compositingOrder;
    std::size_t lastFirstChanged = KivComposedFrame::none;
    /** Render thread: what the last frame drawn left of the sketches: whether they took part, the
        set, the page offset (pixels) and whether the set wanted another frame (its next preparation
        changes its picture although nothing arrives). */
    bool sketchesDrawnIn = false;
    const KivSketchAbstract* sketchesDrawnSet = nullptr;
    float sketchesDrawnOffset = 0.0f;
    bool sketchesWantedAnother = false;
    std::shared_ptr<KivPresetController> presetController;
    bool advancedPaneOpen = false;
    unsigned currentAdvPage = 0;
    float advPagePosition = 0.0f;
    /** The eased slide of the advanced pages (progress, ease and finished of one animation). */
    KivAnimationController pageSlide;
    std::atomic<int> glStatus{glNotStarted};
    std::atomic<bool> layoutImagesDirty{false};
    std::atomic<bool> resizing{false};
    /** Render thread: the scale the layout images were painted at (effective scale times the
        rendering scale). */
    double layoutScale = 0.0;
    std::atomic<float> effectiveScale{0.0f};
    /** The effective scale the window size chosen and the host's scale ask for; effectiveScale
        is smaller while the screen's work area holds the window smaller. Message thread. */
    float requestedScale = 0.0f;
    std::atomic<float> hostScale{1.0f};
    Point<int> windowSize;
    /** The window sizes applied with their scales, for the frames (see KivWindowSize::AppliedSizes). */
    KivWindowSize::AppliedSizes appliedSizes;
    std::optional<ZYLSketch::AudioParams> audioSettings;
    std::unique_ptr<KivRenderer> renderer;
    std::shared_ptr<KivFocusRingParent> focusRingParent;
    ZYLTripleBuffer<GPUData> frameBuffer;
    std::atomic<std::int64_t> frameStartTime{0};

    // Frames only for a changed picture. The tick hands over a frame record only when it differs from
    // the last one, and wakes the render thread only when something would show: a new record, a
    // component that asked for a repaint, what the render thread has yet to take in (its messages,
    // meter records, the sketch host's changes, the layout images), or a frame that asked for the
    // next one; and only while the window can be seen.
    /** Render thread, at the end of every frame: the next frame would show something new although
        nothing arrives (sketches animate, a layer or a component still waits to be drawn, a
        component settles after a move, the sketches have yet to join, the window has just changed its
        size). */
    std::atomic<bool> frameWantsAnother{false};
    /** Render thread: the last frame left the sketches out (a dialog covers them, no set, or the
        frame before the first complete one). What the sketch host holds for them then waits. */
    std::atomic<bool> sketchesParked{true};
    /** The metering channel the sketches take records from (render thread writes, the tick reads). */
    ZYLAtomicSharedPtr<MeterMessaging> frameMeterChannel;
    /** Whether the window can be seen (map and visibility events of the X server). */
    KivWindowVisibility windowVisibility;
    /** The window's events arrived (message thread): a window shown again ticks at once. */
    void windowEventsArrived();
    /** The framework's pointer caught up with the display's when the window moves or resizes with
        the pointer outside it. */
    KivPointerCatchUp pointerCatchUp{*this};
    /** The tick's collection of the components to draw, and the record it last handed over (the
        OpenGL frame's or the framework's painting): compared each tick. */
    std::vector<KivSkiaComponent::Scaffold::ScaffoldWithData> collected;
    GPUData lastRecord;
    float lastEffectiveScale = 0.0f;
    float lastHostScale = 0.0f;
    bool lastResizing = false;
    bool recordHandedOver = false;
    /** Framework painting: what waits to be painted (in the editor's coordinates), until the window
        can be seen: the whole window after a change of the record, the sketches or the window, else
        the rectangles of the components that asked for a repaint. */
    Rectangle<int> owedArea;
    /** Adds to owedArea: everything, or the components that asked for a repaint. */
    void owePaint(bool everything);
    /** Asks the framework to paint owedArea, if anything is owed; true when it asked. */
    bool repaintOwed();
    /** The area the last repaintOwed asked the framework to paint. */
    Rectangle<int> lastRepaintAsked;
    /** Framework painting: a layout component painted into an image at a pixel scale, kept until the
        layout images are due again (layoutGeneration) or the size or scale changes. */
    struct PaintedLayout
    {
        Image image;
        float scale = 0.0f;
        Point<int> size;
        int generation = 0;
    };
    PaintedLayout paintedMainLayout;
    PaintedLayout paintedAdvancedLayout;
    int layoutGeneration = 0;
    /** Draws a layout component from its image, painting the image first when it is due. */
    void drawLayout(Graphics& g, KivLayoutComponent& layout, PaintedLayout& painted);
    /** Whether a tick's frame record differs from the last one handed over; keeps it when so. */
    bool takeFrameRecord(float advPageOffset, const std::shared_ptr<KivFocusRing::Data>& ringData);
    /** What waits for the render thread besides the frame record: its messages, meter records, the
        sketch host's changes while the sketches take part, the layout images. */
    bool renderInputsWaiting() const;
    /** The sketch set's work ahead of the frame (the spectrum's analysis), under the host's mutex;
        frameCanFollow and frameComing as the set takes them. True
        while that work changed what a sketch shows and no frame has taken it yet. */
    bool prepareSketchesAheadOfFrame(bool frameCanFollow, bool frameComing);
    /** Whether two frame records' lists describe the same picture of the components. */
    static bool sameEntries(const std::vector<KivSkiaComponent::Scaffold::ScaffoldWithData>& a,
                            const std::vector<KivSkiaComponent::Scaffold::ScaffoldWithData>& b) noexcept;

    /** While the tick hands a batch of changed values to updateParameter, the preset's dirty check
        waits for the batch's last value: the preset controller rescans every parameter whenever
        the changed one matches the preset, and only the last check's result stays. */
    bool batchingValues = false;
    std::optional<std::pair<unsigned, float>> pendingDirtyCheck;
    /** Starts a batch of updateParameter calls (the tick's changed values). */
    void beginValueBatch() noexcept
    {
        batchingValues = true;
    }
    /** Ends the batch: the preset's dirty check for its last value. */
    void endValueBatch();

    // Observations for tests and the fallback painting.
    std::atomic<int> layoutRebuilds{0};
    std::atomic<int> framesPublished{0};
    std::atomic<int> framesCompleted{0};
    /** Ticks run, and the frames they asked the render thread for (or the repaints they asked the
        framework for). */
    std::atomic<int> ticksRun{0};
    std::atomic<int> framesRequested{0};
    /** Render thread: strips drawn into their target, frames drawn whole (everything under the
        components drawn again), and of the last frame the painted components collected and those it
        composited (a frame started from the kept picture composites only those after it). */
    std::atomic<int> stripsDrawn{0};
    std::atomic<int> wholeFrames{0};
    std::atomic<int> lastFrameComponents{0};
    std::atomic<int> lastFrameComposited{0};
    std::int64_t firstShownTime = 0; ///< steady-clock time the editor was first seen showing; 0 before
    bool glDetached = false;
    /** The last tick's offset and list, kept for the framework's painting. */
    GPUData paintedFrame;
    /** Menus asked for (context menus with a null menu), in order; replaced by the real showing. */
    std::vector<std::pair<ContextMenuData, bool>> menuRequests;
    /** The number of the newest menu the editor showed (see PopupInfo::menuNumber). */
    std::uint32_t lastMenuNumber = 0;

    // The modal state machine.
    std::atomic<KivModalState> modalState{PresetViewClosed};
    KivModalViewer::ModalSettings modalSettings;
    std::vector<std::pair<KivModalState, KivModalViewer::ModalSettings>> modalStack;

  private:
    /** The AAX wrapper asks for a wider minimum window (compared by name: frameworks number it
        differently). */
    bool isAAX() const noexcept
    {
        return processor.wrapperType == AudioProcessor::wrapperType_AAX;
    }
    /** The LV2 wrapper hands the editor the size the host's container gave its window (compared by
        name: frameworks number the wrappers differently). */
    bool boundsRequestsAreHostLayout() const noexcept
    {
        return processor.wrapperType == AudioProcessor::wrapperType_LV2;
    }
    void resizeForScale(float u);
    /** The window for the pane state at the scale asked for, held within the screen. */
    void resizeForPane(bool open);
    void applyWindowSize(int width, int height);
    /** The work area of the window's display (workAreaSource, or the framework's displays). */
    Rectangle<int> workArea() const;
    /** The size, or the largest of its shape that the screen's work area holds. */
    KivWindowSize::Result onScreen(const KivWindowSize::Result& size, bool open) const;
    /** Whether the window at a window size percent fits on the screen as it is (host scale, pane). */
    bool fitsOnScreen(int percent) const;
    /** Enables Enlarge and Shrink for the window size percent and what fits on the screen. */
    void updateZoomButtons();
    bool wantsKeyboardFocusOnClick() const;
    void runAvailabilityPass();
    /** Keeps a container ignoring clicks on itself after an enablement change. */
    void keepContainerClickThrough(KivMetaComponent* container);
    void containerEnablementChanged(KivMetaComponent* container);
    /** Gives a lock flag's value to the alternates of a parameter (their records' hideAtValue
        entries at the positions where showAtValue names it). */
    static void shareLockWithAlternates(std::array<bool, 57>& locks, unsigned index, bool value);
    /** Places a built component by its record (pane, page) at its rectangle. */
    void placeControl(const KiParameter& record, std::shared_ptr<KivComponent> component);
    /** Connects a control's popup and A/B signals to the editor. */
    void connectControl(KivControl& control);
    /** The preference pass over every control, then the display preferences. */
    void applyControlPreferences();
    void updatePageStrip();
    void updateOpenGLLayoutImages(int frameWidth, int frameHeight, float frameScale);
    /** Whether the strip must be drawn again in this frame: it is shown and does not hold this
        frame's picture already (see stripKept). */
    bool stripWanted(const GPUData& frame, bool advancedSketches, bool sketchesChanged, int frameWidth,
                     int frameHeight) const;
    /** Draws the strip into its target: the artwork, and the advanced sketches when they take part
        (then only in the columns shown at this frame's offset). */
    void drawAdvancedStrip(const GPUData& frame, bool advancedSketches, int frameWidth, int frameHeight);
    /** Whether the sketches may draw otherwise than in the last frame drawn: what this frame took
        in (render-side messages, meter records, the host's input and changes), what the set
        wanted after the last frame or wants now, the set, its taking part and the page offset. */
    bool sketchesChangedSinceDrawn(bool tookIn, bool sketchesIn, float pixelOffset);
    /** Everything under the components into the window's framebuffer: the clear colour, the strip
        (drawn again when drawStrip), the artwork and the main sketches. */
    void drawUnderComponents(const GPUData& frame, bool sketchesIn, bool drawStrip, bool advancedSketches,
                             int frameWidth, int frameHeight);
    /** Where the strip's left edge lies in the window in this frame, in pixels (0 or below). */
    float stripPixelOffset(const GPUData& frame) const;
    /** The window's first pixel column in which the strip can show: right of where the main artwork
        covers every row opaquely (while the layout images fit the frame; else 0). */
    int stripShownFromColumn(int frameWidth, int frameHeight) const;
    /** The strip at the page offset and the main artwork into the bound framebuffer. */
    void drawArtwork(float pixelOffset, int frameWidth, int frameHeight);
    /** Whether the artwork under the main sketches is drawn otherwise than in the last frame: the
        strip was drawn again (the artwork is then drawn directly), or backgroundImage must be
        composed anew (the offset moved, the layout images were made again). */
    bool backgroundWanted(const GPUData& frame, bool stripDrawn, int frameWidth, int frameHeight) const;
    /** What lies under the main sketches: the artwork, from backgroundImage while the strip stays as
        it is. */
    void drawBackground(const GPUData& frame, bool stripDrawn, int frameWidth, int frameHeight);
    /** Takes the render-side messages and, when any is new, the meter records; true when any
        arrived (the sketches' picture may change). */
    bool takeRenderInputs();
    /** The frame's components over what lies under them: from the kept picture when it holds
        everything before the first component that changed (and nothing under them changed), else
        drawUnder() and all of them, keeping the picture for later frames unless underChanged. */
    void drawComponents(const std::vector<KivSkiaComponent::Scaffold::ScaffoldWithData>& scaffolds,
                        const std::function<void()>& drawUnder, bool underChanged, int frameWidth,
                        int frameHeight);
    void handOverFocusRing(const GPUData& frame);
    /** The set's frame preparation when the sketches take part; true when the set took new values,
        a new layout or pending changes, or was made. */
    bool makeSketchSetIfNeeded(bool sketchesTakePart);
    /** The sketch set of this frame: made (default settings) before the processor's first settings
        arrive, else given the host's pending changes; null when the settings leave no set. tookIn
        is set when it made the set or applied a change. */
    KivSketchAbstract* currentSketchSet(bool& tookIn);
    /** The sketch frame once the framework paints: render-side messages, meter records, the set's
        values and preparation. True when a sketch's layer wants painting. */
    bool prepareSketchesWithoutOpenGL(float advPageOffset);
    void paintSketchLayers(Graphics& g, bool advanced);
    void deleteAdvancedFramebuffer();
    /** Paints the window through the framework: strip, main artwork, components, focus ring. */
    void paintWithoutOpenGL(Graphics& g);
    static void installMessageHandlers();

  public:
    /** Holds the window a host embeds the editor in at the editor's size. */
    KivHostWindowHints hostWindowHints{*this};
    /** Sends the keys that no component takes on to the host's window around the editor's. */
    KivHostKeys hostKeys{*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KivAudioProcessorEditor)
};

} // namespace juce
