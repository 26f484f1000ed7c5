# The version header: wadshell_version.h in the build tree, from the VERSION
# of project(). Only the programs' entry points include it, so a new version
# recompiles those two files alone.
set(WADSHELL_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in
               ${WADSHELL_GENERATED_DIR}/wadshell_version.h @ONLY)
foreach(program wadshell wadpack)
  if(TARGET ${program})
    target_include_directories(${program} PRIVATE ${WADSHELL_GENERATED_DIR})
  endif()
endforeach()
