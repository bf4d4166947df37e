#pragma once
// The bytes of the two TrueType fonts every PDF export embeds, built into the program.

#include <span>

namespace qv::exports {

// Noto Sans Regular: Latin, Greek, Cyrillic and the common punctuation.
std::span<const unsigned char> primary_font_bytes();
// Noto Sans SC Thin: Chinese, kana, arrows and other symbols the primary font lacks.
std::span<const unsigned char> fallback_font_bytes();

}  // namespace qv::exports
