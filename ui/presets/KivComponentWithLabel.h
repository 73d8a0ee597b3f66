// The rows the preset dialogs are made of: a widget with a label painted to its left
// (KivComponentWithLabel, for the text fields and the tick box), the labelled text field
// (KivTextEditorWithLabel) and the row of the action and Cancel buttons (KivTextButtonRow).
#pragma once

#include "ui/controls/KivMetaComponent.h"
#include "ui/controls/KivTextButton.h"
#include "ui/controls/KivTextEditor.h"
#include "ui/graphics/KivComponent.h"

#include <memory>
#include <string>
#include <vector>

namespace juce
{

/** Paints a row's label left-aligned in the label rectangle and, for an optional field, the tag
    "Optional" right-aligned in the same rectangle. Everything is fixed when it is made, so the
    render thread reads it without locking. */
class KivLabelPainter : public KivSkiaComponent::PainterBase
{
  public:
    KivLabelPainter(KivSkiaComponent* row, std::string label, bool optional, Rectangle<int> labelRect)
        : PainterBase(row, 0), mLabel(std::move(label)), mOptional(optional), mLabelRect(labelRect)
    {
    }
    void skPaint(gfx::Canvas* canvas) override;

    const std::string mLabel;
    const bool mOptional;
    const Rectangle<int> mLabelRect;
};

/** A widget of type T (a visible child, placed once by its maker) with a painted label to its left.
    Message thread, except the painter. */
template <typename T>
class KivComponentWithLabel : public KivComponent
{
  public:
    using Painter = KivLabelPainter;

    /** The wrapped widget's tick; false without a widget. */
    bool update(bool force) override { return mComponent != nullptr && mComponent->update(force); }

    std::shared_ptr<T> mComponent;
    std::shared_ptr<Painter> mPainter;
};

/** A labelled text field; mEditor is the handle through which the dialog sets and reads the text. */
class KivTextEditorWithLabel : public KivComponentWithLabel<KivTextEditor>
{
  public:
    std::shared_ptr<KivTextEditor> mEditor;
};

/** The action button and the Cancel button side by side, in the places their maker gives them. */
class KivTextButtonRow : public KivMetaComponent
{
  public:
    std::vector<std::shared_ptr<KivTextButton>> mButtons;
    int mButtonWidth = 80;
    int mButtonHeight = 24;
    int mGap = 6;
    int mMargin = 8;
};

} // namespace juce
