// The control rig: window, peer input, and the paint step.
#include "ControlRig.h"

#include "support/BuildPaths.h"
#include "tools/gltest/GLTestWindow.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace juce;

namespace controlrig
{
namespace
{
using Scaffold = KivSkiaComponent::Scaffold;

// Searches depth first by scaffold address, not by name or bounds. The pointer returned points
// into list, so it holds only while that list stays alive and unchanged; null means the component
// was not collected.
const Scaffold::ScaffoldWithData* findEntry(const std::vector<Scaffold::ScaffoldWithData>& list,
                                            const Scaffold* scaffold)
{
    for (const auto& entry : list)
    {
        if (entry.scaffold.get() == scaffold)
            return &entry;
        if (const auto* inner = findEntry(entry.data.children, scaffold))
            return inner;
    }
    return nullptr;
}

/** The frame data of a component outside any collected tree (not showing in a window): all of it
    visible, at its own origin. */
Scaffold::Data standaloneData(const Component& component)
{
    Scaffold::Data data;
    data.visible = component.isVisible();
    data.alpha = component.getAlpha();
    data.bounds = component.getBounds();
    const auto* focused = Component::getCurrentlyFocusedComponent();
    // Focus is 1 when the component itself has the keyboard focus, 2 when something nested inside
    // it has, 0 otherwise.
    data.focus = focused == &component ? 1 : (focused != nullptr && component.isParentOf(focused) ? 2 : 0);
    data.clip = Rectangle<float>(0.0f, 0.0f, float(component.getWidth()), float(component.getHeight()));
    return data;
}
} // namespace

// On failure the constructor returns early with mProblem set and mReady still false. Without a
// display, editor and processor stay null, so peer() may be used only once ready() is true.
Rig::Rig(int width, int height)
{
    if (!quandrel::gltest::ensureDisplay())
    {
        mProblem = quandrel::gltest::why();
        return;
    }
    // The framework must run before any component exists, and the editor needs its processor, so
    // these three are made in this order.
    framework = std::make_unique<ScopedJuceInitialiser_GUI>();
    processor = std::make_unique<KivAudioProcessor>();
    editor = std::make_unique<RigEditor>(*processor);
    editor->setOpaque(true);
    editor->setBounds(0, 0, width, height);
    editor->addToDesktop(0);
    editor->setVisible(true);
    if (editor->getPeer() == nullptr)
    {
        mProblem = "no window on the display";
        return;
    }
    mReady = true;
}

Rig::~Rig()
{
    // The editor goes first because it refers to the processor. It is null here when the
    // constructor found no display.
    if (editor != nullptr)
    {
        editor->removeFromDesktop();
        editor.reset();
    }
    // currentModifiers is shared by the whole process, so a button or key left held would
    // otherwise reach the next test.
    ModifierKeys::currentModifiers = ModifierKeys();
}

Point<float> Rig::peerPosition(Component& component, Point<float> local) const
{
    // The editor is the window's own content, so its coordinates are the peer's. For a direct,
    // untransformed child at (40, 30), local (5, 5) becomes (45, 35).
    return editor->getLocalPoint(&component, local);
}

Point<float> Rig::centreOf(const Component& component)
{
    return {component.getWidth() * 0.5f, component.getHeight() * 0.5f};
}

void Rig::mouseEvent(Component& component, Point<float> local, ModifierKeys mods)
{
    // Left in place after the event, unlike in key(), so that buttons stay held between a press
    // and its release.
    ModifierKeys::currentModifiers = mods;
    peer().handleMouseEvent(MouseInputSource::InputSourceType::mouse, peerPosition(component, local), mods,
                            MouseInputSource::defaultPressure, MouseInputSource::defaultOrientation,
                            clock.wallMilliseconds());
}

void Rig::moveTo(Component& component, Point<float> local, ModifierKeys mods)
{
    mouseEvent(component, local, mods.withoutMouseButtons());
}

void Rig::press(Component& component, Point<float> local, ModifierKeys mods, ModifierKeys buttonMods)
{
    // Button flags come from buttonMods alone and held keys from mods alone: shift plus right in
    // mods with left in buttonMods gives shift plus left.
    mouseEvent(component, local,
               mods.withoutMouseButtons().withFlags(buttonMods.getRawFlags() & ModifierKeys::allMouseButtonModifiers));
}

void Rig::dragTo(Component& component, Point<float> local, ModifierKeys mods, ModifierKeys buttonMods)
{
    // The same event as a press. The framework takes it as a drag because the button is already
    // down, so a press has to come first.
    press(component, local, mods, buttonMods);
}

void Rig::release(Component& component, Point<float> local, ModifierKeys mods)
{
    mouseEvent(component, local, mods.withoutMouseButtons());
}

void Rig::click(Component& component, Point<float> local, ModifierKeys mods, ModifierKeys buttonMods)
{
    clock.advanceMs(1000.0);
    moveTo(component, local, mods);
    press(component, local, mods, buttonMods);
    clock.advanceMs(20.0);
    release(component, local, mods);
    clock.advanceMs(20.0);
}

void Rig::clicks(Component& component, Point<float> local, int count, ModifierKeys mods)
{
    clock.advanceMs(1000.0);
    moveTo(component, local, mods);
    // With count 2 the presses fall 1000 and 1040 ms after the call and the clock ends 1080 ms on.
    // A count of 0 only moves the pointer.
    for (int i = 0; i < count; ++i)
    {
        press(component, local, mods);
        clock.advanceMs(20.0);
        release(component, local, mods);
        clock.advanceMs(20.0);
    }
}

void Rig::wheel(Component& component, Point<float> local, const MouseWheelDetails& details)
{
    // Sets no modifiers: currentModifiers stays as the last mouse or key step left it.
    peer().handleMouseWheel(MouseInputSource::InputSourceType::mouse, peerPosition(component, local),
                            clock.wallMilliseconds(), details);
}

bool Rig::key(const KeyPress& keyPress)
{
    ModifierKeys::currentModifiers = keyPress.getModifiers();
    const bool used = peer().handleKeyPress(keyPress);
    // This also clears mouse button flags, so after a key sent in mid-drag they return only with
    // the next dragTo().
    ModifierKeys::currentModifiers = ModifierKeys();
    return used;
}

bool Rig::key(int keyCode, ModifierKeys mods, juce_wchar character)
{
    return key(KeyPress(keyCode, mods, character));
}

void Rig::type(const String& text)
{
    for (auto c : text)
        key(KeyPress(int(c), ModifierKeys(), c));
}

std::unique_ptr<gfx::Surface> Rig::paint(KivSkiaComponent& component, float scale)
{
    // The frame data as the editor's timer collects it, from the top-level component down.
    std::vector<Scaffold::ScaffoldWithData> list;
    auto* top = component.getTopLevelComponent();
    // A component that is its own top level leaves the list empty and so gets the standalone data
    // below.
    if (top != &component && top != nullptr)
        KivSkiaComponent::buildScaffoldCollection(list, top, {});
    const auto* entry = findEntry(list, component.scaffold.get());
    const auto data = entry != nullptr ? entry->data : standaloneData(component);
    auto& scaffold = *component.scaffold;
    scaffold.UpdateData(data);

    // Rounds up so that a partly covered last column is kept: 33 wide at scale 1.5 is 49.5, so 50
    // pixels. An empty component still gets a 1 x 1 surface.
    const int width = std::max(1, int(std::ceil(float(component.getWidth()) * scale)));
    const int height = std::max(1, int(std::ceil(float(component.getHeight()) * scale)));
    auto surface = gfx::Surface::makeRaster(width, height);
    auto* canvas = surface->getCanvas();
    canvas->scale(scale, scale);
    canvas->save();
    // Cleared before the clip is set, so pixels outside the visible part are transparent too.
    canvas->clear(gfx::Color(0));
    const auto& clip = data.clip;
    canvas->clipRect(gfx::Rect::makeLTRB(clip.getX(), clip.getY(), clip.getRight(), clip.getBottom()), true);
    if (const auto painter = scaffold.painter.load())
        painter->skPaint(canvas);
    canvas->restore();
    return surface;
}

std::unique_ptr<gfx::Surface> Rig::paintTimes(KivSkiaComponent& component, float scale, int n)
{
    // Each frame gets a new surface, so only state held by the component or its painter carries
    // over. With n of 0 the result is null.
    std::unique_ptr<gfx::Surface> last;
    for (int i = 0; i < n; ++i)
        last = paint(component, scale);
    return last;
}

bool Rig::writePng(const gfx::Surface& surface, const File& file)
{
    Image image(Image::ARGB, surface.width(), surface.height(), true);
    {
        Image::BitmapData bits(image, Image::BitmapData::writeOnly);
        for (int y = 0; y < surface.height(); ++y)
            for (int x = 0; x < surface.width(); ++x)
            {
                const auto word = surface.pixelAt(x, y);
                // Both hold premultiplied ARGB; the framework's pixel keeps it in native order.
                std::memcpy(bits.getPixelPointer(x, y), &word, 4);
            }
    }
    file.getParentDirectory().createDirectory();
    // The output stream appends to an existing file, so an old picture would stay in front of the
    // new one.
    file.deleteFile();
    FileOutputStream out(file);
    return out.openedOk() && PNGImageFormat().writeImageToStream(image, out);
}

Colour colourOfPixel(std::uint32_t premultiplied)
{
    // The word holds alpha in its top byte, then red, green and blue: 0x80400000 is alpha 128 with
    // red 64, which unpremultiplies to a red of about 127.
    return Colour(PixelARGB(std::uint8_t(premultiplied >> 24), std::uint8_t(premultiplied >> 16),
                            std::uint8_t(premultiplied >> 8), std::uint8_t(premultiplied))
                      .getUnpremultiplied());
}

int pixelDistance(std::uint32_t a, std::uint32_t b)
{
    int largest = 0;
    // Alpha counts like the colours, and the result is the maximum, not the sum: 0xFF102030
    // against 0xFF142131 gives 4. The casts to int keep a negative difference from wrapping.
    for (int shift = 0; shift < 32; shift += 8)
        largest = std::max(largest, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return largest;
}

File pictureFolder()
{
    return File(String(quandrel::test::buildDir().string())).getChildFile("test-pictures");
}

} // namespace controlrig
