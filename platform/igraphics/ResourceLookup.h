#pragma once

// Where the editor's files are found: a bitmap is sought at the screen's scale first, then at 3,
// then downwards to 1, under names "name@Nx.ext" (plain "name.ext" at scale 1), in each resource
// folder in turn, then among the files a library carries embedded in itself, and finally as a
// path of its own.
//
// The folders of a plug-in's editor: the resources of its bundle, then
// ~/Music/<shared-resources sub-path>/Resources. A Linux bundle has no identifier a lookup could
// find it by; the bundle meant is the one this code was loaded from: the module
// <bundle>/Contents/<architecture>/<name>.so has its files in <bundle>/Contents/Resources.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace iplug::igraphics
{

// A file carried as data inside a library, under its file name.
struct EmbeddedResource
{
  const char* name;
  const unsigned char* data;
  std::size_t size;
};

// The files a library carries. Names are compared without regard to case.
struct EmbeddedResources
{
  const EmbeddedResource* items = nullptr;
  std::size_t count = 0;

  const EmbeddedResource* Find(std::string_view name) const;
};

// "Knob.png" at 2 gives "Knob@2x.png"; at 1 the name itself.
std::string ScaledResourceName(const std::string& name, int scale);

// The scales to try for a target: the target, 3 unless the target is 3, then 2 down to 1
// skipping the target.
std::vector<int> ScaleSearchOrder(int targetScale);

// A file found on disk (path), or embedded in a library (embedded, with its name as path).
struct FoundResource
{
  std::string path;
  int scale = 1;
  const EmbeddedResource* embedded = nullptr;
};

// embedded may be null (nothing carried in a library).
std::optional<FoundResource> LocateBitmap(const std::string& name, int targetScale,
                                          const std::vector<std::string>& folders,
                                          const EmbeddedResources* embedded = nullptr);
// A file sought under its name alone (fonts).
std::optional<FoundResource> LocateResource(const std::string& name, const std::vector<std::string>& folders,
                                            const EmbeddedResources* embedded = nullptr);

// <bundle>/Contents/Resources for a module at <bundle>/Contents/<architecture>/<file>, when that
// folder exists; nothing for a module that does not lie in a bundle.
std::optional<std::string> BundleResourcesOfModule(const std::string& modulePath);
// The same for the module (shared library or program) that holds this code.
std::optional<std::string> OwnBundleResources();
// ~/Music/<subPath>/Resources; nothing for an empty sub-path or when the home folder is unknown.
std::optional<std::string> SharedResourcesFolder(const std::string& subPath);

} // namespace iplug::igraphics
