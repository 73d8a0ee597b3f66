// The text half of the 2D drawing layer: faces, fonts, shaping, glyph runs, glyph drawing and
// paragraphs. Include this header for all of it.
//
// The editor's text code was designed against Skia. Its types map to ours as follows:
//
// | Skia                                          | here                                            |
// |-----------------------------------------------|-------------------------------------------------|
// | SkTypeface, MakeFromData, MakeFromFile        | gfx::Typeface, makeFromData, makeFromFile       |
// | SkTypeface::makeClone, SkFontArguments        | Typeface::makeClone with Typeface::Coordinate   |
// | SkFont, SkFontMetrics                         | gfx::Font, gfx::FontMetrics (Font.h)            |
// | SkFontMgr::RefDefault, matchFamilyStyle(Character) | gfx::FontManager (FontManager.h)           |
// | SkFontStyle                                   | gfx::FontStyle                                  |
// | SkShaper, its run iterators and RunHandler    | gfx::Shaper (Shaper.h)                          |
// | SkTextBlob, SkTextBlobBuilder                 | gfx::TextBlob, gfx::TextBlobBuilder (TextBlob.h) |
// | SkCanvas::drawTextBlob, drawSimpleText        | gfx::drawTextBlob, gfx::drawSimpleText (TextDraw.h) |
// | SkFont::getPaths                              | gfx::glyphsPath, Font::getPath                  |
// | skia::textlayout::FontCollection              | gfx::FontCollection (FontCollection.h)          |
// | skia::textlayout::TypefaceFontProvider        | gfx::TypefaceFontProvider                       |
// | skia::textlayout::ParagraphBuilder, Paragraph | gfx::ParagraphBuilder, gfx::Paragraph           |
// | skia::textlayout::ParagraphStyle, TextStyle   | gfx::ParagraphStyle, gfx::TextStyle (ParagraphStyle.h) |
#pragma once

#include "platform/text/Font.h"
#include "platform/text/FontCollection.h"
#include "platform/text/FontManager.h"
#include "platform/text/GlyphCache.h"
#include "platform/text/Paragraph.h"
#include "platform/text/ParagraphBuilder.h"
#include "platform/text/ParagraphStyle.h"
#include "platform/text/Shaper.h"
#include "platform/text/TextBlob.h"
#include "platform/text/TextDraw.h"
#include "platform/text/Typeface.h"
#include "platform/text/Utf8.h"
