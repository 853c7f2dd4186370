# Fills the bundle's Contents/Resources from the source tree's resources folder (the editor's
# bitmaps and font), or leaves it empty when there is none yet (a clone before set-up).
# Called as: cmake -DSRC=<resources> -DDST=<bundle>/Contents/Resources -P CopyResources.cmake
file(MAKE_DIRECTORY "${DST}")
if(IS_DIRECTORY "${SRC}")
  file(COPY "${SRC}/" DESTINATION "${DST}")
endif()
