#include "capture/icon_requests.hpp"

#include <set>

#include "capture/display_names.hpp"

namespace tidemark {

std::vector<IconJob> gather_icon_jobs(Desktop& desktop, std::vector<IconRequest> requests) {
    std::vector<IconJob> jobs;
    jobs.reserve(requests.size());
    for (IconRequest& request : requests) {
        IconJob job{std::move(request.program), std::move(request.path), {}, {}};
        if (request.window) {
            job.window_class = desktop.window_class(*request.window);
            job.window_icon = desktop.window_icon(*request.window);
        }
        jobs.push_back(std::move(job));
    }
    return jobs;
}

void IconWork::make_icons(ProgramIconStore& store, ProgramCatalog& catalog,
                          std::vector<IconJob> jobs) {
    std::set<std::string, std::less<>> named;
    if (auto labels = store.program_labels()) {
        for (auto& [program, label] : *labels) {
            if (usable_label(label)) named.insert(std::move(program));
        }
    }
    for (IconJob& job : jobs) {
        const std::optional<WindowClass>& names = job.window_class;
        const ProgramRef ref{job.program, job.path,
                             names ? std::string_view(names->instance) : std::string_view(),
                             names ? std::string_view(names->class_name) : std::string_view()};

        if (!named.contains(job.program)) {
            std::optional<ProgramTexts> texts = catalog.program_texts(ref);
            std::string label =
                texts && texts->for_display
                    ? display_name_for_shown(job.program, texts->description, texts->product)
                    : display_name_for(job.program, texts ? texts->description : std::nullopt,
                                       texts ? texts->product : std::nullopt);
            (void)store.put_program_label(job.program, label);
        }

        std::optional<bool> has_icon = store.has_program_icon(job.program);
        if (!has_icon || *has_icon) continue;
        std::optional<PngBytes> png;
        bool failed = false;
        // A failure that cannot be read counts as one: no file is tried.
        if (!store.icon_failed_lately(job.program).value_or(true)) {
            auto from_file = [&](std::optional<PictureFile> file) {
                if (png || !file) return;
                auto stored = stored_icon_png(*file, pictures_.get());
                if (stored) {
                    png = std::move(*stored);
                } else if (stored.error() == PictureFailure::Bad) {
                    failed = true;
                }
            };
            from_file(catalog.package_logo(job.path));
            if (!png) from_file(catalog.program_picture(ref));
        }
        if (!png && job.window_icon) png = stored_icon_png(*job.window_icon);
        if (png) {
            (void)store.put_program_icon(job.program, *png);
        } else if (failed) {
            (void)store.note_icon_failure(job.program);
        }
    }
}

std::vector<IconJob> IconWork::queue_missing_icons(ProgramIconStore& store, ProgramCatalog& catalog,
                                                   IconQueue& queue) {
    std::vector<IconJob> jobs;
    std::optional<std::vector<std::string>> programs = store.programs_without_icon();
    if (!programs) return jobs;
    for (std::string& program : *programs) {
        if (is_shell_host(program)) continue;
        {
            std::lock_guard lock(tried_mutex_);
            if (!tried_.insert(program).second) continue;
        }
        std::optional<std::string> path = catalog.find_program(program);
        if (path && queue.claim(program)) {
            jobs.push_back({std::move(program), std::move(*path), {}, {}});
        }
    }
    return jobs;
}

}  // namespace tidemark
