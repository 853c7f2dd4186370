#include "ResourceLookup.h"

#include <cstdio>
#include <filesystem>

namespace iplug::igraphics {

namespace {

bool IsFile(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

std::optional<std::string> Find(const std::string& name, const std::vector<std::string>& folders) {
  if (name.empty()) return std::nullopt;
  for (const std::string& folder : folders) {
    const std::string p = (std::filesystem::path(folder) / name).string();
    if (IsFile(p)) return p;
  }
  if (IsFile(name)) return name;
  return std::nullopt;
}

}  // namespace

std::string ScaledResourceName(const std::string& name, int scale) {
  if (scale <= 1) return name;
  const size_t dot = name.find_last_of('.');
  const size_t slash = name.find_last_of('/');
  const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  const std::string base = hasExt ? name.substr(0, dot) : name;
  const std::string ext = hasExt ? name.substr(dot) : std::string();
  const int n = std::snprintf(nullptr, 0, "%s@%dx%s", base.c_str(), scale, ext.c_str());
  std::string out(static_cast<size_t>(n), '\0');
  std::snprintf(out.data(), out.size() + 1, "%s@%dx%s", base.c_str(), scale, ext.c_str());
  return out;
}

std::vector<int> ScaleSearchOrder(int targetScale) {
  if (targetScale < 1) targetScale = 1;
  std::vector<int> order{targetScale};
  if (targetScale != 3) order.push_back(3);
  for (int s = 2; s >= 1; --s)
    if (s != targetScale) order.push_back(s);
  return order;
}

std::optional<FoundResource> LocateBitmap(const std::string& name, int targetScale,
                                          const std::vector<std::string>& folders) {
  for (int s : ScaleSearchOrder(targetScale))
    if (auto p = Find(ScaledResourceName(name, s), folders)) return FoundResource{*p, s};
  return std::nullopt;
}

std::optional<std::string> LocateResource(const std::string& name, const std::vector<std::string>& folders) {
  return Find(name, folders);
}

}  // namespace iplug::igraphics
