# SPDX-License-Identifier: MIT
# Read by the install script (cmake --install, make install), around the
# install rules: gyrel_install_begin() before the first, gyrel_install_end()
# after the last.  Together they keep a record, under the build directory,
# of what an install put in place: the files it installed and the
# directories it created, those that did not exist before.  The uninstall
# target (cmake/uninstall.cmake) removes the files and, once empty, those
# directories, and no other: a directory that was there before the install,
# such as a share/applications shared with other programs, stays.
#
# There is one record for each place installed into (staging directory and
# prefix); installing into the same place again adds to its record, so the
# directories the first install made are still known.  cpack's own install
# into its staging directory keeps no record (cpack does not run the
# install script as a script).
#
# In:  gyrel_install_dirs     every directory the rules install into,
#                             relative to the prefix
#      gyrel_install_records  the directory holding the records

cmake_policy(VERSION 3.25)

# Drops the records of installs whose place is gone as a whole (the test
# suite's scratch prefixes): nothing of them is left to remove.
function(_gyrel_prune_records)
  file(GLOB records "${gyrel_install_records}/*.cmake")
  foreach(record IN LISTS records)
    set(recorded_root)
    include("${record}")
    if(NOT EXISTS "${recorded_root}")
      file(REMOVE "${record}")
    endif()
  endforeach()
endfunction()

macro(gyrel_install_begin)
  set(_gyrel_keep_record FALSE)
  if(DEFINED CMAKE_SCRIPT_MODE_FILE)
    set(_gyrel_keep_record TRUE)
    # One install or uninstall at a time reads and writes the records (the
    # test suite installs from one build tree in parallel); the lock goes
    # when the install ends.
    execute_process(COMMAND "${CMAKE_COMMAND}" -E make_directory "${gyrel_install_records}" ERROR_QUIET)
    file(LOCK "${gyrel_install_records}/.lock" GUARD PROCESS TIMEOUT 60 RESULT_VARIABLE _gyrel_locked)
    if(NOT _gyrel_locked EQUAL 0)
      # The records belong to another user (an install made with sudo):
      # this install goes ahead without one.
      message(WARNING "cannot keep a record of this install in ${gyrel_install_records} (${_gyrel_locked}): the uninstall target will not undo it")
      set(_gyrel_keep_record FALSE)
    endif()
  endif()
  if(_gyrel_keep_record)
    _gyrel_prune_records()
    cmake_path(SET _gyrel_root NORMALIZE "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
    cmake_path(ABSOLUTE_PATH _gyrel_root NORMALIZE)
    string(MD5 _gyrel_key "${_gyrel_root}")
    set(_gyrel_record "${gyrel_install_records}/${_gyrel_key}.cmake")
    set(recorded_files)
    set(recorded_dirs)
    if(EXISTS "${_gyrel_record}")
      include("${_gyrel_record}")
    endif()
    # Each directory to be installed into, and the parents on its way,
    # up to the first that exists already.
    set(_gyrel_created ${recorded_dirs})
    set(_gyrel_known_dirs)
    foreach(_gyrel_dir IN LISTS gyrel_install_dirs)
      cmake_path(APPEND _gyrel_root "${_gyrel_dir}" OUTPUT_VARIABLE _gyrel_path)
      cmake_path(NORMAL_PATH _gyrel_path)
      list(APPEND _gyrel_known_dirs "${_gyrel_path}")
      while(NOT EXISTS "${_gyrel_path}" AND NOT IS_SYMLINK "${_gyrel_path}")
        list(APPEND _gyrel_created "${_gyrel_path}")
        cmake_path(GET _gyrel_path PARENT_PATH _gyrel_path)
      endwhile()
    endforeach()
    list(REMOVE_DUPLICATES _gyrel_created)
  endif()
endmacro()

macro(gyrel_install_end)
  if(_gyrel_keep_record)
    set(_gyrel_files ${recorded_files})
    foreach(_gyrel_file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
      # The manifest names files without the staging directory.
      cmake_path(SET _gyrel_path NORMALIZE "$ENV{DESTDIR}${_gyrel_file}")
      cmake_path(ABSOLUTE_PATH _gyrel_path NORMALIZE)
      cmake_path(GET _gyrel_path PARENT_PATH _gyrel_parent)
      if(NOT _gyrel_parent IN_LIST _gyrel_known_dirs)
        message(FATAL_ERROR "${_gyrel_path} was installed into a directory missing from gyrel_install_dirs in CMakeLists.txt: the uninstall target would not know whether the install created it")
      endif()
      list(APPEND _gyrel_files "${_gyrel_path}")
    endforeach()
    list(REMOVE_DUPLICATES _gyrel_files)
    file(WRITE "${_gyrel_record}"
         "# What cmake --install put in place under ${_gyrel_root}; cmake/uninstall.cmake reads it.\n"
         "set(recorded_root [==[${_gyrel_root}]==])\n"
         "set(recorded_files [==[${_gyrel_files}]==])\n"
         "set(recorded_dirs [==[${_gyrel_created}]==])\n")
  endif()
endmacro()
