#pragma once
// Native file dialogs as the operations see them. The window opens real dialogs on its main
// thread; the dispatch driver and the tests answer from a script.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qv {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot
};

class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  // The chosen destination, or nullopt when the user cancels.
  virtual std::optional<std::filesystem::path> save_file(const std::string& default_name, const FileFilter& filter) = 0;
  // The chosen file, or nullopt when the user cancels.
  virtual std::optional<std::filesystem::path> open_file(const FileFilter& filter) = 0;
};

// Answers every dialog with one prepared path (or cancels when it holds none).
class ScriptedFileDialogs final : public FileDialogs {
 public:
  void set_answer(std::optional<std::filesystem::path> answer) { answer_ = std::move(answer); }
  std::optional<std::filesystem::path> save_file(const std::string& default_name, const FileFilter&) override {
    last_default_name_ = default_name;
    return answer_;
  }
  std::optional<std::filesystem::path> open_file(const FileFilter&) override { return answer_; }
  const std::string& last_default_name() const { return last_default_name_; }

 private:
  std::optional<std::filesystem::path> answer_;
  std::string last_default_name_;
};

}  // namespace qv
