// KivAudioProcessorEditor: construction, teardown and the window's own small event handlers.
#include "ui/editor/KivAudioProcessorEditor.h"

#include "core/KivAudioProcessor.h"
#include "core/parameters/KiParameters.h"
#include "core/parameters/ParameterLaws.h"
#include "core/processor/KivEditorMessages.h"
#include "core/tables/KiInterfaceTables.h"
#include "platform/NeverDestroyed.h"
#include "ui/controls/KivControlPainter.h"
#include "ui/editor/KivDisplayErrors.h"
#include "ui/editor/KivGLXConfig.h"
#include "ui/editor/KivWindowSize.h"
#include "ui/graphics/KivRenderer.h"

#include <malloc.h>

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

// The seams are never destroyed: the editor reads them on the message thread and its render thread,
// and may still do so while the exit handlers run.
std::function<std::int64_t()>& KivAudioProcessorEditor::steadyClock()
{
    const auto now = []
    {
        return std::int64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::steady_clock::now().time_since_epoch())
                                .count());
    };
    static NeverDestroyed<std::function<std::int64_t()>> clock{now};
    return clock.get();
}

bool (*&KivAudioProcessorEditor::gpuIsOk())()
{
    static bool (*source)() = &GPUIsOkForZYL;
    return source;
}

std::function<bool()>& KivAudioProcessorEditor::systemDarkModeSource()
{
    static NeverDestroyed<std::function<bool()>> source;
    return source.get();
}

std::function<void()>& KivAudioProcessorEditor::frameHook()
{
    static NeverDestroyed<std::function<void()>> hook;
    return hook.get();
}

std::function<void(int, int)>& KivAudioProcessorEditor::frameDrawnHook()
{
    static NeverDestroyed<std::function<void(int, int)>> hook;
    return hook.get();
}

std::function<void()>& KivAudioProcessorEditor::contextMadeHook()
{
    static NeverDestroyed<std::function<void()>> hook;
    return hook.get();
}

