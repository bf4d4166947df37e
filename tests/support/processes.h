#pragma once
// Other processes for the tests that need more than one: work run in forked children released
// together, and the dispatch driver spoken to line by line.

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace qv::test {

// Forks `count` children that wait for each other and then run `work` at the same moment; answers
// what each one's `work` returned, in the order the children were made. Call only while the test
// process runs a single thread.
std::vector<std::string> race_in_processes(int count, const std::function<std::string(int child)>& work);

// The built quorvale-dispatch with LOCALAPPDATA set, spoken to one line at a time.
class DriverProcess {
 public:
  explicit DriverProcess(const std::filesystem::path& local_app_data);
  ~DriverProcess();
  DriverProcess(const DriverProcess&) = delete;
  DriverProcess& operator=(const DriverProcess&) = delete;

  // Writes one line and reads the answer line (without its line feed); "" when the driver ended.
  std::string send(const std::string& line);
  // A request line for `op` with `payload_json`.
  std::string call(const std::string& op, const std::string& payload_json = "{}");
  // Closes the input and waits for the driver to end; its exit status.
  int finish();
  // Sends the driver `signal_number` and waits for it to end, the input still open; its exit
  // status (-1 when the signal ended it).
  int end_with(int signal_number);
  // Closes the driver's output, sends it `line` and waits for it to end, the input still open; its
  // exit status (-1 when a signal ended it).
  int end_with_output_closed(const std::string& line);

 private:
  pid_t pid_ = -1;
  int to_driver_ = -1;
  int from_driver_ = -1;
  std::string buffered_;
};

}  // namespace qv::test
