// Stores under real faults: every failure must leave the old file as it was
// and no temporary file behind.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ledger_test_support.hpp"
#include "trim_ledger.hpp"

namespace libvela::trim_ledger {
namespace {

namespace fs = std::filesystem;
using test_support::readFile;
using test_support::ScratchDirectory;

// What the parent learns from a store run in a forked child. exit_code stays -1 when the child
// does not exit normally, for example when a signal kills it. The bodies below use 3 when setting
// a limit or an identity fails, which keeps setup failures apart from the 0, 1 and 2 that
// runInChild itself reports.
struct ChildOutcome {
  int exit_code = -1;   // 0 stored, 1 std::runtime_error, 2 anything else
  std::string message;  // the error's text
};

// Runs `body` in a forked child, so that limits and identities it sets stay
// in the child.
ChildOutcome runInChild(const std::function<void()>& body) {
  // The child writes its error text into channel[1] and the parent reads it from channel[0]. A
  // pipe is needed because after fork the child changes only its own copies of every variable.
  int channel[2];
  if (::pipe(channel) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return {};
  }
  // In the child, the fixture, the ledger and the scratch directory object are copies; only what
  // the store does on disk is seen by the parent.
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    int code = 0;
    std::string message;
    // Every exception is caught so that none unwinds through gtest code in the child. Only a
    // std::runtime_error sends text, and std::filesystem::filesystem_error is among those since it
    // derives from std::runtime_error; any other exception gives code 2 with no text.
    try {
      body();
    } catch (const std::runtime_error& error) {
      code = 1;
      message = error.what();
    } catch (...) {
      code = 2;
    }
    // If the text cannot be sent, the outcome becomes 2, so a lost message is not mistaken for the
    // outcome the body reached.
    if (::write(channel[1], message.data(), message.size()) < 0) {
      code = 2;
    }
    ::_exit(code);
  }
  ::close(channel[1]);
  // read returns 0 only once every write end is closed, which is why the parent closed its own
  // copy first; the child's copy closes when it exits.
  ChildOutcome outcome;
  char buffer[512];
  ssize_t received;
  while ((received = ::read(channel[0], buffer, sizeof buffer)) > 0) {
    outcome.message.append(buffer, static_cast<std::size_t>(received));
  }
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child killed by a signal leaves exit_code at -1, so the checks on exit codes fail instead of
  // passing by accident.
  if (WIFEXITED(status)) {
    outcome.exit_code = WEXITSTATUS(status);
  }
  return outcome;
}

// Searches for the strerror text anywhere in the message, because error messages carry it together
// with other text such as the path.
bool mentions(const std::string& message, int error_number) {
  return message.find(std::strerror(error_number)) != std::string::npos;
}

// Keeps only the permission bits, so the result compares directly with plain fs::perms values.
fs::perms permissionBits(const fs::path& path) { return fs::status(path).permissions() & fs::perms::mask; }

class AtomicStoreTest : public ::testing::Test {
 protected:
  // Declared before file and ledger, so it is built first and both can use its path, since members
  // are initialized in declaration order.
  ScratchDirectory directory;
  fs::path file = directory.path() / "marten.calibration.yml";
  TrimLedger ledger{file.string()};

  // A file of many sets, so that one more set makes the document longer.
  std::string fillFile() {
    // Forty sets make a document far longer than one more set adds, so half of its size cuts the
    // rewritten document well before its end.
    for (int index = 0; index < 40; ++index) {
      ledger.storeReadings(0.25f, 0.5f, IR_SENSOR, "set-" + std::to_string(index));
    }
    return readFile(file);
  }

  // Stores one more set in a child whose files may not grow beyond
  // `limit_bytes`; with SIGXFSZ ignored the write fails with EFBIG instead of
  // killing the process.
  ChildOutcome storeUnderFileSizeLimit(rlim_t limit_bytes) {
    // The lambda captures this, so the child stores through its own copy of the fixture's ledger,
    // which names the same file path.
    return runInChild([&] {
      ::signal(SIGXFSZ, SIG_IGN);
      // Soft and hard limits are both set to the same value, so the child cannot raise the soft
      // limit back.
      const rlimit limit{limit_bytes, limit_bytes};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        ::_exit(3);
      }
      // Stores a new set, so the rewritten document is longer than the old one and must cross the
      // limit.
      ledger.storeReadings(0.2f, 0.8f, IR_SENSOR, "one more");
    });
  }
};

