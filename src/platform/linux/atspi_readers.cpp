#include "platform/linux/atspi_readers.hpp"

#include <cstring>

namespace tidemark::atspi_reply {
namespace {

using Texts = std::pair<const char*, const char*>;

// Enters the reply's first argument when it is an array.
bool open_array(DBusMessage* reply, DBusMessageIter* array) {
    DBusMessageIter it;
    if (!reply || !dbus_message_iter_init(reply, &it) ||
        dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_ARRAY) {
        return false;
    }
    dbus_message_iter_recurse(&it, array);
    return true;
}

// The two members of the structure or dictionary entry at `at`: a string,
// then a value of `second_type` (a string or an object path), both as text.
std::optional<Texts> read_two(DBusMessageIter* at, int second_type) {
    DBusMessageIter pair;
    dbus_message_iter_recurse(at, &pair);
    const char* first = nullptr;
    const char* second = nullptr;
    if (dbus_message_iter_get_arg_type(&pair) != DBUS_TYPE_STRING) return std::nullopt;
    dbus_message_iter_get_basic(&pair, &first);
    dbus_message_iter_next(&pair);
    if (dbus_message_iter_get_arg_type(&pair) != second_type) return std::nullopt;
    dbus_message_iter_get_basic(&pair, &second);
    return Texts{first, second};
}

std::optional<AtspiNode> node_of(std::optional<Texts> texts) {
    if (!texts || std::strlen(texts->second) > kMaxPathBytes) return std::nullopt;
    return AtspiNode{texts->first, texts->second};
}

}  // namespace

Listed read_nodes(DBusMessage* reply, size_t limit, std::vector<AtspiNode>& nodes) {
    DBusMessageIter array;
    if (!open_array(reply, &array)) return Listed::Bad;
    while (dbus_message_iter_get_arg_type(&array) == DBUS_TYPE_STRUCT) {
        if (nodes.size() == limit) return Listed::More;
        std::optional<AtspiNode> node = node_of(read_two(&array, DBUS_TYPE_OBJECT_PATH));
        if (!node) return Listed::Bad;
        nodes.push_back(std::move(*node));
        dbus_message_iter_next(&array);
    }
    return Listed::Complete;
}

std::optional<AtspiNode> read_node(DBusMessage* reply) {
    DBusMessageIter it;
    if (!reply || !dbus_message_iter_init(reply, &it) ||
        dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_STRUCT) {
        return std::nullopt;
    }
    return node_of(read_two(&it, DBUS_TYPE_OBJECT_PATH));
}

std::optional<std::map<std::string, std::string>> read_attributes(DBusMessage* reply) {
    DBusMessageIter array;
    if (!open_array(reply, &array)) return std::nullopt;
    std::map<std::string, std::string> out;
    while (dbus_message_iter_get_arg_type(&array) == DBUS_TYPE_DICT_ENTRY) {
        std::optional<Texts> entry = read_two(&array, DBUS_TYPE_STRING);
        if (!entry) return std::nullopt;
        out.emplace(entry->first, entry->second);
        dbus_message_iter_next(&array);
    }
    return out;
}

bool read_variant(DBusMessage* reply, int type, void* out) {
    DBusMessageIter it, inner;
    if (!dbus_message_iter_init(reply, &it) ||
        dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_VARIANT) {
        return false;
    }
    dbus_message_iter_recurse(&it, &inner);
    if (dbus_message_iter_get_arg_type(&inner) != type) return false;
    dbus_message_iter_get_basic(&inner, out);
    return true;
}

std::optional<int32_t> read_int_variant(DBusMessage* reply) {
    dbus_int32_t value = 0;
    if (!reply || !read_variant(reply, DBUS_TYPE_INT32, &value)) return std::nullopt;
    return value;
}

std::optional<std::string> read_string_variant(DBusMessage* reply) {
    const char* text = nullptr;
    if (!reply || !read_variant(reply, DBUS_TYPE_STRING, &text)) return std::nullopt;
    return std::string(text);
}

std::optional<uint32_t> read_uint32(DBusMessage* reply) {
    dbus_uint32_t value = 0;
    if (!reply ||
        !dbus_message_get_args(reply, nullptr, DBUS_TYPE_UINT32, &value, DBUS_TYPE_INVALID)) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::string> read_string(DBusMessage* reply) {
    const char* value = nullptr;
    if (!reply ||
        !dbus_message_get_args(reply, nullptr, DBUS_TYPE_STRING, &value, DBUS_TYPE_INVALID)) {
        return std::nullopt;
    }
    return std::string(value);
}

std::optional<WindowRect> read_extents(DBusMessage* reply) {
    DBusMessageIter it, box;
    if (!reply || !dbus_message_iter_init(reply, &it) ||
        dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_STRUCT) {
        return std::nullopt;
    }
    dbus_message_iter_recurse(&it, &box);
    dbus_int32_t v[4] = {0, 0, 0, 0};
    for (dbus_int32_t& value : v) {
        if (dbus_message_iter_get_arg_type(&box) != DBUS_TYPE_INT32) return std::nullopt;
        dbus_message_iter_get_basic(&box, &value);
        dbus_message_iter_next(&box);
    }
    if (v[2] < 0 || v[3] < 0) return std::nullopt;
    return WindowRect{v[0], v[1], static_cast<uint32_t>(v[2]), static_cast<uint32_t>(v[3])};
}

}  // namespace tidemark::atspi_reply
