#include "capture/icon_requests.hpp"

#include <set>

#include "capture/display_names.hpp"

namespace tidemark {

void IconWork::process_icon_requests(ProgramIconStore& store, ProgramCatalog& catalog,
                                     Desktop& desktop, std::vector<IconRequest> requests) {
    std::set<std::string, std::less<>> named;
    if (auto labels = store.program_labels()) {
        for (auto& [program, label] : *labels) {
            if (usable_label(label)) named.insert(std::move(program));
        }
    }
    for (IconRequest& request : requests) {
        std::optional<WindowClass> names;
        if (request.window) names = desktop.window_class(*request.window);
        const ProgramRef ref{request.program, request.path,
                             names ? std::string_view(names->instance) : std::string_view(),
                             names ? std::string_view(names->class_name) : std::string_view()};

        if (!named.contains(request.program)) {
            std::optional<ProgramTexts> texts = catalog.program_texts(ref);
            std::string label =
                texts && texts->for_display
                    ? display_name_for_shown(request.program, texts->description, texts->product)
                    : display_name_for(request.program, texts ? texts->description : std::nullopt,
                                       texts ? texts->product : std::nullopt);
            (void)store.put_program_label(request.program, label);
        }

        std::optional<bool> has_icon = store.has_program_icon(request.program);
        if (!has_icon || *has_icon) continue;
        std::optional<PngBytes> png;
        if (auto logo = catalog.package_logo(request.path)) {
            png = stored_icon_png(*logo, pictures_.get());
        }
        if (!png) {
            if (auto picture = catalog.program_picture(ref)) {
                png = stored_icon_png(*picture, pictures_.get());
            }
        }
        if (!png && request.window) {
            if (std::optional<IconBitmap> icon = desktop.window_icon(*request.window)) {
                png = stored_icon_png(*icon);
            }
        }
        if (png) (void)store.put_program_icon(request.program, *png);
    }
}

void IconWork::queue_missing_icons(ProgramIconStore& store, ProgramCatalog& catalog,
                                   IconQueue& queue) {
    std::optional<std::vector<std::string>> programs = store.programs_without_icon();
    if (!programs) return;
    for (std::string& program : *programs) {
        if (is_shell_host(program)) continue;
        {
            std::lock_guard lock(tried_mutex_);
            if (!tried_.insert(program).second) continue;
        }
        if (std::optional<std::string> path = catalog.find_program(program)) {
            queue.queue_icon(std::move(program), std::move(*path));
        }
    }
}

}  // namespace tidemark
