// The platform's processes: launch and its failures, the Windows quoting
// rules, redirections, process group, work directory, descriptors, exit
// codes, events, the wait, threads and reaping.
#include "platform/plat_anonpipe.h"
#include "platform/plat_cmdline.h"
#include "platform/plat_error.h"
#include "platform/plat_process.h"
#include "platform/plat_thread.h"

#include "plat_children.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using vdtest::Children;
using vdtest::Eventually;
using vdtest::ReadFile;
using vdtest::TempDir;
using vdtest::WriteFile;

// Reads the target of a symbolic link, such as /proc's exe, cwd and fd entries. An unreadable link
// gives an empty string, so a comparison against it simply fails. One byte of buf is held back
// from readlink, and the string is built from the returned length because readlink adds no
// terminator.
std::string Link(const std::string &path) {
  char buf[PATH_MAX];
  ssize_t n = readlink(path.c_str(), buf, sizeof buf - 1);
  return n < 0 ? "" : std::string(buf, static_cast<size_t>(n));
}

// Waits up to 20 seconds for the single handle to be signalled, which is position 0, then reads
// its exit code. EXPECT records a failure without leaving the function, so the caller still gets a
// value to compare; that value is -1 if the code could not be read.
int ExitCodeAfterEnd(VdHandle h) {
  EXPECT_EQ(iPlatWaitAny(&h, 1, 20000), 0);
  int code = -1;
  EXPECT_TRUE(bPlatGetExitCode(h, &code));
  return code;
}

// The pids whose parent is this process, zombies included.
std::set<int> OurChildren() {
  std::set<int> pids;
  DIR *d = opendir("/proc");
  if (d == nullptr) return pids;
  while (dirent *e = readdir(d)) {
    // Only entries that start with a digit are processes; all other /proc entries are skipped.
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    const std::string stat = ReadFile(std::string("/proc/") + e->d_name + "/stat");
    // The command name in stat is in parentheses and may itself hold ')' or spaces. Scanning
    // starts after the last ')', where the state letter comes first and then the parent pid.
    const size_t close = stat.rfind(')');
    int ppid = 0;
    char state = '?';
    if (close != std::string::npos && sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 &&
        ppid == vdtest::OwnPid())
      pids.insert(atoi(e->d_name));
  }
  closedir(d);
  return pids;
}

// Names and contents of the files in dir.
std::map<std::string, std::string> FilesIn(const std::string &dir) {
  std::map<std::string, std::string> files;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d)) {
      // Dot names are skipped, which drops "." and ".." and any hidden file. The sorted map can
      // then be compared to an expected map as a whole.
      if (e->d_name[0] != '.') files[e->d_name] = ReadFile(dir + "/" + e->d_name);
    }
    closedir(d);
  }
  return files;
}

TEST(PlatLaunch, FailsAtOnceWithTheSystemsText) {
  TempDir dir;
  WriteFile(dir.file("plain"), "not a program\n");
  WriteFile(dir.file("garbage"), "\x7f" "ELF garbage");
  chmod(dir.file("garbage").c_str(), 0755);
  WriteFile(dir.file("orphan"), "#!/nonexistent/interpreter\necho never\n");
  chmod(dir.file("orphan").c_str(), 0755);
  // Every case must fail inside the launch call itself. That means a null handle, the pid set to
  // -1, and the errno and its strerror text kept as the platform's last error.
  struct Case {
    std::string cmd;
    const char *workDir;
    int expectedErrno;
  } cases[] = {
      {"", nullptr, ENOENT},
      {"   ", nullptr, ENOENT},
      {"/nonexistent/program -x", nullptr, ENOENT},
      {"no-such-program-anywhere arg", nullptr, ENOENT},
      {dir.path(), nullptr, EACCES},                 // a directory
      {dir.file("plain"), nullptr, EACCES},          // not executable
      {dir.file("garbage"), nullptr, ENOEXEC},       // exec itself fails
      {dir.file("orphan"), nullptr, ENOENT},         // its interpreter is missing
      {"/bin/true", "/nonexistent/dir", ENOENT},     // work directory
      // Redirections never put a shell in front of a failure.
      {"/nonexistent/program >/dev/null 2>&1", nullptr, ENOENT},
      {dir.file("plain") + " </dev/null", nullptr, EACCES},
      {dir.file("garbage") + " >/dev/null 2>&1", nullptr, ENOEXEC},
      {dir.file("orphan") + " </dev/null >/dev/null 2>&1 &", nullptr, ENOENT},
      // A redirection that cannot be carried out.
      {"/bin/true >" + dir.file("missing/out.txt"), nullptr, ENOENT},
      {"/bin/true 2> " + dir.file("missing/err.txt"), nullptr, ENOENT},
      {"/bin/true <" + dir.file("missing.txt"), nullptr, ENOENT},
      {"/bin/true >" + dir.path(), nullptr, EISDIR},
      {"/bin/true >out.txt", "/nonexistent/dir", ENOENT},
      {"/bin/true >", nullptr, EINVAL},
      {"/bin/true a 2>&1 <", nullptr, EINVAL},
      {"/bin/true >&2", nullptr, EINVAL},
      {"/bin/true <<EOF", nullptr, EINVAL},
  };
  // Taken before any launch, so a child started for a failing case, running or left as a zombie,
  // shows up as a difference at the end.
  const std::set<int> before = OurChildren();
  Children kids;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.cmd);
    // 12345 is a marker: a launch that left the pid untouched would fail the -1 check below.
    int pid = 12345;
    EXPECT_EQ(kids.Launch(c.cmd, &pid, c.workDir), VD_NULL_HANDLE);
    EXPECT_EQ(pid, -1);
    EXPECT_EQ(iPlatLastError(), c.expectedErrno);
    EXPECT_STREQ(cpPlatLastErrorText(), strerror(c.expectedErrno));
  }
  EXPECT_EQ(OurChildren(), before);  // nothing started, nothing left unreaped
}

