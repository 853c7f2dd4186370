/*
 * Runs Ardour's programs as time-limited child processes inside a private folder and turns what
 * they print into test results. The ArdourSandbox constructor empties and lays out the folder,
 * links the bundle and runs the VST3 scanner once, and Scanned reports on that scan. Run puts
 * common.lua in front of a script and starts ardour7-lua through RunProcess with the environment
 * from Environment, repeating a run once if a signal ended it. Each run's log is read back and
 * split by QvLines, and LuaRun's Lines, LastStep and Completed judge and describe the run from
 * those lines.
 */
#include "ArdourRunner.h"

#include "SessionFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

// The process's own environment, which Environment copies from, leaving out the variables the
// sandbox replaces.
extern char** environ;

namespace ardourtest
{

namespace fs = std::filesystem;

namespace
{

#if !defined(QV_VST3_BUNDLE) || !defined(QV_ARDOUR_LUA) || !defined(QV_ARDOUR_SCANNER) || !defined(QV_ARDOUR_LIB_DIR)  \
    || !defined(QV_ARDOUR_FILES)
#  error "the build names the bundle, Ardour's programs and this folder"
#endif

// The id of the export preset in tests/ardour/export/quorvane-test-float.preset.
constexpr const char* kPresetId = "3c9e7b15-2d4a-4e61-8f03-7a5d9c1b2e44";

void WriteFile(const fs::path& path, const std::string& text)
{
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Runs argv with exactly the environment `env`, output and errors into `log`, in a process group
// of its own, which is killed whole when `timeoutSeconds` run out.
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& log,
                         double timeoutSeconds)
{
  // The argument and environment arrays are built before fork, so the child only calls open, dup2,
  // exec and _exit. Both arrays end with the null pointer exec expects, and they point into
  // strings that outlive the call.
  std::vector<char*> args, envp;
  for (const std::string& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& e : env)
    envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const std::string logPath = log.string();

  // A fork that fails returns this default result: not started, with exit code -1.
  ProcessResult result;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0)
    return result;
  if (pid == 0)
  {
    // The child makes its own process group whose id is its pid, so kill(-pid) reaches it and
    // everything it starts.
    setpgid(0, 0);
    const int out = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = open("/dev/null", O_RDONLY);
    // Exit code 127 here, as after a failed exec below, is what marks the run as not started.
    if (out < 0 || in < 0)
      _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    execvpe(args[0], args.data(), envp.data());
    _exit(127);
  }
  setpgid(pid, pid); // also here, so that the group exists before a kill can be needed

  int status = 0;
  const auto deadline = start + std::chrono::duration<double>(timeoutSeconds);
  // Polls every 10 ms without blocking. At the deadline the whole group is killed and the child
  // reaped, so its status is still read.
  while (waitpid(pid, &status, WNOHANG) == 0)
  {
    if (std::chrono::steady_clock::now() >= deadline)
    {
      kill(-pid, SIGKILL);
      waitpid(pid, &status, 0);
      result.timedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Sent even after a normal exit. If the group is already empty, the call fails and has no
  // effect.
  kill(-pid, SIGKILL); // whatever the run left behind in its group
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // A timed-out run ends by this function's own SIGKILL, so it is not reported as a signal. Run
  // repeats only runs with a signal, so a hung run is never repeated.
  if (!result.timedOut && WIFSIGNALED(status))
    result.signal = WTERMSIG(status);
  if (WIFEXITED(status))
    result.exitCode = WEXITSTATUS(status);
  // exitCode keeps -1 unless the child exited. started is false only for exit code 127, which a
  // program that did run can also return.
  result.started = result.exitCode != 127;
  return result;
}

// Keeps only lines that begin with "QV" and a tab, and splits the rest at tabs: "QV\tstep\topen"
// gives {"step", "open"}. An empty field in the middle is kept, but a trailing tab adds no empty
// last field.
std::vector<std::vector<std::string>> QvLines(const std::string& output)
{
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);)
  {
    if (line.rfind("QV\t", 0) != 0)
      continue;
    std::vector<std::string> fields;
    std::istringstream f(line.substr(3));
    for (std::string field; std::getline(f, field, '\t');)
      fields.push_back(field);
    lines.push_back(fields);
  }
  return lines;
}

std::string Tail(const std::string& text, std::size_t nLines)
{
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  std::string out;
  // With 40 lines and nLines 15, output starts at index 25. With fewer lines than nLines, all of
  // them are returned.
  for (std::size_t i = lines.size() > nLines ? lines.size() - nLines : 0; i < lines.size(); ++i)
    out += lines[i] + "\n";
  return out;
}

} // namespace

