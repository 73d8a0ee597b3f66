// The "PluginState" element and its lock states.
#include "core/state/KivPluginState.h"

#include "core/parameters/KiParameters.h"
#include "platform/NeverDestroyed.h"

#include <nlohmann/json.hpp>

namespace juce
{

const char* const KivPluginState::tagName = "PluginState";
const char* const KivPluginState::currentVersion = "3.9.4";
const char* const KivPluginState::versionWhenMissing = "3.6.4";

// The attribute names are never destroyed: the editor and the host's state calls may still use them
// while the exit handlers run, and each name then keeps its text alive after the framework's string
// pool is gone.
namespace
{
const NeverDestroyed<Identifier> lastPresetRecordedName{"LastPresetRecorded"};
const NeverDestroyed<Identifier> advancedPaneIsOpenName{"AdvancedPaneIsOpen"};
const NeverDestroyed<Identifier> instantiationVersionName{"InstantiationVersion"};
const NeverDestroyed<Identifier> parameterLockStatesName{"ParameterLockStates"};
} // namespace

constinit const Identifier& KivPluginState::Attributes::lastPresetRecorded = lastPresetRecordedName.get();
constinit const Identifier& KivPluginState::Attributes::advancedPaneIsOpen = advancedPaneIsOpenName.get();
constinit const Identifier& KivPluginState::Attributes::instantiationVersion = instantiationVersionName.get();
constinit const Identifier& KivPluginState::Attributes::parameterLockStates = parameterLockStatesName.get();

KivPluginState::KivPluginState() : mElement(tagName)
{
    mElement.setAttribute(Attributes::lastPresetRecorded, String());
    mElement.setAttribute(Attributes::advancedPaneIsOpen, 0);
    mElement.setAttribute(Attributes::instantiationVersion, currentVersion);
    setParameterLockStates(LockStates{});
}

KivPluginState::~KivPluginState() = default;

void KivPluginState::setLastPresetRecorded(const String& uuid)
{
    setAttribute(Attributes::lastPresetRecorded, uuid);
}

String KivPluginState::getLastPresetRecorded() const
{
    return getAttribute(Attributes::lastPresetRecorded);
}

void KivPluginState::setAdvancedPaneOpen(bool open)
{
    std::lock_guard<std::mutex> guard(mLock);
    mElement.setAttribute(Attributes::advancedPaneIsOpen, open ? 1 : 0);
}

bool KivPluginState::isAdvancedPaneOpen() const
{
    // Read as the framework reads an integer (leading blanks, a minus sign, the digits that follow),
    // without its negation in int, which overflows for "-2147483648": any number but 0 opens the pane.
    auto p = getAttribute(Attributes::advancedPaneIsOpen).getCharPointer().findEndOfWhitespace();
    if (*p == '-')
        ++p;
    uint32 value = 0;
    while (*p >= '0' && *p <= '9')
        value = value * 10 + uint32(p.getAndAdvance() - '0');
    return value != 0;
}

String KivPluginState::getInstantiationVersion() const
{
    return getAttribute(Attributes::instantiationVersion);
}

void KivPluginState::setParameterLockStates(LockStates locks)
{
    // Keys are the decimal ids; the object keeps them in the lexicographic order of their texts.
    nlohmann::json object = nlohmann::json::object();
    for (size_t id = 0; id < ZYL0717ParameterCount; ++id)
        object[std::to_string(id)] = locks[id];
    setAttribute(Attributes::parameterLockStates, String::fromUTF8(object.dump().c_str()));
}

KivPluginState::LockStates KivPluginState::getParameterLockStates() const
{
    LockStates locks{};
    const auto text = getAttribute(Attributes::parameterLockStates).toStdString();
    if (text.empty() || text.size() > size_t(maximumLockStateBytes))
        return locks;

    const auto document = nlohmann::json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.is_object())
        return locks;

    // Read in id order and stop at the first entry that is missing or not a boolean.
    for (size_t id = 0; id < ZYL0717ParameterCount; ++id)
    {
        const auto entry = document.find(std::to_string(id));
        if (entry == document.end() || !entry->is_boolean())
            break;
        locks[id] = entry->get<bool>();
    }

    // A locked parameter also locks the parameter it is paired with (shown by one value, hidden by the
    // same one), so that the pair never splits across a preset change.
    for (const auto& record : Ki_Parameters)
        for (size_t list = 0; list < record.shownByValue.size() && list < record.hiddenByValue.size(); ++list)
            for (size_t j = 0; j < record.shownByValue[list].size() && j < record.hiddenByValue[list].size(); ++j)
            {
                const auto shown = record.shownByValue[list][j];
                const auto hidden = record.hiddenByValue[list][j];
                if (shown < ZYL0717ParameterCount && hidden < ZYL0717ParameterCount && locks[shown])
                    locks[hidden] = true;
            }
    return locks;
}

void KivPluginState::setAttribute(const Identifier& name, const String& value)
{
    std::lock_guard<std::mutex> guard(mLock);
    mElement.setAttribute(name, value);
}

String KivPluginState::getAttribute(const Identifier& name, const String& defaultValue) const
{
    std::lock_guard<std::mutex> guard(mLock);
    return mElement.getStringAttribute(name, defaultValue);
}

std::unique_ptr<XmlElement> KivPluginState::createCopy() const
{
    std::lock_guard<std::mutex> guard(mLock);
    return std::make_unique<XmlElement>(mElement);
}

void KivPluginState::replaceWith(const XmlElement& source)
{
    // Copy outside the lock so the lock is held only for the swap.
    XmlElement copy(source);
    std::lock_guard<std::mutex> guard(mLock);
    mElement = std::move(copy);
}

} // namespace juce
