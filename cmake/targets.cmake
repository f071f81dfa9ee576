# How each of our targets is made and compiled. Every library, program, test, benchmark,
# fuzzer and tool of the tree goes through glimmer_set_options; nothing is set for every
# target at the top, so what we build is held to our warnings and what we only link
# (GoogleTest, the system's libraries) is not.

# Position-independent executables need the linker's -pie as well (policy CMP0083).
include(CheckPIESupported)
check_pie_supported()

# The options of one target: the warnings (errors in CI), the hardening of a Debian
# package, no build folder in what it makes, the sanitizers when asked for.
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
    # g++'s flow analysis under the sanitizers' instrumentation gives false "may be used
    # uninitialized" findings inside the standard library (std::regex, std::function);
    # the normal builds keep the warning.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized)
    endif()
    # The invariants of the fast paths are checked whatever the build type (base/assert.h).
    target_compile_definitions(${target} PRIVATE GLIMMER_CHECK_INVARIANTS)
  endif()
  # Hardening as Debian's default build flags give it (dpkg-buildflags with
  # hardening=+all): stack protector, format checks, fortified library calls where the
  # code is optimised (a compiler that fortifies by itself, as Ubuntu's does at level 3,
  # is set to 2; the sanitizers and the fuzzers do without), read-only relocations bound
  # at start, position-independent executables.
  target_compile_options(${target} PRIVATE
    -fstack-protector-strong -Wformat -Werror=format-security)
  if(NOT GLIMMER_SANITIZE AND NOT GLIMMER_FUZZ)
    target_compile_options(${target} PRIVATE
      "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  endif()
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_link_options(${target} PRIVATE -Wl,-z,relro,-z,now)
  # The folders of the source and of the build never reach what is built (__FILE__,
  # debug information and so the build id), so the same source builds the same package
  # in any folder, the source's own included: both become ".". The build folder's rule
  # comes last, so it wins where the build lies inside the source.
  target_compile_options(${target} PRIVATE -ffile-prefix-map=${CMAKE_SOURCE_DIR}=.
    -ffile-prefix-map=${CMAKE_BINARY_DIR}=.)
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
