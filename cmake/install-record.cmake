# SPDX-License-Identifier: MIT
# Run by the install script (cmake --install, make install) before its
# first rule: keeps a record, under the build tree, of what this install
# puts in place, which the uninstall target (cmake/uninstall.cmake) undoes.
#
# What the install will put in place is learnt by running the same install
# script into an empty scratch prefix first: every file and directory found
# there, whichever rule made it, is recorded under the real prefix; of the
# directories, only those that do not exist yet (the prefix and its parents
# too), which the uninstall removes once they are empty.  No rule needs to
# be named here.  An install(CODE) rule runs in that scratch run too, where
# gyrel_install_preview is set: it must write only below
# $ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}.  The record is written before any
# file is copied, so an install that fails half-way is undone as well.
#
# One record for each place installed into (DESTDIR and prefix, as one
# path); installing there again adds to it.  cpack's install into its
# staging directory keeps none, as cpack does not run the install script as
# a script.
#
# In: gyrel_install_records  the directory of the records
#     gyrel_install_script   the top-level install script (cmake_install.cmake)
cmake_policy(VERSION 3.25)
if(gyrel_install_preview OR NOT DEFINED CMAKE_SCRIPT_MODE_FILE)
  return()
endif()

function(gyrel_record_install)
  # One install or uninstall at a time reads and writes the records (the
  # test suite installs from one build tree in parallel).
  file(MAKE_DIRECTORY "${gyrel_install_records}")
  file(LOCK "${gyrel_install_records}/.lock" GUARD FUNCTION TIMEOUT 60 RESULT_VARIABLE locked)
  if(NOT locked EQUAL 0)
    # The records belong to another user (an install made with sudo).
    message(WARNING "cannot keep a record of this install in ${gyrel_install_records} (${locked}): the uninstall target will not undo it")
    return()
  endif()
  # The records of places that are gone as a whole (the test suite's
  # scratch prefixes) have nothing left to undo.
  file(GLOB records "${gyrel_install_records}/*.cmake")
  foreach(record IN LISTS records)
    include("${record}")
    if(NOT EXISTS "${recorded_root}")
      file(REMOVE "${record}")
    endif()
  endforeach()

  set(preview "${gyrel_install_records}/preview")
  file(REMOVE_RECURSE "${preview}")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env --unset=DESTDIR
            "${CMAKE_COMMAND}" -D gyrel_install_preview=ON -D "CMAKE_INSTALL_PREFIX=${preview}"
            -D "CMAKE_INSTALL_CONFIG_NAME=${CMAKE_INSTALL_CONFIG_NAME}"
            -D "CMAKE_INSTALL_COMPONENT=${CMAKE_INSTALL_COMPONENT}"
            -D CMAKE_ERROR_ON_ABSOLUTE_INSTALL_DESTINATION=ON -P "${gyrel_install_script}"
    OUTPUT_QUIET ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the install into ${preview}, which learns what to record, failed:\n${errors}")
  endif()
  file(GLOB_RECURSE paths LIST_DIRECTORIES true RELATIVE "${preview}" "${preview}/*")

  cmake_path(SET root NORMALIZE "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
  cmake_path(ABSOLUTE_PATH root NORMALIZE)
  string(MD5 key "${root}")
  set(record "${gyrel_install_records}/${key}.cmake")
  set(recorded_files)
  set(recorded_dirs)
  if(EXISTS "${record}")
    include("${record}")
  endif()
  set(dir "${root}")
  while(NOT EXISTS "${dir}" AND NOT IS_SYMLINK "${dir}")
    list(APPEND recorded_dirs "${dir}")
    cmake_path(GET dir PARENT_PATH dir)
  endwhile()
  foreach(path IN LISTS paths)
    if(IS_SYMLINK "${preview}/${path}" OR NOT IS_DIRECTORY "${preview}/${path}")
      list(APPEND recorded_files "${root}/${path}")
    elseif(NOT EXISTS "${root}/${path}")
      list(APPEND recorded_dirs "${root}/${path}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES recorded_files)
  list(REMOVE_DUPLICATES recorded_dirs)
  file(REMOVE_RECURSE "${preview}")
  file(WRITE "${record}"
       "# What cmake --install puts in place under ${root}; cmake/uninstall.cmake reads it.\n"
       "set(recorded_root [==[${root}]==])\n"
       "set(recorded_files [==[${recorded_files}]==])\n"
       "set(recorded_dirs [==[${recorded_dirs}]==])\n")
endfunction()

gyrel_record_install()