KivAudioProcessorEditor::KivAudioProcessorEditor(KivAudioProcessor& processor)
    : AudioProcessorEditor(drawingDocumentTaken(processor)),
      KivKeyboardFocusKeeper(static_cast<Component&>(*this)), systemDarkMode(readSystemDarkMode()),
      audioProcessor(processor), gpuAcceleration(gpuModeFor(userPrefs)), cpuUsage(processor.getCPUUsage()),
      sketchHost(gpuAcceleration == KivUserPrefs::GPUAcceleration::Enabled),
      mainLayout(supportedLanguage(userPrefs.mLanguage.value()),
                 resolvedDarkMode(userPrefs.mDarkMode.value(), systemDarkMode), false),
      advancedLayout(supportedLanguage(userPrefs.mLanguage.value()),
                     resolvedDarkMode(userPrefs.mDarkMode.value(), systemDarkMode), true),
      modalViewer(std::make_unique<KivModalViewer>()), presetController(processor.getPresetController()),
      focusRingParent(std::make_shared<KivFocusRingParent>())
{
    installMessageHandlers();
    const auto language = supportedLanguage(userPrefs.mLanguage.value());
    const auto darkState = resolvedDarkMode(userPrefs.mDarkMode.value(), systemDarkMode);

    // The page slide's first set-up (the animation's defaults: 150 ms, e^-5); its final one comes
    // once the stored page is shown.
    pageSlide.endFraction = std::exp(-5.0f);
    pageSlide.setDuration(150.0f);
    pageSlide.skipStart = true;
    pageSlide.animates = true;
    for (auto* container : {&advancedPane, &rootContainer, &mainPane, &sidebarPane})
        keepContainerClickThrough(container);

    lookAndFeel->lookAndFeel.setDarkMode(darkState);
    Desktop::getInstance().addFocusChangeListener(this);
    Desktop::getInstance().addDarkModeSettingListener(this);
    // The desktop has opened the framework's display connection, which every window of the editor
    // uses: its errors never reach the host's error handler.
    KivDisplayErrors::keepFrameworkDisplayFromProcessHandler();

    setConstrainer(this);
    setResizable(false, false);
    const float percent = float(std::min(userPrefs.mUIScale.value(), KivWindowSize::largestPercent));
    effectiveScale.store(
        KivWindowSize::forScale(hostScale.load(), percent * 0.01f, false, isAAX()).effectiveScale);
    requestedScale = effectiveScale.load();

    // Messages queued for an earlier editor are stale.
    processor.mEditorFifo.attachReceiver();
    processor.mEditorGLFifo.attachReceiver();
    processor.mEngineCreated.connectWithArgs(&KivAudioProcessorEditor::dspCreated, this);

    addPluginControls();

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

    // The undo and redo buttons follow the undo manager from now on, starting with its state now.
    auto& undoManager = processor.getUndoManager();
    undoManager.mUndoRedoState.connectWithArgs(&KivMainToolbar::updateUndoRedoEnable, mainToolbar.get(),
                                               ArgPlaceholder<1>{}, ArgPlaceholder<2>{});
    undoManager.sendUndoRedoState();

    const auto paginator = Ki_AdvPaginator.get();
    for (const auto& record : Ki_Parameters)
    {
        const auto index = record.index;
        const float fraction =
            ZYL0717ParameterFloatValueToPercentage(index, processor.getKivParameter(index).getRawValue());
        updateParameter(index, fraction, false);
        if (index == paginator)
        {
            currentAdvPage = unsigned(ZYL0717PercentageToParameterFloatValue(index, fraction));
            pageSlide.running.store(true);
            pageSlide.restartPending.store(true);
            pageSlide.progress.store(1.0f);
        }
    }

    // The engine's notice is posted only while an editor listens: a processor that built its
    // engine before this editor opened has its parameters in use already.
    runAvailabilityPass();

    hudControl->mValueSignal.connectWithArgs(&KivAudioProcessorEditor::hudValueChanged, this,
                                             ArgPlaceholder<1>{}, ArgPlaceholder<2>{});

    const bool focusOnClick = wantsKeyboardFocusOnClick();
    setWantsKeyboardFocus(focusOnClick);
    setMouseClickGrabsKeyboardFocus(focusOnClick);
    // The editor decides where the keyboard focus goes inside it (its traverser): a host's window
    // around it (the plug-in wrappers' own component) that is given the focus or clicked passes it on
    // to the editor when the editor takes it, and to nothing inside it otherwise. The framework's
    // traverser of that window would hand it to the first control on the screen (Drive) when keys are
    // entered on a double click.
    setFocusContainerType(FocusContainerType::keyboardFocusContainer);

    // Stored locks: a control that cannot be locked clears its parameter's stored lock.
    auto& pluginState = processor.getPluginState();
    const auto storedLocks = pluginState.getParameterLockStates();
    for (std::uint32_t i = 0; i < ZYL0717ParameterCount; ++i)
    {
        auto& control = *controls.at(i);
        control.setLocked(storedLocks[i]);
        const bool shown = control.mPainter->mDataMover.getStaged().locked;
        if (shown != storedLocks[i])
        {
            auto locks = pluginState.getParameterLockStates();
            locks[i] = shown;
            shareLockWithAlternates(locks, i, shown);
            pluginState.setParameterLockStates(locks);
        }
    }

    // A preference the store could not keep is told once; one that failed while the preferences
    // loaded (a repair, or the GPU mode above) is told now.
    userPrefs.storeFailed.connectWithArgs(&KivAudioProcessorEditor::preferenceNotStored, this, ArgPlaceholder<1>{});
    if (const auto& failure = userPrefs.lastStoreFailure())
        preferenceNotStored(*failure);

    setUpPageSlide(pageSlide);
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
    if (const int descriptor = windowVisibility.descriptor(); descriptor >= 0)
        LinuxEventLoop::registerFdCallback(descriptor, [this](int) { windowEventsArrived(); });
}

KivAudioProcessorEditor::~KivAudioProcessorEditor()
{
    stopTimer();
    if (const int descriptor = windowVisibility.descriptor(); descriptor >= 0)
        LinuxEventLoop::unregisterFdCallback(descriptor);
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
    // The render thread and Mesa's workers allocated the frame's large buffers from the C heap's
    // per-thread arenas; once freed, the allocator keeps those pages (its trim threshold grows with
    // the largest freed block), so every editor opened and closed left tens of MB resident. Once
    // this editor's members are gone too, the free pages go back to the system.
    MessageManager::callAsync([] { malloc_trim(0); });
}

