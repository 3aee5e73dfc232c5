// The tool's only contact with the console: its arguments, whether stderr is
// a terminal and how wide it is, binary standard output, the system's path
// separator, and questions asked on the terminal. One implementation per
// platform (terminal_posix.cpp, terminal_win32.cpp); the rest of the tool
// stays free of system headers.
#pragma once

#include <string>
#include <vector>

namespace morvane::zaunzip {

// Prepares the console for UTF-8 output, makes an interrupt (Ctrl-C,
// SIGTERM) remove the output in progress before the process ends, and
// returns the arguments after the program name as UTF-16. On POSIX argv is
// taken as UTF-8; on Windows the wide command line is used so that no name
// is lost to the ANSI code page.
std::vector<std::u16string> StartConsole(int argc, char** argv);

// Whether stderr is an interactive terminal (a progress bar makes sense).
bool IsStderrTerminal();

// The width of the terminal on stderr in columns; 80 when it is unknown.
int StderrColumns();

// Makes standard output carry bytes unchanged (Windows would turn "\n" into
// "\r\n").
void SetStdoutBinary();

// The separator of the system's paths, for showing engine paths ("\").
char SystemSeparator();

// Whether symbolic links from Unix archives are recreated as links: on
// POSIX, where they are the system's own; Windows gets the small files that
// hold their targets.
bool RestoresSymLinks();

// Shows prompt and reads one line from the controlling terminal, with echo
// off for secrets; the terminal's settings come back on every exit (Ctrl-C
// included). Returns false when the process has no terminal or input ends;
// nothing is read from stdin, so scripts never block here.
bool AskOnTerminal(const std::u16string& prompt, bool echo, std::u16string& answer);

}  // namespace morvane::zaunzip
