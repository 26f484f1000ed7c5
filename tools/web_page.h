// One self-contained web page that plays an archive: the player's page
// (player, page script and glyph atlas already inside, made by the build)
// with the title and the archive filled in. The page needs nothing else, so
// it plays from a file opened in the browser as well as from any server.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tools {

// The markers in the player's page that a page made from it fills in.
inline constexpr std::string_view kTitleMarker = "@@TITLE@@";
inline constexpr std::string_view kArchiveMarker = "@@ARCHIVE@@";

// Standard base64 (RFC 4648, with padding).
std::string Base64(std::string_view bytes);

// Text made safe inside HTML elements and double-quoted attribute values.
std::string HtmlEscape(std::string_view text);

// The player's page with `title` (UTF-8) and `archive` filled in; ToolError
// naming `player_file` when a marker is missing, as in a damaged page.
std::string MakeWebPage(std::string_view player_page, const std::string& player_file,
                        const std::string& title, std::string_view archive);

// Where an installed or built wadpack finds the player's page, or "" when
// this wadpack was built without the player.
std::filesystem::path PlayerPagePath();

}  // namespace tools
