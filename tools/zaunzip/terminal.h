// The tool's only contact with the console: its arguments, whether stderr is
// a terminal, and reading a password without echo or an answer with it. One implementation per
// platform (terminal_posix.cpp, terminal_win32.cpp); the rest of the tool
// stays free of system headers.
#pragma once

#include <string>
#include <vector>

namespace morvane::zaunzip {

// Prepares the console for UTF-8 output and returns the arguments after the
// program name as UTF-16. On POSIX argv is taken as UTF-8; on Windows the
// wide command line is used so that no name is lost to the ANSI code page.
std::vector<std::u16string> StartConsole(int argc, char** argv);

// Whether stderr is an interactive terminal (a progress bar makes sense).
bool IsStderrTerminal();

// Shows prompt and reads one line from the controlling terminal with echo
// off, restoring the terminal's settings on every exit (Ctrl-C included).
// Returns false when the process has no terminal or input ends; nothing is
// read from stdin, so scripts never block here.
bool ReadPasswordFromTerminal(const std::u16string& prompt,
                              std::u16string& password);

// The same with echo on, for an answer the user may see.
bool ReadLineFromTerminal(const std::u16string& prompt, std::u16string& line);

}  // namespace morvane::zaunzip
