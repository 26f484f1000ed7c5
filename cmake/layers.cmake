# The layers, and the one table that says which file is in which and what
# each may use (docs/architecture.md draws it).
#
# Every layer is a library whose include scope is its own headers and those
# of the layers it uses, and nothing else, so a wrong-way include does not
# compile. The sources include each other by folder ("model/screen.h") and
# the repository root is on no target's include path: at configure time each
# layer's headers are linked one by one into build/include/<layer>/<folder>/,
# and a layer's target gets that folder, its uses' folders through linking,
# and no other. A quoted include also searches the including file's own
# folder, so every include of these files names its folder (the
# layers.includes test checks it, and layers.scope.* prove each scope shuts
# out every layer it may not use).
#
# Placing a new file: a layer is its folders, so a file belongs to the layer
# of the folder it is in ("tools/**" takes the folder and every folder below
# it), and a new .h or .cpp needs nothing here. A new folder is a word on its
# layer's row; a folder two rows claim, or a file in a folder of the project's
# sources that no row names, stops the configure step with its name. An entry
# point or a plugin goes into the programs' list and into the target of its
# own CMakeLists.txt.

set(WADSHELL_INCLUDE_ROOT ${CMAKE_BINARY_DIR}/include)
set(WADSHELL_LAYERS "")
set(WADSHELL_LAYER_FOLDERS "")

# wadshell_layer(<target> FOLDERS <folders> [USES <layers>]): a row of the table.
macro(wadshell_layer name)
  cmake_parse_arguments(_layer "" "" "FOLDERS;USES" ${ARGN})
  list(APPEND WADSHELL_LAYERS ${name})
  set(WADSHELL_LAYER_${name}_FOLDERS ${_layer_FOLDERS})
  set(WADSHELL_LAYER_${name}_USES ${_layer_USES})
endmacro()

# One row per layer, bottom up: its target, what it holds, the folders it owns
# (from the repository root) and the layers it uses (theirs come
# with them).
wadshell_layer(wadmodel      # Screen and its print rules, markup, code page, colours, keys,
                             # the memory image, the numbered errors, UTF-8, file names,
                             # the run state that wadpack dev hands on
                             FOLDERS model)
wadshell_layer(wadservices   # Console, numbered files, prompt and line editor, host interfaces
                             FOLDERS console                                 USES wadmodel)
wadshell_layer(wadtesthost   # the in-memory host, for the tests and for playing key tapes
                             # headless (wadpack play)
                             FOLDERS testhost                                USES wadservices)
wadshell_layer(wadformat     # the file format: records, key table, reader, writer
                             FOLDERS archive                                 USES wadmodel)
wadshell_layer(wadcore       # the shell core: the catalogue and its start-up report,
                             # extraction and temporary files, the viewer, the driver
                             FOLDERS catalogue viewer driver                 USES wadservices wadformat)
wadshell_layer(wadvt         # the pure VT library: renderer, key decoder, escape sequences,
                             # the capabilities as data
                             FOLDERS vt                                      USES wadmodel)
wadshell_layer(wadposix      # the POSIX layer: descriptors that close themselves, the
                             # signal wake-up, file watches, children, files replaced in one step
                             FOLDERS posix)
wadshell_layer(wadsound      # the shell's own music player and the sound plugin's table (the
                             # plugin alone touches the decoder and the sound output)
                             FOLDERS sound                                   USES wadposix)
wadshell_layer(wadterminal   # the terminal device: termios, job control, terminfo reading,
                             # the host
                             FOLDERS terminal                     USES wadservices wadvt wadposix
                                                                       wadsound)
wadshell_layer(wadweb        # the browser host
                             FOLDERS web                                     USES wadservices)