std::vector<std::vector<std::string>> LuaRun::Lines(const std::string& key) const
{
  std::vector<std::vector<std::string>> out;
  for (const auto& line : lines)
    if (!line.empty() && line[0] == key)
      out.emplace_back(line.begin() + 1, line.end());
  return out;
}

std::string LuaRun::LastStep() const
{
  const auto steps = Lines("step");
  // The first field of the last "step" line, or a placeholder when no step was printed or that
  // line had nothing after "step".
  return steps.empty() || steps.back().empty() ? "(before the script's first step)" : steps.back()[0];
}

::testing::AssertionResult LuaRun::Completed() const
{
  // A run counts as finished only when its last QV line is exactly "done" and it exited with 0.
  // Otherwise the message checks, in order: could not start, timed out, ended by a signal, any
  // other exit code.
  const bool done = !lines.empty() && lines.back() == std::vector<std::string>{"done"};
  if (result.exitCode == 0 && done)
    return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure();
  if (!result.started)
    failure << "ardour7-lua could not be run: is Debian's ardour package installed (scripts/install-deps)?";
  else if (result.timedOut)
    failure << "Ardour hung: ardour7-lua was still running after " << ArdourSandbox::kRunTimeoutSeconds
            << " s and was killed, at the step \"" << LastStep() << "\"";
  else if (result.signal != 0)
    failure << "Ardour crashed " << attempts << " times in a row (signal " << result.signal << "), at the step \""
            << LastStep() << "\"";
  else
    failure << "ardour7-lua ended with exit code " << result.exitCode << " at the step \"" << LastStep() << "\"";
  return failure << "; log " << log.string() << ", which ends:\n" << Tail(output, 15);
}

ArdourSandbox::ArdourSandbox(fs::path folder) : mFolder(std::move(folder))
{
  // Anything an earlier run left in the folder is removed, so every sandbox starts empty.
  fs::remove_all(mFolder);
  for (const char* sub : {"config", "cache", "home", "vst3", "logs", "lua"})
    fs::create_directories(mFolder / sub);
  // Ardour reads export formats and presets from its configuration folder too.
  fs::create_directories(mFolder / "config/ardour7");
  fs::copy(fs::path(QV_ARDOUR_FILES) / "export", mFolder / "config/ardour7/export", fs::copy_options::recursive);
  // Ardour finds the bundle under VST3_PATH and looks its scan up by that path: the scanner is
  // given the same one.
  const fs::path bundle = mFolder / "vst3/Quorvane.vst3";
  // A link rather than a copy, so the scan always sees the bundle as built.
  fs::create_directory_symlink(QV_VST3_BUNDLE, bundle);

  // Ardour takes a scan for stale unless its cache file is newer than the module, and the scanner
  // dates the file in whole seconds: a module written in the current second would be scanned in
  // vain (a test run right after a build).
  const auto written = fs::last_write_time(fs::path(QV_VST3_BUNDLE) / "Contents/x86_64-linux/Quorvane.so");
  // For a module written at 12.4 s, this waits until 13.4 s, so the scanner's whole-second date
  // (13 or later) is newer than the module.
  while (fs::file_time_type::clock::now() < written + std::chrono::seconds(1))
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

  std::vector<std::string> env = Environment();
  // Only the scanner gets LD_LIBRARY_PATH, set to Ardour's library folder. Environment drops any
  // inherited value, so Lua runs get none.
  env.push_back(std::string("LD_LIBRARY_PATH=") + QV_ARDOUR_LIB_DIR);
  const fs::path log = mFolder / "logs/scan.log";
  // The scan's result and log are kept for Scanned; the constructor does not fail when the scan
  // does.
  mScan = RunProcess({QV_ARDOUR_SCANNER, bundle.string()}, env, log, kRunTimeoutSeconds);
  mScanOutput = ReadFile(log);
}

