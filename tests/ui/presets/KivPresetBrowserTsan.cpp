// ThreadSanitizer check of the preset browser's painters: a second thread paints every section's
// header bar and drop-line overlay and every row, as the render thread does, while this thread opens
// and closes sections, drags rows (the drop line follows), changes the selection and the favourite
// and lays the rows out again at new widths. No race may be reported.
#include "ui/presets/KivPresetComponent.h"

#include "platform/canvas/Drawing2D.h"
#include "ui/graphics/KivLookAndFeel.h"

#include "ui/presets/PresetControllerTestData.h"

#include <atomic>
#include <cstdio>
#include <thread>

using namespace juce;

// Builds the list and collects its painters on this thread, starts the painting thread, then
// changes the list until enough frames have overlapped the changes.
int main()
{
    ScopedJuceInitialiser_GUI framework;
    SharedResourcePointer<KivLookAndFeelWrapper> lookAndFeel;
    PresetControllerRig presets(PresetTestData::factoryText());
    auto document = nlohmann::json::parse(PresetTestData::userText());
    // Adds six rows with distinct uuids, "0" to "5", to the first user section, so that there are
    // several rows to drag, lay out and paint.
    for (int i = 0; i < 6; ++i)
    {
        const auto number = juce::String(i).toStdString();
        document["QDB1"]["sections"][0]["presets"].push_back(
            {{"name", "Extra"}, {"uuid", number}, {"note", "a note"}});
    }
    presets.writeUserFile(document.dump());
    // The list below is built from the controller, so the file just written has to be read before
    // that.
    presets.controller->ReparseCurrentFiles();

    KivPresetComponent list(presets.controller);
    list.setBounds(0, 0, 404, 10);
    // The call toggles, so a section that is already open must be skipped or it would be closed.
    for (auto& section : list.mHeaderElements)
        if (!presets.controller->mSections[section->mSectionIndex].isOpen)
            section->toggleSectionOpenness();
    list.resizeIfNeeded();

    // Shared pointers to the painters are copied before the thread starts. The vector does not
    // change after that, so the painting thread can walk it without a lock and never touches the
    // component tree.
    std::vector<std::shared_ptr<KivSkiaComponent::PainterBase>> painters;
    for (auto& section : list.mHeaderElements)
    {
        painters.push_back(section->mPainter);
        painters.push_back(section->mDraggableElement->mPainter);
        for (auto& row : section->mPresetElements)
            painters.push_back(row->mPainter);
    }

    std::atomic<bool> stop{false};
    std::atomic<long> frames{0};
    std::thread render(
        [&]
        {
            // The surface is created and used on the painting thread alone, so a reported race
            // concerns the painters and not the canvas.
            auto surface = gfx::Surface::makeRaster(404, 60);
            while (!stop.load())
            {
                for (auto& painter : painters)
                    painter->skPaint(surface->getCanvas());
                frames.fetch_add(1);
            }
        });
    // Waits for one complete pass over the painters, so that the changes below run against a
    // thread that is really painting.
    while (frames.load() == 0)
        std::this_thread::yield();

    auto& user = *list.mHeaderElements.front();
    auto& overlay = *user.mDraggableElement;
    // Puts the overlay into its dragging state directly, as no mouse events are sent here.
    overlay.mIsDragging = true;
    overlay.setVisible(true);
    const auto count = unsigned(presets.controller->mPresets.size());
    int changes = 0;
    // Runs until there have been at least 300 changes and at least 50 frames since the start. If
    // 300 changes are done after 10 frames, the loop goes on until the other 40 are painted.
    for (const long start = frames.load(); changes < 300 || frames.load() - start < 50; ++changes)
    {
        list.mHeaderElements[std::size_t(changes) % list.mHeaderElements.size()]->toggleSectionOpenness();
        overlay.mDraggedIndex = unsigned(changes % 3);
        // The vertical offset runs from -20 to 19 and starts again, so the drop line moves both up
        // and down.
        overlay.mDragOffset = {0, (changes % 40) - 20};
        overlay.showDropLine();
        presets.controller->SelectPresetAt(unsigned(changes) % count, KivPresetControllerBase::Broadcast, true);
        // The favourite changes on each tenth pass: pass 0 picks preset 0, pass 10 preset 1, pass
        // 20 preset 2, wrapping at the number of presets.
        if (changes % 10 == 0)
            presets.controller->SetFavoritePreset(unsigned(changes / 10) % count);
        // Cycles through the widths 300, 350 and 400, so the rows are laid out anew on each pass.
        user.getHeightForWidth(300 + changes % 3 * 50);
        lookAndFeel->lookAndFeel.setDarkMode(changes % 2 == 0 ? KivUserPrefs::DarkMode::On : KivUserPrefs::DarkMode::Off);
    }
    stop.store(true);
    // The thread must be joined before the surrounding locals go, because it uses them by
    // reference and destroying a joinable std::thread ends the program.
    render.join();
    std::printf("%d changes, %ld frames\n", changes, frames.load());
    // The exit code here does not depend on what was painted. A race is reported by
    // ThreadSanitizer, which sets a failing exit status itself.
    return 0;
}
