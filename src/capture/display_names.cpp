#include "capture/display_names.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>

#include "base/text.hpp"

namespace tidemark {
namespace {

bool unusable_point(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == 0xFFFD; }

// The full upper-case mapping of one code point, as UTF-8.
void append_upper(std::string& out, char32_t cp) {
    UChar src[2];
    int32_t src_len = 0;
    UBool err = false;
    U16_APPEND(src, src_len, 2, static_cast<UChar32>(cp), err);
    UChar dst[8];
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = err ? 0 : u_strToUpper(dst, 8, src, src_len, "", &status);
    if (err || U_FAILURE(status)) {
        append_utf8(out, cp);
        return;
    }
    out += utf16_to_utf8(std::u16string_view(reinterpret_cast<const char16_t*>(dst), n));
}

// The candidate cleaned and accepted, or nothing.
std::optional<std::string> accepted(std::string_view program, std::string_view candidate,
                                    bool case_counts) {
    std::string cleaned;
    for (std::string_view word : split_white(candidate)) {
        if (!cleaned.empty()) cleaned.push_back(' ');
        cleaned += word;
    }
    // Cut before it is judged, so a long name is shortened, not refused.
    cleaned.resize(truncate_code_points(cleaned, kMaxDisplayNameChars).size());
    if (cleaned.ends_with(' ')) cleaned.pop_back();
    if (cleaned.empty() || !usable_label(cleaned)) return std::nullopt;
    const std::string lower = to_lower_full(cleaned);
    const bool same_name = case_counts ? cleaned == program : lower == to_lower_full(program);
    if (same_name || lower.find("operating system") != std::string::npos ||
        lower == "application") {
        return std::nullopt;
    }
    return cleaned;
}

std::string name_or_fallback(std::string_view program,
                             const std::optional<std::string>& description,
                             const std::optional<std::string>& product, bool case_counts) {
    if (is_shell_host(program)) return "Windows";
    for (const auto* candidate : {&description, &product}) {
        if (!*candidate) continue;
        if (auto name = accepted(program, **candidate, case_counts)) return std::move(*name);
    }
    std::string_view stem = program.substr(0, program.find('.'));
    if (stem.empty()) stem = program;
    std::string name;
    for (const std::string& word : title_case_words(stem)) {
        if (!name.empty()) name.push_back(' ');
        name += word;
    }
    name.resize(truncate_code_points(name, kMaxDisplayNameChars).size());
    return name;
}

}  // namespace

bool is_shell_host(std::string_view program) {
    const std::string lower = to_lower_full(program);
    return std::ranges::find(shell_host_process_names, lower) != shell_host_process_names.end();
}

bool usable_label(std::string_view label) {
    if (label.empty()) return false;
    const std::u32string points = utf8_to_code_points(label);
    return points.size() <= kMaxDisplayNameChars && std::ranges::none_of(points, unusable_point);
}

std::string display_name_for(std::string_view program,
                             const std::optional<std::string>& description,
                             const std::optional<std::string>& product) {
    return name_or_fallback(program, description, product, false);
}

std::string display_name_for_shown(std::string_view program,
                                   const std::optional<std::string>& description,
                                   const std::optional<std::string>& product) {
    return name_or_fallback(program, description, product, true);
}

std::vector<std::string> title_case_words(std::string_view text) {
    std::vector<std::string> words;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of(" -_", start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view piece = text.substr(start, end - start);
        if (!piece.empty()) {
            std::u32string points = utf8_to_code_points(piece);
            std::string word;
            append_upper(word, points.front());
            size_t first_len = 0;
            // The rest of the piece stays byte for byte as it was.
            std::string first;
            append_utf8(first, points.front());
            first_len = piece.starts_with(first) ? first.size() : 1;
            word += piece.substr(first_len);
            words.push_back(std::move(word));
        }
        start = end + 1;
    }
    return words;
}

}  // namespace tidemark