TEST(PlatCmdline, SplitsWithTheWindowsRules) {
  struct Case {
    const char *cmd;
    std::vector<std::string> words;
  } cases[] = {
      {"prog a b", {"prog", "a", "b"}},
      {"  prog\ta  \t b  ", {"prog", "a", "b"}},
      {"\"C:\\Apps dir\\tool.exe\" -x", {"C:\\Apps dir\\tool.exe", "-x"}},
      {"\"/opt/my dir/t\"x y", {"/opt/my dir/t", "x", "y"}},
      {"prog \"a b\" c", {"prog", "a b", "c"}},
      {"prog a\"b c\"d", {"prog", "ab cd"}},
      {"prog \"\" x", {"prog", "", "x"}},
      {"prog a\\b", {"prog", "a\\b"}},
      {"prog a\\\\b", {"prog", "a\\\\b"}},
      {"prog a\\\"b", {"prog", "a\"b"}},
      {"prog a\\\\\"b c\"", {"prog", "a\\b c"}},
      {"prog a\\\\\\\"b", {"prog", "a\\\"b"}},
      {"prog \"a\"\"b\"", {"prog", "a\"b"}},
      {"prog \"unclosed arg", {"prog", "unclosed arg"}},
      {"C:\\dir\\p\\\"x y", {"C:\\dir\\p\\\"x", "y"}},  // the program name: no escapes
      {"", {}},
  };
  // Each case splits into a 256-byte text buffer and up to 32 word pointers. The count must match,
  // and a null pointer must follow the last word; for the empty command n is 0 and words[0] is
  // null. Backslashes count only before a quote. The C literal "prog a\\\\\"b c\"" is prog a\\"b
  // c", where two backslashes give one and the quote opens a quoted part, so the word is a\b c.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.cmd);
    char out[256];
    char *words[32];
    int n = iPlatSplitCommand(c.cmd, out, sizeof out, words, 32);
    ASSERT_EQ(n, static_cast<int>(c.words.size()));
    for (int i = 0; i < n; ++i) EXPECT_EQ(words[i], c.words[static_cast<size_t>(i)]);
    EXPECT_EQ(words[n], nullptr);
  }
}

TEST(PlatCmdline, RefusesWhatDoesNotFit) {
  // out has a guard byte past the 8 bytes handed to the call. It must still hold '#' after the
  // refusal, which shows nothing is written beyond the given size.
  char out[8 + 1];
  out[8] = '#';
  char *words[4];
  EXPECT_EQ(iPlatSplitCommand("program-name-too-long", out, 8, words, 4), -1);
  EXPECT_EQ(out[8], '#');
  // "a b c d e" needs 10 bytes of text with terminators, more than 8, and five pointers plus the
  // null end, more than 4. Either limit refuses it.
  EXPECT_EQ(iPlatSplitCommand("a b c d e", out, 8, words, 4), -1);
  // "abc\0de\0" is exactly 7 bytes, and two words plus the null end use 3 of 4 slots. A size equal
  // to the need is accepted.
  EXPECT_EQ(iPlatSplitCommand("abc de", out, 7, words, 4), 2);
}

