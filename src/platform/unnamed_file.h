#pragma once
// A file written into a folder the user chose, without a name until it is whole: a process killed
// while writing it leaves nothing the user sees in that folder. Then it takes its name in one step.

#include <filesystem>
#include <optional>

namespace qv::platform {

class UnnamedFile {
 public:
  // A new file in `folder` (the current folder when empty), readable and writable as the umask
  // allows. Unnamed where the file system can keep a file without a name; elsewhere under a hidden
  // working name ".quorvale-<new id>.pending" in the folder. nullopt when neither can be made.
  // Working files and folder markers that a killed process left in the folder are removed first.
  static std::optional<UnnamedFile> create(const std::filesystem::path& folder);

  ~UnnamedFile();
  UnnamedFile(UnnamedFile&& other) noexcept;
  UnnamedFile& operator=(UnnamedFile&&) = delete;
  UnnamedFile(const UnnamedFile&) = delete;
  UnnamedFile& operator=(const UnnamedFile&) = delete;

  // A path through which a writer that insists on a path opens this file (truncating it is fine).
  const std::filesystem::path& path() const { return path_; }

  enum class Publication {
    published,
    failed,
    not_regular_file,  // the name shows something else than a regular file, which stays
  };

  // Flushes the file to disk, gives it the name `destination` (in the folder it was made in),
  // replacing a regular file of that name (or a link to one) and taking over that file's
  // permissions, and flushes the folder. Anything else of that name (a folder, a device, a pipe, a
  // socket, a link to none of these or to nothing) is never replaced. When it cannot publish, the
  // folder holds what it held before, unless only the last flush of the folder failed (the file
  // has its name then).
  Publication publish(const std::filesystem::path& destination);

 private:
  UnnamedFile(int fd, std::filesystem::path path, bool working_name)
      : fd_(fd), path_(std::move(path)), working_name_(working_name) {}

  int fd_ = -1;
  std::filesystem::path path_;
  bool working_name_ = false;  // path_ is a name in the folder, removed unless published
};

}  // namespace qv::platform
