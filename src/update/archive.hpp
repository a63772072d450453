// Unpacks a gzip-compressed tar archive (a release) into an empty folder.
//
// Regular files, folders, symbolic links and hard links are unpacked; ustar
// names, GNU long names and pax path records are understood. Nothing is
// ever written outside the folder: names that are absolute or hold ".."
// are refused, symbolic links must point inside the folder by a relative
// path and are made only after every file, so no file is written through
// one, and device, pipe and other special entries are refused. Files keep
// their execute bits but never set-id bits or write access for others.
//
// The archive is read as a stream by the archive library: the memory it
// takes is its buffers and one buffer of content, not what it unpacks to.
//
// Safe from several threads at once on different folders.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tidemark::update {

// True when `bytes` begin like a gzip stream.
bool is_gzip(std::string_view bytes);

// Unpacks `bytes` into `folder`, which must exist and be empty. Stops with
// a sentence on a damaged or cut-short archive (the archive reader's text),
// an unsafe entry, more than `max_unpacked` bytes of content and headers,
// or a file system failure; what was unpacked so far stays for the caller
// to remove.
std::expected<void, std::string> unpack_tar_gz(std::string_view bytes,
                                               const std::filesystem::path& folder,
                                               int64_t max_unpacked);

}  // namespace tidemark::update