TEST(PlatLaunch, RedirectionsAreCarriedOutInTheChild) {
  TempDir dir;
  // Writes its arguments, each in brackets, and what its input holds into
  // args.txt of its work directory, then "out" and "err" on its streams.
  const std::string show = dir.file("show");
  WriteFile(show,
            "#!/bin/sh\n"
            "for a in \"$@\"; do printf '[%s]' \"$a\"; done > args.txt\n"
            "if IFS= read -r line; then echo \"in=$line\" >> args.txt; fi\n"
            "echo out\n"
            "echo err >&2\n");
  chmod(show.c_str(), 0755);
  using Files = std::map<std::string, std::string>;
  // Redirections apply from left to right as in a shell. In "2>&1 >f.txt", stderr copies stdout
  // before stdout moves, so "err" lands in std.out. noShell sets bNoShell, under which redirection
  // words reach the program as plain arguments.
  struct Case {
    std::string args;  // after the program
    Files before;      // besides in.txt
    Files after;       // every file but in.txt; std.out and std.err are the launcher's streams
    bool noShell = false;
  } cases[] = {
      {"a b", {}, {{"args.txt", "[a][b]"}, {"std.out", "out\n"}, {"std.err", "err\n"}}},
      {"a >f.txt", {}, {{"args.txt", "[a]"}, {"f.txt", "out\n"}, {"std.out", ""}, {"std.err", "err\n"}}},
      {"a > f.txt", {}, {{"args.txt", "[a]"}, {"f.txt", "out\n"}, {"std.out", ""}, {"std.err", "err\n"}}},
      {">f.txt 2>&1", {}, {{"args.txt", ""}, {"f.txt", "out\nerr\n"}, {"std.out", ""}, {"std.err", ""}}},
      {"2>&1 >f.txt", {}, {{"args.txt", ""}, {"f.txt", "out\n"}, {"std.out", "err\n"}, {"std.err", ""}}},
      {">f.txt >g.txt", {}, {{"args.txt", ""}, {"f.txt", ""}, {"g.txt", "out\n"}, {"std.out", ""}, {"std.err", "err\n"}}},
      {">f.txt", {{"f.txt", "old old old\n"}}, {{"args.txt", ""}, {"f.txt", "out\n"}, {"std.out", ""}, {"std.err", "err\n"}}},
      {">>log.txt", {{"log.txt", "old\n"}}, {{"args.txt", ""}, {"log.txt", "old\nout\n"}, {"std.out", ""}, {"std.err", "err\n"}}},
      {"2>e.txt x", {}, {{"args.txt", "[x]"}, {"e.txt", "err\n"}, {"std.out", "out\n"}, {"std.err", ""}}},
      {"2>> e.txt", {{"e.txt", "old\n"}}, {{"args.txt", ""}, {"e.txt", "old\nerr\n"}, {"std.out", "out\n"}, {"std.err", ""}}},
      {"<in.txt", {}, {{"args.txt", "in=hello\n"}, {"std.out", "out\n"}, {"std.err", "err\n"}}},
      {"< in.txt a", {}, {{"args.txt", "[a]in=hello\n"}, {"std.out", "out\n"}, {"std.err", "err\n"}}},
      {">\"my file.txt\"", {}, {{"args.txt", ""}, {"my file.txt", "out\n"}, {"std.out", ""}, {"std.err", "err\n"}}},
      // The daemon's own forms.
      {"-D  >/dev/null 2>&1", {}, {{"args.txt", "[-D]"}, {"std.out", ""}, {"std.err", ""}}},
      {"-x </dev/null >/dev/null 2>&1 &", {}, {{"args.txt", "[-x]"}, {"std.out", ""}, {"std.err", ""}}},
      // Argument text: quoted, inside a word, or other shell syntax.
      {"\"a >f.txt\" \">g.txt\" b", {}, {{"args.txt", "[a >f.txt][>g.txt][b]"}, {"std.out", "out\n"}, {"std.err", "err\n"}}},
      {"a>b c<d x2>&1", {}, {{"args.txt", "[a>b][c<d][x2>&1]"}, {"std.out", "out\n"}, {"std.err", "err\n"}}},
      {"\"one  two\" 'three  four'", {}, {{"args.txt", "[one  two]['three][four']"}, {"std.out", "out\n"}, {"std.err", "err\n"}}},
      {"a | b ; c $(d) `e` $HOME *", {}, {{"args.txt", "[a][|][b][;][c][$(d)][`e`][$HOME][*]"}, {"std.out", "out\n"}, {"std.err", "err\n"}}},
      {"x &", {}, {{"args.txt", "[x]"}, {"std.out", "out\n"}, {"std.err", "err\n"}}},
      {"& x \"&\"", {}, {{"args.txt", "[&][x][&]"}, {"std.out", "out\n"}, {"std.err", "err\n"}}},
      // Without the shell's forms nothing is carried out.
      {"a >f.txt 2>&1 <in.txt &", {}, {{"args.txt", "[a][>f.txt][2>&1][<in.txt][&]"}, {"std.out", "out\n"}, {"std.err", "err\n"}}, true},
  };
  Children kids;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args);
    TempDir work;
    WriteFile(work.file("in.txt"), "hello\n");
    for (const auto &[name, content] : c.before) WriteFile(work.file(name), content);
    // Both files are opened close-on-exec inside the work directory. The child can only get them
    // through hStdout and hStderr, and they take part in the file comparison below.
    const int out = open(work.file("std.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = open(work.file("std.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(out, 0);
    ASSERT_GE(err, 0);
    // The script writes args.txt relative to its current directory, which is why cpWorkDir points
    // at the per-case directory.
    const std::string cmd = show + " " + c.args;
    VdLaunchSpec spec;
    vPlatInitLaunch(&spec, cmd.c_str());
    spec.cpWorkDir = work.path().c_str();
    // Stdin comes from null, so the script's read finds nothing and writes no "in=" line unless a
    // '<' redirection supplies in.txt.
    spec.iStdinMode = VD_STD_NULL;
    spec.iStdoutMode = spec.iStderrMode = VD_STD_HANDLE;
    spec.hStdout = out;
    spec.hStderr = err;
    spec.bNoShell = c.noShell;
    VdHandle h = kids.Launch(spec);
    // The parent's copies are closed right after the launch and before the wait, so only the child
    // still holds these descriptors.
    close(out);
    close(err);
    ASSERT_NE(h, VD_NULL_HANDLE) << cpPlatLastErrorText();
    EXPECT_EQ(ExitCodeAfterEnd(h), 0);
    // Every case has in.txt, so it is removed first. The rest must match exactly, so a stray file
    // made by a misparsed redirection fails the case.
    Files files = FilesIn(work.path());
    files.erase("in.txt");
    EXPECT_EQ(files, c.after);
  }
}

