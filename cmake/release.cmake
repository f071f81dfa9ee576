# The release the build makes, from CHANGELOG.md: its newest entry names the version and
# the date. The date is SOURCE_DATE_EPOCH's when that is not set (the reproducible-builds
# convention), and dates the manual pages and the files of the package; the entries
# become the Debian changelog of the package.
#
#   GLIMMER_SOURCE_DATE_EPOCH   seconds since 1970 (UTC)
#   GLIMMER_RELEASE_DATE        that day as YYYY-MM-DD (the manual pages' date)
#   GLIMMER_DEBIAN_CHANGELOG    the Debian changelog written from CHANGELOG.md
#   CPACK_PACKAGE_CONTACT       the maintainer of the package and of its changelog

set(CPACK_PACKAGE_CONTACT "Glimmerquist team <team@glimmerquist.invalid>"
  CACHE STRING "Maintainer named in the Debian package and its changelog")

# The date(1) of coreutils, in the C locale: day and month names as Debian wants them.
function(glimmer_date out)
  execute_process(COMMAND env LC_ALL=C TZ=UTC date -u ${ARGN}
    OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "date ${ARGN} failed")
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# Reads CHANGELOG.md (## VERSION (YYYY-MM-DD), then "- " items with continuation lines
# indented by two blanks) and writes it as a Debian changelog: one entry per release.
function(glimmer_read_changelog markdown debian maintainer)
  # Line by line without a CMake list, which a ';' or a '[' in the text would break.
  file(READ ${markdown} text)
  set(out "")
  set(entry_end "")
  set(newest_version "")
  set(newest_date "")
  while(NOT text STREQUAL "")
    string(FIND "${text}" "\n" newline)
    if(newline EQUAL -1)
      set(line "${text}")
      set(text "")
    else()
      string(SUBSTRING "${text}" 0 ${newline} line)
      math(EXPR next "${newline} + 1")
      string(SUBSTRING "${text}" ${next} -1 text)
    endif()
    if("${line}" MATCHES "^## ([0-9][0-9.]*) \\(([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])\\)$")
      set(version ${CMAKE_MATCH_1})
      set(day ${CMAKE_MATCH_2})
      if(newest_version STREQUAL "")
        set(newest_version ${version})
        set(newest_date ${day})
      endif()
      glimmer_date(stamp -d "${day}" "+%a, %d %b %Y %H:%M:%S +0000")
      string(APPEND out "${entry_end}glimmerquist (${version}) unstable; urgency=medium\n\n")
      set(entry_end "\n -- ${maintainer}  ${stamp}\n\n")
    elseif("${line}" MATCHES "^- (.*)$" AND NOT entry_end STREQUAL "")
      string(APPEND out "  * ${CMAKE_MATCH_1}\n")
    elseif("${line}" MATCHES "^  (.*)$" AND NOT entry_end STREQUAL "")
      string(APPEND out "    ${CMAKE_MATCH_1}\n")
    endif()
  endwhile()
  if(newest_version STREQUAL "")
    message(FATAL_ERROR "${markdown} has no release entry (## VERSION (YYYY-MM-DD))")
  endif()
  string(REGEX REPLACE "\n\n$" "\n" tail "${entry_end}")
  file(WRITE ${debian} "${out}${tail}")
  set(newest_version ${newest_version} PARENT_SCOPE)
  set(newest_date ${newest_date} PARENT_SCOPE)
endfunction()

set(GLIMMER_DEBIAN_CHANGELOG ${CMAKE_BINARY_DIR}/packaging/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/CHANGELOG.md)
glimmer_read_changelog(${CMAKE_SOURCE_DIR}/CHANGELOG.md ${GLIMMER_DEBIAN_CHANGELOG}
  "${CPACK_PACKAGE_CONTACT}")
if(NOT newest_version STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "CHANGELOG.md: the newest entry is ${newest_version}, the project "
    "is ${PROJECT_VERSION}; a release gets its entry")
endif()
if(DEFINED ENV{SOURCE_DATE_EPOCH} AND NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(GLIMMER_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  glimmer_date(GLIMMER_SOURCE_DATE_EPOCH -d "${newest_date}" +%s)
endif()
glimmer_date(GLIMMER_RELEASE_DATE -d "@${GLIMMER_SOURCE_DATE_EPOCH}" +%Y-%m-%d)
