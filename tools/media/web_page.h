// A web page that plays an archive: the player's page (player, page script
// and glyph atlas already inside, made by the build) with the title and the
// archive filled in. The one-file page needs nothing else, so it plays from
// a file opened in the browser as well as from any server; the separate form
// is the same page with its style, script, WebAssembly and archive in files
// beside it, so a server may forbid inline scripts and styles.
//
// The player's page holds the WebAssembly, and a one-file page the archive,
// compressed (zlib's format, which browsers inflate themselves) and in
// base64.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/media/render.h"
#include "tools/media/tape.h"

namespace tools {

// The markers in the player's page that a page made from it fills in.
inline constexpr std::string_view kTitleMarker = "@@TITLE@@";
inline constexpr std::string_view kArchiveMarker = "@@ARCHIVE@@";
// Where the attract tape goes; a page without one leaves it empty.
inline constexpr std::string_view kAttractMarker = "@@ATTRACT@@";
// How the page draws the screen, as JSON (PageLook); a page without it draws
// 8-pixel cells, square pixels and blinking.
inline constexpr std::string_view kLookMarker = "@@LOOK@@";

// Standard base64 (RFC 4648, with padding), and back; the decoder skips
// white space and stops at the padding.
std::string Base64(std::string_view bytes);
std::string FromBase64(std::string_view text);

// Bytes compressed in zlib's format at its best level, and back; Inflate
// gives nothing for damaged data.
std::string Deflate(std::string_view bytes);
std::optional<std::string> Inflate(std::string_view bytes);

// Text made safe inside HTML elements and double-quoted attribute values.
std::string HtmlEscape(std::string_view text);

// The steps of a key tape as the page plays them in its attract loop: a
// JSON array of key numbers (model/keys.h), {"wait": MS} and {"until": TEXT,
// "within": MS} objects; what a tape checks (expect) or marks is left out.
std::string AttractScript(const std::vector<TapeStep>& steps);

// The page's look for a picture style (render.h): {"letterWidth":9,
// "aspect":1.35,"ice":true}, the height of a screen pixel over its width.
std::string PageLook(const PictureStyle& style);

// The player's page with `title` (UTF-8), `archive` and the attract loop's
// `attract` (AttractScript, or "" for none) filled in; ToolError naming
// `player_file` when a marker is missing, as in a damaged page.
std::string MakeWebPage(std::string_view player_page, const std::string& player_file,
                        const std::string& title, std::string_view archive,
                        const std::string& attract = "", const std::string& look = "{}");

struct SeparatePage {
  std::string html;
  std::vector<std::pair<std::string, std::string>> files;  // name beside the page, bytes
};

// The page in its separate form: the files are named after the page's own
// file name without its extension (`stem`): STEM.css, STEM.js, STEM.wasm,
// STEM.wad (the archive as it is) and STEM.svg (the icon).
SeparatePage MakeSeparatePage(std::string_view player_page, const std::string& player_file,
                              const std::string& title, std::string_view archive,
                              const std::string& stem, const std::string& attract = "",
                              const std::string& look = "{}");

// Where an installed or built wadpack finds the player's page, or "" when
// this wadpack was built without the player.
std::filesystem::path PlayerPagePath();

}  // namespace tools
