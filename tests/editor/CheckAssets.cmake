# The editor's bitmaps are the same bytes on every run: the build's files match the hashes held
# here, and the generator run again into SCRATCH writes the same bytes.
# Called as: cmake -DGENERATOR=<quorvane_assetgen> -DFONT=<ttf> -DBUILT=<build>/resources
#                  -DSCRATCH=<folder> -P CheckAssets.cmake
# A change of the pictures changes these hashes on purpose; the failure message prints the new ones.
set(expected
  "Background@2x.png=2eba1dd036c2db4a8874d9806799994ad090a1beeb8ebf6cef647b70176b53f8"
  "CorrMeter@2x.png=7f0d0c750322ba2ecae65ef6a49ac8da9912500553bf2d2e21ef252c80ce0049"
  "BypassBtn@2x.png=1586a4a876da8c3e64b10c90a1aca6a25d2475abf7d28894cc19166da41198e9"
  "LimiterBtn@2x.png=15a8f627b776022b10c2043ba31c6af2c735a0b51765d6517987592c1c85328d"
  "BlueBtn@2x.png=d02c2dc6d6e954688e81bcadf3a9ffb2d256b49394e04e308810bc76efd6baf4"
  "WidthKnob@2x.png=e5f71db79149d899c1c06f76fc9f77717927a0ab4fea157326cf8bc5e2f33ed1"
  "WidthKnobBkg@2x.png=6e3d2c539ddbb531b119260b9696ecd6b8b68c649684631d2aa27133f5d18736"
  "TrimKnob@2x.png=c3dabb725df301da59351836d3e15826709cf9c9f4e0d60718a13c6760b8c679"
)

file(REMOVE_RECURSE "${SCRATCH}")
execute_process(COMMAND "${GENERATOR}" "${FONT}" "${SCRATCH}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the generator failed (${rc})")
endif()

set(failures "")
foreach(entry ${expected})
  string(REPLACE "=" ";" pair "${entry}")
  list(GET pair 0 name)
  list(GET pair 1 hash)
  file(SHA256 "${BUILT}/${name}" built)
  file(SHA256 "${SCRATCH}/${name}" again)
  if(NOT built STREQUAL hash)
    string(APPEND failures "\n  ${name}: built ${built}, held ${hash}")
  endif()
  if(NOT again STREQUAL built)
    string(APPEND failures "\n  ${name}: a second run gives ${again}")
  endif()
endforeach()
file(GLOB made RELATIVE "${SCRATCH}" "${SCRATCH}/*")
list(LENGTH made count)
if(NOT count EQUAL 8)
  string(APPEND failures "\n  the generator wrote ${count} files, not 8: ${made}")
endif()
file(REMOVE_RECURSE "${SCRATCH}")
if(failures)
  message(FATAL_ERROR "editor bitmaps differ:${failures}")
endif()