// The write stops with EFBIG partway through the new document. The old file must stay byte for
// byte as it was, and no temporary file may be left beside it.
TEST_F(AtomicStoreTest, WriteFailingPartWayKeepsTheOldFile) {
  const std::string before = fillFile();

  // The limit lets the first half of the new document through, then fails;
  // a rewrite in place would leave that half behind.
  const ChildOutcome outcome = storeUnderFileSizeLimit(before.size() / 2);

  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_TRUE(mentions(outcome.message, EFBIG)) << outcome.message;
  EXPECT_EQ(readFile(file), before);
  // Only the ledger's file may be left; a temporary file written next to it must be gone after the
  // failure.
  EXPECT_EQ(directory.entries(), (std::set<std::string>{"marten.calibration.yml"}));
  EXPECT_FALSE(ledger.hasReadings(IR_SENSOR, "one more"));
}

// With no file before, 16 bytes is shorter than a fresh document, so the write fails. Nothing may
// be left, not even an empty or partial ledger file.
TEST_F(AtomicStoreTest, WriteFailingPartWayCreatesNoFile) {
  const ChildOutcome outcome = storeUnderFileSizeLimit(16);

  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_TRUE(mentions(outcome.message, EFBIG)) << outcome.message;
  EXPECT_EQ(directory.entries(), std::set<std::string>{});
}

// A limit 4096 bytes above the current size leaves room for the extra set, so the same child setup
// stores normally. This shows that the limit, not the setup, makes the stores above fail.
TEST_F(AtomicStoreTest, StoreThatFitsTheLimitSucceeds) {
  const std::string before = fillFile();
  const ChildOutcome outcome = storeUnderFileSizeLimit(before.size() + 4096);

  EXPECT_EQ(outcome.exit_code, 0) << outcome.message;
  // getReadings answers {white, black}, while storeReadings took black 0.2f first and white 0.8f
  // second.
  EXPECT_EQ(ledger.getReadings(IR_SENSOR, "one more"), (std::array<float, 2>{0.8f, 0.2f}));
  EXPECT_EQ(directory.entries(), (std::set<std::string>{"marten.calibration.yml"}));
}

// The working directory is removed while it is still current, so the relative path leads nowhere.
// The read finds no file and answers neutral, while the store must raise with the ENOENT text.
TEST_F(AtomicStoreTest, RemovedWorkingDirectoryRaisesAndCreatesNothing) {
  const fs::path work = directory.path() / "work";
  fs::create_directory(work);
  const fs::path original = fs::current_path();
  fs::current_path(work);
  // The directory is empty, so remove succeeds; the process keeps it as its current directory even
  // so.
  fs::remove(work);

  TrimLedger relative("./marten.calibration.yml");
  EXPECT_FALSE(relative.hasReadings(IR_SENSOR, "default"));
  std::string message;
  try {
    relative.storeReadings(0.2f, 0.8f, IR_SENSOR, "default");
  } catch (const std::runtime_error& error) {
    message = error.what();
  }
  // Restored before the checks, so the rest of the test program runs in a directory that exists.
  fs::current_path(original);

  EXPECT_TRUE(mentions(message, ENOENT)) << message;
  EXPECT_EQ(directory.entries(), std::set<std::string>{});
}

// The file is read-only, but anyone may create and rename entries in the directory. A store must
// still refuse with EACCES and leave the old file, even though writing a new file and renaming it
// over the old one would be allowed there.
TEST_F(AtomicStoreTest, FileWithoutWritePermissionIsNotReplaced) {
  ledger.storeReadings(0.25f, 0.5f, IR_SENSOR, "default");
  const std::string before = readFile(file);
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // Anyone may create and rename in the directory: only the file's own
  // permission stands in the way.
  fs::permissions(directory.path(), fs::perms::all);

  // Runs in a child because a change of user cannot be undone. When running as root, the child
  // switches to non-zero group and user ids first, so that the read-only bits apply.
  const ChildOutcome outcome = runInChild([&] {
    // Root ignores permission bits; an ordinary user does not.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      ::_exit(3);
    }
    ledger.storeReadings(0.2f, 0.8f, IR_SENSOR, "default");
  });

  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_TRUE(mentions(outcome.message, EACCES)) << outcome.message;
  EXPECT_EQ(readFile(file), before);
  EXPECT_EQ(directory.entries(), (std::set<std::string>{"marten.calibration.yml"}));
}

// Parameterized by the mode that the old file has before the second store.
class PermissionBitsTest : public AtomicStoreTest, public ::testing::WithParamInterface<fs::perms> {};

// The file written by the second store must carry the old file's mode exactly, not a mode taken
// from the umask.
TEST_P(PermissionBitsTest, StoreKeepsThePermissionBitsOfTheOldFile) {
  ledger.storeReadings(0.25f, 0.5f, IR_SENSOR, "default");
  fs::permissions(file, GetParam());

  ledger.storeReadings(0.2f, 0.8f, IR_SENSOR, "default");

  EXPECT_EQ(permissionBits(file), GetParam());
  EXPECT_EQ(ledger.getReadings(IR_SENSOR, "default"), (std::array<float, 2>{0.8f, 0.2f}));
}