TEST(PlatLaunch, RedirectedProgramRunsUnderItsOwnPid) {
  Children kids;
  int pid = -1;
  // The trailing '&' and the redirections are handled without a shell in front. The handle's pid
  // must belong to sleep itself, with sleep as the executable and exactly its two words as the
  // command line.
  VdHandle h = kids.Launch("/bin/sleep 30 </dev/null >/dev/null 2>&1 &", &pid);
  ASSERT_NE(h, VD_NULL_HANDLE);
  EXPECT_EQ(iPlatProcessId(h), pid);
  const std::string proc = "/proc/" + std::to_string(pid);
  // Retried, since just after the fork the child may still show the launcher's executable until
  // its exec completes.
  EXPECT_TRUE(Eventually([&] { return Link(proc + "/exe") == "/usr/bin/sleep"; }));
  // cmdline separates words with NUL bytes: "/bin/sleep" (10) + NUL + "30" (2) + NUL = 14 bytes.
  EXPECT_EQ(ReadFile(proc + "/cmdline"), std::string("/bin/sleep\0" "30\0", 14));
  for (const char *fd : {"/fd/0", "/fd/1", "/fd/2"}) EXPECT_EQ(Link(proc + fd), "/dev/null");
  // The '&' does not detach the child: its handle still reports it as running.
  int code = 0;
  EXPECT_TRUE(bPlatGetExitCode(h, &code));
  EXPECT_EQ(code, VD_STILL_ACTIVE);
}

