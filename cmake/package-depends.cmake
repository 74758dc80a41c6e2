# SPDX-License-Identifier: MIT
# Run by cpack (CPACK_PRE_BUILD_SCRIPTS) once the files are staged, before
# the package is made.  Works out the package's Depends as cpack's own
# dpkg-shlibdeps run would, from the ELF files as they are staged (built,
# installed and stripped), then offers GLFW's Wayland build beside its X11
# one: libglfw3-wayland provides the same libglfw.so.3, and conflicts with
# libglfw3 without providing it.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(stage "${CPACK_TEMPORARY_DIRECTORY}")

file(GLOB_RECURSE staged LIST_DIRECTORIES false "${stage}/*")
set(elf_files)
foreach(f IN LISTS staged)
  if(NOT IS_SYMLINK "${f}")
    file(READ "${f}" magic LIMIT 4 HEX)
    if(magic STREQUAL "7f454c46")
      list(APPEND elf_files "${f}")
      # The two builds differ only in the functions that reach the window
      # system's own objects: a program linked to one of them runs with one
      # build alone.  (A name looked up at run time, where the build may
      # lack it, is no link.)
      execute_process(COMMAND nm -D --undefined-only "${f}" OUTPUT_VARIABLE undefined RESULT_VARIABLE nm_status)
      if(NOT nm_status EQUAL 0)
        message(FATAL_ERROR "nm could not read the dynamic symbols of ${f}")
      endif()
      string(REGEX MATCHALL "glfw(Get|Set)(X11|GLX|Wayland)[A-Za-z]*" native "${undefined}")
      if(native)
        message(FATAL_ERROR "${f} calls ${native}, which only one of GLFW's builds has: Depends cannot offer both")
      endif()
    endif()
  endif()
endforeach()
if(NOT elf_files)
  message(FATAL_ERROR "no program among the staged files for dpkg-shlibdeps")
endif()

# dpkg-shlibdeps wants a debian/control where it runs, and the DEBIAN
# directory above the files it reads, to know the package's own tree.
set(work "${CPACK_TOPLEVEL_DIRECTORY}/shlibdeps")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}/debian" "${stage}/DEBIAN")
file(WRITE "${work}/debian/control" "")
execute_process(COMMAND dpkg-shlibdeps -O ${elf_files}
                WORKING_DIRECTORY "${work}"
                OUTPUT_VARIABLE shlibs ERROR_VARIABLE warnings RESULT_VARIABLE status
                OUTPUT_STRIP_TRAILING_WHITESPACE)
file(REMOVE_RECURSE "${work}" "${stage}/DEBIAN")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "dpkg-shlibdeps failed (${status}):\n${warnings}")
endif()
if(warnings)
  message(WARNING "dpkg-shlibdeps:\n${warnings}")
endif()
string(REGEX REPLACE "^shlibs:Depends=" "" shlibs "${shlibs}")

set(depends)
set(glfw_seen FALSE)
string(REPLACE ", " ";" clauses "${shlibs}")
foreach(clause IN LISTS clauses)
  if(clause MATCHES "^libglfw3(-wayland)?( \\([^)]*\\))?$")
    set(clause "libglfw3${CMAKE_MATCH_2} | libglfw3-wayland${CMAKE_MATCH_2}")
    set(glfw_seen TRUE)
  endif()
  list(APPEND depends "${clause}")
endforeach()
if(NOT glfw_seen)
  message(FATAL_ERROR "dpkg-shlibdeps named no libglfw3 in \"${shlibs}\"")
endif()
list(PREPEND depends ${CPACK_DEBIAN_PACKAGE_DEPENDS})
list(JOIN depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
message(STATUS "Depends: ${CPACK_DEBIAN_PACKAGE_DEPENDS}")
