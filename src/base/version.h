#pragma once
// The program's version text, taken from the build's project version (CMakeLists.txt).

#include <string_view>

#ifndef QV_PROGRAM_VERSION
#error "QV_PROGRAM_VERSION comes from the build: build through CMake"
#endif

namespace qv {

inline constexpr std::string_view kProgramVersion = QV_PROGRAM_VERSION;

}  // namespace qv
