#pragma once

// The plug-in's configuration values that more than the configuration reads: the editor's size
// in layout pixels. MakeQuorvaneConfig hands it to the framework; the editor's layout and the
// asset generator draw to it.
// Threads: constants only.

namespace PluginConfig
{
inline constexpr int kEditorWidth = 600;
inline constexpr int kEditorHeight = 600;
} // namespace PluginConfig