TEST(PlatLaunch, ChildStartsInItsOwnGroupAndWorkDirWithOnlyStandardStreams) {
  TempDir dir;
  // A descriptor without close-on-exec, as a careless library might leave.
  int leaky = open("/dev/null", O_RDONLY);
  // Descriptors 0 to 2 are taken, so this is at least 3. The check below expects it to be absent
  // in the child.
  ASSERT_GE(leaky, 3);
  Children kids;
  VdLaunchSpec spec;
  vPlatInitLaunch(&spec, "sleep 30");  // a bare name: from PATH
  spec.cpWorkDir = dir.path().c_str();
  spec.iStdinMode = VD_STD_NULL;
  int pid = -1;
  VdHandle h = kids.Launch(spec, &pid);
  // Closed only after the launch, so it was open in this process while the child was created.
  close(leaky);
  ASSERT_NE(h, VD_NULL_HANDLE);
  const std::string proc = "/proc/" + std::to_string(pid);
  ASSERT_TRUE(Eventually([&] { return Link(proc + "/exe") == "/usr/bin/sleep"; }));
  // A pgid equal to the pid means the child leads a group of its own.
  EXPECT_EQ(getpgid(pid), pid);
  char real[PATH_MAX];
  // The temp path may pass through symbolic links, while /proc's cwd shows the resolved path, so
  // both sides are compared resolved.
  ASSERT_NE(realpath(dir.path().c_str(), real), nullptr);
  EXPECT_EQ(Link(proc + "/cwd"), real);
  std::set<std::string> fds;
  if (DIR *d = opendir((proc + "/fd").c_str())) {
    while (dirent *e = readdir(d)) {
      if (e->d_name[0] != '.') fds.insert(e->d_name);
    }
    closedir(d);
  }
  // Only 0, 1 and 2 may remain: the leaky descriptor must not reach the child.
  EXPECT_EQ(fds, (std::set<std::string>{"0", "1", "2"}));
  EXPECT_EQ(Link(proc + "/fd/0"), "/dev/null");
  // Stdout was left at its default, so the child shares this process's descriptor 1 target.
  EXPECT_EQ(Link(proc + "/fd/1"), Link("/proc/self/fd/1"));
}

TEST(PlatLaunch, StandardStreamsOnHandlesEvenOnStandardNumbers) {
  // The pipe lands on descriptors 0 and 1 of this process when those are
  // closed: the child must still get the pipe, not a mixed-up stream.
  int savedIn = dup(0), savedOut = dup(1);
  // With 0 and 1 closed, pipe2 gets the two lowest free numbers, so fds[0] is 0 and fds[1] is 1.
  // The launcher must put the write end on the child's descriptor 1 although it already has that
  // number and carries close-on-exec.
  close(0);
  close(1);
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  Children kids;
  VdLaunchSpec spec;
  vPlatInitLaunch(&spec, "/bin/echo hello");
  spec.iStdoutMode = VD_STD_HANDLE;
  spec.hStdout = fds[1];
  VdHandle h = kids.Launch(spec);
  close(fds[1]);
  char buf[64] = "";
  // The parent's write end is already closed, so if the child never got the pipe this read returns
  // 0 instead of blocking.
  ssize_t n = read(fds[0], buf, sizeof buf - 1);
  close(fds[0]);
  // The standard streams are restored before any assertion, so test output reaches the real stdout
  // again.
  dup2(savedIn, 0);
  dup2(savedOut, 1);
  close(savedIn);
  close(savedOut);
  ASSERT_NE(h, VD_NULL_HANDLE);
  ASSERT_EQ(n, 6);
  EXPECT_STREQ(buf, "hello\n");
}

TEST(PlatProcess, ExitCodesStopAndContinue) {
  Children kids;
  VdHandle h = kids.Launch("/bin/sh -c \"exit 5\"");
  ASSERT_NE(h, VD_NULL_HANDLE);
  EXPECT_EQ(ExitCodeAfterEnd(h), 5);
  EXPECT_EQ(ExitCodeAfterEnd(h), 5);  // readable again until the close

  int pid = -1;
  h = kids.Launch("/bin/sleep 30", &pid);
  ASSERT_NE(h, VD_NULL_HANDLE);
  int code = 0;
  EXPECT_TRUE(bPlatGetExitCode(h, &code));
  EXPECT_EQ(code, VD_STILL_ACTIVE);
  EXPECT_FALSE(bPlatProcessStopped(h));
  // SIGSTOP is sent by pid, outside the platform calls. The stopped state becomes visible only
  // after a while, hence Eventually.
  ASSERT_EQ(kill(pid, SIGSTOP), 0);
  EXPECT_TRUE(Eventually([&] { return bPlatProcessStopped(h); }));
  EXPECT_TRUE(bPlatContinueProcess(h));
  EXPECT_TRUE(Eventually([&] { return !bPlatProcessStopped(h); }));
  EXPECT_TRUE(bPlatTerminateProcess(h));
  // A process ended by a signal reports 128 plus the signal number, as a shell does: 128 + 9 = 137
  // for SIGKILL.
  EXPECT_EQ(ExitCodeAfterEnd(h), 128 + SIGKILL);

  VdHandle hOther = hPlatOpenProcess(pid);  // still ours: not reaped yet
  ASSERT_NE(hOther, VD_NULL_HANDLE);
  EXPECT_EQ(iPlatProcessId(hOther), pid);
  vPlatCloseHandle(hOther);

  // Pid 0 and INT_MAX name no process. The last error text, checked after the second call, is
  // ESRCH's.
  EXPECT_EQ(hPlatOpenProcess(0), VD_NULL_HANDLE);
  EXPECT_EQ(hPlatOpenProcess(INT_MAX), VD_NULL_HANDLE);
  EXPECT_STREQ(cpPlatLastErrorText(), strerror(ESRCH));
}

