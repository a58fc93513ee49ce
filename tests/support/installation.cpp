#include "installation.h"

#include "portable.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace vdtest {

std::string NativePath(const std::string &path) {
  std::string out = path;
  for (char &c : out)
    if (c == '/') c = kDirSep;
  return out;
}

std::string HostPath(const std::string &path) {
#ifdef _WIN32
  // A path rooted at "/" gets drive Z: in front, so "/b/bin" becomes "Z:\b\bin"; any other path
  // only has its separators changed.
  if (path.rfind('/', 0) == 0) return "Z:" + NativePath(path);
#endif
  return NativePath(path);
}

namespace {

// A file of the build's programs directory.
std::string BuildFile(const std::string &name) { return HostPath(BinDir() + "/" + name); }

}  // namespace

std::string UnixLineEnds(const std::string &text) {
#ifdef _WIN32
  // Only a CR directly before an LF is dropped: "a\r\nb\r" becomes "a\nb\r".
  std::string out;
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  return out;
#else
  return text;
#endif
}

std::string BuildProgram(const std::string &name) { return BuildFile(name) + kExeSuffix; }

namespace {

// The job keys in the order VdIniText writes them, and the only names besides "all" and "none"
// that --on accepts.
const char *const kJobs[] = {"cronel", "db", "qm", "rmi", "sms", "stpd", "passd", "ctrl"};

// The builder's options, checked as it checks them.
struct Options {
  // An empty version or database type leaves its line out of vd.ini, and an empty trace leaves
  // VD_MAIN out of debug.ini.
  std::string version = "server", on = "all", dbType = "OpenAccess", trace, autoReload = "1";
  long smsIniSize = 200, qmBusy = 0;
  bool java = true;
};

bool IsNumber(const std::string &s, bool bSigned) {
  size_t i = bSigned && !s.empty() && s[0] == '-' ? 1 : 0;
  // Rejects an empty string, a lone "-" and more than nine digits, so atol always fits in a long;
  // for example "1234567890" fails.
  if (i == s.size() || s.size() - i > 9) return false;
  for (; i < s.size(); ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

Options ParseOptions(const std::vector<std::string> &args) {
  Options o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string &a = args[i];
    // --no-java is the only option that takes no value; every other option uses the next argument.
    if (a == "--no-java") {
      o.java = false;
      continue;
    }
    if (i + 1 >= args.size())
      throw std::runtime_error("installation: option " + a + " needs a value");
    const std::string &v = args[++i];
    if (a == "--version") o.version = v;
    else if (a == "--on") o.on = v;
    else if (a == "--db-type") o.dbType = v;
    else if (a == "--trace" && IsNumber(v, false)) o.trace = v;
    else if (a == "--auto-reload" && IsNumber(v, true)) o.autoReload = v;
    else if (a == "--sms-ini-size" && (v == "-1" || IsNumber(v, false)))
      o.smsIniSize = atol(v.c_str());
    else if (a == "--qm-busy" && IsNumber(v, false)) o.qmBusy = atol(v.c_str());
    else throw std::runtime_error("installation: bad option " + a + " " + v);
  }
  std::istringstream in(o.on);
  // Each comma-separated name is checked, so an empty name, as in "cronel,,db", also throws.
  for (std::string job; std::getline(in, job, ',');) {
    bool bKnown = job == "all" || job == "none";
    for (const char *cp : kJobs) bKnown = bKnown || job == cp;
    if (!bKnown) throw std::runtime_error("installation: unknown job '" + job + "' in --on");
  }
  return o;
}

bool SwitchedOn(const Options &o, const std::string &job) {
  // The commas around the list keep "db" from matching inside another name; "all" anywhere in it
  // switches every job on, and "none" matches none.
  const std::string list = "," + o.on + ",";
  return list.find(",all,") != std::string::npos || list.find("," + job + ",") != std::string::npos;
}

// The INI files of an installation with the given options.
std::string VdIniText(const Options &o, const std::string &javaBin) {
  std::string vd = "[SETUP]\n";
  if (!o.version.empty()) vd += "version=" + o.version + "\n";
  vd += "\n[SERVER]\nname=localhost\n\n[Params]\n";
  if (!o.dbType.empty()) vd += "gv_db_type=" + o.dbType + "\n";
  vd += "\n[PATHES]\nvd_java_bindir=" + javaBin + "\n\n[JAVA]\njava_interpreter=" + javaBin +
        "java" + kExeSuffix + "\njava_exit_on_fail=yes\n\n[DAEMON]\nauto_reload=" + o.autoReload +
        "\n";
  for (const char *cp : kJobs)
    vd += std::string(cp) + "=" + (SwitchedOn(o, cp) ? "on" : "off") + "\n";
  return vd;
}

std::string DebugIniText(const Options &o) {
  return "[Tracing]\n" + (o.trace.empty() ? "" : "VD_MAIN=" + o.trace + "\n");
}

}  // namespace

std::string InstallationIni(const std::vector<std::string> &options, const std::string &name,
                            const std::string &javaBin) {
  const Options o = ParseOptions(options);
  if (name == "vd.ini") return VdIniText(o, javaBin);
  if (name == "debug.ini") return DebugIniText(o);
  if (name == "sms.ini")
    return o.smsIniSize < 0 ? "" : std::string(static_cast<size_t>(o.smsIniSize), '#');
  throw std::runtime_error("installation: no INI file " + name);
}

#ifndef _WIN32

Installation::Installation(const std::vector<std::string> &options) {
  // The builder checks the options itself; it gets the target directory and the build's program
  // directory before them.
  std::vector<std::string> argv = {"bash", std::string(VD_SOURCE_DIR) + "/scripts/make-installation.sh",
                                   m_dir.path(), "--bin", BinDir()};
  argv.insert(argv.end(), options.begin(), options.end());
  RunResult r = Run(argv, {}, 120);
  if (r.exitCode != 0) throw std::runtime_error("installation builder failed: " + r.out + r.err);
  std::istringstream in(ReadFile(m_dir.path() + "/env.sh"));
  std::string line;
  while (std::getline(in, line)) {
    // Only "export K=V" lines count, and a value wrapped in single quotes loses them, so "export
    // A='x y'" becomes "A=x y".
    if (line.rfind("export ", 0) != 0) continue;
    std::string kv = line.substr(7);
    size_t eq = kv.find('=');
    std::string value = kv.substr(eq + 1);
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'')
      value = value.substr(1, value.size() - 2);
    m_env.push_back(kv.substr(0, eq) + "=" + value);
  }
}