// The modes are 0600, 0640 and 0777; with 0777 the exact match also shows that no umask bits are
// taken away from a replaced file.
INSTANTIATE_TEST_SUITE_P(Modes, PermissionBitsTest,
                         ::testing::Values(fs::perms::owner_read | fs::perms::owner_write,
                                           fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                                           fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all));

// A newly created file takes its mode from the umask. An umask of 027 clears group write and every
// bit for others, leaving 0666 & ~027 = 0640, which is rw-r-----.
TEST_F(AtomicStoreTest, NewFileTakesItsPermissionsFromTheUmask) {
  const mode_t previous = ::umask(027);
  ledger.storeReadings(0.25f, 0.5f, IR_SENSOR, "default");
  ::umask(previous);

  EXPECT_EQ(permissionBits(file), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// The link's relative text "real.yml" resolves beside the link. After the store, the link must
// still be a link, and the new set must be in its target.
TEST_F(AtomicStoreTest, StoreThroughASymbolicLinkReplacesItsTarget) {
  const fs::path target = directory.path() / "real.yml";
  TrimLedger{target.string()}.storeReadings(0.25f, 0.5f, IR_SENSOR, "default");
  fs::create_symlink("real.yml", file);

  ledger.storeReadings(0.2f, 0.8f, IR_SENSOR, "second");

  EXPECT_TRUE(fs::is_symlink(file));
  EXPECT_EQ(TrimLedger{target.string()}.getReadings(IR_SENSOR, "second"), (std::array<float, 2>{0.8f, 0.2f}));
  // There is no temporary file, and the link has not been replaced by a regular file.
  EXPECT_EQ(directory.entries(), (std::set<std::string>{"marten.calibration.yml", "real.yml"}));
}

// Links of one layout, under the scratch directory: each link's path and
// the text it holds ("{dir}" stands for the scratch directory), the file the
// chain ends in, and whether that file exists before the store.
struct LinkLayoutCase {
  const char* name;
  // Each link holds the text before "{dir}" is replaced, and links are made in list order.
  std::vector<std::pair<std::string, std::string>> links;  // the first one is the ledger's file
  // Subdirectories of the scratch directory, made before any link or target.
  std::vector<std::string> directories;
  // The regular file that the chain ends in, relative to the scratch directory.
  std::string target;
  // When true, the target is first given the set "before" through its own path, with no links
  // involved.
  bool target_exists;
};

class LinkLayoutTest : public AtomicStoreTest, public ::testing::WithParamInterface<LinkLayoutCase> {
 protected:
  // Replaces only the first "{dir}"; 5 is the length of "{dir}".
  std::string linkText(const std::string& text) const {
    std::string resolved = text;
    if (const auto at = resolved.find("{dir}"); at != std::string::npos) {
      resolved.replace(at, 5, directory.path().string());
    }
    return resolved;
  }

  // Directories come first, so a target inside them can be written. The target is written through
  // its own path before any link exists, and the links come last.
  void makeLayout() {
    for (const std::string& name : GetParam().directories) {
      fs::create_directory(directory.path() / name);
    }
    if (GetParam().target_exists) {
      TrimLedger{(directory.path() / GetParam().target).string()}.storeReadings(0.25f, 0.5f, IR_SENSOR, "before");
    }
    for (const auto& [link, text] : GetParam().links) {
      fs::create_symlink(linkText(text), directory.path() / link);
    }
  }

  // Each link must still be a link holding its original text. A relative link rewritten as an
  // absolute path, or the other way round, does not pass.
  void expectLinksUnchanged() const {
    for (const auto& [link, text] : GetParam().links) {
      ASSERT_TRUE(fs::is_symlink(directory.path() / link)) << link;
      EXPECT_EQ(fs::read_symlink(directory.path() / link).string(), linkText(text)) << link;
    }
  }

  // Every entry below the scratch directory, links not followed.
  std::set<std::string> allEntries() const {
    std::set<std::string> names;
    // recursive_directory_iterator does not descend through directory links by default, so each
    // link is listed once, by its own name.
    for (const auto& entry : fs::recursive_directory_iterator(directory.path())) {
      names.insert(entry.path().lexically_relative(directory.path()).string());
    }
    return names;
  }

  // The entries that should exist: the directories, every link and the target. Compared with
  // allEntries, this shows that no temporary or extra file is left anywhere below the scratch
  // directory.
  std::set<std::string> layoutEntries() const {
    std::set<std::string> names(GetParam().directories.begin(), GetParam().directories.end());
    for (const auto& link : GetParam().links) {
      names.insert(link.first);
    }
    names.insert(GetParam().target);
    return names;
  }
};

// The store must write the regular file at the end of the chain and keep every link. It must also
// list the stored set after "before" when the target already existed.
TEST_P(LinkLayoutTest, StoreWritesTheEndOfTheChainAndKeepsEveryLink) {
  makeLayout();

  ledger.storeReadings(0.2f, 0.8f, IR_SENSOR, "stored");

  expectLinksUnchanged();
  const fs::path target = directory.path() / GetParam().target;
  // Uses symlink_status, so a link left at the target's path does not count as a regular file.
  ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
  const TrimLedger direct{target.string()};
  EXPECT_EQ(direct.getReadings(IR_SENSOR, "stored"), (std::array<float, 2>{0.8f, 0.2f}));
  const std::vector<std::string> expected_names =
      GetParam().target_exists ? std::vector<std::string>{"before", "stored"} : std::vector<std::string>{"stored"};
  EXPECT_EQ(direct.getSetNames(IR_SENSOR), expected_names);
  // Reading through the links gives the same set names as reading the target directly.
  EXPECT_EQ(ledger.getSetNames(IR_SENSOR), expected_names);
  EXPECT_EQ(allEntries(), layoutEntries());
}

// The dangling cases make the store create the target. Relative link texts resolve in the
// directory of the link that holds them, and absolute texts resolve as written.
INSTANTIATE_TEST_SUITE_P(
    Links, LinkLayoutTest,
    ::testing::Values(
        LinkLayoutCase{"LiveBeside", {{"marten.calibration.yml", "real.yml"}}, {}, "real.yml", true},
        LinkLayoutCase{"DanglingBeside", {{"marten.calibration.yml", "real.yml"}}, {}, "real.yml", false},
        LinkLayoutCase{"DanglingIntoASubdirectory", {{"marten.calibration.yml", "sub/real.yml"}}, {"sub"},
                       "sub/real.yml", false},
        LinkLayoutCase{"DanglingAbsolute", {{"marten.calibration.yml", "{dir}/sub/real.yml"}}, {"sub"},
                       "sub/real.yml", false},
        // The second link's "../" is read in "sub", where that link lives.
        LinkLayoutCase{"DanglingChainRelativeToEachLink",
                       {{"marten.calibration.yml", "sub/hop.yml"}, {"sub/hop.yml", "../real.yml"}},
                       {"sub"},
                       "real.yml",
                       false},
        LinkLayoutCase{"LiveChainRelativeToEachLink",
                       {{"marten.calibration.yml", "sub/hop.yml"}, {"sub/hop.yml", "../real.yml"}},
                       {"sub"},
                       "real.yml",
                       true},
        LinkLayoutCase{"DanglingChainOfThree",
                       {{"marten.calibration.yml", "a.yml"}, {"a.yml", "b.yml"}, {"b.yml", "real.yml"}},
                       {},
                       "real.yml",
                       false}),
    [](const auto& info) { return std::string(info.param.name); });

// A link that leads nowhere a file can be made: the store raises and the
// link stays as it was, with nothing made beside it.
struct UnusableLinkCase {
  const char* name;
  std::string link_text;
  // The errno whose strerror text the store's message must contain.
  int error_number;
};

class UnusableLinkTest : public AtomicStoreTest, public ::testing::WithParamInterface<UnusableLinkCase> {};

// The link is made before any file exists, and the store cannot make a file where it leads. The
// store must raise, and the link must keep its text.
TEST_P(UnusableLinkTest, StoreRaisesAndKeepsTheLink) {
  fs::create_symlink(GetParam().link_text, file);

  std::string message;
  try {
    ledger.storeReadings(0.2f, 0.8f, IR_SENSOR, "default");
  } catch (const std::runtime_error& error) {
    message = error.what();
  }

  EXPECT_TRUE(mentions(message, GetParam().error_number)) << message;
  ASSERT_TRUE(fs::is_symlink(file));
  EXPECT_EQ(fs::read_symlink(file).string(), GetParam().link_text);
  EXPECT_EQ(directory.entries(), (std::set<std::string>{"marten.calibration.yml"}));
}

// A target in a directory that does not exist gives ENOENT; a link naming itself can never be
// resolved and gives ELOOP.
INSTANTIATE_TEST_SUITE_P(Links, UnusableLinkTest,
                         ::testing::Values(UnusableLinkCase{"IntoAMissingDirectory", "missing/real.yml", ENOENT},
                                           UnusableLinkCase{"ToItself", "marten.calibration.yml", ELOOP}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace libvela::trim_ledger