TEST(PlatProcess, EveryChildIsReaped) {
  Children kids;
  int pidEnded = -1, pidRunning = -1;
  VdHandle hEnded = kids.Launch("/bin/true", &pidEnded);
  VdHandle hRunning = kids.Launch("/bin/sleep 30", &pidRunning);
  ASSERT_NE(hEnded, VD_NULL_HANDLE);
  ASSERT_NE(hRunning, VD_NULL_HANDLE);
  ASSERT_EQ(iPlatWaitAny(&hEnded, 1, 20000), 0);
  EXPECT_TRUE(vdtest::ProcessExists(pidEnded));  // a zombie until its handle is closed
  kids.Release(hEnded);
  EXPECT_FALSE(vdtest::ProcessExists(pidEnded));

  // Closed while it runs: it runs on, and is reaped once it ends.
  kids.Release(hRunning);
  // Signal 0 only tests whether the pid exists: the released child keeps running.
  EXPECT_EQ(kill(pidRunning, 0), 0);
  ASSERT_EQ(kill(pidRunning, SIGKILL), 0);
  // Nothing here waits on it, so its disappearance shows a background reaper collected it.
  EXPECT_TRUE(Eventually([&] { return !vdtest::ProcessExists(pidRunning); }));
}

TEST(PlatProcess, OnlyTheLaunchersHandleReaps) {
  Children kids;
  struct Case {
    const char *cmd;
    bool killThroughSecond;
    int code;
  } cases[] = {
      {"/bin/sh -c \"exit 9\"", false, 9},
      // A kill by pid opens a handle of its own, as the daemon's kill does.
      {"/bin/sleep 30", true, 128 + SIGKILL},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.cmd);
    int pid = -1;
    VdHandle h = kids.Launch(c.cmd, &pid);
    ASSERT_NE(h, VD_NULL_HANDLE);
    // A second handle opened by pid for the same child. Waiting on it and closing it must not reap
    // the child, so the launcher's handle can still read the code afterwards.
    VdHandle hSecond = hPlatOpenProcess(pid);
    ASSERT_NE(hSecond, VD_NULL_HANDLE);
    if (c.killThroughSecond) {
      EXPECT_TRUE(bPlatTerminateProcess(hSecond));
    }
    ASSERT_EQ(iPlatWaitAny(&hSecond, 1, 20000), 0);
    vPlatCloseHandle(hSecond);
    EXPECT_TRUE(vdtest::ProcessExists(pid));  // still unreaped: the code is kept
    EXPECT_EQ(ExitCodeAfterEnd(h), c.code);
    kids.Release(h);
    // Releasing the launcher's handle is what finally reaps the child.
    EXPECT_FALSE(vdtest::ProcessExists(pid));
  }

  // The owner closed while the child runs, a second handle closed after it
  // ended: the background reaper takes it, no zombie stays.
  int pid = -1;
  VdHandle h = kids.Launch("/bin/sleep 30", &pid);
  ASSERT_NE(h, VD_NULL_HANDLE);
  VdHandle hSecond = hPlatOpenProcess(pid);
  ASSERT_NE(hSecond, VD_NULL_HANDLE);
  kids.Release(h);
  EXPECT_TRUE(bPlatTerminateProcess(hSecond));
  EXPECT_EQ(iPlatWaitAny(&hSecond, 1, 20000), 0);
  vPlatCloseHandle(hSecond);
  EXPECT_TRUE(Eventually([&] { return !vdtest::ProcessExists(pid); }));
  vPlatCloseHandle(VD_NULL_HANDLE);  // harmless
}

