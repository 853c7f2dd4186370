/*
 * Reads and edits the files Ardour works with in the tests: plain files, float WAV audio and the
 * XML session file. AddRegion writes the two channels as mono float WAVs into the session's audio
 * folder, then splices matching Source and Region elements into the session file, using new ids
 * taken from its id counter. ReadSavedPlugin finds the first VST3 processor in a saved session and
 * collects its ports, controllables and last preset label by regex. It also base64-decodes the
 * processor's chunk to extract the plug-in's component state. ReadFloatWav walks the RIFF chunks
 * of an exported file into left and right channels.
 */
#include "SessionFile.h"

#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>

namespace ardourtest
{

namespace fs = std::filesystem;

namespace
{

// Ardour 7 keeps audio time in superclock ticks, 282240000 per second.
constexpr std::int64_t kSuperclockRate = 282240000;

// memcpy reads the value from any byte position without an alignment requirement.
template <typename T>
T ReadLE(const std::uint8_t* p)
{
  T v;
  std::memcpy(&v, p, sizeof v); // the machine is little-endian, as the files are
  return v;
}

template <typename T>
void AppendLE(std::string& out, T v)
{
  // Appends the value's bytes in memory order, which on a little-endian machine is the file's
  // order.
  out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

void WriteMonoFloatWav(const fs::path& path, const std::vector<float>& samples, int sampleRate)
{
  // A 44-byte header with one fmt chunk (16 bytes, format 3, one channel), then the data. Three
  // seconds at 48 kHz is 144000 samples: 576000 data bytes, a RIFF size of 576036 and a byte rate
  // of 192000.
  const auto dataBytes = static_cast<std::uint32_t>(samples.size() * sizeof(float));
  std::string out = "RIFF";
  AppendLE<std::uint32_t>(out, 36 + dataBytes);
  out += "WAVEfmt ";
  AppendLE<std::uint32_t>(out, 16);
  AppendLE<std::uint16_t>(out, 3); // IEEE float
  AppendLE<std::uint16_t>(out, 1);
  AppendLE<std::uint32_t>(out, static_cast<std::uint32_t>(sampleRate));
  AppendLE<std::uint32_t>(out, static_cast<std::uint32_t>(sampleRate) * 4);
  AppendLE<std::uint16_t>(out, 4);
  AppendLE<std::uint16_t>(out, 32);
  out += "data";
  AppendLE<std::uint32_t>(out, dataBytes);
  out.append(reinterpret_cast<const char*>(samples.data()), dataBytes);
  std::ofstream(path, std::ios::binary) << out;
}

std::map<std::string, std::string> Attributes(const std::string& tag)
{
  // Maps each name="value" in the text; a name that appears twice keeps its last value. Values are
  // taken as written, with no entity decoding.
  static const std::regex attribute(R"re(([\w-]+)="([^"]*)")re");
  std::map<std::string, std::string> out;
  for (std::sregex_iterator it(tag.begin(), tag.end(), attribute), end; it != end; ++it)
    out[(*it)[1]] = (*it)[2];
  return out;
}

// Shifts six bits into bits for each alphabet character and emits a byte whenever eight or more
// are pending. Four characters give 24 bits and three bytes; two characters before padding give
// one byte and leave four bits unused.
std::vector<std::uint8_t> Base64(const std::string& text)
{
  std::vector<std::uint8_t> out;
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text)
  {
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // strchr would match the alphabet's terminating null for c == 0, so a null char is treated as
    // outside the alphabet and skipped.
    const char* at = c ? std::strchr(alphabet, c) : nullptr;
    if (!at)
      continue; // padding and line breaks
    bits = (bits << 6) | static_cast<std::uint32_t>(at - alphabet);
    if ((count += 6) >= 8)
    {
      count -= 8;
      out.push_back(static_cast<std::uint8_t>(bits >> count));
    }
  }
  return out;
}

// The "Comp" entry of a VST3 preset chunk ("VST3", version, class id, offset of the entry list;
// the list is "List", a count and entries of id, offset and size).
std::vector<std::uint8_t> ComponentState(const std::vector<std::uint8_t>& chunk)
{
  // Below 48 bytes there is no room for the header: 4 for "VST3", 4 for the version, 32 for the
  // class id, and 8 for the list offset at 40.
  if (chunk.size() < 48 || std::memcmp(chunk.data(), "VST3", 4) != 0)
    return {};
  const auto list = ReadLE<std::int64_t>(chunk.data() + 40);
  // The list must start after the header and leave room for its "List" tag and 4-byte count;
  // otherwise no state is returned.
  if (list < 48 || static_cast<std::size_t>(list) + 8 > chunk.size()
      || std::memcmp(chunk.data() + list, "List", 4) != 0)
    return {};
  const auto count = ReadLE<std::int32_t>(chunk.data() + list + 4);
  for (std::int32_t i = 0; i < count; ++i)
  {
    // Entries are 20 bytes each: a 4-byte id, an 8-byte offset and an 8-byte size. Entry 2
    // therefore begins 48 bytes after the list start (8 + 2 * 20).
    const std::size_t entry = static_cast<std::size_t>(list) + 8 + static_cast<std::size_t>(i) * 20;
    if (entry + 20 > chunk.size())
      break;
    const auto offset = ReadLE<std::int64_t>(chunk.data() + entry + 4);
    const auto size = ReadLE<std::int64_t>(chunk.data() + entry + 12);
    // The first "Comp" entry whose range lies inside the chunk is returned; other ids are passed
    // over.
    if (std::memcmp(chunk.data() + entry, "Comp", 4) == 0 && offset >= 0 && size >= 0
        && static_cast<std::size_t>(offset + size) <= chunk.size())
      return {chunk.begin() + offset, chunk.begin() + offset + size};
  }
  return {};
}

} // namespace

std::string ReadFile(const fs::path& path)
{
  std::ifstream in(path, std::ios::binary);
  // The whole file as bytes; a file that cannot be opened gives an empty string.
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Audio ReadFloatWav(const fs::path& path)
{
  const std::string text = ReadFile(path);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  Audio audio;
  // Anything without a RIFF/WAVE header gives an Audio with no samples.
  if (text.size() < 12 || text.compare(0, 4, "RIFF") != 0 || text.compare(8, 4, "WAVE") != 0)
    return audio;
  int channels = 0;
  bool isFloat = false;
  // Each chunk is a 4-byte id, a 4-byte size and a body. A chunk whose body would run past the end
  // of the file ends the walk.
  for (std::size_t pos = 12; pos + 8 <= text.size();)
  {
    const std::string id = text.substr(pos, 4);
    const std::size_t size = ReadLE<std::uint32_t>(bytes + pos + 4);
    const std::size_t body = pos + 8;
    if (body + size > text.size())
      break;
    if (id == "fmt " && size >= 16)
    {
      // Format fields: tag at 0, channels at 2, rate at 4, bits per sample at 14. In the
      // extensible form, the sub-format's first two bytes are at 24.
      const auto tag = ReadLE<std::uint16_t>(bytes + body);
      channels = ReadLE<std::uint16_t>(bytes + body + 2);
      audio.sampleRate = static_cast<int>(ReadLE<std::uint32_t>(bytes + body + 4));
      // Plain float, or the extensible format with the float sub-format.
      isFloat = ReadLE<std::uint16_t>(bytes + body + 14) == 32
                && (tag == 3 || (tag == 0xFFFE && size >= 26 && ReadLE<std::uint16_t>(bytes + body + 24) == 3));
    }
    else if (id == "data" && isFloat && (channels == 1 || channels == 2))
    {
      // Only a data chunk that follows a 32-bit float fmt chunk with one or two channels is read;
      // a data chunk before the fmt chunk is passed over. 1152000 bytes of stereo give 144000
      // frames.
      const std::size_t frames = size / (4 * static_cast<std::size_t>(channels));
      for (std::size_t i = 0; i < frames; ++i)
      {
        // Left is each frame's first sample and right its last, so a mono file gives the same
        // samples in both channels.
        audio.left.push_back(ReadLE<float>(bytes + body + 4 * (i * static_cast<std::size_t>(channels))));
        audio.right.push_back(ReadLE<float>(
            bytes + body + 4 * (i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(channels) - 1)));
      }
      return audio;
    }
    // A chunk with an odd size is followed by one pad byte.
    pos = body + size + (size & 1);
  }
  return {};
}

bool AddRegion(const fs::path& folder, const std::string& name, const std::string& track, const Audio& audio)
{
  // A new session has exactly one folder for its own audio files.
  fs::path audioFolder;
  // The last entry found under interchange is used. The return is false when there is none or it
  // has no audiofiles folder.
  for (const auto& entry : fs::directory_iterator(folder / "interchange"))
    audioFolder = entry.path() / "audiofiles";
  if (audioFolder.empty() || !fs::is_directory(audioFolder))
    return false;
  WriteMonoFloatWav(audioFolder / "quorvane-in-L.wav", audio.left, audio.sampleRate);
  WriteMonoFloatWav(audioFolder / "quorvane-in-R.wav", audio.right, audio.sampleRate);

  const fs::path file = folder / (name + ".ardour");
  std::string xml = ReadFile(file);
  std::smatch counter;
  if (!std::regex_search(xml, counter, std::regex(R"re(id-counter="(\d+)")re")))
    return false;
  // With an id counter of 100: the sources get 101 and 102, the whole-file region 103, the
  // playlist's region 104, and the counter becomes 105.
  const long long id = std::stoll(counter[1]) + 1; // sources id and id + 1, regions id + 2 and id + 3
  const std::string playlist = "<Playlist [^>]*name=\"" + track + "\"[^>]*";
  std::smatch trackPlaylist;
  // Only a session with no sources, no regions and an empty self-closing playlist for the track is
  // edited. Anything else returns false before the session file is written.
  if (xml.find("<Sources/>") == std::string::npos || xml.find("<Regions/>") == std::string::npos
      || !std::regex_search(xml, trackPlaylist, std::regex(playlist + "/>")))
    return false;

  // At 48 kHz one frame is 282240000 / 48000 = 5880 ticks, so 144000 frames are 846720000 ticks.
  const std::int64_t length = static_cast<std::int64_t>(audio.left.size()) * (kSuperclockRate / audio.sampleRate);
  auto source = [&](const char* file, long long sourceId) {
    return "    <Source name=\"" + std::string(file) + "\" type=\"audio\" flags=\"\" id=\"" + std::to_string(sourceId)
           + "\" natural-position=\"a0\" channel=\"0\" origin=\"\" gain=\"1\"/>\n";
  };
  // Both regions use the two new sources: left as source 0, right as source 1. wholeFile is
  // streamed as 1 or 0.
  auto region = [&](long long regionId, bool wholeFile) {
    std::ostringstream r;
    r << "<Region name=\"quorvane-in\" muted=\"0\" opaque=\"1\" locked=\"0\" video-locked=\"0\" automatic=\"0\" "
         "whole-file=\""
      << wholeFile
      << "\" import=\"0\" external=\"0\" sync-marked=\"0\" left-of-split=\"0\" right-of-split=\"0\" hidden=\"0\""
      << " position-locked=\"0\" valid-transients=\"0\" start=\"a0\" length=\"a" << length
      << "@a0\" sync-position=\"a0\""
      << " ancestral-start=\"a0\" ancestral-length=\"a0@a0\" stretch=\"1\" shift=\"1\" layering-index=\"0\" tags=\"\""
      << " contents=\"0\" envelope-active=\"0\" default-fade-in=\"0\" default-fade-out=\"0\" fade-in-active=\"0\""
      << " fade-out-active=\"0\" scale-amplitude=\"1\" id=\"" << regionId << "\" type=\"audio\" first-edit=\"nothing\""
      << " source-0=\"" << id << "\" source-1=\"" << id + 1 << "\" master-source-0=\"" << id << "\" master-source-1=\""
      << id + 1 << "\" channels=\"2\"/>";
    return r.str();
  };

  const std::string trackTag = trackPlaylist.str();
  // The playlist is replaced first, while its match position still holds, because the later
  // replacements change the text before it. Dropping the tag's final "/>" turns the empty playlist
  // into one that holds the region.
  xml.replace(static_cast<std::size_t>(trackPlaylist.position()), trackTag.size(),
              trackTag.substr(0, trackTag.size() - 2) + ">\n      " + region(id + 3, false) + "\n    </Playlist>");
  // 10 is the length of "<Sources/>", and also of "<Regions/>" below.
  xml.replace(xml.find("<Sources/>"), 10,
              "<Sources>\n" + source("quorvane-in-L.wav", id) + source("quorvane-in-R.wav", id + 1) + "  </Sources>");
  xml.replace(xml.find("<Regions/>"), 10, "<Regions>\n    " + region(id + 2, true) + "\n  </Regions>");
  // Only the first id-counter attribute is rewritten, the same one the search above read.
  xml = std::regex_replace(xml, std::regex(R"re(id-counter="\d+")re"), "id-counter=\"" + std::to_string(id + 4) + "\"",
                           std::regex_constants::format_first_only);
  std::ofstream(file, std::ios::binary) << xml;
  return true;
}

SavedPlugin ReadSavedPlugin(const fs::path& sessionFile)
{
  const std::string xml = ReadFile(sessionFile);
  SavedPlugin saved;
  // Only the first VST3 processor is read, up to the next closing Processor tag. Without both,
  // found stays false.
  const std::size_t begin = xml.find("type=\"vst3\"");
  const std::size_t end = xml.find("</Processor>", begin);
  if (begin == std::string::npos || end == std::string::npos)
    return saved;
  const std::string processor = xml.substr(begin, end - begin);

  static const std::regex vst3(R"re(<vst3 ([^>]*)>)re"), port(R"re(<Port ([^>]*)/>)re"),
      control(R"re(<Controllable ([^>]*)/>)re"), chunk(R"re(<chunk>([^<]*)</chunk>)re");
  std::smatch m;
  if (!std::regex_search(processor, m, vst3))
    return saved;
  saved.found = true;
  saved.lastPresetLabel = Attributes(m[1])["last-preset-label"];
  // Ports are keyed by their id attribute. Controllables are keyed by their parameter attribute,
  // and those without one are skipped. A repeated key keeps the later value.
  for (std::sregex_iterator it(processor.begin(), processor.end(), port), e; it != e; ++it)
  {
    auto a = Attributes((*it)[1]);
    saved.ports[static_cast<std::uint32_t>(std::stoul(a["id"]))] = std::stod(a["value"]);
  }
  for (std::sregex_iterator it(processor.begin(), processor.end(), control), e; it != e; ++it)
  {
    auto a = Attributes((*it)[1]);
    if (a.count("parameter"))
      saved.controls[std::stoi(a["parameter"])] = std::stod(a["value"]);
  }
  // The chunk's text is base64 holding a VST3 preset chunk. A missing or malformed chunk leaves
  // componentState empty.
  if (std::regex_search(processor, m, chunk))
    saved.componentState = ComponentState(Base64(m[1]));
  return saved;
}

} // namespace ardourtest
