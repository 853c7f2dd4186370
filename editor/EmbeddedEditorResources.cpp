// The assembler reads each file of the build's resources folder (QV_RESOURCES_DIR, where the
// asset generator drew the images and the font was copied) into this object as read-only data,
// with a label at its start and its length beside it.

#include "EmbeddedEditorResources.h"

#include <cstdint>
#include <iterator>

#ifndef QV_RESOURCES_DIR
#  error "QV_RESOURCES_DIR must name the folder of the editor's generated files"
#endif

// Each use puts one file's bytes into a read-only section of their own, aligned to 16 bytes,
// followed by a 64-bit length computed by the assembler as end label minus start label. Both
// symbols are hidden, so they stay inside this library. The extern "C" declarations let C++ name
// them without mangling. The path is the folder and file name joined as string literals, and a
// missing file stops the build at assembly.
#define QV_EMBED(symbol, file)                                                                                         \
  asm(".pushsection .rodata." #symbol ",\"a\"\n"                                                                       \
      ".balign 16\n"                                                                                                   \
      ".globl " #symbol "\n"                                                                                           \
      ".hidden " #symbol "\n" #symbol ":\n"                                                                            \
      ".incbin \"" QV_RESOURCES_DIR "/" file "\"\n" #symbol "_end:\n"                                                  \
      ".balign 8\n"                                                                                                    \
      ".globl " #symbol "_size\n"                                                                                      \
      ".hidden " #symbol "_size\n" #symbol "_size:\n"                                                                  \
      ".quad " #symbol "_end - " #symbol "\n"                                                                          \
      ".popsection\n");                                                                                                \
  extern "C" const unsigned char symbol[];                                                                             \
  extern "C" const std::uint64_t symbol##_size;

// The eight images at double resolution and the font: what the layout loads, under its names.
#define QV_EDITOR_FILES(X)                                                                                             \
  X(qv_embedded_background, "Background@2x.png")                                                                       \
  X(qv_embedded_corr_meter, "CorrMeter@2x.png")                                                                        \
  X(qv_embedded_bypass_btn, "BypassBtn@2x.png")                                                                        \
  X(qv_embedded_limiter_btn, "LimiterBtn@2x.png")                                                                      \
  X(qv_embedded_blue_btn, "BlueBtn@2x.png")                                                                            \
  X(qv_embedded_width_knob, "WidthKnob@2x.png")                                                                        \
  X(qv_embedded_width_knob_bkg, "WidthKnobBkg@2x.png")                                                                 \
  X(qv_embedded_trim_knob, "TrimKnob@2x.png")                                                                          \
  X(qv_embedded_font, "Poppins-Medium.ttf")

// Defines the nine data and length pairs at namespace scope; it must come before the function,
// whose table names them.
QV_EDITOR_FILES(QV_EMBED)

const iplug::igraphics::EmbeddedResources& EmbeddedEditorResources()
{
// One brace entry per file: the name the layout asks for, its embedded bytes and their length.
#define QV_ITEM(symbol, file) {file, symbol, symbol##_size},
  // Function-local statics are built once, on the first call, and that start-up is thread-safe in
  // C++11. Every later call shares them.
  static const iplug::igraphics::EmbeddedResource items[] = {QV_EDITOR_FILES(QV_ITEM)};
#undef QV_ITEM
  // std::size counts the entries from the array itself, nine here, so adding a file to
  // QV_EDITOR_FILES needs no count kept by hand.
  static const iplug::igraphics::EmbeddedResources table{items, std::size(items)};
  // A reference to a static, valid until the program ends.
  return table;
}
