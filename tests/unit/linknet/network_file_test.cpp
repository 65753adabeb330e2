/*
 * Checks that an output file appears under its final name only when it is complete. Text goes to a
 * uniquely named temporary file in the same folder, and commit puts that file in place of the old
 * one. Destruction without a commit, a failed write, a failed flush and a failed rename must each
 * remove the temporary. Temporaries left by ended processes of the same machine are recognised by
 * the host and pid in their names and cleared when a new file is opened. The failures are real
 * ones, provoked with a file size limit, a missing folder and a target that cannot be replaced.
 */
#include "linknet/network_file.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include <sys/resource.h>
#ifdef _WIN32
#include <process.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "common/errors.hpp"
#include "test_support.hpp"

using namespace flowlink::linknet;
using linknet_test::folder_entries;
using linknet_test::fresh_folder;
using linknet_test::read_file;
namespace fs = std::filesystem;

namespace {

// The stream is a temporary that closes at the end of the statement, so the text has been handed
// to the system when this returns. Binary mode keeps line ends as given.
void write_text_file(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Limits the size of files this process writes for as long as it lives;
// a write past the limit fails (EFBIG) instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        // SIGXFSZ ends the process by default, so it is ignored before the limit is lowered.
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        // Only the soft limit goes down. The hard limit stays, which lets the destructor raise the
        // soft one again without special rights.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        // The limit goes back up before the old handler returns, so no write can meet the low
        // limit with the signal active.
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, old_handler_);
    }

private:
    rlimit saved_{};
    void (*old_handler_)(int) = nullptr;
};

}  // namespace

TEST(NetworkFile, CommitPutsTheWholeTextInPlace)
{
    const auto dir = fresh_folder("commit");
    const auto path = dir / "myasiout13.txt";
    write_text_file(path, "an older network, longer than the new one\n");
    std::string expected;
    {
        NetworkFile out(path);
        EXPECT_EQ(out.temp_path().parent_path(), dir);
        const auto name = out.temp_path().filename().string();
        EXPECT_EQ(name.rfind("myasiout13.txt.", 0), 0u) << name;
        EXPECT_EQ(name.substr(name.size() - 4), ".tmp") << name;
        // More than the buffer holds, in pieces large and small.
        const std::string block(100000, 'x');
        for (int i = 0; i < 5; ++i) {
            out.write(block);
            out.write("\n");
            out.write_int(-1234567890123LL);
            out.write_int(0);
            // The two integers follow each other without a separator, so -1234567890123 and 0 read
            // as -12345678901230. The first does not fit 32 bits.
            expected += block + "\n-12345678901230";
        }
        out.write(std::string(600000, 'y'));
        expected += std::string(600000, 'y');
        // Until the commit the old file stays as it was.
        EXPECT_EQ(read_file(path), "an older network, longer than the new one\n");
        out.commit();
        EXPECT_TRUE(out.committed());
    }
    EXPECT_EQ(read_file(path), expected);
    EXPECT_EQ(folder_entries(dir), std::vector<fs::path>{"myasiout13.txt"});
}

// Both writers aim at one target and are open together. Opening the second must not clear away the
// first's temporary, whose process is still running.
TEST(NetworkFile, TemporaryNamesAreUnique)
{
    const auto dir = fresh_folder("unique");
    NetworkFile a(dir / "myasiout13.txt");
    NetworkFile b(dir / "myasiout13.txt");
    EXPECT_NE(a.temp_path(), b.temp_path());
    EXPECT_EQ(folder_entries(dir).size(), 2u);
}

TEST(NetworkFile, DestructionWithoutCommitLeavesNothing)
{
    const auto dir = fresh_folder("no_commit");
    {
        NetworkFile out(dir / "myasiout13.txt");
        out.write("p max 2 0\n");
        // Closing alone does not publish the text: the temporary stays until a commit or the
        // destructor, which must also remove a file that is already closed.
        out.close();
        EXPECT_TRUE(fs::exists(out.temp_path()));
    }
    {
        NetworkFile out(dir / "myasiout13.txt");
        out.write("p max 2 0\n");  // still open, unflushed
    }
    EXPECT_TRUE(folder_entries(dir).empty());
}

