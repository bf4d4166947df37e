#pragma once
// The start-up sequence of the desktop program.

namespace qv::shell {

// Answers --help and --version on standard output (status 0) and ends. Otherwise resolves the data
// folder, takes the single-instance guard (or hands over to the running instance), creates the
// application state, builds the configuration on an 8 MiB start-up thread and runs the window
// until it closes. Answers the process's exit status: 0, or 101 when start-up stops (the reason is
// on standard error).
int run(int argc, char** argv);

}  // namespace qv::shell
