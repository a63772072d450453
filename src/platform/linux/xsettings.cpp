#include "platform/linux/xsettings.hpp"

#include <cstdint>
#include <optional>

#include "base/text.hpp"

namespace tidemark {

namespace {

enum : uint8_t { kInteger = 0, kString = 1, kColor = 2 };

// Reads the property front to back; every read checks what is left first.
class Reader {
  public:
    Reader(std::string_view bytes, bool big_endian) : bytes_(bytes), big_(big_endian) {}

    std::optional<uint32_t> card(size_t width) {
        if (width > left()) return std::nullopt;
        uint32_t value = 0;
        for (size_t i = 0; i < width; ++i) {
            const auto byte = static_cast<uint8_t>(bytes_[pos_ + (big_ ? i : width - 1 - i)]);
            value = value << 8 | byte;
        }
        pos_ += width;
        return value;
    }
    // `length` bytes, then the padding to a multiple of four.
    std::optional<std::string_view> text(size_t length) {
        const size_t padded = length + (4 - length % 4) % 4;
        if (padded > left()) return std::nullopt;
        std::string_view out = bytes_.substr(pos_, length);
        pos_ += padded;
        return out;
    }
    bool skip(size_t n) {
        if (n > left()) return false;
        pos_ += n;
        return true;
    }

  private:
    size_t left() const { return bytes_.size() - pos_; }

    std::string_view bytes_;
    bool big_;
    size_t pos_ = 0;
};

bool plain_text(std::string_view text) {
    return is_valid_utf8(text) && text.find('\0') == std::string_view::npos;
}

}  // namespace

std::expected<XSettings, std::string> parse_xsettings(std::string_view bytes) {
    auto refused = [](const char* why) { return std::unexpected(std::string(why)); };
    if (bytes.size() > kMaxXSettingsBytes) return refused("larger than any real settings");
    if (bytes.empty() || (bytes[0] != 0 && bytes[0] != 1)) return refused("no byte order");
    Reader in(bytes, bytes[0] == 1);
    std::optional<uint32_t> count;
    if (!in.skip(4) || !in.card(4) || !(count = in.card(4))) return refused("cut short");
    if (*count > kMaxXSettingsCount) return refused("more settings than any desktop has");
    XSettings out;
    for (uint32_t i = 0; i < *count; ++i) {
        std::optional<uint32_t> type = in.card(1), name_length;
        if (!type || !in.skip(1) || !(name_length = in.card(2))) return refused("cut short");
        std::optional<std::string_view> name = in.text(*name_length);
        if (!name || !in.card(4)) return refused("cut short");
        if (name->empty() || !plain_text(*name)) return refused("a name that is not text");
        switch (*type) {
            case kInteger:
                if (!in.skip(4)) return refused("cut short");
                break;
            case kColor:
                if (!in.skip(8)) return refused("cut short");
                break;
            case kString: {
                std::optional<uint32_t> length = in.card(4);
                std::optional<std::string_view> value;
                if (!length || !(value = in.text(*length))) return refused("cut short");
                if (!plain_text(*value)) return refused("a value that is not text");
                out.emplace(*name, *value);
                break;
            }
            default:
                return refused("a setting of no known type");
        }
    }
    return out;
}

}  // namespace tidemark