Installation::~Installation() = default;

#else

namespace {

const char kProductKey[] = "Software\\Orvane Systems\\varda";
const char kGlobalsKey[] = "SOFTWARE\\Orvane Systems\\varda\\GLBV\\";
// With the builder's line ends, so a test reads back what the daemon
// rewrote the same on both platforms (the service's end-to-end test has
// INI files with CR LF).
void WriteIni(const std::string &path, const std::string &text) { WriteFile(path, text); }

void CopyProgram(const std::string &from, const std::string &to) {
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

}  // namespace

Installation::Installation(const std::vector<std::string> &options) {
  const Options o = ParseOptions(options);
  for (const char *cp : {"bin/varda", "bin/db", "bin/sms", "bin/gui"})
    std::filesystem::create_directories(ro() + NativePath(cp));
  for (const char *cp : {"var/ini", "var/work", "var/log/lgc", "var/tmp", "var/glbv"})
    std::filesystem::create_directories(rw() + NativePath(cp));
  std::filesystem::create_directories(javaBin());

  // Programs: copies, not links, since processes are found by their image
  // names. Each is self-contained (the library linked in).
  const std::string v = varda(), db = ro() + "bin\\db\\", sms = ro() + "bin\\sms\\";
  for (const char *cp : {"vd_main.exe", "vd_kill.exe", "tlist.exe", "vd_list.exe"})
    CopyProgram(BuildFile(cp), v + cp);
  for (const char *cp : {"vd_cronel.exe", "vd_qm_main.exe", "vd_ctrld_main.exe", "vd_startup.exe"})
    CopyProgram(BuildProgram("standin"), v + cp);
  CopyProgram(BuildProgram("qmtool"), v + "vd_qm.exe");
  CopyProgram(BuildProgram("standin"), db + "vd_db_main.exe");
  for (const char *cp : {"vd_sms_main.exe", "vd_stpd_main.exe", "vd_passd.exe"})
    CopyProgram(BuildProgram("standin"), sms + cp);
  WriteFile(ro() + "bin\\gui\\vd_rmigui.jar", "stand-in GUI server archive\n");
  if (o.java) {
    CopyProgram(BuildProgram("java_standin"), javaBin() + "java.exe");
    CopyProgram(BuildProgram("standin"), javaStandin());
  }

  // INI files.
  const std::string mainIni = root() + "\\varda.ini";
  WriteIni(mainIni, "[PATHES]\ngv_ro=" + ro() + "\ngv_rw=" + rw() + "\n");
  WriteIni(vdIni(), VdIniText(o, javaBin()));
  WriteIni(rw() + "var\\ini\\debug.ini", DebugIniText(o));
  if (o.smsIniSize >= 0)
    WriteFile(rw() + "var\\ini\\sms.ini", std::string(static_cast<size_t>(o.smsIniSize), '#'));
  // Empty, so the files exist for the daemon to find.
  WriteFile(rw() + "var\\ini\\rezidiv.ini", "");
  WriteFile(rw() + "var\\ini\\odbc.ini", "");

  // The stand-in queue tool's state: how many "init" calls still answer 2.
  const std::string qmState = rw() + "var\\tmp\\qmtool.state";
  // The count comes from --qm-busy, and its default 0 means no "init" call answers 2.
  WriteFile(qmState, std::to_string(o.qmBusy) + "\n");
  m_env = {"VD_QMTOOL_STATE=" + qmState};
  Register();
}

Installation::~Installation() {
  // Another installation may have taken the entries over meanwhile.
  if (GetMachineRegistryText(kProductKey, "VD_INI") == root() + "\\varda.ini") Unregister();
}

void Installation::Register() const {
  bool bOk = SetMachineRegistryText(kProductKey, "VD_INI", root() + "\\varda.ini");
  const std::string globals[][2] = {{"gv_ro_bin", varda()},
                                    {"gv_rw_glbv", rw() + "var\\glbv\\"},
                                    {"gv_rw_tmp", rw() + "var\\tmp\\"},
                                    {"gv_prot", rw() + "var\\log\\prot.log"}};
  // The write is ordered before "&& bOk", so every entry is still attempted after one fails; any
  // failure then throws.
  for (const auto &g : globals) bOk = SetMachineRegistryText(kGlobalsKey + g[0], "", g[1]) && bOk;
  if (!bOk) throw std::runtime_error("installation: cannot write the registry");
}

// Removes the whole product key, including VD_INI and the globals below it.
void Installation::Unregister() const { DeleteMachineRegistryTree(kProductKey); }

#endif

RunResult Installation::VdMain(const std::vector<std::string> &args,
                               const std::vector<std::string> &extraEnv) const {
  std::vector<std::string> argv = {varda() + "vd_main.exe"};
  argv.insert(argv.end(), args.begin(), args.end());
  // The caller's extra entries come after the installation's own.
  std::vector<std::string> env = m_env;
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  // Runs with a 60-second limit, in the work directory, as the daemon would be started there.
  RunResult r = Run(argv, env, 60, workDir());
  r.out = UnixLineEnds(r.out);
  r.err = UnixLineEnds(r.err);
  return r;
}

void Installation::Export() const {
  for (const std::string &kv : m_env) {
    // The entry is split at the first "=", so a value can itself contain "=".
    size_t eq = kv.find('=');
    SetEnv(kv.substr(0, eq), kv.substr(eq + 1));
  }
}

}  // namespace vdtest
