// KivWindowSize: the rule that turns the host's scale, the user's window size in percent and the pane
// state into the editor's pixel size and the factor its unscaled layout is drawn at, and the record
// of the sizes applied that the render thread draws its frames by.
#pragma once

#include <cstdint>
#include <mutex>

namespace KivWindowSize
{

/** Unscaled widths of the window with the advanced pane closed and open, and its height. */
inline constexpr int closedBaseWidth = 466;
inline constexpr int openBaseWidth = 826;
inline constexpr int baseHeight = 428;
/** Narrowest window in pixels; AAX hosts get a wider minimum. */
inline constexpr int smallestWidth = 100;
inline constexpr int smallestWidthAAX = 453;
/** Smallest fraction a bounds request can ask for (just below 80 %, in single precision). */
inline constexpr float smallestRequestedScale = 0.79999995f;
/** Largest window size percent used or stored: above every size step, and it keeps the layout
    images of a doubled host scale within the largest texture. */
inline constexpr int largestPercent = 400;
/** Widest window in pixels (the largest texture side of common OpenGL drivers). */
inline constexpr int largestWidth = 16384;

struct Result
{
    int width = 0;
    int height = 0;
    float effectiveScale = 0.0f; ///< width / base / hostScale
};

inline int baseWidth(bool advancedPaneOpen) noexcept { return advancedPaneOpen ? openBaseWidth : closedBaseWidth; }

/** Whether a host scale can be used: finite and above 0. */
bool isUsableHostScale(float hostScale) noexcept;

/** The size for a scale fraction u (1 = 100 %, at most 4) at a usable host scale. */
Result forScale(float hostScale, float u, bool advancedPaneOpen, bool aax) noexcept;

/** The same for a window of a given effective scale (the pane switch keeps the effective scale and
    changes the base width). */
Result forEffectiveScale(float hostScale, float effectiveScale, bool advancedPaneOpen, bool aax) noexcept;

/** A percent rounded to a whole number, halves away from zero, and kept at most largestPercent. */
int wholePercent(float percent) noexcept;

/** The two-decimal scale fraction a bounds request of requestedWidth pixels asks for. */
float scaleForRequestedWidth(int requestedWidth, float hostScale, bool advancedPaneOpen) noexcept;

/** Whether a window of this size lies within an area of maxWidth x maxHeight pixels. */
bool fitsWithin(const Result& size, int maxWidth, int maxHeight) noexcept;

/** The largest window of the rule's shape (its height following its width) within an area of
    maxWidth x maxHeight pixels, the screen's work area: the size itself when it fits. A screen
    smaller than the smallest window still gets the smallest window. */
Result fitWithin(const Result& size, int maxWidth, int maxHeight, float hostScale, bool advancedPaneOpen,
                 bool aax) noexcept;

/** The window size a step of "Enlarge Interface" or "Shrink Interface" leads to from percent, or
    percent when that way is closed: steps of 20 below 140, of 60 from 140 up; no enlarging from 200,
    no shrinking below 81. */
int sizeStep(int percent, bool enlarge) noexcept;

/** A window size the editor applied, with the host scale and the effective scale it is drawn at. */
struct Applied
{
    int width = 0;
    int height = 0;
    float hostScale = 1.0f;
    float effectiveScale = 0.0f;
    bool operator==(const Applied&) const = default;
};

/** The pixels the framework gives a window side of this many units at a display scale: the
    smallest whole number of pixels that holds it. */
int pixelsFor(int units, double displayScale) noexcept;

/** The window size the editor applied last and the one before it, handed from the message thread
    to the render thread as one. A frame's pixel size is the viewport the framework took from the
    window before the frame began; the editor may have applied another size and its scales since.
    The frame looks its size up here rather than reading the scales on their own. */
class AppliedSizes
{
  public:
    /** Message thread, before the window takes the size. The same size again changes nothing. */
    void apply(const Applied& size);

    struct ForFrame
    {
        /** The size applied last: the scales a frame draws at. */
        Applied size;
        /** The frame's pixels are those of the size applied before it and not of the last: the
            framework took them before the last size was applied, and takes the new ones for the
            next frame. */
        bool stale = false;
    };
    /** Render thread: what a frame of pixelWidth x pixelHeight at the display scale draws. */
    ForFrame forFrame(int pixelWidth, int pixelHeight, double displayScale) const;

  private:
    mutable std::mutex mutex;
    Applied last;
    Applied before;
};

} // namespace KivWindowSize
