# Warnings for our own targets only; third-party SDK code is compiled with its own flags.
function(quorvane_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()
