#pragma once

// Runs Ardour 7 headless for the tests: ardour7-lua (Ardour's Lua session tool on its dummy
// backend) and Ardour's VST3 scanner, each as a child process with a time limit, in a sandbox of
// its own: private XDG config, cache and home folders (the user's Ardour set-up is neither read nor
// touched), VST3_PATH naming only a folder that links to the built bundle, and an export preset
// that writes 32-bit float WAV without dither or normalisation.
//
// Threads: the test thread that made the sandbox; nothing here is shared.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace ardourtest
{

// How one child process ended.
struct ProcessResult
{
  bool started = false;  // false when it could not be run at all (exit code 127)
  bool timedOut = false; // killed, with its process group, when the time limit ran out
  int signal = 0;        // the signal that ended it, if it did not exit
  int exitCode = -1;
  double seconds = 0.0;
};

// One run of a Lua session script.
struct LuaRun
{
  ProcessResult result;
  int attempts = 0;
  std::filesystem::path log;
  std::string output;
  // The "QV" lines the script printed, split at tabs, without the "QV".
  std::vector<std::vector<std::string>> lines;

  // Lines whose first field is `key`, without it.
  std::vector<std::vector<std::string>> Lines(const std::string& key) const;
  // The last "step" the script announced.
  std::string LastStep() const;
  // Finished: exited 0 after its last line, "done". Otherwise a message that says whether
  // Ardour hung, crashed or failed, at which step, and the end of its output.
  ::testing::AssertionResult Completed() const;
};

class ArdourSandbox
{
public:
  // What a single Ardour run may take before it counts as hung. A run takes about 2 s here.
  static constexpr double kRunTimeoutSeconds = 30.0;

  // Lays out `folder` (emptied first) and scans the built bundle into the sandbox's cache.
  explicit ArdourSandbox(std::filesystem::path folder);

  // The scanner's outcome; the tests stop when it did not complete.
  ::testing::AssertionResult Scanned() const;

  // Runs the Lua script tests/ardour/lua/<script> (after common.lua) with the arguments. A run
  // that crashes is run once more (the session tool aborts now and then on its own), after
  // `cleanUp` has removed what the crashed run left; a run that hangs is never repeated.
  LuaRun Run(const std::string& script, const std::vector<std::string>& args,
             const std::filesystem::path& cleanUp = {});

  const std::filesystem::path& Folder() const { return mFolder; }
  // The id of the export preset that writes 32-bit float WAV.
  static const char* FloatExportPreset();
  // Every ardour7-lua process started so far, retries included.
  int LuaProcesses() const { return mLuaProcesses; }

private:
  std::vector<std::string> Environment() const;

  std::filesystem::path mFolder;
  ProcessResult mScan;
  std::string mScanOutput;
  int mLuaProcesses = 0;
};

} // namespace ardourtest