size_t OpenDescriptors() {
  size_t n = 0;
  if (DIR *d = opendir("/proc/self/fd")) {
    while (dirent *e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
  }
  return n - 1;  // the directory's own
}

// One round of every way a launch and a close can go.
void LaunchAndCloseEveryWay(Children &kids, const TempDir &dir) {
  int pid = -1;
  // The round runs in order: a child that ended and is released after the wait; a running child
  // released and then killed through a second handle; and four launches that fail. dir must
  // already hold the executable "garbage" file.
  VdHandle h = kids.Launch("/bin/true >/dev/null", &pid);
  ASSERT_NE(h, VD_NULL_HANDLE);
  ASSERT_EQ(iPlatWaitAny(&h, 1, 20000), 0);
  kids.Release(h);

  h = kids.Launch("/bin/sleep 30", &pid);
  ASSERT_NE(h, VD_NULL_HANDLE);
  VdHandle hSecond = hPlatOpenProcess(pid);
  ASSERT_NE(hSecond, VD_NULL_HANDLE);
  kids.Release(h);  // still running: to the background reaper
  bPlatTerminateProcess(hSecond);
  vPlatCloseHandle(hSecond);

  // A missing program, an exec failure, a redirection target in a missing directory, and a
  // redirection without a target. None of them may leave a child or a descriptor behind.
  for (const std::string &cmd : {std::string("/nonexistent/program"), dir.file("garbage"),
                                 std::string("/bin/true >/nonexistent/dir/out"),
                                 std::string("/bin/true >")}) {
    EXPECT_EQ(kids.Launch(cmd), VD_NULL_HANDLE) << cmd;
  }
}

TEST(PlatProcess, NoDescriptorOrZombieLeftAfterManyLaunches) {
  TempDir dir;
  WriteFile(dir.file("garbage"), "\x7f" "ELF garbage");
  chmod(dir.file("garbage").c_str(), 0755);
  Children kids;
  // The first round starts the background reaper, which keeps one
  // descriptor for good.
  LaunchAndCloseEveryWay(kids, dir);
  // The baseline is counted only once every child is gone, including the sleep killed after its
  // release.
  ASSERT_TRUE(Eventually([] { return OurChildren().empty(); }));
  const size_t before = OpenDescriptors();
  // 50 rounds, so a leak of even one descriptor per round shows as 50 more.
  for (int i = 0; i < 50; ++i) LaunchAndCloseEveryWay(kids, dir);
  EXPECT_TRUE(Eventually([] { return OurChildren().empty(); }));
  EXPECT_EQ(OpenDescriptors(), before);
}

TEST(PlatWait, LowestReadyPositionTimeOutAndFailures) {
  VdHandle ev[3] = {hPlatCreateEvent(), hPlatCreateEvent(), hPlatCreateEvent()};
  for (VdHandle h : ev) ASSERT_NE(h, VD_NULL_HANDLE);
  // A 20 ms wait and a 0 ms poll both report a timeout while no event is set.
  EXPECT_EQ(iPlatWaitAny(ev, 3, 20), VD_WAIT_TIMEOUT);
  EXPECT_EQ(iPlatWaitAny(ev, 3, 0), VD_WAIT_TIMEOUT);
  ASSERT_TRUE(bPlatSetEvent(ev[2]));
  // Events 2 and 0 are set; the wait reports the lowest ready position, 0, not the order they were
  // set in.
  ASSERT_TRUE(bPlatSetEvent(ev[0]));
  ASSERT_TRUE(bPlatSetEvent(ev[0]));
  EXPECT_EQ(iPlatWaitAny(ev, 3, VD_WAIT_INFINITE), 0);
  EXPECT_EQ(iPlatWaitAny(ev, 3, 1000), 0);  // manual reset: still set
  ASSERT_TRUE(bPlatResetEvent(ev[0]));      // one reset after two sets
  EXPECT_EQ(iPlatWaitAny(ev, 3, 1000), 2);
  ASSERT_TRUE(bPlatResetEvent(ev[2]));
  ASSERT_TRUE(bPlatResetEvent(ev[2]));  // resetting a reset event is fine
  EXPECT_EQ(iPlatWaitAny(ev, 3, 0), VD_WAIT_TIMEOUT);

  // A process that ends behind an event that stays unset.
  Children kids;
  // ev[0] was reset, so the wait ends only when the process at position 1 ends.
  VdHandle both[2] = {ev[0], kids.Launch("/bin/true")};
  ASSERT_NE(both[1], VD_NULL_HANDLE);
  EXPECT_EQ(iPlatWaitAny(both, 2, 20000), 1);

  // A null handle or an unknown handle number gives EBADF. An empty list or one more than
  // VD_WAIT_MAX handles gives EINVAL. Each makes the wait fail at once, even with a timeout of 0.
  struct Bad {
    std::vector<VdHandle> handles;
    int expectedErrno;
  } bad[] = {
      {{ev[0], VD_NULL_HANDLE}, EBADF},
      {{ev[0], 1000000}, EBADF},
      {{}, EINVAL},
      {std::vector<VdHandle>(VD_WAIT_MAX + 1, ev[0]), EINVAL},
  };
  for (const auto &b : bad) {
    EXPECT_EQ(iPlatWaitAny(b.handles.data(), static_cast<int>(b.handles.size()), 0), VD_WAIT_FAILED);
    EXPECT_STREQ(cpPlatLastErrorText(), strerror(b.expectedErrno));
  }
  // Exactly VD_WAIT_MAX handles are accepted, and the same event may appear many times. Position 9
  // must lie within the list, so this needs VD_WAIT_MAX of at least 10.
  std::vector<VdHandle> ten(VD_WAIT_MAX, ev[0]);
  ten[9] = ev[1];
  bPlatSetEvent(ev[1]);
  EXPECT_EQ(iPlatWaitAny(ten.data(), VD_WAIT_MAX, 1000), 9);
  for (VdHandle h : ev) vPlatCloseHandle(h);
}

TEST(PlatPipe, WritingToAGoneReaderFailsInsteadOfEndingTheProcess) {
  VdHandle hRead, hWrite;
  ASSERT_TRUE(bPlatCreatePipe(&hRead, &hWrite));
  EXPECT_EQ(iPlatWrite(hWrite, "abc", 3), 3);
  char buf[4] = "";
  EXPECT_EQ(iPlatRead(hRead, buf, 3), 3);
  EXPECT_STREQ(buf, "abc");
  vPlatClosePipe(hRead);
  // After the reader is closed, the write fails with EPIPE while the process goes on. The pending
  // set shows SIGPIPE was not just blocked and left waiting.
  EXPECT_EQ(iPlatWrite(hWrite, "abc", 3), -1);
  EXPECT_EQ(iPlatLastError(), EPIPE);
  sigset_t pending;
  sigpending(&pending);
  EXPECT_FALSE(sigismember(&pending, SIGPIPE));
  vPlatClosePipe(hWrite);
}

// Thread body: fetches its own end-request event, waits on it, and records in the bool at pv
// whether both steps worked. It returns 42, which the handle later reports as its exit code.
int WaitForEndRequest(void *pv) {
  VdHandle h = hPlatThreadEndRequest();
  *static_cast<bool *>(pv) = h != VD_NULL_HANDLE && iPlatWaitAny(&h, 1, 20000) == 0;
  return 42;
}

TEST(PlatThread, HandleSignalsTheEndAndCarriesTheCode) {
  bool bAsked = false;
  VdHandle h = hPlatCreateThread(WaitForEndRequest, &bAsked);
  ASSERT_NE(h, VD_NULL_HANDLE);
  int code = 0;
  EXPECT_TRUE(bPlatGetThreadExitCode(h, &code));
  EXPECT_EQ(code, VD_STILL_ACTIVE);
  // The thread handle is waitable and signalled only when the thread ends. The thread is still
  // blocked on its request event at this point.
  EXPECT_EQ(iPlatWaitAny(&h, 1, 0), VD_WAIT_TIMEOUT);
  EXPECT_TRUE(bPlatAskThreadToEnd(h));
  // bAsked is read only after this wait shows the thread has ended.
  ASSERT_EQ(iPlatWaitAny(&h, 1, 20000), 0);
  EXPECT_TRUE(bPlatGetThreadExitCode(h, &code));
  EXPECT_EQ(code, 42);
  EXPECT_TRUE(bAsked);
  EXPECT_EQ(hPlatThreadEndRequest(), VD_NULL_HANDLE);  // not a platform thread
  vPlatCloseThread(h);
  // After the close the handle is no longer valid, so reading its code fails.
  EXPECT_FALSE(bPlatGetThreadExitCode(h, &code));
}

}  // namespace
