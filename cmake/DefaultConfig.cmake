# Puts the default Config.ini (the six favourite couriers) next to the built program, only
# when the program's folder has no configuration file yet, in any letter case: a file the
# user has changed is never replaced. Run as a script:
#
#   cmake -DSOURCE=<default Config.ini> -DPROGRAM_DIR=<folder of the program> -P DefaultConfig.cmake
if(NOT SOURCE OR NOT PROGRAM_DIR)
  message(FATAL_ERROR "DefaultConfig.cmake needs SOURCE and PROGRAM_DIR")
endif()
file(GLOB existing LIST_DIRECTORIES false "${PROGRAM_DIR}/*")
foreach(path IN LISTS existing)
  get_filename_component(name "${path}" NAME)
  string(TOLOWER "${name}" lower)
  if(lower STREQUAL "config.ini")
    return()
  endif()
endforeach()
file(COPY_FILE "${SOURCE}" "${PROGRAM_DIR}/Config.ini" ONLY_IF_DIFFERENT)
