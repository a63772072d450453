// Which program a command line runs. For most programs that is the
// executable itself; an interpreter (Python, Java, Node, a shell, Perl,
// Ruby...) runs the script or main class named on its command line, and
// that is the program a user knows. Used for running processes and for the
// command lines of desktop entries alike, so the two agree.
//
// Pure; safe from any thread.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tidemark {

// True when the file name `name` (no folder) is a known interpreter:
// "python3.11", "java", "node", "bash", "perl5.36"...; trailing version
// digits and dots are not looked at.
bool is_interpreter(std::string_view name);

// What an interpreter's command line runs.
struct InterpretedTarget {
    std::string name;  // the script's file name, the jar's, the module's or the main class's
    std::string path;  // the script or jar as written on the command line; empty otherwise
};

// The script, jar, module or main class that `args` (the arguments after
// the interpreter's own name) make the interpreter `interpreter` run;
// nothing when it runs code given inline ("-c", "-e") or reads its input.
std::optional<InterpretedTarget> interpreted_target(std::string_view interpreter,
                                                    std::span<const std::string> args);

}  // namespace tidemark
