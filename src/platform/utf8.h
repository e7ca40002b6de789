// UTF-8 helpers shared by every layer: text inside the program is UTF-8 `std::string`.
// Paths go through `to_path`/`from_path` because `std::filesystem::path::string()` uses
// the ANSI code page on Windows and would mangle non-ASCII folder names.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vorlix::utf8 {

// Builds a filesystem path from UTF-8 text.
std::filesystem::path to_path(std::string_view text);
// The UTF-8 text of a filesystem path (native separators kept).
std::string from_path(const std::filesystem::path& path);

// Copies `bytes`, dropping every byte that is not part of a well-formed UTF-8 sequence.
std::string drop_invalid(std::string_view bytes);
// Copies `bytes`, replacing every ill-formed sequence by U+FFFD.
std::string replace_invalid(std::string_view bytes);
// True when `bytes` is well-formed UTF-8.
bool valid(std::string_view bytes);

// Appends one code point (up to U+10FFFF) in UTF-8.
void append(std::string& out, char32_t code_point);

// Decodes bytes in code page 866 (the OEM Cyrillic code page of console programs).
// Every byte maps to exactly one character, so this never fails.
std::string from_cp866(std::string_view bytes);
// Decodes bytes in code page 1251 (the ANSI Cyrillic code page, also the console's on a
// system set to use it there). Every byte maps to exactly one character.
std::string from_cp1251(std::string_view bytes);
// Decodes what a console program wrote in `code_page`: 1251 and 65001 (UTF-8, ill-formed
// sequences replaced by U+FFFD) as such, 866 and every page without a table of its own as
// 866, which is how all console output was read before the page was asked for.
std::string from_console(std::string_view bytes, unsigned code_page);

// The number of characters (code points) of UTF-8 text. A byte outside a well-formed
// sequence counts as one character (as it becomes one U+FFFD when the text is sent), so a
// cut to n characters is never more than 4n bytes, whatever the input.
std::size_t characters(std::string_view text);
// The first `n` characters (code points) of UTF-8 text; all of it when it is shorter.
std::string first_characters(std::string_view text, std::size_t n);

// ASCII-only lower case; non-ASCII bytes are left alone.
std::string ascii_lower(std::string_view text);
// Lower case of the scripts the program meets in names: Latin (with Latin-1 letters) and
// Cyrillic; other characters are left alone.
std::string lower(std::string_view text);

} // namespace vorlix::utf8
