#pragma once

// The editor's files that the AAX build carries inside its own library: the eight
// double-resolution images and the font, under their file names. The AAX build has no bundle to
// read them from; its graphics context looks them up here (IGraphics::SetEmbeddedResources).
// Threads: constant data, any thread.

#include "ResourceLookup.h"

const iplug::igraphics::EmbeddedResources& EmbeddedEditorResources();
