# How each of our targets is made and compiled. Every library, program, test, benchmark,
# fuzzer and tool of the tree goes through glimmer_set_options; nothing is set for every
# target at the top, so what we build is held to our warnings and what we only link
# (GoogleTest, the system's libraries) is not.

# The options of one target: the warnings (errors in CI), the sanitizers when asked for.
function(glimmer_set_options target)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    return()  # nothing of its own is compiled
  endif()
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wconversion -Wsign-conversion -Wshadow -Wpedantic)
  if(GLIMMER_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(GLIMMER_SANITIZE)
    target_compile_options(${target} PRIVATE
      -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
  # Hardening (the compile and link flags a distribution's package is built with) goes
  # here, so that it reaches every target the same way.
endfunction()

# Library sources of a folder: every .cpp in it except the programs' *_main.cpp files.
function(glimmer_folder_sources out dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "_main\\.cpp$")
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

# Each folder's headers are included as "folder/name.h". A folder's include folder in the
# build tree holds a single link, named after it, to its source folder: the library
# publishes that folder, so a header is found by the targets that link the folder's
# library (directly, or through a library whose own headers include it) and by no other.
set(GLIMMER_INCLUDE_ROOT ${CMAKE_BINARY_DIR}/include)

function(glimmer_include_folder out folder)
  set(dir ${GLIMMER_INCLUDE_ROOT}/${folder})
  file(MAKE_DIRECTORY ${dir})
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${dir}/${folder} SYMBOLIC)
  set(${out} ${dir} PARENT_SCOPE)
endfunction()

# glimmer_add_library(name [FOLDER folder] [INTERFACE]): the library of one folder (its
# name by default) from the folder's sources, publishing the folder's headers, with our
# options. INTERFACE makes a header-only one. Link it to the layers it uses yourself:
# PUBLIC those its headers include, PRIVATE those only its sources include.
function(glimmer_add_library name)
  cmake_parse_arguments(L "INTERFACE" "FOLDER" "" ${ARGN})
  if(NOT L_FOLDER)
    set(L_FOLDER ${name})
  endif()
  glimmer_include_folder(includes ${L_FOLDER})
  if(L_INTERFACE)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${includes})
  else()
    glimmer_folder_sources(srcs ${CMAKE_SOURCE_DIR}/${L_FOLDER})
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${includes})
    glimmer_set_options(${name})
  endif()
endfunction()

# glimmer_add_executable(name sources...): a program, tool or benchmark with our options.
function(glimmer_add_executable name)
  add_executable(${name} ${ARGN})
  glimmer_set_options(${name})
endfunction()
