# Fills the bundle's Contents/Resources with the editor's files, directly in that folder where
# the editor's look-up by name finds them: the generated bitmaps, the font and its licence.
# Called as: cmake -DSRC=<build>/resources -DDST=<bundle>/Contents/Resources -P CopyResources.cmake
file(REMOVE_RECURSE "${DST}")
file(MAKE_DIRECTORY "${DST}")
file(GLOB files LIST_DIRECTORIES false "${SRC}/*")
if(files)
  file(COPY ${files} DESTINATION "${DST}")
endif()
