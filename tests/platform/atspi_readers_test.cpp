#include "platform/linux/atspi_readers.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace tidemark;
using namespace tidemark::atspi_reply;

namespace {

// A reply built by `fill`, as a program on the bus might send it.
Message reply_of(const std::function<void(DBusMessageIter*)>& fill) {
    Message reply(dbus_message_new(DBUS_MESSAGE_TYPE_METHOD_RETURN));
    DBusMessageIter it;
    dbus_message_iter_init_append(reply.m, &it);
    fill(&it);
    return reply;
}

void append_text(DBusMessageIter* at, int type, const std::string& text) {
    const char* value = text.c_str();
    dbus_message_iter_append_basic(at, type, &value);
}

// (bus name, object path) pairs; `path_type` lets a faulty sender put a
// string where the path belongs.
void append_nodes(DBusMessageIter* it, const std::vector<AtspiNode>& nodes,
                  int path_type = DBUS_TYPE_OBJECT_PATH) {
    DBusMessageIter array, pair;
    const char* signature = path_type == DBUS_TYPE_OBJECT_PATH ? "(so)" : "(ss)";
    dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, signature, &array);
    for (const AtspiNode& node : nodes) {
        dbus_message_iter_open_container(&array, DBUS_TYPE_STRUCT, nullptr, &pair);
        append_text(&pair, DBUS_TYPE_STRING, node.bus_name);
        append_text(&pair, path_type, node.path);
        dbus_message_iter_close_container(&array, &pair);
    }
    dbus_message_iter_close_container(it, &array);
}

const std::string kLongPath = "/p/" + std::string(kMaxPathBytes, 'x');

}  // namespace

TEST(AtspiReaders, ListsOfElementsAreReadWithinTheirBounds) {
    const std::vector<AtspiNode> three = {{":1.5", "/a"}, {":1.5", "/b"}, {":1.6", "/c"}};
    struct Case {
        const char* what;
        std::function<void(DBusMessageIter*)> fill;
        size_t limit;
        Listed want;
        size_t read;
    };
    const Case cases[] = {
        {"whole", [&](DBusMessageIter* it) { append_nodes(it, three); }, 3, Listed::Complete, 3},
        {"more than asked", [&](DBusMessageIter* it) { append_nodes(it, three); }, 2, Listed::More,
         2},
        {"empty", [](DBusMessageIter* it) { append_nodes(it, {}); }, 3, Listed::Complete, 0},
        {"a path past the bound",
         [](DBusMessageIter* it) {
             append_nodes(it, {{":1.5", "/a"}, {":1.5", kLongPath}});
         },
         3, Listed::Bad, 1},
        {"a text for a path",
         [](DBusMessageIter* it) {
             append_nodes(it, {{":1.5", "/a"}}, DBUS_TYPE_STRING);
         },
         3, Listed::Bad, 0},
        {"no array", [](DBusMessageIter* it) { append_text(it, DBUS_TYPE_STRING, "/a"); }, 3,
         Listed::Bad, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Message reply = reply_of(c.fill);
        std::vector<AtspiNode> nodes;
        EXPECT_EQ(read_nodes(reply.m, c.limit, nodes), c.want);
        EXPECT_EQ(nodes.size(), c.read);
    }
    std::vector<AtspiNode> none;
    EXPECT_EQ(read_nodes(nullptr, 3, none), Listed::Bad);
}

// One element's answer: a node, a dictionary, a box or a plain value, read
// only when it has the shape asked for.
TEST(AtspiReaders, SingleAnswersAreReadOnlyInTheirShape) {
    auto node = [](const std::string& path) {
        return reply_of([&](DBusMessageIter* it) {
            DBusMessageIter pair;
            dbus_message_iter_open_container(it, DBUS_TYPE_STRUCT, nullptr, &pair);
            append_text(&pair, DBUS_TYPE_STRING, ":1.5");
            append_text(&pair, DBUS_TYPE_OBJECT_PATH, path);
            dbus_message_iter_close_container(it, &pair);
        });
    };
    EXPECT_EQ(read_node(node("/a").m), (AtspiNode{":1.5", "/a"}));
    EXPECT_EQ(read_node(node(kLongPath).m), std::nullopt);
    EXPECT_EQ(read_node(nullptr), std::nullopt);

    auto box = [](std::vector<int32_t> values) {
        return reply_of([&](DBusMessageIter* it) {
            DBusMessageIter inner;
            dbus_message_iter_open_container(it, DBUS_TYPE_STRUCT, nullptr, &inner);
            for (dbus_int32_t v : values)
                dbus_message_iter_append_basic(&inner, DBUS_TYPE_INT32, &v);
            dbus_message_iter_close_container(it, &inner);
        });
    };
    EXPECT_EQ(read_extents(box({-5, 10, 300, 40}).m), (WindowRect{-5, 10, 300, 40}));
    EXPECT_EQ(read_extents(box({0, 0, -1, 40}).m), std::nullopt);
    EXPECT_EQ(read_extents(box({0, 0, 1}).m), std::nullopt);

    auto dictionary = [](int value_type) {
        return reply_of([&](DBusMessageIter* it) {
            DBusMessageIter array, entry;
            dbus_message_iter_open_container(
                it, DBUS_TYPE_ARRAY, value_type == DBUS_TYPE_STRING ? "{ss}" : "{so}", &array);
            dbus_message_iter_open_container(&array, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
            append_text(&entry, DBUS_TYPE_STRING, "tag");
            append_text(&entry, value_type, "/input");
            dbus_message_iter_close_container(&array, &entry);
            dbus_message_iter_close_container(it, &array);
        });
    };
    using Attributes = std::map<std::string, std::string>;
    EXPECT_EQ(read_attributes(dictionary(DBUS_TYPE_STRING).m), (Attributes{{"tag", "/input"}}));
    EXPECT_EQ(read_attributes(dictionary(DBUS_TYPE_OBJECT_PATH).m), std::nullopt);

    auto variant = [](int type, const char* signature, const void* value) {
        return reply_of([&](DBusMessageIter* it) {
            DBusMessageIter inner;
            dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, signature, &inner);
            dbus_message_iter_append_basic(&inner, type, value);
            dbus_message_iter_close_container(it, &inner);
        });
    };
    const dbus_int32_t seven = 7;
    const char* name = "Address and search bar";
    EXPECT_EQ(read_int_variant(variant(DBUS_TYPE_INT32, "i", &seven).m), 7);
    EXPECT_EQ(read_int_variant(variant(DBUS_TYPE_STRING, "s", &name).m), std::nullopt);
    EXPECT_EQ(read_string_variant(variant(DBUS_TYPE_STRING, "s", &name).m), name);
    EXPECT_EQ(read_string_variant(variant(DBUS_TYPE_INT32, "i", &seven).m), std::nullopt);

    Message text = reply_of([&](DBusMessageIter* it) { append_text(it, DBUS_TYPE_STRING, "x"); });
    EXPECT_EQ(read_string(text.m), "x");
    EXPECT_EQ(read_uint32(text.m), std::nullopt);
}
