#pragma once

#include <filesystem>

namespace libvela::trim_ledger {

/// Excludes every other store into the same file, in this process and in
/// others, for as long as it lives: a store takes it before it reads the file
/// and drops it after the new file has been renamed into place. Readers take
/// none; the rename shows them the old file or the new one, whole.
///
/// The lock is an advisory flock() on the file itself, so the kernel drops
/// it when its process dies. `file` must be the file that the store replaces,
/// with its symbolic links already resolved (a link there is refused):
/// stores through different links to one file then take the same lock.
/// Where there is no file yet, an empty one is created to carry the lock (an
/// empty file reads like a missing one); it is removed again unless the store
/// has replaced it by the time the lock is dropped.
///
/// Throws std::filesystem::filesystem_error, naming the file, when the file
/// cannot be opened for writing or created, or when the file system refuses
/// the lock; nothing is changed then.
class StoreLock {
 public:
  explicit StoreLock(std::filesystem::path file);
  ~StoreLock();

  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;

 private:
  // Whether `file_` still names the file that `descriptor_` has open. When
  // it does not, errno is 0 for another file, ENOENT for none, or why the
  // path cannot be examined.
  bool namesOpenFile() const;
  // Removes the empty file this lock created, unless it has been replaced.
  void removeCreatedFile() const;

  std::filesystem::path file_;
  int descriptor_ = -1;
  bool created_ = false;
};

}  // namespace libvela::trim_ledger
