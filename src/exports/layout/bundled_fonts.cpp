#include "exports/layout/bundled_fonts.h"

// The files are pulled in by the assembler: as C arrays a 10 MB font takes minutes to compile.
// The build names them (cmake/exports.cmake) and rebuilds this file when the packages change.
#if !defined(QV_FONT_PRIMARY_FILE) || !defined(QV_FONT_FALLBACK_FILE)
#error "the build must name the font files"
#endif

asm(".section .rodata.qv_pdf_fonts,\"a\",@progbits\n"
    ".balign 16\n"
    "qv_primary_font_begin:\n"
    ".incbin \"" QV_FONT_PRIMARY_FILE "\"\n"
    "qv_primary_font_end:\n"
    ".balign 16\n"
    "qv_fallback_font_begin:\n"
    ".incbin \"" QV_FONT_FALLBACK_FILE "\"\n"
    "qv_fallback_font_end:\n"
    ".previous\n");

extern "C" {
extern const unsigned char qv_primary_font_begin[] asm("qv_primary_font_begin");
extern const unsigned char qv_primary_font_end[] asm("qv_primary_font_end");
extern const unsigned char qv_fallback_font_begin[] asm("qv_fallback_font_begin");
extern const unsigned char qv_fallback_font_end[] asm("qv_fallback_font_end");
}

namespace qv::exports {

std::span<const unsigned char> primary_font_bytes() { return {qv_primary_font_begin, qv_primary_font_end}; }
std::span<const unsigned char> fallback_font_bytes() { return {qv_fallback_font_begin, qv_fallback_font_end}; }

}  // namespace qv::exports
