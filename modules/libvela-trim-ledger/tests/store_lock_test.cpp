// The lock that makes stores into one file run one after the other: refused
// and interrupted locks, a file replaced while a store waits, links, and a
// store that dies holding the lock.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ledger_test_support.hpp"
#include "store_lock.hpp"
#include "trim_ledger.hpp"

namespace {

// What this test program's flock() does instead of locking; empty: lock.
std::function<int(int, int)> flock_stand_in;

int realFlock(int descriptor, int operation) { return static_cast<int>(::syscall(SYS_flock, descriptor, operation)); }

}  // namespace

// Takes the place of the C library's flock() in this test program, so that a
// test can refuse the lock or act just before a store takes it.
extern "C" int flock(int descriptor, int operation) noexcept {
  return flock_stand_in ? flock_stand_in(descriptor, operation) : realFlock(descriptor, operation);
}

namespace libvela::trim_ledger {
namespace {

namespace fs = std::filesystem;
using test_support::readFile;
using test_support::ScratchDirectory;
using Names = std::vector<std::string>;

ino_t inodeOf(int descriptor) {
  struct stat status {};
  EXPECT_EQ(::fstat(descriptor, &status), 0) << std::strerror(errno);
  return status.st_ino;
}

ino_t inodeOf(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path << ": " << std::strerror(errno);
  return status.st_ino;
}

class StoreLockTest : public ::testing::Test {
 protected:
  void TearDown() override { flock_stand_in = nullptr; }

  // The text of what the store raises; empty when it stores.
  std::string storeMessage(const std::string& set_name) {
    try {
      ledger.storeReadings(0.2f, 0.8f, IR_SENSOR, set_name);
    } catch (const std::runtime_error& error) {
      return error.what();
    }
    return {};
  }

  ScratchDirectory directory;
  fs::path file = directory.path() / "marten.calibration.yml";
  TrimLedger ledger{file.string()};
};

// How file systems without locks refuse them.
struct RefusalCase {
  const char* name;
  int error_number;
};

class RefusedLockTest : public StoreLockTest, public ::testing::WithParamInterface<RefusalCase> {
 protected:
  static void refuseLocks() {
    flock_stand_in = [](int, int) {
      errno = GetParam().error_number;
      return -1;
    };
  }

