#pragma once
// The restore that a preview staged and that `restore` awaits.

#include "db/json_args.h"

#include <filesystem>
#include <string>

namespace qv {

struct StagedRestore {
  std::string token;                  // a new v4 UUID, 36 characters
  std::filesystem::path staged_path;  // staging/restore-<token>.sqlite
  Json preview;                       // the archive's metadata with employeeCount and shiftCount
};

}  // namespace qv
