// wadpack's ANSI art import on any bytes: a numbered-line error or exactly
// one screen of cells. The SAUCE record at the end, when there is one, reads
// back the same after it is written again, and a screen entry carrying it
// gives back the same cells and record.
#include "fuzz/fuzz_support.h"
#include "tools/make/names.h"
#include "tools/make/sauce.h"
#include "tools/make/screen_sources.h"

namespace {

void CheckSauce(std::string_view bytes) {
  std::optional<tools::SauceRecord> read = tools::ReadSauce(bytes);
  if (!read) return;
  fuzz::Check(read->art_size <= bytes.size() - tools::kSauceSize,
              "the art reaches into the record");
  std::string written = tools::SauceBytes(*read);
  std::optional<tools::SauceRecord> again = tools::ReadSauce("\x1a" + written);
  fuzz::Check(again.has_value(), "a written record is not read");
  fuzz::Check(again->title == read->title && again->artist == read->artist &&
                  again->group == read->group && again->date == read->date &&
                  again->file_size == read->file_size && again->data_type == read->data_type &&
                  again->file_type == read->file_type && again->info == read->info &&
                  again->flags == read->flags && again->font == read->font &&
                  again->comments == read->comments,
              "a written record reads back otherwise");
  fuzz::Check(again->art_size == 1, "a written comment block is not found");
  std::string cells(4000, 'x');
  std::optional<tools::ScreenArt> art =
      tools::ScreenArtOf(tools::ScreenImageWithSauce(cells, "\x1a" + written));
  if (read->width == 0 || read->width == 80)
    fuzz::Check(art && art->cells == cells && art->trailer == "\x1a" + written,
                "a screen does not carry its record");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CheckSauce(bytes);
  try {
    std::string cells = tools::CellsFromAnsi(bytes, "fuzz.ans");
    fuzz::Check(cells.size() == 4000, "ANSI art gave other than one screen of cells");
  } catch (const tools::ToolError&) {
  }
  return 0;
}
