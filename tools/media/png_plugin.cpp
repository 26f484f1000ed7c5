// The picture plugin's entry points (see png_plugin.h).
#include "tools/media/png_plugin.h"

#include <ansilove.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// Renders the cells with libansilove; the picture is then in ctx.png. 0 on
// success. The DOS aspect of 9-pixel letters is libansilove's own (720 x 400
// resampled to 720 x 540, as the reference renderer's -d draws it); that of
// 8-pixel letters is left to StretchRows, since libansilove would stretch
// 640 x 400 to 640 x 540, which is no 4:3 screen.
int Draw(ansilove_ctx& ctx, const char* cells_file, int columns, int letter_width, int flags,
         char* error, std::size_t error_size) {
  ansilove_options options{};
  if (ansilove_init(&ctx, &options) != 0) {
    std::snprintf(error, error_size, "libansilove cannot start");
    return 1;
  }
  options.columns = static_cast<std::int16_t>(columns);
  options.font = ANSILOVE_FONT_CP437;
  options.bits = static_cast<std::uint8_t>(letter_width == 9 ? 9 : 8);
  options.icecolors = (flags & tools::kDrawIceColours) != 0;
  options.dos = letter_width == 9 && (flags & tools::kDrawDosAspect) != 0;
  if (ansilove_loadfile(&ctx, cells_file) != 0 || ansilove_binary(&ctx, &options) != 0) {
    std::snprintf(error, error_size, "%s", ansilove_error(&ctx));
    return 1;
  }
  return 0;
}

// Reads the drawn picture as `format` pixels; 0 on success.
int ReadDrawn(const ansilove_ctx& ctx, png_image& image, std::uint32_t format,
              std::vector<unsigned char>& pixels, char* error, std::size_t error_size) {
  image = {};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, ctx.png.buffer,
                                        static_cast<std::size_t>(ctx.png.length))) {
    std::snprintf(error, error_size, "the drawn picture cannot be read: %s", image.message);
    return 1;
  }
  image.format = format;
  pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    std::snprintf(error, error_size, "the drawn picture cannot be read: %s", image.message);
    return 1;
  }
  return 0;
}

// The 640 x 400 picture at 640 x 480 by whole rows: row Y shows row
// Y * 400 / 480 (rounded down) of the drawing, so one row of pixels in five is
// drawn twice and nothing is blurred, as the GIFs do (gif.h).
int StretchRows(const ansilove_ctx& ctx, const char* png_file, char* error,
                std::size_t error_size) {
  png_image image;
  std::vector<unsigned char> pixels;
  if (ReadDrawn(ctx, image, PNG_FORMAT_RGB, pixels, error, error_size) != 0) return 1;
  const std::size_t stride = static_cast<std::size_t>(image.width) * 3;
  const std::size_t height = image.height, tall = height * 6 / 5;
  std::vector<unsigned char> stretched;
  stretched.reserve(stride * tall);
  for (std::size_t y = 0; y < tall; ++y) {
    const auto* row = pixels.data() + y * height / tall * stride;
    stretched.insert(stretched.end(), row, row + stride);
  }
  image.height = static_cast<png_uint_32>(tall);
  if (!png_image_write_to_file(&image, png_file, 0, stretched.data(), 0, nullptr)) {
    std::snprintf(error, error_size, "%s", image.message);
    return 1;
  }
  return 0;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int wadpack_draw_png(
    const char* cells_file, int columns, int letter_width, int flags, const char* png_file,
    char* error, std::size_t error_size) {
  ansilove_ctx ctx{};
  int failed = Draw(ctx, cells_file, columns, letter_width, flags, error, error_size);
  if (!failed && letter_width != 9 && (flags & tools::kDrawDosAspect) != 0) {
    failed = StretchRows(ctx, png_file, error, error_size);
  } else if (!failed && ansilove_savefile(&ctx, png_file) != 0) {
    std::snprintf(error, error_size, "%s", ansilove_error(&ctx));
    failed = 1;
  }
  ansilove_clean(&ctx);
  return failed;
}

extern "C" __attribute__((visibility("default"))) int wadpack_draw_glyphs(
    const char* cells_file, int columns, unsigned char* pixels, std::size_t pixels_size,
    char* error, std::size_t error_size) {
  ansilove_ctx ctx{};
  int failed = Draw(ctx, cells_file, columns, 8, 0, error, error_size);
  if (!failed) {
    png_image image;
    std::vector<unsigned char> grey;
    failed = ReadDrawn(ctx, image, PNG_FORMAT_GRAY, grey, error, error_size);
    if (!failed && static_cast<std::size_t>(image.width) * image.height != pixels_size) {
      std::snprintf(error, error_size, "the drawn picture is %u x %u pixels", image.width,
                    image.height);
      failed = 1;
    }
    if (!failed)
      for (std::size_t i = 0; i < pixels_size; ++i) pixels[i] = grey[i] != 0;
    if (image.opaque) png_image_free(&image);
  }
  ansilove_clean(&ctx);
  return failed;
}

static_assert(sizeof(tools::DrawPngFunction(&wadpack_draw_png)) > 0);
static_assert(sizeof(tools::DrawGlyphsFunction(&wadpack_draw_glyphs)) > 0);