::testing::AssertionResult ArdourSandbox::Scanned() const
{
  // Only exit code 0 counts as a completed scan.
  if (mScan.exitCode == 0)
    return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure() << "Ardour's VST3 scanner " << QV_ARDOUR_SCANNER;
  if (!mScan.started)
    failure << " could not be run: is Debian's ardour package installed (scripts/install-deps)?";
  else if (mScan.timedOut)
    failure << " hung and was killed after " << kRunTimeoutSeconds << " s";
  else
    failure << " failed (exit code " << mScan.exitCode << ", signal " << mScan.signal << ")";
  return failure << ":\n" << Tail(mScanOutput, 15);
}

const char* ArdourSandbox::FloatExportPreset()
{
  return kPresetId;
}

std::vector<std::string> ArdourSandbox::Environment() const
{
  std::vector<std::string> env;
  // Copies the inherited environment except the home, XDG, VST3, display and library variables,
  // then points home, XDG config, cache and data, and VST3_PATH into the sandbox. Dropping DISPLAY
  // and WAYLAND_DISPLAY leaves the children without a display.
  for (char** e = environ; *e; ++e)
  {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    if (name != "HOME" && name != "XDG_CONFIG_HOME" && name != "XDG_CACHE_HOME" && name != "XDG_DATA_HOME"
        && name != "VST3_PATH" && name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "LD_LIBRARY_PATH")
      env.push_back(entry);
  }
  env.push_back("HOME=" + (mFolder / "home").string());
  env.push_back("XDG_CONFIG_HOME=" + (mFolder / "config").string());
  env.push_back("XDG_CACHE_HOME=" + (mFolder / "cache").string());
  env.push_back("XDG_DATA_HOME=" + (mFolder / "home/.local/share").string());
  env.push_back("VST3_PATH=" + (mFolder / "vst3").string());
  return env;
}

LuaRun ArdourSandbox::Run(const std::string& script, const std::vector<std::string>& args, const fs::path& cleanUp)
{
  const fs::path scripts = fs::path(QV_ARDOUR_FILES) / "lua";
  const fs::path file = mFolder / "lua" / script;
  // The file that runs is common.lua followed by the test's script, written into the sandbox's lua
  // folder, so the script can use what common.lua defines.
  WriteFile(file, ReadFile(scripts / "common.lua") + "\n" + ReadFile(scripts / script));

  // "--" ends the tool's own options: a negative number among the arguments is the script's.
  std::vector<std::string> argv = {QV_ARDOUR_LUA, "--", file.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  // Each attempt overwrites the run's log path, result, output and lines, so the returned LuaRun
  // describes the last attempt.
  LuaRun run;
  for (;;)
  {
    ++run.attempts;
    ++mLuaProcesses;
    // Logs are named after the script and the sandbox-wide process count: a run of render.lua as
    // the third process writes render-3.log. A retry therefore never overwrites the crashed run's
    // log.
    run.log = mFolder / "logs" / (fs::path(script).stem().string() + "-" + std::to_string(mLuaProcesses) + ".log");
    run.result = RunProcess(argv, Environment(), run.log, kRunTimeoutSeconds);
    run.output = ReadFile(run.log);
    run.lines = QvLines(run.output);
    // At most two attempts. A run is repeated only when a signal ended it, which a timeout never
    // reports.
    if (run.result.signal == 0 || run.attempts == 2)
      break;
    if (!cleanUp.empty())
      fs::remove_all(cleanUp);
  }
  return run;
}

} // namespace ardourtest
