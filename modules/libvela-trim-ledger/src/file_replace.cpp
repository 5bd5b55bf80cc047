#include "file_replace.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <system_error>

#include <fmt/format.h>

namespace libvela::trim_ledger {
namespace {

namespace fs = std::filesystem;

// Throws the reason of the failed call just made; `action` and `subject`
// say what was being done, e.g. "cannot write" and the file.
[[noreturn]] void throwLastError(std::string_view action, const fs::path& subject) {
  const int error_number = errno;  // before building the message can change it
  throw std::system_error(error_number, std::generic_category(), fmt::format("{} {}", action, subject.string()));
}

// A file that is created exclusively under a fresh name and removed again
// unless commit() says it has taken the target's place.
class TemporaryFile {
 public:
  explicit TemporaryFile(const fs::path& directory, const std::string& target_name) {
    std::random_device entropy;
    // O_EXCL makes a name that someone else holds fail with EEXIST rather
    // than open their file; a few fresh names get past any collision.
    constexpr int kAttempts = 16;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      const std::uint64_t suffix = (std::uint64_t{entropy()} << 32) | entropy();
      path_ = directory / fmt::format(".{}.tmp-{:016x}", target_name, suffix);
      // 0666 lets the umask decide, as for any newly created file.
      fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd_ >= 0) {
        return;
      }
      if (errno != EEXIST) {
        throwLastError("cannot create a temporary file in", directory);
      }
    }
    errno = EEXIST;
    throwLastError("cannot create a temporary file in", directory);
  }

  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  ~TemporaryFile() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
    if (!committed_) {
      ::unlink(path_.c_str());
    }
  }

  int fd() const { return fd_; }
  const fs::path& path() const { return path_; }

  // Closes the descriptor; close can report a deferred write error.
  void close() {
    const int fd = fd_;
    fd_ = -1;  // closed even when close reports an error
    if (::close(fd) != 0) {
      throwLastError("cannot write", path_);
    }
  }

  void commit() { committed_ = true; }

 private:
  fs::path path_;
  int fd_ = -1;
  bool committed_ = false;
};

void writeAll(int fd, std::string_view contents, const fs::path& path) {
  while (!contents.empty()) {
    const ssize_t written = ::write(fd, contents.data(), contents.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      throwLastError("cannot write", path);
    }
    contents.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Permission bits of the file being replaced, or nothing when there is none
// yet. A file we may not write is refused: renaming over it would bypass the
// protection that a plain rewrite respects.
std::optional<mode_t> existingPermissions(const fs::path& target) {
  struct stat status {};
  if (::stat(target.c_str(), &status) != 0) {
    if (errno == ENOENT) {
      return std::nullopt;
    }
    throwLastError("cannot examine", target);
  }
  if (::access(target.c_str(), W_OK) != 0) {
    throwLastError("cannot write", target);
  }
  return status.st_mode & 07777;
}

// Makes the rename itself durable; the new content is already in place, so
// a failure here is no reason to report the store as failed.
void syncDirectory(const fs::path& directory) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

}  // namespace

fs::path resolveLinks(const fs::path& path) {
  // As many links as the kernel follows in one path before it gives up.
  constexpr int kMaxLinks = 40;
  fs::path current = path;
  for (int links = 0; fs::is_symlink(current); ++links) {
    if (links == kMaxLinks) {
      errno = ELOOP;
      throwLastError("cannot follow the symbolic links of", path);
    }
    const fs::path link = fs::read_symlink(current);
    // Not normalised: ".." after a linked directory must go where the
    // kernel would take it.
    current = link.is_absolute() ? link : current.parent_path() / link;
  }
  return current;
}

void replaceFileContents(const fs::path& path, std::string_view contents) {
  // Writing through a link is what a plain rewrite does, also where the link
  // dangles; renaming over the link itself would cut it off from its target.
  const fs::path target = resolveLinks(path);
  const fs::path directory = target.has_parent_path() ? target.parent_path() : fs::path(".");

  const std::optional<mode_t> permissions = existingPermissions(target);

  TemporaryFile temporary(directory, target.filename().string());
  if (permissions && ::fchmod(temporary.fd(), *permissions) != 0) {
    throwLastError("cannot set the permissions of", temporary.path());
  }
  writeAll(temporary.fd(), contents, temporary.path());
  if (::fsync(temporary.fd()) != 0) {
    throwLastError("cannot write", temporary.path());
  }
  temporary.close();
  if (::rename(temporary.path().c_str(), target.c_str()) != 0) {
    throwLastError("cannot replace", target);
  }
  temporary.commit();
  syncDirectory(directory);
}

}  // namespace libvela::trim_ledger
