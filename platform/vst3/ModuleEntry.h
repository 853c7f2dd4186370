#pragma once

// The Linux module entry of a VST3 bundle. A host calls ModuleEntry after dlopen and before
// GetPluginFactory, and ModuleExit before dlclose; loads nest, so only the first entry runs
// InitModule and only the exit that balances it runs DeinitModule. Both hooks are defined by
// the plug-in's registration.

bool InitModule();
bool DeinitModule();

extern "C"
{
// Exported. handle: the dlopen handle of this module (kept for resource look-up).
__attribute__((visibility("default"))) bool ModuleEntry(void* handle);
__attribute__((visibility("default"))) bool ModuleExit();
}

namespace Steinberg
{
// The handle given to the outermost ModuleEntry, or null while the module is not entered.
void* getModuleHandle();
} // namespace Steinberg
