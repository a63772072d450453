#include "platform/program_command.hpp"

#include <algorithm>
#include <array>

namespace tidemark {
namespace {

enum class Family { Python, Java, Node, Shell, Perl, Ruby, Other };

struct Interpreter {
    std::string_view stem;
    Family family;
};

constexpr std::array<Interpreter, 24> kInterpreters{{
    {"python", Family::Python}, {"pythonw", Family::Python}, {"pypy", Family::Python},
    {"java", Family::Java},     {"javaw", Family::Java},     {"node", Family::Node},
    {"nodejs", Family::Node},   {"bash", Family::Shell},     {"sh", Family::Shell},
    {"dash", Family::Shell},    {"zsh", Family::Shell},      {"ksh", Family::Shell},
    {"mksh", Family::Shell},    {"fish", Family::Shell},     {"perl", Family::Perl},
    {"ruby", Family::Ruby},     {"php", Family::Other},      {"lua", Family::Other},
    {"luajit", Family::Other},  {"tclsh", Family::Other},    {"wish", Family::Other},
    {"gjs", Family::Other},     {"Rscript", Family::Other},  {"pwsh", Family::Other},
}};

std::string_view base_name(std::string_view path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::optional<Family> family_of(std::string_view name) {
    name = base_name(name);
    size_t end = name.size();
    while (end > 0 && (name[end - 1] == '.' || (name[end - 1] >= '0' && name[end - 1] <= '9'))) {
        --end;
    }
    std::string_view stem = name.substr(0, end);
    for (const Interpreter& i : kInterpreters) {
        if (i.stem == stem) return i.family;
    }
    return std::nullopt;
}

// Options whose value is the next argument, and options after which the
// code to run is given inline (so there is no script to name).
struct OptionRules {
    std::span<const std::string_view> with_value;
    std::span<const std::string_view> inline_code;
};

constexpr std::string_view kPythonValue[] = {"-W", "-X", "-Q"};
constexpr std::string_view kPythonInline[] = {"-c"};
constexpr std::string_view kJavaValue[] = {"-cp",
                                           "-classpath",
                                           "--class-path",
                                           "-p",
                                           "--module-path",
                                           "--upgrade-module-path",
                                           "--add-modules",
                                           "--add-opens",
                                           "--add-exports",
                                           "--add-reads",
                                           "--patch-module",
                                           "--limit-modules"};
constexpr std::string_view kNodeValue[] = {
    "-r",           "--require", "--import", "--loader",    "--experimental-loader",
    "--input-type", "--title",   "-C",       "--conditions"};
constexpr std::string_view kNodeInline[] = {"-e", "--eval", "-p", "--print"};
constexpr std::string_view kShellValue[] = {"-o", "+o", "-O", "+O"};
constexpr std::string_view kShellInline[] = {"-c"};
constexpr std::string_view kPerlValue[] = {"-I", "-M", "-m", "-x"};
constexpr std::string_view kPerlInline[] = {"-e", "-E"};
constexpr std::string_view kRubyValue[] = {"-I", "-r", "-C", "-E"};
constexpr std::string_view kRubyInline[] = {"-e"};
constexpr std::string_view kOtherInline[] = {"-e", "-c", "-Command", "-command"};

OptionRules rules_for(Family family) {
    switch (family) {
        case Family::Python:
            return {kPythonValue, kPythonInline};
        case Family::Java:
            return {kJavaValue, {}};
        case Family::Node:
            return {kNodeValue, kNodeInline};
        case Family::Shell:
            return {kShellValue, kShellInline};
        case Family::Perl:
            return {kPerlValue, kPerlInline};
        case Family::Ruby:
            return {kRubyValue, kRubyInline};
        case Family::Other:
            return {{}, kOtherInline};
    }
    return {};
}

bool in(std::span<const std::string_view> list, std::string_view arg) {
    return std::ranges::find(list, arg) != list.end();
}

std::string simple_class_name(std::string_view main_class) {
    size_t slash = main_class.find_last_of('/');  // "module/pkg.Main"
    if (slash != std::string_view::npos) main_class = main_class.substr(slash + 1);
    size_t dot = main_class.find_last_of('.');
    return std::string(dot == std::string_view::npos ? main_class : main_class.substr(dot + 1));
}

}  // namespace

bool is_interpreter(std::string_view name) { return family_of(name).has_value(); }

std::optional<InterpretedTarget> interpreted_target(std::string_view interpreter,
                                                    std::span<const std::string> args) {
    std::optional<Family> family = family_of(interpreter);
    if (!family) return std::nullopt;
    const OptionRules rules = rules_for(*family);
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool has_next = i + 1 < args.size();
        if (arg == "--") {
            if (!has_next || args[i + 1].empty()) return std::nullopt;
            return InterpretedTarget{std::string(base_name(args[i + 1])), args[i + 1]};
        }
        if (arg.empty() || arg == "-") return std::nullopt;  // reads its input
        if (arg[0] != '-' && arg[0] != '+') {
            if (*family == Family::Java) return InterpretedTarget{simple_class_name(arg), {}};
            if (base_name(arg).empty()) return std::nullopt;
            return InterpretedTarget{std::string(base_name(arg)), arg};
        }
        if (in(rules.inline_code, arg)) return std::nullopt;
        if (*family == Family::Python && arg == "-m" && has_next) {
            return InterpretedTarget{args[i + 1], {}};
        }
        if (*family == Family::Java && arg == "-jar" && has_next) {
            return InterpretedTarget{std::string(base_name(args[i + 1])), args[i + 1]};
        }
        if (*family == Family::Java && (arg == "-m" || arg == "--module") && has_next) {
            return InterpretedTarget{simple_class_name(args[i + 1]), {}};
        }
        if (in(rules.with_value, arg)) ++i;
    }
    return std::nullopt;
}

}  // namespace tidemark