TEST(NetworkFile, MissingFolderGivesTheOpenError)
{
    // Only the outer folder exists; the writer must not create the missing one.
    const auto path = fresh_folder("missing") / "no such folder" / "myasiout13.txt";
    try {
        NetworkFile out(path);
        FAIL() << "created " << out.temp_path();
    } catch (const flowlink::FileError& e) {
        // The whole text is compared, so any change of wording fails here.
        EXPECT_STREQ(e.what(), "file myasiout1.txt could not open");
    }
}

TEST(NetworkFile, FailedWriteRemovesTheTemporaryFile)
{
    const auto dir = fresh_folder("write_fails");
    NetworkFile out(dir / "myasiout13.txt");
    {
        // The limit lives only in this block, so the failures checked after it come from the
        // writer's own state and not from the system.
        const FileSizeLimit limit(4096);
        // The first write past the buffer fails; so may the final flush.
        EXPECT_THROW(
            {
                for (int i = 0; i < 100; ++i) out.write(std::string(10000, 'a'));
                out.close();
            },
            flowlink::FileError);
    }
    // The writer is still alive here, so the failure itself must have removed the file, not the
    // destructor.
    EXPECT_FALSE(fs::exists(out.temp_path()));
    EXPECT_THROW(out.write("more"), flowlink::FileError);
    EXPECT_THROW(out.commit(), flowlink::FileError);
    EXPECT_TRUE(folder_entries(dir).empty());
}

TEST(NetworkFile, FailedFlushOnCloseRemovesTheTemporaryFile)
{
    const auto dir = fresh_folder("flush_fails");
    NetworkFile out(dir / "myasiout13.txt");
    out.write(std::string(8000, 'a'));  // fits the buffer: nothing written yet
    {
        const FileSizeLimit limit(4096);
        // The 8000 bytes exceed the limit of 4096 but have stayed in the buffer, so the error
        // first appears when commit flushes them. Had it been missed, a cut-off file would have
        // taken the final name.
        EXPECT_THROW(out.commit(), flowlink::FileError);
    }
    EXPECT_TRUE(folder_entries(dir).empty());
}

TEST(NetworkFile, FailedRenameRemovesTheTemporaryFile)
{
    const auto dir = fresh_folder("rename_fails");
    const auto target = dir / "myasiout13.txt";
    fs::create_directories(target / "inside");  // a folder that is not empty cannot be replaced by a file
    NetworkFile out(target);
    out.write("p max 2 0\n");
    EXPECT_THROW(out.commit(), flowlink::FileError);
    // A failed rename must not leave the writer claiming success.
    EXPECT_FALSE(out.committed());
    EXPECT_EQ(folder_entries(dir), std::vector<fs::path>{"myasiout13.txt"});
    EXPECT_TRUE(fs::is_directory(target));
}

