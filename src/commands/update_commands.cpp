#include "commands/update_commands.hpp"

#include "base/json.hpp"
#include "update/updater.hpp"

namespace tidemark::commands {

std::string write_update_info(const update::UpdateInfo& info) {
    JsonWriter w;
    w.begin_object().field("version", info.version).field("notes", info.notes).end_object();
    return w.take();
}

std::string check_update(const Call& call) {
    update::Updater* updater = call.updater();
    if (updater == nullptr) return "null";
    auto found = updater->check();
    return found ? write_update_info(*found) : "null";
}

std::string install_update(const Call& call) {
    update::Updater* updater = call.updater();
    if (updater == nullptr) throw Refusal{"There is no update waiting."};
    take(updater->install());
    return "null";
}

}  // namespace tidemark::commands
