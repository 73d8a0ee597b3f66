// KivAudioProcessorEditor: construction, teardown and the window's own small event handlers.
#include "ui/editor/KivAudioProcessorEditor.h"

#include "core/KivAudioProcessor.h"
#include "core/parameters/KiParameters.h"
#include "core/parameters/ParameterLaws.h"
#include "core/processor/KivEditorMessages.h"
#include "core/tables/KiInterfaceTables.h"
#include "ui/editor/KivGLXConfig.h"
#include "ui/editor/KivWindowSize.h"
#include "ui/graphics/KivRenderer.h"

#include <algorithm>
#include <chrono>

namespace juce
{

namespace
{
KivLanguage::Language supportedLanguage(KivLanguage::Language language)
{
    const bool supported =
        std::find(Ki_LanguageSupport.begin(), Ki_LanguageSupport.end(), language) != Ki_LanguageSupport.end();
    return supported ? language : KivLanguage::English;
}

KivUserPrefs::DarkMode resolvedDarkMode(KivUserPrefs::DarkMode preference, bool systemDark)
{
    if (preference == KivUserPrefs::DarkMode::Auto)
        return systemDark ? KivUserPrefs::DarkMode::On : KivUserPrefs::DarkMode::Off;
    return preference;
}

/** A table rectangle cut toward zero to whole units. */
Rectangle<int> boundsOf(const KiRect& r)
{
    return {int(r.x), int(r.y), int(r.width), int(r.height)};
}

bool readSystemDarkMode()
{
    const auto& source = KivAudioProcessorEditor::systemDarkModeSource();
    return source ? source() : Desktop::getInstance().isDarkModeActive();
}

/** Applies the load-time GPU flag: Enabled without a usable GPU runs, and is stored, as Reduced. */
KivUserPrefs::GPUAcceleration gpuModeFor(KivUserPrefs& prefs)
{
    auto mode = prefs.mGPUAcceleration.value();
    if (!KivAudioProcessorEditor::gpuIsOk()() && mode == KivUserPrefs::GPUAcceleration::Enabled)
    {
        mode = KivUserPrefs::GPUAcceleration::Reduced;
        prefs.setGPUAcceleration(mode);
    }
    return mode;
}

KivAudioProcessor& drawingDocumentTaken(KivAudioProcessor& processor)
{
    processor.initDrawingJSON();
    return processor;
}
} // namespace

std::function<std::int64_t()>& KivAudioProcessorEditor::steadyClock()
{
    static std::function<std::int64_t()> clock = []
    {
        return std::int64_t(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count());
    };
    return clock;
}

bool (*&KivAudioProcessorEditor::gpuIsOk())()
{
    static bool (*source)() = &GPUIsOkForZYL;
    return source;
}

std::function<bool()>& KivAudioProcessorEditor::systemDarkModeSource()
{
    static std::function<bool()> source;
    return source;
}

std::function<void()>& KivAudioProcessorEditor::frameHook()
{
    static std::function<void()> hook;
    return hook;
}

KivAudioProcessorEditor::KivAudioProcessorEditor(KivAudioProcessor& processor)
    : AudioProcessorEditor(drawingDocumentTaken(processor)), systemDarkMode(readSystemDarkMode()),
      audioProcessor(processor), gpuAcceleration(gpuModeFor(userPrefs)), cpuUsage(processor.getCPUUsage()),
      sketchHost(gpuAcceleration == KivUserPrefs::GPUAcceleration::Enabled),
      mainLayout(supportedLanguage(userPrefs.mLanguage.value()),
                 resolvedDarkMode(userPrefs.mDarkMode.value(), systemDarkMode), false),
      advancedLayout(supportedLanguage(userPrefs.mLanguage.value()),
                     resolvedDarkMode(userPrefs.mDarkMode.value(), systemDarkMode), true),
      tooltipWindow(nullptr, 700), presetController(processor.getPresetController()),
      focusRingParent(std::make_shared<KivFocusRingParent>())
{
    installMessageHandlers();
    const auto language = supportedLanguage(userPrefs.mLanguage.value());
    const auto darkState = resolvedDarkMode(userPrefs.mDarkMode.value(), systemDarkMode);

    // The page slide's first set-up; its final one comes once the stored page is shown.
    pageSlide.setBase(std::exp(-5.0f));
    pageSlide.setTime(150.0f);

    lookAndFeel->lookAndFeel.setDarkMode(darkState);
    tooltipWindow.setOpaque(false);
    Desktop::getInstance().addFocusChangeListener(this);
    Desktop::getInstance().addDarkModeSettingListener(this);

    setConstrainer(this);
    setResizable(false, false);
    const float percent = float(std::min(userPrefs.mUIScale.value(), KivWindowSize::largestPercent));
    effectiveScale.store(KivWindowSize::forScale(hostScale.load(), percent * 0.01f, false,
                                                 isAAX())
                             .effectiveScale);

    // Messages queued for an earlier editor are stale.
    processor.mEditorFifo.attachReceiver();
    processor.mEditorGLFifo.attachReceiver();
    processor.mEngineCreated.connectWithArgs(&KivAudioProcessorEditor::dspCreated, this);

    // The panes and pages; the controls, toolbars and dialogs join them later.
    mainPane.setBounds(boundsOf(Ki_Main));
    advancedPane.setBounds(boundsOf(Ki_Adv));
    sidebarPane.setBounds(boundsOf(Ki_Sidebar));
    for (int i = 0; i < 3; ++i)
    {
        auto page = std::make_shared<KivPaneContainer>();
        advancedPages.push_back(page);
        advancedPane.addKivComponent(page, true);
        page->setBounds(int(float(i) * Ki_AdvPageStride), int(Ki_Adv.y), int(Ki_Adv.width), int(Ki_Adv.height));
    }
    mainLayout.setBounds(0, 0, KivWindowSize::openBaseWidth, KivWindowSize::baseHeight);
    advancedLayout.setBounds(0, 0, int(2.0f * Ki_Adv.width) + 834, KivWindowSize::baseHeight);
    sketchHost.setBounds(0, 0, KivWindowSize::openBaseWidth, KivWindowSize::baseHeight);
    sketchHost.setParameters(processor.getParameters());
    rootContainer.addAndMakeVisible(sketchHost);
    rootContainer.addChildComponent(advancedPane);
    rootContainer.addAndMakeVisible(mainPane);
    rootContainer.addAndMakeVisible(sidebarPane);
    rootContainer.addKivComponent(focusRingParent, true);
    addAndMakeVisible(rootContainer);

    // Ask the audio thread for the settings once.
    if (!processor.mProcessorFifo.dropsWhenNoReceiver() || processor.mProcessorFifo.isReceiverAttached())
        processor.mProcessorFifo.post([](KivAudioProcessor* p) { p->updateAudioSettings(true); });

    KivSketchPublic::publish(sketchHost.language, sketchHost.languageChanged, std::int32_t(language));
    KivSketchPublic::publish(sketchHost.darkState, sketchHost.darkStateChanged, std::int32_t(darkState));
    KivSketchPublic::publish(sketchHost.metering, sketchHost.meteringChanged,
                             userPrefs.mMetering.value() == KivUserPrefs::Metering::On);
    KivSketchPublic::publish(sketchHost.focusIndex, sketchHost.focusIndexChanged, -1);

    if (userPrefs.mAlwaysOpenAdvPane.value() == KivUserPrefs::AlwaysOpenAdvPane::On)
        setAdvancedPaneOpen(true, true);
    else
        setAdvancedPaneOpen(attributeSaysOpen(processor.getPluginState().getAttribute(
                                KivPluginState::Attributes::advancedPaneIsOpen)),
                            true);

    const auto paginator = Ki_AdvPaginator.get();
    for (const auto& record : Ki_Parameters)
    {
        const auto index = record.index;
        const float fraction =
            ZYL0717ParameterFloatValueToPercentage(index, processor.getKivParameter(index).getRawValue());
        sketchHost.values.at(index).exchange(fraction);
        if (index == paginator)
        {
            currentAdvPage = unsigned(ZYL0717PercentageToParameterFloatValue(index, fraction));
            pageSlide.animating.store(true);
            pageSlide.restart.store(true);
            pageSlide.progress.store(1.0f);
        }
    }
    sketchHost.valuesChanged.exchange(true);

    const bool focusOnClick = wantsKeyboardFocusOnClick();
    setWantsKeyboardFocus(focusOnClick);
    setMouseClickGrabsKeyboardFocus(focusOnClick);

    pageSlide.setBase(0.001f);
    pageSlide.setTime(500.0f);
    pageSlide.nextChangeJumps = true;
    updatePageStrip();

    openGLContext.setOpenGLVersionRequired(OpenGLContext::openGL3_2);
    openGLContext.setRenderer(this);
    openGLContext.setComponentPaintingEnabled(false);
    openGLContext.setMultisamplingEnabled(true);
    OpenGLPixelFormat format(8, 8, 16, 0);
    format.multisamplingLevel = 4;
    openGLContext.setPixelFormat(format);
    repaint();
    // The framework attaches without asking whether the display can make such a context, and then
    // never starts a frame: without a fitting configuration the framework paints from the start.
    if (KivGLXConfig::fitsPixelFormat({8, 8, 16, 4}))
        openGLContext.attachTo(*this);
    else
        glStatus.store(glFailed);

    timerCallback();
    startTimer(tickMs);
}

KivAudioProcessorEditor::~KivAudioProcessorEditor()
{
    stopTimer();
    audioProcessor.mEditorFifo.detachReceiver();
    audioProcessor.mEditorGLFifo.detachReceiver();
    Desktop::getInstance().removeFocusChangeListener(this);
    Desktop::getInstance().removeDarkModeSettingListener(this);
    // Stops the render thread; a frame in progress ends first, and openGLContextClosing releases
    // the render resources before anything below goes.
    openGLContext.detach();
    PopupMenu::dismissAllActiveMenus();
    for (int i = getNumChildComponents(); --i >= 0;)
        removeChildComponent(i);
    for (int i = rootContainer.getNumChildComponents(); --i >= 0;)
        rootContainer.removeChildComponent(i);
    setConstrainer(nullptr);
}

void KivAudioProcessorEditor::installMessageHandlers()
{
    KivEditorMessages::audioSettingsOpenGL.store(
        [](KivAudioProcessorEditor& editor, const KivAudioSettings& settings,
           const std::weak_ptr<MeterMessaging>& channel) { editor.updateAudioSettingsOpenGL(settings, channel); });
    KivEditorMessages::audioSettings.store([](KivAudioProcessorEditor& editor, const KivAudioSettings& settings)
                                           { editor.audioSettings = settings; });
    KivEditorMessages::tempo.store(
        [](KivAudioProcessorEditor& editor, double bpm, bool renderThread)
        {
            if (renderThread)
                KivSketchPublic::publish(editor.sketchHost.tempo, editor.sketchHost.tempoChanged, bpm);
        });
    KivEditorMessages::reset.store(
        [](KivAudioProcessorEditor& editor)
        {
            editor.sketchHost.resetSketches();
        });
}

bool KivAudioProcessorEditor::wantsKeyboardFocusOnClick() const
{
    return userPrefs.mDoubleClickKeyEntry.value() != KivUserPrefs::DoubleClickKeyEntry::DoubleClick;
}

void KivAudioProcessorEditor::mouseDown(const MouseEvent& e)
{
    const auto relative = e.getEventRelativeTo(&rootContainer);
    const auto mods = e.mods;
    if (mods.isPopupMenu() && !mods.isShiftDown() && !mods.isAltDown())
        return; // the context menu comes with the menus
    if (getWantsKeyboardFocus() && isEnabled())
        grabKeyboardFocus();
    else
        Component::unfocusAllComponents();
    ignoreUnused(relative);
}

bool KivAudioProcessorEditor::hitTest(int x, int y)
{
    return !popupShowing && Component::hitTest(x, y);
}

void KivAudioProcessorEditor::paint(Graphics&) {}

void KivAudioProcessorEditor::resized()
{
    if (getWidth() != windowSize.x || getHeight() != windowSize.y)
        setBounds(getX(), getY(), windowSize.x, windowSize.y);
    rootContainer.setTransform(AffineTransform::scale(effectiveScale.load() * hostScale.load()));
}

int KivAudioProcessorEditor::getControlParameterIndex(Component&)
{
    // The controls join the window later; until then no component is a parameter's.
    return -1;
}

bool KivAudioProcessorEditor::isInterestedInFileDrag(const StringArray& files)
{
    if (files.size() != 1)
        return false;
    std::lock_guard lock(sketchHost.mutex);
    return sketchHost.set != nullptr && sketchHost.set->isInterestedInFileDrag(files);
}

void KivAudioProcessorEditor::filesDropped(const StringArray& files, int x, int y)
{
    if (files.isEmpty())
        return;
    std::lock_guard lock(sketchHost.mutex);
    if (sketchHost.set != nullptr)
        sketchHost.set->filesDropped(audioProcessor, files, x, y);
}

void KivAudioProcessorEditor::globalFocusChanged(Component* focused)
{
    int index = -1;
    if (auto* element = dynamic_cast<KivFocusRingElement*>(focused))
        index = element->focusRingData->id;
    KivSketchPublic::publish(sketchHost.focusIndex, sketchHost.focusIndexChanged, index);
}

void KivAudioProcessorEditor::darkModeSettingChanged()
{
    systemDarkMode = readSystemDarkMode();
}

void KivAudioProcessorEditor::dspCreated()
{
    // The pass enables the controls whose parameters are in use; the window holds no controls yet.
}

void KivAudioProcessorEditor::setAdvancedPaneOpen(bool open, bool force)
{
    if (!force && open == advancedPaneOpen)
        return;
    KivSketchPublic::publish(sketchHost.advancedPaneOpen, sketchHost.advancedPaneOpenChanged, open);
    const bool aax = isAAX();
    const auto size = KivWindowSize::forEffectiveScale(hostScale.load(), effectiveScale.load(), open, aax);
    if (open)
    {
        advancedPane.setVisible(true);
        rootContainer.setBounds(0, 0, KivWindowSize::openBaseWidth, KivWindowSize::baseHeight);
        applyWindowSize(size.width, size.height);
    }
    else
    {
        applyWindowSize(size.width, size.height);
        rootContainer.setBounds(0, 0, KivWindowSize::closedBaseWidth, KivWindowSize::baseHeight);
        advancedPane.setVisible(false);
        if (auto* focused = Component::getCurrentlyFocusedComponent();
            focused != nullptr && advancedPane.isParentOf(focused))
        {
            if (getWantsKeyboardFocus() && isEnabled())
                grabKeyboardFocus();
            else
                Component::unfocusAllComponents();
        }
    }
    audioProcessor.getPluginState().setAttribute(KivPluginState::Attributes::advancedPaneIsOpen, open ? "1" : "0");
    advancedPaneOpen = open;
}

bool KivAudioProcessorEditor::attributeSaysOpen(const String& value) noexcept
{
    const auto trimmed = value.trimStart();
    if (trimmed.isEmpty())
        return false;
    const auto c = trimmed[0];
    return c == '1' || c == 't' || c == 'T' || c == 'y' || c == 'Y';
}

} // namespace juce