void KivAudioProcessorEditor::installMessageHandlers()
{
    KivEditorMessages::audioSettingsOpenGL.store(
        [](KivAudioProcessorEditor& editor, const KivAudioSettings& settings,
           const std::weak_ptr<MeterMessaging>& channel)
        { editor.updateAudioSettingsOpenGL(settings, channel); });
    KivEditorMessages::audioSettings.store(
        [](KivAudioProcessorEditor& editor, const KivAudioSettings& settings)
        { editor.audioSettings = settings; });
    KivEditorMessages::tempo.store(
        [](KivAudioProcessorEditor& editor, double bpm, bool renderThread)
        {
            if (renderThread)
                KivSketchPublic::publish(editor.sketchHost.tempo, editor.sketchHost.tempoChanged, bpm);
        });
    KivEditorMessages::reset.store([](KivAudioProcessorEditor& editor)
                                   { editor.sketchHost.resetSketches(); });
}

bool KivAudioProcessorEditor::wantsKeyboardFocusOnClick() const
{
    return userPrefs.mDoubleClickKeyEntry.value() != KivUserPrefs::DoubleClickKeyEntry::DoubleClick;
}

void KivAudioProcessorEditor::mouseDown(const MouseEvent& e)
{
    const auto mods = e.mods;
    // A right click with Shift, Alt or Command (Ctrl here) held is a click like any other.
    if (mods.isPopupMenu() && !mods.isShiftDown() && !mods.isAltDown() && !mods.isCommandDown())
    {
        // The point in the root container's layout units, cut to whole units.
        const auto relative = e.getEventRelativeTo(&rootContainer).position;
        triggerContextMenu({Point<int>(int(relative.x), int(relative.y)), &rootContainer});
        return;
    }
    KivKeyboardFocusKeeper::give(*this, getWantsKeyboardFocus() && isEnabled() ? this : nullptr);
}

bool KivAudioProcessorEditor::hitTest(int x, int y)
{
    return !isPopupShowing() && Component::hitTest(x, y);
}

void KivAudioProcessorEditor::paint(Graphics&) {}

void KivAudioProcessorEditor::resized()
{
    if (getWidth() != windowSize.x || getHeight() != windowSize.y)
        setBounds(getX(), getY(), windowSize.x, windowSize.y);
    rootContainer.setTransform(AffineTransform::scale(effectiveScale.load() * hostScale.load()));
}

int KivAudioProcessorEditor::getControlParameterIndex(Component& component)
{
    // Option alone hides every parameter from the host's highlighting.
    if (ModifierKeys::currentModifiers.withoutMouseButtons() == ModifierKeys(ModifierKeys::altModifier))
        return -1;
    if (auto* control = dynamic_cast<KivControl*>(&component))
        return int(control->mParameterIndex);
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
    if (const auto ring = focusRingDataOf(focused))
        index = int(ring->parameterIndex);
    KivSketchPublic::publish(sketchHost.focusIndex, sketchHost.focusIndexChanged, index);
    keepKeysWithDialog(focused);
}

void KivAudioProcessorEditor::focusGained(FocusChangeType cause)
{
    focusGainedBy(*this, cause);
}

void KivAudioProcessorEditor::focusLost(FocusChangeType cause)
{
    focusLostBy(*this, cause);
}

void KivAudioProcessorEditor::focusOfChildComponentChanged(FocusChangeType cause)
{
    if (!hasKeyboardFocus(true))
        focusLeftWindow(cause);
}

bool KivAudioProcessorEditor::hostKeepsWindowFocus()
{
    // The window may lose the focus before a tick followed it into the host's window.
    return windowVisibility.focusIsInTopLevelNow(*this);
}

void KivAudioProcessorEditor::darkModeSettingChanged()
{
    systemDarkMode = readSystemDarkMode();
    // Auto picks up the new appearance; Off and On are applied again unchanged.
    setDarkMode(userPrefs.mDarkMode.value());
}

void KivAudioProcessorEditor::dspCreated()
{
    runAvailabilityPass();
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
