#pragma once

// What the Ardour test reads and writes of an Ardour 7 session folder: a stereo region of given
// audio put on a track (7.3's Lua cannot import a file, so the test writes the two mono files and
// the region into the session file itself), the plug-in's saved state read back from a session
// file, 32-bit float WAV files, and any file read whole.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace ardourtest
{

struct Audio
{
  int sampleRate = 0;
  std::vector<float> left, right;
};

// A whole file's bytes; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

// A WAV file of 32-bit float samples, one or two channels; empty audio when it is not one.
Audio ReadFloatWav(const std::filesystem::path& path);

// Puts `audio` on the track `track` of the session `name` in `folder` as one region from frame 0,
// with no fades: two mono float WAV files in the session's audio folder, their sources, the
// whole-file region and the track's region in the session file, and the session's id counter
// moved past the new ids. Returns false when the session file is not as a new session leaves it.
bool AddRegion(const std::filesystem::path& folder, const std::string& name, const std::string& track,
               const Audio& audio);

// The first VST3 plug-in in a session file, as Ardour saved it.
struct SavedPlugin
{
  bool found = false;
  std::string lastPresetLabel;
  std::map<std::uint32_t, double> ports;    // Ardour's value of each parameter, by VST3 id
  std::map<int, double> controls;           // its automation controls, by Ardour's index
  std::vector<std::uint8_t> componentState; // what the plug-in's getState gave Ardour
};

SavedPlugin ReadSavedPlugin(const std::filesystem::path& sessionFile);

} // namespace ardourtest
