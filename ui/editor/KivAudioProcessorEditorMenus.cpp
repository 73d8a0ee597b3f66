// The editor's menus: the context menu, the sub-menus shown alone and the handler of every choice.
#include "ui/editor/KivAudioProcessorEditor.h"
#include "ui/menus/KivSubMenus.h"

namespace juce
{

void KivAudioProcessorEditor::triggerContextMenu(ContextMenuData data)
{
    menuRequests.emplace_back(data, false);
}

void KivAudioProcessorEditor::triggerSubMenu(ContextMenuData data, KivPopupMenu)
{
    menuRequests.emplace_back(data, true);
}

KivPopupMenu KivAudioProcessorEditor::buildPrefSubMenu()
{
    KivPrefMenuContext context;
    context.openedGPUMode = gpuAcceleration;
    context.gpuIsOk = gpuIsOk()();
    return KivSubMenus::buildPrefSubMenu(userPrefs, context);
}

KivPopupMenu KivAudioProcessorEditor::buildLangSubMenu()
{
    return KivSubMenus::buildLangSubMenu(userPrefs.mLanguage.value(), Ki_LanguageSupport);
}

KivPopupMenu KivAudioProcessorEditor::buildDiagSubMenu()
{
    return {};
}

void KivAudioProcessorEditor::popupMenuFinishedCallback(int, KivAudioProcessorEditor* editor, PopupInfo)
{
    if (editor != nullptr)
        editor->setPopupShowing(false);
}

} // namespace juce
