#include "commands/program_commands.hpp"

#include "base/encoding.hpp"
#include "base/json.hpp"
#include "commands/mini_window.hpp"
#include "commands/program_names.hpp"
#include "commands/replies.hpp"
#include "engine/engine.hpp"

namespace tidemark::commands {
namespace {

std::string write_text_map(const ProgramTextMap& map) {
    JsonWriter w;
    w.begin_object();
    for (const auto& [key, text] : map) w.field(key, text);
    w.end_object();
    return w.take();
}

WindowControl& window_of(const Call& call) {
    WindowControl* window = call.window();
    if (window == nullptr) throw Refusal{"No window"};
    return *window;
}

}  // namespace

std::string program_names(const Call& call) {
    return write_text_map(take(build_program_names(call.engine())));
}

std::string program_icons(const Call& call) {
    auto icons = take(call.engine().program_icons());
    ProgramTextMap pictures;
    for (const auto& icon : icons) {
        const std::string_view png(reinterpret_cast<const char*>(icon.png.data()), icon.png.size());
        pictures.insert_or_assign(icon.program, "data:image/png;base64," + base64_encode(png));
    }
    return write_text_map(pictures);
}

std::string ignored_programs(const Call& call) {
    return write_json_string_list(take(call.engine().ignored_programs()));
}

std::string ignore_program(const Call& call) {
    Engine& engine = call.engine();
    const std::string program = call.text("program");
    const bool remove_past = call.on_off("removePast");
    return write_json_string_list(take(engine.ignore_program(program, remove_past, call.now())));
}

std::string unignore_program(const Call& call) {
    Engine& engine = call.engine();
    return write_json_string_list(take(engine.unignore_program(call.text("program"))));
}

std::string enter_mini(const Call& call) {
    take(window_of(call).enter_mini());
    return kNullReply;
}

std::string exit_mini(const Call& call) {
    take(window_of(call).exit_mini());
    return kNullReply;
}

}  // namespace tidemark::commands
