// quorvale-schedule: the desktop program.

#include "shell/startup.h"

int main(int argc, char** argv) { return qv::shell::run(argc, argv); }