wadshell_layer(wadpack_lib   # the authoring tool's logic: making and checking archives
                             # (tools/make), pictures, pages and recordings (tools/media),
                             # the live rebuild (tools/dev); playing a key tape runs the shell
                             # on the in-memory host and records it as a terminal would show it
                             FOLDERS tools/**
                             USES wadformat wadcore wadtesthost wadvt wadsound wadposix)

# Entry points and the plugin: each is a target of its folder's CMakeLists.txt,
# whose scope is what it links.
set(WADSHELL_PROGRAM_FILES
  driver/main.cpp             # wadshell: wadcore, wadterminal
  tools/main.cpp              # wadpack: wadpack_lib
  tools/media/web_assets_main.cpp   # web_assets: wadpack_lib
  tools/media/png_plugin.cpp        # wadpack_png: the tool's headers, linking nothing
  sound/sound_plugin.cpp      # wadshell_sound: its own header, linking nothing of the project
  web/player_main.cpp)        # player: wadcore, wadweb

# The test code's own headers, for the test programs that include them.
set(WADSHELL_TEST_HEADERS tests/support/*.h tests/fixtures/*.h fuzz/*.h)

# Placing: every .h and .cpp of a layer's folders goes to that layer, but the
# programs; a folder is one layer's.
foreach(file ${WADSHELL_PROGRAM_FILES})
  set(_owner_${file} program)
endforeach()
foreach(layer ${WADSHELL_LAYERS})
  foreach(folder ${WADSHELL_LAYER_${layer}_FOLDERS})
    if(folder MATCHES "^(.*)/\\*\\*$")
      set(_root ${CMAKE_MATCH_1})
      file(GLOB_RECURSE _matched CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}
           ${CMAKE_SOURCE_DIR}/${_root}/*.h ${CMAKE_SOURCE_DIR}/${_root}/*.cpp)
    else()
      set(_root ${folder})
      file(GLOB _matched CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}
           ${CMAKE_SOURCE_DIR}/${_root}/*.h ${CMAKE_SOURCE_DIR}/${_root}/*.cpp)
    endif()
    if(DEFINED _folder_${_root})
      message(FATAL_ERROR "${_root}/ is claimed by both ${_folder_${_root}} and ${layer}: "
                          "one row of cmake/layers.cmake must let it go")
    endif()
    set(_folder_${_root} ${layer})
    list(APPEND WADSHELL_LAYER_FOLDERS ${_root})
    foreach(file ${_matched})
      if(DEFINED _owner_${file})
        if(NOT _owner_${file} STREQUAL program)
          message(FATAL_ERROR "${file} is claimed by both ${_owner_${file}} and ${layer}: "
                              "one row of cmake/layers.cmake must let its folder go")
        endif()
        continue()
      endif()
      set(_owner_${file} ${layer})
      list(APPEND WADSHELL_LAYER_${layer}_FILES ${file})
    endforeach()
  endforeach()
endforeach()

# Every .h and .cpp of the project's source folders is placed: a folder no row
# names would silently build into nothing. The test code and the benchmarks
# are no layer.
file(GLOB _tops LIST_DIRECTORIES true RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/*)
foreach(top ${_tops})
  if(NOT IS_DIRECTORY ${CMAKE_SOURCE_DIR}/${top} OR top MATCHES "^(\\.|tests$|fuzz$|bench$)"
     OR EXISTS ${CMAKE_SOURCE_DIR}/${top}/CMakeFiles)
    continue()
  endif()
  file(GLOB_RECURSE _present CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}
       ${CMAKE_SOURCE_DIR}/${top}/*.h ${CMAKE_SOURCE_DIR}/${top}/*.cpp)
  list(FILTER _present EXCLUDE REGEX "/node_modules/")
  foreach(file ${_present})
    if(NOT DEFINED _owner_${file})
      message(FATAL_ERROR "${file} is in no layer: name its folder on a row of cmake/layers.cmake")
    endif()
  endforeach()
endforeach()

# Staging: the headers of each layer, linked one by one, and nothing stale.
file(REMOVE_RECURSE ${WADSHELL_INCLUDE_ROOT})
function(wadshell_stage scope)
  foreach(file ${ARGN})
    if(file MATCHES "\\.h$")
      get_filename_component(folder ${file} DIRECTORY)
      file(MAKE_DIRECTORY ${WADSHELL_INCLUDE_ROOT}/${scope}/${folder})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${file} ${WADSHELL_INCLUDE_ROOT}/${scope}/${file}
           SYMBOLIC)
    endif()
  endforeach()
  file(MAKE_DIRECTORY ${WADSHELL_INCLUDE_ROOT}/${scope})
endfunction()
foreach(layer ${WADSHELL_LAYERS})
  wadshell_stage(${layer} ${WADSHELL_LAYER_${layer}_FILES})
endforeach()
set(_test_headers "")
foreach(pattern ${WADSHELL_TEST_HEADERS})
  file(GLOB _matched CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/${pattern})
  list(APPEND _test_headers ${_matched})
endforeach()
wadshell_stage(wadtestcode ${_test_headers})

# What each layer may use: its uses and theirs, never itself.
set(_uses "")
foreach(layer ${WADSHELL_LAYERS})
  set(_closure "")
  set(_todo ${WADSHELL_LAYER_${layer}_USES})
  while(_todo)
    list(POP_FRONT _todo _next)
    if(NOT _next IN_LIST WADSHELL_LAYERS)
      message(FATAL_ERROR "${layer} uses ${_next}, which is no layer of cmake/layers.cmake")
    endif()
    if(NOT _next IN_LIST _closure)
      list(APPEND _closure ${_next})
      list(APPEND _todo ${WADSHELL_LAYER_${_next}_USES})
    endif()
  endwhile()
  if(layer IN_LIST _closure)
    message(FATAL_ERROR "${layer} uses itself through ${_closure}: layers go one way")
  endif()
  set(WADSHELL_LAYER_${layer}_CLOSURE ${_closure})
  list(JOIN _closure " " _line)
  string(APPEND _uses "${layer} ${_line}\n")
endforeach()
file(WRITE ${CMAKE_BINARY_DIR}/layers/uses.txt "${_uses}")

# The placement, for the checks of tests/layers/: one "layer file" a line.
set(_placement "")
foreach(file ${WADSHELL_PROGRAM_FILES})
  string(APPEND _placement "program ${file}\n")
endforeach()
foreach(layer ${WADSHELL_LAYERS})
  foreach(file ${WADSHELL_LAYER_${layer}_FILES})
    string(APPEND _placement "${layer} ${file}\n")
  endforeach()
endforeach()
file(WRITE ${CMAKE_BINARY_DIR}/layers/placement.txt "${_placement}")

# wadshell_add_layer(<layer> [EXCLUDE <files>]): the layer's library, made
# where the rest of its set-up is; an excluded file is built elsewhere (the
# browser host proper is built with Emscripten only). Without sources, the
# layer is its headers alone.
function(wadshell_add_layer layer)
  cmake_parse_arguments(arg "" "" "EXCLUDE" ${ARGN})
  set(sources "")
  foreach(file ${WADSHELL_LAYER_${layer}_FILES})
    if(file MATCHES "\\.cpp$" AND NOT file IN_LIST arg_EXCLUDE)
      list(APPEND sources ${CMAKE_SOURCE_DIR}/${file})
    endif()
  endforeach()
  if(sources)
    add_library(${layer} STATIC ${sources})
    target_include_directories(${layer} PUBLIC ${WADSHELL_INCLUDE_ROOT}/${layer})
    target_link_libraries(${layer} PUBLIC ${WADSHELL_LAYER_${layer}_USES})
  else()
    add_library(${layer} INTERFACE)
    target_include_directories(${layer} INTERFACE ${WADSHELL_INCLUDE_ROOT}/${layer})
    target_link_libraries(${layer} INTERFACE ${WADSHELL_LAYER_${layer}_USES})
  endif()
  # The scope the layer's own files compile with, for layers.scope.<layer>.
  if(sources)
    set(property INCLUDE_DIRECTORIES)
  else()
    set(property INTERFACE_INCLUDE_DIRECTORIES)
  endif()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/layers/${layer}.scope
       CONTENT "$<JOIN:$<TARGET_PROPERTY:${layer},${property}>,\n>\n")
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/layers/${layer}.definitions
       CONTENT "$<JOIN:$<TARGET_PROPERTY:${layer},COMPILE_DEFINITIONS>,\n>\n")
endfunction()

# The test code's headers: scope only, each test program links what it drives.
add_library(wadtestcode INTERFACE)
target_include_directories(wadtestcode INTERFACE ${WADSHELL_INCLUDE_ROOT}/wadtestcode)
