// The preset browser panel in a desktop window over a preset controller with a scratch home: the
// factory file of the controller tests, a user file of the test's choosing, the message loop run on
// request, and the panel's requests, closes and popup flags recorded.
#pragma once

#include "ui/presets/KivPresetView.h"

#include "PresetControllerTestData.h"
#include "ui/controls/ControlRig.h"

#include <juce_events/juce_events.h>

#include <memory>
#include <string>
#include <vector>

namespace juce
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}

namespace presetview
{
using nlohmann::json;

/** Runs what the message loop holds (asynchronous updates, menu windows). */
inline void pump()
{
    for (int i = 0; i < 500 && juce::dispatchNextMessageOnSystemQueue(true); ++i)
    {
    }
}

/** A user preset entry. */
inline json entry(const std::string& name, const std::string& uuid, const std::string& note = {})
{
    json e = {{"name", name}, {"uuid", uuid}, {"values", {{"11", -3.0}}}, {"extra", {{"kept", true}}}};
    if (!note.empty())
        e["note"] = note;
    return e;
}

/** A user file: a root key of another product, the favourite, section "User" with A, B, C and
    section "More" with D. */
inline json userDocument()
{
    return {{"OTHER", {{"keep", 1}}},
            {"QDB1",
             {{"favorite", "u-b"},
              {"sections", json::array({{{"section", "User"}, {"presets", json::array({entry("A", "u-a", "first"),
                                                                                         entry("B", "u-b"),
                                                                                         entry("C", "u-c")})}},
                                        {{"section", "More"}, {"presets", json::array({entry("D", "u-d")})}}})}}}};
}

/** Records what the panel asks of the editor. */
struct Requests : KivSignals::Trackable
{
    void request(juce::KivModalViewer::ModalSettings s) { requests.push_back(s); }
    void close() { ++closes; }
    void popup(bool showing) { popups.push_back(showing); }

    std::vector<juce::KivModalViewer::ModalSettings> requests;
    int closes = 0;
    std::vector<bool> popups;
};

/** The panel at the editor's origin, 404 x 376, shown. */
struct ViewRig
{
    ViewRig(controlrig::Rig& windowIn, const std::string& userText, const std::string& factoryText)
        : window(windowIn), presets(factoryText)
    {
        if (!userText.empty())
        {
            presets.writeUserFile(userText);
            presets.controller->ReparseCurrentFiles();
        }
        view = std::make_shared<juce::KivPresetView>(presets.controller);
        view->setBounds(0, 0, 404, 376);
        window.editor->addChildComponent(view.get());
        view->setVisible(true);
        flush();
    }
    ~ViewRig()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        pump();
        if (view != nullptr)
            window.editor->removeChildComponent(view.get());
    }

    /** Connects the panel's three signals to the recorder. */
    void record()
    {
        view->openModalSignal.connectWithArgs(&Requests::request, &log, ArgPlaceholder<1>());
        view->closeViewSignal.connectWithArgs(&Requests::close, &log);
        view->popupShowingSignal.connectWithArgs(&Requests::popup, &log, ArgPlaceholder<1>());
    }
    /** Delivers pending rebuilds and messages. */
    void flush()
    {
        pump();
        view->handleUpdateNowIfNeeded();
    }

    juce::KivPresetComponent& list() const { return *view->mPresetComponent; }
    juce::KivHeaderElement& section(std::size_t i) const { return *list().mHeaderElements.at(i); }
    juce::KivPresetElement& row(std::size_t s, std::size_t r) const { return *section(s).mPresetElements.at(r); }
    std::string file() const { return PresetTestFolder::read(presets.userFile()); }
    unsigned selection() const { return presets.controller->mCurrentSelection.get(); }

    controlrig::Rig& window;
    PresetControllerRig presets;
    std::shared_ptr<juce::KivPresetView> view;
    Requests log;
};

} // namespace presetview
