// The picture plugin's one entry point (see png_plugin.h).
#include "tools/png_plugin.h"

#include <ansilove.h>

#include <cstdio>

// C linkage keeps the name unmangled and default visibility exports it, so the symbol can be
// looked up by the string in kDrawPngSymbol.
extern "C" __attribute__((visibility("default"))) int wadpack_draw_png(const char* cells_file,
                                                                       int columns,
                                                                       const char* png_file,
                                                                       char* error,
                                                                       std::size_t error_size) {
  ansilove_ctx ctx{};
  ansilove_options options{};
  if (ansilove_init(&ctx, &options) != 0) {
    std::snprintf(error, error_size, "libansilove cannot start");
    return 1;
  }
  options.columns = columns;
  options.font = ANSILOVE_FONT_CP437;
  options.bits = 8;
  int failed = 0;
  // The chain stops at the first call that fails: load, then render, then save, so no PNG is saved
  // from cells that did not load or render.
  if (ansilove_loadfile(&ctx, cells_file) != 0 || ansilove_binary(&ctx, &options) != 0 ||
      ansilove_savefile(&ctx, png_file) != 0) {
    // The reason is read from the context, so this comes before ansilove_clean.
    std::snprintf(error, error_size, "%s", ansilove_error(&ctx));
    failed = 1;
  }
  ansilove_clean(&ctx);
  return failed;
}

static_assert(sizeof(tools::DrawPngFunction(&wadpack_draw_png)) > 0);
