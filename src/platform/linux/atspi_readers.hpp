// The readers of the accessibility bus's answers: each takes one reply as
// libdbus hands it over and gives what it holds, or nothing when the reply
// is missing (null) or not of the expected shape. A reader never trusts the
// sender: it checks every argument's type before it reads it, and reads no
// more elements or path bytes than its bounds allow.
//
// Plain functions over a message the caller owns; safe from any thread that
// owns its message.
#pragma once

#include <dbus/dbus.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/atspi_bus.hpp"

namespace tidemark::atspi_reply {

// The longest object path of an element that is read; the paths programs
// give their elements are a few dozen bytes.
inline constexpr size_t kMaxPathBytes = 512;

// Owns one message (a question or its answer), which may be null.
struct Message {
    DBusMessage* m = nullptr;
    explicit Message(DBusMessage* message) : m(message) {}
    Message(Message&& other) noexcept : m(std::exchange(other.m, nullptr)) {}
    Message(const Message&) = delete;
    Message& operator=(const Message&) = delete;
    ~Message() {
        if (m) dbus_message_unref(m);
    }
};

// What an answer listing elements held.
enum class Listed { Complete, More, Bad };

// Reads the first `limit` pairs of an array of (bus name, object path)
// pairs into `nodes`, and no more: More when the answer goes on past them,
// Bad when it is not such an array or a path is longer than kMaxPathBytes.
Listed read_nodes(DBusMessage* reply, size_t limit, std::vector<AtspiNode>& nodes);

// A single (bus name, object path) pair.
std::optional<AtspiNode> read_node(DBusMessage* reply);

// The single value of a variant reply of the given basic type into `out`.
bool read_variant(DBusMessage* reply, int type, void* out);
std::optional<int32_t> read_int_variant(DBusMessage* reply);
std::optional<std::string> read_string_variant(DBusMessage* reply);

// A reply of one plain argument.
std::optional<uint32_t> read_uint32(DBusMessage* reply);
std::optional<std::string> read_string(DBusMessage* reply);

// A dictionary of strings.
std::optional<std::map<std::string, std::string>> read_attributes(DBusMessage* reply);

// A box of four 32-bit integers (x, y, width, height); nothing when the
// width or height is negative.
std::optional<WindowRect> read_extents(DBusMessage* reply);

}  // namespace tidemark::atspi_reply
