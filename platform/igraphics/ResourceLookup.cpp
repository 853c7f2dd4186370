/*
 * Finds resource files on disk or embedded in a library, and works out the folders a bundle's
 * files live in. LocateBitmap walks ScaleSearchOrder and, for each scale, tries the scaled name
 * through Find; LocateResource tries the bare name at scale 1. Find checks the folders in order,
 * then the embedded table, then the name as a path, and the first hit wins.
 */
#include "ResourceLookup.h"

#include <dlfcn.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace iplug::igraphics
{

namespace
{

bool IsFile(const std::string& path)
{
  std::error_code ec;
  // Errors are swallowed through the error code and count as no file; directories never match.
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// In the folders, then among the embedded files, then as a path.
std::optional<FoundResource> Find(const std::string& name, int scale, const std::vector<std::string>& folders,
                                  const EmbeddedResources* embedded)
{
  if (name.empty())
    return std::nullopt;
  for (const std::string& folder : folders)
  {
    // An absolute name replaces the folder under path's operator/, so it is found as given.
    const std::string p = (std::filesystem::path(folder) / name).string();
    if (IsFile(p))
      return FoundResource{p, scale};
  }
  if (embedded)
    if (const EmbeddedResource* e = embedded->Find(name))
      return FoundResource{name, scale, e};
  if (IsFile(name))
    return FoundResource{name, scale};
  return std::nullopt;
}

bool SameIgnoringCase(std::string_view a, std::string_view b)
{
  // The size check comes first so that std::equal never reads past b; the cast to unsigned char
  // keeps tolower defined for bytes above 127.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

} // namespace

const EmbeddedResource* EmbeddedResources::Find(std::string_view name) const
{
  // A linear scan in which the first case-insensitive match wins among duplicates; entries with a
  // null name are skipped.
  for (std::size_t i = 0; i < count; ++i)
    if (items[i].name && SameIgnoringCase(items[i].name, name))
      return &items[i];
  return nullptr;
}

std::string ScaledResourceName(const std::string& name, int scale)
{
  if (scale <= 1)
    return name;
  const size_t dot = name.find_last_of('.');
  const size_t slash = name.find_last_of('/');
  const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  const std::string base = hasExt ? name.substr(0, dot) : name;
  const std::string ext = hasExt ? name.substr(dot) : std::string();
  // The first call only measures; the second writes n characters, and its NUL lands in the
  // string's own terminator.
  const int n = std::snprintf(nullptr, 0, "%s@%dx%s", base.c_str(), scale, ext.c_str());
  std::string out(static_cast<size_t>(n), '\0');
  std::snprintf(out.data(), out.size() + 1, "%s@%dx%s", base.c_str(), scale, ext.c_str());
  return out;
}

std::vector<int> ScaleSearchOrder(int targetScale)
{
  if (targetScale < 1)
    targetScale = 1;
  // Target 2 gives {2, 3, 1}, target 3 gives {3, 2, 1}, and target 0 is raised to 1, giving {1, 3,
  // 2}.
  std::vector<int> order{targetScale};
  if (targetScale != 3)
    order.push_back(3);
  for (int s = 2; s >= 1; --s)
    if (s != targetScale)
      order.push_back(s);
  return order;
}

std::optional<FoundResource> LocateBitmap(const std::string& name, int targetScale,
                                          const std::vector<std::string>& folders, const EmbeddedResources* embedded)
{
  // The scale recorded is the one whose file was found, not the target.
  for (int s : ScaleSearchOrder(targetScale))
    if (auto found = Find(ScaledResourceName(name, s), s, folders, embedded))
      return found;
  return std::nullopt;
}

std::optional<FoundResource> LocateResource(const std::string& name, const std::vector<std::string>& folders,
                                            const EmbeddedResources* embedded)
{
  return Find(name, 1, folders, embedded);
}

std::optional<std::string> BundleResourcesOfModule(const std::string& modulePath)
{
  namespace fs = std::filesystem;
  if (modulePath.empty())
    return std::nullopt;
  std::error_code ec;
  const fs::path module = fs::absolute(fs::path(modulePath), ec);
  if (ec)
    return std::nullopt;
  // For B/Contents/x86_64-linux/plug.so, two steps up give B/Contents.
  const fs::path contents = module.parent_path().parent_path();
  if (contents.filename() != "Contents")
    return std::nullopt;
  const fs::path resources = contents / "Resources";
  if (!fs::is_directory(resources, ec))
    return std::nullopt;
  return resources.string();
}

std::optional<std::string> OwnBundleResources()
{
  Dl_info info{};
  // The address of a function in this module resolves to the file the module was loaded from.
  if (dladdr(reinterpret_cast<const void*>(&OwnBundleResources), &info) == 0 || info.dli_fname == nullptr)
    return std::nullopt;
  return BundleResourcesOfModule(info.dli_fname);
}

std::optional<std::string> SharedResourcesFolder(const std::string& subPath)
{
  if (subPath.empty())
    return std::nullopt;
  std::string home;
  if (const char* h = std::getenv("HOME"); h && *h)
  {
    home = h;
  }
  else
  {
    passwd pw{};
    passwd* found = nullptr;
    char buf[4096];
    if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_dir)
      home = found->pw_dir;
  }
  if (home.empty())
    return std::nullopt;
  // The folder is not checked for existence.
  return (std::filesystem::path(home) / "Music" / subPath / "Resources").string();
}

} // namespace iplug::igraphics