TEST(CreateEmptyFile, TruncatesOrReports)
{
    const auto dir = fresh_folder("empty_file");
    const auto path = dir / "myasiout.txt";
    write_text_file(path, "old text");
    testing::internal::CaptureStdout();
    // An existing file is emptied. The second argument decides whether a failure to open is
    // printed to standard output; either way the call returns without throwing.
    create_empty_file(path, true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(fs::file_size(path), 0u);

    testing::internal::CaptureStdout();
    create_empty_file(dir / "missing" / "myasiout.txt", true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "file not open");

    testing::internal::CaptureStdout();
    create_empty_file(dir / "missing" / "fprintf1.out", false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

namespace {

long long this_process()
{
#ifdef _WIN32
    return _getpid();
#else
    return getpid();
#endif
}

#ifndef _WIN32
// The pid of a process that has ended and been reaped.
long long ended_process()
{
    // The child ends at once, and _exit keeps it from flushing buffers or running exit handlers
    // copied from the test process.
    const pid_t child = fork();
    if (child == 0) _exit(0);
    int status = 0;
    // Until it is waited for, an ended child remains as a zombie whose pid still exists, and it
    // would pass for a live process.
    waitpid(child, &status, 0);
    return child;
}
#endif

}  // namespace

TEST(NetworkFile, TemporaryNameCarriesHostAndProcess)
{
    const auto dir = fresh_folder("temporary_name");
    NetworkFile out(dir / "myasiout13.txt");
    const std::string name = out.temp_path().filename().string();
    const TemporaryOwner owner = temporary_owner(name, "myasiout13.txt");
    EXPECT_EQ(owner.host, temporary_host_name()) << name;
    EXPECT_EQ(owner.pid, this_process()) << name;
    // The name ends in 16 hexadecimal digits and the four characters of ".tmp".
    const std::string tag = name.substr(name.size() - 4 - 16, 16);
    EXPECT_EQ(tag.find_first_not_of("0123456789abcdef"), std::string::npos) << name;
    // Rebuilding the name from its parts proves that nothing else stands between them.
    EXPECT_EQ(name, "myasiout13.txt." + owner.host + "." + std::to_string(owner.pid) + "." + tag + ".tmp");
}

TEST(NetworkFile, HostNameIsSafeInAFileName)
{
    const std::string host = temporary_host_name();
    EXPECT_FALSE(host.empty());
    EXPECT_LE(host.size(), 64u);
    // The dot is not allowed, as it separates the parts of a temporary name.
    EXPECT_EQ(host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_"),
              std::string::npos)
        << host;
}

// Only this machine's temporaries of processes that no longer exist go;
// everything else that looks like one stays.
TEST(NetworkFile, StaleTemporariesOfEndedProcessesAreRemoved)
{
#ifdef _WIN32
    GTEST_SKIP() << "needs the pid of an ended process, which fork gives";
#else
    const auto dir = fresh_folder("stale");
    const std::string host = temporary_host_name();
    const std::string gone = std::to_string(ended_process());
    const std::string alive = std::to_string(this_process());
    const std::string hex = "0123456789abcdef";
    struct Case {
        std::string name;
        bool removed;
    };
    // Each kept name differs from the removable first one in a single respect or so, which ties
    // its survival to that rule. The pid must be written just as the writer would write it,
    // without a sign or leading zero.
    const std::vector<Case> cases = {
        {"myasiout13.txt." + host + "." + gone + "." + hex + ".tmp", true},
        {"myasiout13.txt." + host + "." + alive + "." + hex + ".tmp", false},   // a live process
        {"myasiout13.txt." + host + ".1." + hex + ".tmp", false},               // init: live (or not ours)
        {"myasiout13.txt.other-machine." + gone + "." + hex + ".tmp", false},   // another machine's
        {"myasiout13.txt." + host + "x." + gone + "." + hex + ".tmp", false},   // a longer host name
        {"myasiout13.txt." + host + "." + gone + ".0123456789abcde.tmp", false},  // 15 digits
        {"myasiout13.txt." + host + "." + gone + ".0123456789ABCDEF.tmp", false}, // not our digits
        {"myasiout13.txt." + host + ".0" + gone + "." + hex + ".tmp", false},   // pid with a leading 0
        {"myasiout13.txt." + host + ".-1." + hex + ".tmp", false},
        {"myasiout13.txt." + host + "." + gone + "." + hex + ".tmp.keep", false},
        {"myasiout13.txt." + hex + ".tmp", false},                              // no owner named
        {"other.txt." + host + "." + gone + "." + hex + ".tmp", false},         // another final name
        {"myasiout13.txt", false},
    };
    for (const auto& c : cases) write_text_file(dir / c.name, "x");
    // A folder named like a stale temporary is not a file to remove.
    fs::create_directory(dir / ("myasiout13.txt." + host + "." + gone + ".fedcba9876543210.tmp"));

    // The result counts the files removed, so the folder with a matching name must not be
    // included.
    EXPECT_EQ(remove_stale_temporaries(dir / "myasiout13.txt"), 1u);
    for (const auto& c : cases) EXPECT_EQ(fs::exists(dir / c.name), !c.removed) << c.name;
    EXPECT_TRUE(fs::is_directory(dir / ("myasiout13.txt." + host + "." + gone + ".fedcba9876543210.tmp")));

    // Each new network file clears them first.
    write_text_file(dir / cases[0].name, "x");
    {
        // The constructor does the clearing, with the same rules: the ended process's file goes
        // and the live one's stays.
        NetworkFile out(dir / "myasiout13.txt");
        out.write("c\n");
        out.commit();
    }
    EXPECT_FALSE(fs::exists(dir / cases[0].name));
    EXPECT_TRUE(fs::exists(dir / cases[1].name));
#endif
}

TEST(NetworkFile, StaleTemporariesOfAFolderThatCannotBeListed)
{
    // A folder that cannot be listed counts as having nothing to remove; it is not an error.
    EXPECT_EQ(remove_stale_temporaries("/no/such/folder/myasiout13.txt"), 0u);
}
