// The preset dialogs' test fixture: a controller over a scratch home with a user file of two
// sections, the dialog's two signals recorded, and readers of what a dialog shows.
#pragma once

#include "ui/presets/KivPresetModal.h"

#include "PresetControllerTestData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace presetdialogs
{
using json = nlohmann::json;
using juce::KivPresetModal;
using Key = KivPresetModal::Key;
using ModalType = KivPresetModal::ModalType;

inline const juce::String settingURL = "https://example.invalid/quandrel/3.9.4?drv=2";

/** A user file: section "User" with "Warm Tape" (five members, the favourite) and "Mine", section
    "More" with "Elsewhere" and a second entry of Mine's uuid, another product's root key. */
inline json userDocument()
{
    json values = json::object();
    values["11"] = -3.0;
    json warm = {{"name", "Warm Tape"}, {"uuid", "u-warm"}, {"note", "tape note"},
                 {"url", "https://example.invalid/old"}, {"values", values}};
    json mine = {{"name", "Mine"}, {"uuid", "u-mine"}, {"note", "my note"}, {"values", values},
                 {"channels", json::array({json::array({2, 2})})}};
    json elsewhere = {{"name", "Elsewhere"}, {"uuid", "u-else"}, {"note", ""}, {"values", values}};
    return {{"OTHER", {{"keep", 1}}},
            {"QDB1",
             {{"favorite", "u-warm"},
              {"sections", json::array({{{"section", "User"}, {"presets", json::array({warm, mine})}},
                                        {{"section", "More"}, {"presets", json::array({elsewhere, mine})}}})}}}};
}

/** Records the dialog's close and dialog requests. */
struct DialogSignals : KivSignals::Trackable
{
    void attach(KivPresetModal& dialog)
    {
        dialog.closeModalsSignal.connectWithArgs(&DialogSignals::close, this, ArgPlaceholder<1>());
        dialog.openModalSignal.connectWithArgs(&DialogSignals::open, this, ArgPlaceholder<1>());
    }
    void close(unsigned levels) { closes.push_back(levels); }
    void open(juce::KivModalViewer::ModalSettings request) { opens.push_back(request); }

    std::vector<unsigned> closes;
    std::vector<juce::KivModalViewer::ModalSettings> opens;
};

/** The controller rig with the user file above written before the first read. */
struct DialogRig
{
    explicit DialogRig(const std::string& userText = userDocument().dump(4))
        : controller(PresetTestData::factoryText())
    {
        controller.writeUserFile(userText);
        controller.controller->ReparseCurrentFiles();
        controller.log.take();
    }

    juce::KivModalViewer::ModalSettings request(ModalType type, const std::string& uuid = {}) const
    {
        auto r = KivPresetModal::getModalSettingsForType(type);
        if (!uuid.empty())
            r.insertStringForKey(Key::UUID, uuid);
        return r;
    }

    /** Builds the dialog for the request with the current values, records its signals and gives it
        the preset browser's size, which lays it out. */
    std::shared_ptr<KivPresetModal> make(const juce::KivModalViewer::ModalSettings& r)
    {
        auto dialog = KivPresetModal::makeModal(controller.controller, controller.currentPlainValues(), settingURL, r);
        if (dialog != nullptr)
        {
            signals.attach(*dialog);
            dialog->setBounds(0, 0, 404, 376);
        }
        return dialog;
    }

    std::string fileText() const { return PresetTestFolder::read(controller.userFile()); }
    json fileDocument() const { return json::parse(fileText()); }

    PresetControllerRig controller;
    DialogSignals signals;
};

/** The text a text block's painter shows. */
inline juce::String shownText(const juce::KivTextBlock& block)
{
    const auto graf = block.painter->graf.load();
    return graf != nullptr && graf->paragraph != nullptr ? juce::String::fromUTF8(graf->paragraph->text().c_str())
                                                         : juce::String();
}

/** The message the dialog's error line shows; empty without one. */
inline juce::String errorShown(KivPresetModal& dialog)
{
    return dialog.mErrorBox != nullptr ? shownText(*dialog.mErrorBox) : juce::String();
}

/** The caption a button shows in its current state. */
inline juce::String captionOf(const juce::KivTextButton& button)
{
    juce::String caption;
    const auto& data = button.stateData.at(button.value);
    if (data != nullptr && data->textCache != nullptr)
        for (const auto& run : data->textCache->runs)
            caption += juce::String::fromUTF8(run.text.c_str());
    return caption;
}

/** The button row (the last row) of a dialog. */
inline juce::KivTextButtonRow& buttonsOf(KivPresetModal& dialog)
{
    return dynamic_cast<juce::KivTextButtonRow&>(*dialog.mComponents.back());
}

/** The title (the first row) of a dialog. */
inline juce::KivTextBlock& titleOf(KivPresetModal& dialog)
{
    return dynamic_cast<juce::KivTextBlock&>(*dialog.mComponents.front());
}

} // namespace presetdialogs
