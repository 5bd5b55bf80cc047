#pragma once

#include <filesystem>
#include <string_view>

namespace libvela::trim_ledger {

/// Replaces the whole content of the file at `path` with `contents` so that
/// the file is at every moment either the old one or the complete new one.
///
/// The new content goes into a fresh, exclusively created file beside the
/// target, is flushed to the device, takes over the old file's permission
/// bits and is then renamed over the target. A symbolic link at `path` is
/// followed (see resolveLinks()), so the link stays and its target is
/// replaced, or created when the link dangles. A hard link is split: the
/// other names keep the old content. On any failure the temporary file is
/// removed, the old file stays as it was and std::system_error (a
/// std::runtime_error) carries the operating system's reason.
void replaceFileContents(const std::filesystem::path& path, std::string_view contents);

/// The file that a write through `path` reaches: `path` itself, or the end
/// of its chain of symbolic links, whether that file exists or not. Each
/// relative link is read against the directory that holds the link.
std::filesystem::path resolveLinks(const std::filesystem::path& path);

}  // namespace libvela::trim_ledger
