// The web page's pieces of wadpack on any bytes: compressed data comes back
// as it went in, damaged data is refused rather than misread, base64 turns
// back into what it encoded, and any player's page gives a page or the
// error that it is none, in both forms.
#include "fuzz/fuzz_support.h"
#include "tools/make/names.h"
#include "tools/media/web_page.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  fuzz::Check(tools::Inflate(tools::Deflate(bytes)) == bytes, "deflated bytes inflate otherwise");
  fuzz::Check(tools::FromBase64(tools::Base64(bytes)) == bytes, "base64 decodes otherwise");
  if (std::optional<std::string> inflated = tools::Inflate(bytes))
    fuzz::Check(tools::Inflate(tools::Deflate(*inflated)) == inflated, "inflated bytes differ");
  try {
    std::string page = tools::MakeWebPage(bytes, "player.html", "t", "archive");
    fuzz::Check(page.find(tools::kArchiveMarker) == std::string::npos ||
                    bytes.find(tools::kArchiveMarker) != std::string::npos,
                "a page with a marker left");
  } catch (const tools::ToolError&) {
  }
  try {
    tools::SeparatePage page = tools::MakeSeparatePage(bytes, "player.html", "t", "archive", "p");
    fuzz::Check(page.files.size() == 5, "a separate page without its five files");
  } catch (const tools::ToolError&) {
  }
  return 0;
}
