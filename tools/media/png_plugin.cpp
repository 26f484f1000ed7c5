// The picture plugin's entry points (see png_plugin.h).
#include "tools/media/png_plugin.h"

#include <ansilove.h>
#include <png.h>

#include <cstdio>
#include <vector>

namespace {

// Renders the cells with libansilove; the picture is then in ctx.png. 0 on success.
int Draw(ansilove_ctx& ctx, const char* cells_file, int columns, char* error,
         std::size_t error_size) {
  ansilove_options options{};
  if (ansilove_init(&ctx, &options) != 0) {
    std::snprintf(error, error_size, "libansilove cannot start");
    return 1;
  }
  options.columns = columns;
  options.font = ANSILOVE_FONT_CP437;
  options.bits = 8;
  if (ansilove_loadfile(&ctx, cells_file) != 0 || ansilove_binary(&ctx, &options) != 0) {
    std::snprintf(error, error_size, "%s", ansilove_error(&ctx));
    return 1;
  }
  return 0;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int wadpack_draw_png(const char* cells_file,
                                                                       int columns,
                                                                       const char* png_file,
                                                                       char* error,
                                                                       std::size_t error_size) {
  ansilove_ctx ctx{};
  int failed = Draw(ctx, cells_file, columns, error, error_size);
  if (!failed && ansilove_savefile(&ctx, png_file) != 0) {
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
  int failed = Draw(ctx, cells_file, columns, error, error_size);
  if (!failed) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, ctx.png.buffer,
                                          static_cast<std::size_t>(ctx.png.length))) {
      std::snprintf(error, error_size, "the drawn picture cannot be read: %s", image.message);
      failed = 1;
    } else {
      image.format = PNG_FORMAT_GRAY;
      std::vector<unsigned char> grey(PNG_IMAGE_SIZE(image));
      if (static_cast<std::size_t>(image.width) * image.height != pixels_size) {
        std::snprintf(error, error_size, "the drawn picture is %u x %u pixels", image.width,
                      image.height);
        png_image_free(&image);
        failed = 1;
      } else if (!png_image_finish_read(&image, nullptr, grey.data(), 0, nullptr)) {
        std::snprintf(error, error_size, "the drawn picture cannot be read: %s", image.message);
        failed = 1;
      } else {
        for (std::size_t i = 0; i < pixels_size; ++i) pixels[i] = grey[i] != 0;
      }
    }
  }
  ansilove_clean(&ctx);
  return failed;
}

static_assert(sizeof(tools::DrawPngFunction(&wadpack_draw_png)) > 0);
static_assert(sizeof(tools::DrawGlyphsFunction(&wadpack_draw_glyphs)) > 0);
