// The 2D drawing layer: raster surfaces over memory, a canvas with saved states, layers, transforms
// and clips, paths, paints, gradient and picture shaders, blurred drawing and drop shadows, over Cairo.
// Include this header for all of it.
//
// The editor's drawing code was designed against Skia. Its types map to ours as follows:
//
// | Skia                                   | here                                                  |
// |----------------------------------------|-------------------------------------------------------|
// | SkCanvas                               | gfx::Canvas (Canvas.h)                                |
// | SkSurface, SkSurfaces::WrapPixels      | gfx::Surface, Surface::makeRasterDirect (Surface.h)   |
// | SkPath, SkPath::Make, SkPathFillType   | gfx::Path, Path::make, gfx::FillType (Path.h)         |
// | SkPath::conicTo, SkClipOp::kDifference | gfx::conicTo, gfx::clipOutPath (PathOps.h)            |
// | SkPaint                                | gfx::Paint (Paint.h)                                  |
// | SkShader, SkGradientShader::MakeLinear | gfx::Shader, Shader::makeLinearGradient (Shader.h)    |
// | SkImage::makeShader, SkTileMode        | Shader::makeImage, gfx::TileMode                      |
// | SkImageFilter, SkImageFilters::DropShadow | gfx::ImageFilter, ImageFilter::makeDropShadow (Effects.h) |
// | SkMaskFilter::MakeBlur                 | gfx::MaskFilter::makeBlur (Effects.h)                 |
// | SkBlurMask::ConvertRadiusToSigma       | gfx::blurRadiusToSigma (Blur.h)                       |
// | SkImage, SkImages::DeferredFromEncodedData | gfx::Image, Image::decode (Image.h)              |
// | sk_sp<T>                               | std::shared_ptr<const T> (surfaces: std::unique_ptr)  |
// | SkPoint, SkRect, SkMatrix              | gfx::Point, gfx::Rect, gfx::Matrix (Geometry.h)       |
// | SkColor                                | gfx::Color, ARGB in 32 bits (Color.h)                 |
// | SkBlendMode                            | gfx::BlendMode (Paint.h)                              |
#pragma once

#include "platform/canvas/Blur.h"
#include "platform/canvas/Canvas.h"
#include "platform/canvas/Color.h"
#include "platform/canvas/Effects.h"
#include "platform/canvas/Geometry.h"
#include "platform/canvas/Image.h"
#include "platform/canvas/Paint.h"
#include "platform/canvas/Path.h"
#include "platform/canvas/Shader.h"
#include "platform/canvas/Surface.h"
