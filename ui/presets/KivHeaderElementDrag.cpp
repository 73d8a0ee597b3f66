// KivHeaderElement: re-ordering the presets of a user section by dragging a row, the drop line, and
// the rewrite of the user preset file.
#include "ui/presets/KivHeaderElement.h"

#include "platform/canvas/Drawing2D.h"
#include "ui/presets/KivPresetUserFile.h"

#include <stdexcept>

namespace juce
{

void KivHeaderElement::DraggableElement::Painter::skPaint(gfx::Canvas* canvas)
{
    if (!mShowLine.load())
        return;
    const float w = float(scaffold->data.bounds.getWidth());
    const float y = float(mLineY.load());
    gfx::Paint line(scaffold->findColorInPalette(KivLookAndFeel::themeColorId).getARGB());
    line.style = gfx::Paint::Style::stroke;
    line.strokeWidth = 3.0f;
    canvas->drawLine(0.0f, y, w, y, line);
}

KivHeaderElement::DraggableElement::DraggableElement(std::vector<std::shared_ptr<KivPresetElement>> rows)
    : mPresetElements(std::move(rows)), mPainter(std::make_shared<Painter>(this))
{
    setPainter(mPainter);
    setInterceptsMouseClicks(false, false);
    setWantsKeyboardFocus(false);
    setVisible(false);
}

KivHeaderElement::DraggableElement::~DraggableElement() = default;

// Compares the dragged row's moved top with each row's middle. Take four rows of 20 at y 21, 41,
// 61 and 81. Row 0 dragged down by 25 has its top at 46, beyond row 0's middle (31) but not row
// 1's (51), which gives slot 2, before row 2. Row 3 dragged up by 30 has its top at 51 and stops
// at row 1 too, but gives slot 1.
std::optional<std::uint32_t> KivHeaderElement::DraggableElement::dropSlot() const
{
    const auto n = std::uint32_t(mPresetElements.size());
    const auto d = mDraggedIndex;
    // Also covers a section without rows, where the idle index 0 is already out of range.
    if (d >= n)
        return std::nullopt;
    const int dy = mDragOffset.y;
    const int top = mPresetElements[d]->getY() + dy;
    // Moving down, the row lands after the row it stops at, so the count starts one higher; moving
    // up, it lands before it.
    std::uint32_t s = dy >= 0 ? 1u : 0u;
    bool stopped = false;
    for (const auto& row : mPresetElements)
    {
        if (top <= row->getY() + row->getHeight() / 2)
        {
            stopped = true;
            break;
        }
        ++s;
    }
    // Slots d and d + 1 are the gaps on either side of the dragged row, so both leave it where it
    // is.
    if (!stopped || s == d || s == d + 1)
        return std::nullopt;
    return s;
}

void KivHeaderElement::DraggableElement::showDropLine()
{
    const auto slot = dropSlot();
    if (slot.has_value())
    {
        const auto s = *slot;
        // Row positions are the section's and the line's are the overlay's, so the overlay's own y
        // of 20 comes off: a row at 61 puts the line at 41. The slot past the last row uses the
        // overlay's bottom edge. The position is stored before the flag, so a paint that sees the
        // flag newly set has the new y.
        mPainter->mLineY.store(s < mPresetElements.size() ? mPresetElements[s]->getY() - getY() : getHeight());
    }
    mPainter->mShowLine.store(slot.has_value());
    skiaRepaint();
}

void KivHeaderElement::DraggableElement::endDrag()
{
    setVisible(false);
    mDraggedIndex = 0;
    mIsDragging = false;
    mDragOffset = {};
    mPainter->mShowLine.store(false);
}

void KivHeaderElement::dragStep(const std::string& uuid, const MouseEvent& e)
{
    auto& overlay = *mDraggableElement;
    // The row is looked up only until a drag has started; later steps just move the offset.
    if (!overlay.mIsDragging)
    {
        const auto& presets = mController->mPresets;
        std::optional<std::uint32_t> found;
        for (std::size_t i = 0; i < presets.size() && !found; ++i)
            if (presets[i].uuid.toStdString() == uuid)
                found = std::uint32_t(i);
        // A row whose preset the controller no longer lists (a re-read is about to rebuild the
        // list) starts no drag.
        if (found.has_value())
        {
            // The subtraction is unsigned, so a preset listed before this section wraps to a huge
            // number and fails the test below, as one after the section does. At least two rows
            // are needed for there to be another place to drop.
            const std::uint32_t local = *found - mFirstPresetIndex;
            const auto n = std::uint32_t(overlay.mPresetElements.size());
            if (local < n && n >= 2)
            {
                overlay.mDraggedIndex = local;
                overlay.mIsDragging = true;
                overlay.setVisible(true);
            }
        }
    }
    // Measured from the press each time, not added up, so rounding errors do not build up over a
    // long drag.
    overlay.mDragOffset = {0, roundToInt(e.position.y - e.mouseDownPosition.y)};
    overlay.showDropLine();
}

void KivHeaderElement::dropStep()
{
    auto& overlay = *mDraggableElement;
    if (!mIsFactorySection && overlay.mIsDragging && !overlay.mPresetElements.empty())
    {
        if (const auto slot = overlay.dropSlot())
        {
            const auto d = overlay.mDraggedIndex;
            // The slot counts the dragged row, the target does not. Row 0 dropped at slot 2 goes
            // to target 1; row 3 dropped at slot 1 keeps target 1.
            const auto target = *slot > d ? *slot - 1 : *slot;
            const auto index = std::size_t(mFirstPresetIndex) + d;
            if (index < mController->mPresets.size())
            {
                const auto uuid = mController->mPresets[index].uuid.toStdString();
                // endDrag resets the dragged index, so the uuid is copied first. The drag is over
                // before the rewrite because the re-read that follows can lead to a rebuild of the
                // list; the overlay is not used again after it.
                overlay.endDrag();
                moveInUserFile(uuid, target);
                return;
            }
        }
    }
    overlay.endDrag();
}

void KivHeaderElement::movePresetInDocument(nlohmann::json& document, const std::string& uuid, std::uint32_t target)
{
    // A document without these members is left unchanged and raises no error. The contains() tests
    // matter because operator[] on a non-const object would insert a missing key.
    if (!document.is_object() || !document.contains("QDB1") || !document["QDB1"].is_object() ||
        !document["QDB1"].contains("sections"))
        return;
    auto& sections = document["QDB1"]["sections"];
    if (!sections.is_array())
        throw std::runtime_error("KivHeaderElement: \"sections\" is not an array");
    // Every section is checked before any is changed, so a failure leaves the document whole.
    struct Move
    {
        nlohmann::json* presets;
        std::size_t from;
    };
    // The pointers stay valid because the second pass changes only the insides of the "presets"
    // arrays, never the sections that hold them.
    std::vector<Move> moves;
    for (auto& section : sections)
    {
        if (!section.is_object() || !section.contains("presets"))
            continue;
        auto& presets = section["presets"];
        if (!presets.is_array())
            throw std::runtime_error("KivHeaderElement: \"presets\" is not an array");
        for (std::size_t i = 0; i < presets.size(); ++i)
        {
            const auto& entry = presets[i];
            if (!entry.is_object())
                throw std::runtime_error("KivHeaderElement: a preset entry is not an object");
            const auto member = entry.find("uuid");
            // The type is tested first because get would throw on a uuid that is not a string.
            if (member != entry.end() && member->is_string() && member->get<std::string>() == uuid)
            {
                // A match was found, so size() is at least 1 and the subtraction cannot wrap. In
                // an array of four the highest target is 3, the end once the entry is out.
                if (std::size_t(target) > presets.size() - 1)
                    throw std::runtime_error("KivHeaderElement: the section has fewer presets than the target");
                moves.push_back({&presets, i});
                break;
            }
        }
    }
    for (const auto& move : moves)
    {
        // Copied out before the erase destroys it. Moving A in [A, B, C, D] to target 1 leaves [B,
        // C, D] and then gives [B, A, C, D].
        auto entry = (*move.presets)[move.from];
        move.presets->erase(move.presets->begin() + std::ptrdiff_t(move.from));
        move.presets->insert(move.presets->begin() + std::ptrdiff_t(target), std::move(entry));
    }
}

void KivHeaderElement::moveInUserFile(const std::string& uuid, std::uint32_t target)
{
    if (mController->mPresets.empty())
        return;
    const auto file = mController->getUserPresetFile();
    if (file == File() || !file.existsAsFile())
        return;
    // The lock, the re-read inside it and the atomic replacement are the writer's; a failure leaves
    // the file as it was, and then nothing is read again.
    const auto result = KivPresetUserFile::modify(file, KivPresetUserFile::WhenMissing::fail,
                                                  [&](nlohmann::json& document)
                                                  { movePresetInDocument(document, uuid, target); });
    if (result.wasOk())
        mController->ReparseCurrentFiles();
}

} // namespace juce
