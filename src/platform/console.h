// The command line and the console of the process, for the launcher: UTF-8 arguments, and
// text in and out for the "--no-watch" start (the Windows build has no console of its own,
// so it borrows the parent's when there is one).
#pragma once

#include <string>
#include <vector>

namespace vorlix::platform {

// The program's arguments as UTF-8, without the program name. On Windows they are read
// from the wide command line; elsewhere from argv.
std::vector<std::string> arguments(int argc, char** argv);

// Writes UTF-8 text to standard output (attaching to the parent's console on Windows when
// standard output is not redirected); failures are ignored.
void write_stdout(const std::string& text);

// Waits for one line on standard input (or its end).
void read_stdin_line();

} // namespace vorlix::platform
