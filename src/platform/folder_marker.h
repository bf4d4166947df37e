#pragma once
// A hidden, private, empty file made under a new name in a folder, to recognise that folder under
// another path: the name shows there and nowhere else. Device and inode numbers cannot, where the
// folder is seen through another file system (an overlay whose upper folder it is, a FUSE
// passthrough, an NFS mount of a local folder), which gives it numbers of its own.

#include "platform/files.h"

#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace qv::platform {

class FolderMarker {
 public:
  // The marker's name. A process killed while it held one leaves it; being a working-file name,
  // the next export into that folder removes it (UnnamedFile).
  static constexpr WorkingFilePattern kName{".quorvale-", ".marker", {}};

  // A marker in `folder` (the current folder when empty), locked like a working file while it
  // exists. nullopt when it cannot be made: the folder is missing or cannot be written.
  static std::optional<FolderMarker> create(const std::filesystem::path& folder);

  // Removes the marker.
  ~FolderMarker();
  FolderMarker(FolderMarker&& other) noexcept;
  FolderMarker& operator=(FolderMarker&&) = delete;
  FolderMarker(const FolderMarker&) = delete;
  FolderMarker& operator=(const FolderMarker&) = delete;

  // Whether one of `folders` is the marked folder, however its path reaches it. nullopt when that
  // cannot be told, because the marker was taken away meanwhile and so was found nowhere.
  std::optional<bool> shows_in_one_of(std::span<const std::filesystem::path> folders) const;

 private:
  FolderMarker(int folder, int file, std::string name) : folder_(folder), file_(file), name_(std::move(name)) {}

  int folder_ = -1;
  int file_ = -1;
  std::string name_;
};

}  // namespace qv::platform
