#include "store_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace libvela::trim_ledger {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void throwFileError(const char* what, const fs::path& file, int error_number) {
  throw fs::filesystem_error(what, file, std::error_code(error_number, std::generic_category()));
}

}  // namespace

// The lock is on the file itself, not on a lock file beside it, which would
// stay in the working directory for good (removing it again reopens the race
// it closes), nor on the directory: NFS grants an exclusive flock() only on a
// descriptor open for writing, which a directory never is. The file is opened
// for writing, which a store needs anyway. The price is the rename: a waiter
// can wake holding the lock of a file that the store before it has just
// renamed away, so it checks that the path still names its file and otherwise
// starts again on the new one.
StoreLock::StoreLock(fs::path file) : file_(std::move(file)) {
  for (;;) {
    created_ = false;
    // Not through a link: one that dangles would fail the open and then the
    // creation (EEXIST) for ever.
    descriptor_ = ::open(file_.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor_ < 0 && errno == ENOENT) {
      descriptor_ = ::open(file_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (descriptor_ < 0 && errno == EEXIST) {
        continue;  // another store made it first: lock that one
      }
      if (descriptor_ < 0) {
        throwFileError("cannot create the file", file_, errno);
      }
      created_ = true;
    } else if (descriptor_ < 0) {
      throwFileError("cannot open the file for writing", file_, errno);
    }

    int locked = 0;
    do {
      locked = ::flock(descriptor_, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
      const int error_number = errno;
      removeCreatedFile();
      ::close(descriptor_);
      throwFileError("cannot lock the file against other stores", file_, error_number);
    }

    if (namesOpenFile()) {
      return;
    }
    const int error_number = errno;
    if (error_number != 0 && error_number != ENOENT) {
      ::close(descriptor_);
      throwFileError("cannot examine the file", file_, error_number);
    }
    // Replaced while this one waited, or removed by a store that failed on
    // the empty file it had made: lock what the path names now.
    ::close(descriptor_);
  }
}

StoreLock::~StoreLock() {
  removeCreatedFile();  // before the lock goes, so that no waiter takes this file
  ::close(descriptor_);
}

bool StoreLock::namesOpenFile() const {
  struct stat open_file {};
  struct stat named {};
  if (::fstat(descriptor_, &open_file) != 0 || ::stat(file_.c_str(), &named) != 0) {
    return false;
  }
  if (open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino) {
    return true;
  }
  errno = 0;
  return false;
}

void StoreLock::removeCreatedFile() const {
  struct stat status {};
  // Still the empty file made here: the store did not replace it.
  if (created_ && namesOpenFile() && ::fstat(descriptor_, &status) == 0 && status.st_size == 0) {
    ::unlink(file_.c_str());
  }
}

}  // namespace libvela::trim_ledger