  std::string refusal() const {
    return "filesystem error: cannot lock the file against other stores: " +
           std::string(std::strerror(GetParam().error_number)) + " [" + file.string() + "]";
  }
};

TEST_P(RefusedLockTest, StoreRaisesAndLeavesTheFileAsItWas) {
  ledger.storeReadings(0.25f, 0.5f, IR_SENSOR, "default");
  const std::string before = readFile(file);
  refuseLocks();

  EXPECT_EQ(storeMessage("second"), refusal());

  EXPECT_EQ(readFile(file), before);
  EXPECT_EQ(directory.entries(), (std::set<std::string>{"marten.calibration.yml"}));
}

TEST_P(RefusedLockTest, StoreRaisesAndCreatesNoFile) {
  refuseLocks();

  EXPECT_EQ(storeMessage("default"), refusal());

  EXPECT_EQ(directory.entries(), std::set<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Errors, RefusedLockTest,
                         ::testing::Values(RefusalCase{"NoLocksAvailable", ENOLCK},
                                           RefusalCase{"NotSupported", EOPNOTSUPP},
                                           RefusalCase{"InvalidArgument", EINVAL}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreLockTest, InterruptedLockIsTakenAgain) {
  int calls = 0;
  flock_stand_in = [&calls](int descriptor, int operation) {
    if (++calls <= 2) {
      errno = EINTR;
      return -1;
    }
    return realFlock(descriptor, operation);
  };

  EXPECT_EQ(storeMessage("default"), "");

  EXPECT_EQ(calls, 3);
  EXPECT_EQ(ledger.getReadings(IR_SENSOR, "default"), (std::array<float, 2>{0.8f, 0.2f}));
}

// A store that waited for the lock of a file that the store before it then
// renamed away must lock the new file instead, which the next store may be
// holding already; otherwise those two would run at once.
TEST_F(StoreLockTest, StoreWokenOnAReplacedFileLocksTheNewOne) {
  ledger.storeReadings(0.25f, 0.5f, IR_SENSOR, "before");
  const ino_t old_file = inodeOf(file);
  ino_t new_file = 0;
  int next_store = -1;
  std::vector<ino_t> locked;
  int calls = 0;
  flock_stand_in = [&](int descriptor, int operation) {
    const int call = ++calls;  // the nested store counts on
    if (call == 1) {
      // Before this store gets its lock, another one replaces the file (its
      // own flock() is call 2) and the next one locks the new file.
      TrimLedger{file.string()}.storeReadings(0.3f, 0.7f, IR_SENSOR, "meanwhile");
      new_file = inodeOf(file);
      next_store = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
      EXPECT_EQ(realFlock(next_store, LOCK_EX), 0);
    }
    if (call == 3) {
      ::close(next_store);  // the next store is done
    }
    if (call != 2) {
      locked.push_back(inodeOf(descriptor));
    }
    return realFlock(descriptor, operation);
  };

  EXPECT_EQ(storeMessage("mine"), "");

  EXPECT_EQ(locked, (std::vector<ino_t>{old_file, new_file}));
  EXPECT_EQ(ledger.getSetNames(IR_SENSOR), (Names{"before", "meanwhile", "mine"}));
  EXPECT_EQ(directory.entries(), (std::set<std::string>{"marten.calibration.yml"}));
}

// Stores through different links to one file take that file's lock.
TEST_F(StoreLockTest, StoreThroughALinkLocksItsTarget) {
  const fs::path target = directory.path() / "real.yml";
  fs::create_symlink("real.yml", file);
  std::vector<bool> locked_the_target;
  flock_stand_in = [&](int descriptor, int operation) {
    locked_the_target.push_back(inodeOf(descriptor) == inodeOf(target));
    return realFlock(descriptor, operation);
  };

  EXPECT_EQ(storeMessage("dangling"), "");
  EXPECT_EQ(storeMessage("live"), "");
  TrimLedger{target.string()}.storeReadings(0.2f, 0.8f, IR_SENSOR, "direct");

  EXPECT_EQ(locked_the_target, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(ledger.getSetNames(IR_SENSOR), (Names{"dangling", "live", "direct"}));
}

// The lock wants the end of the links: at a link it raises rather than lock
// the link's target, or spin on one that dangles.
TEST_F(StoreLockTest, LockRefusesALink) {
  fs::create_symlink("real.yml", file);
  EXPECT_THROW(StoreLock{file}, fs::filesystem_error);  // dangling
  std::ofstream(directory.path() / "real.yml") << "root: {}\n";
  EXPECT_THROW(StoreLock{file}, fs::filesystem_error);  // live

  EXPECT_EQ(readFile(directory.path() / "real.yml"), "root: {}\n");
  EXPECT_EQ(directory.entries(), (std::set<std::string>{"marten.calibration.yml", "real.yml"}));
}

// The kernel drops the lock of a process that dies, so the next store goes
// ahead. A store that dies after it created the empty file to lock leaves
// that file, which reads like no file, and the next store fills it.
TEST_F(StoreLockTest, StoreThatDiesHoldingTheLockBlocksNoOther) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0) << std::strerror(errno);
  if (child == 0) {
    flock_stand_in = [](int descriptor, int operation) -> int {
      ::_exit(realFlock(descriptor, operation) == 0 ? 0 : 1);  // dies holding the lock
    };
    ledger.storeReadings(0.2f, 0.8f, IR_SENSOR, "lost");
    ::_exit(2);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(readFile(file), "");
  EXPECT_FALSE(ledger.hasReadings(IR_SENSOR, "lost"));

  EXPECT_EQ(storeMessage("default"), "");

  EXPECT_EQ(ledger.getSetNames(IR_SENSOR), Names{"default"});
  EXPECT_EQ(directory.entries(), (std::set<std::string>{"marten.calibration.yml"}));
}

}  // namespace
}  // namespace libvela::trim_ledger
