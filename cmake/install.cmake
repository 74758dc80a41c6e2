# SPDX-License-Identifier: MIT
# Installation, following the GNU directories:
#   P/bin/gyrel                          the program
#   P/share/gyrel/shaders/*.glsl         its shaders, found from the program's own place
#   P/share/applications, icons, metainfo, man, doc
#                                        what the desktop, software centres and man need
#   P/libexec/xscreensaver/gyrel         a link to the program, where Debian's
#                                        xscreensaver looks for its modes
#   P/share/xscreensaver/config/gyrel.xml, P/share/applications/screensavers/gyrel.desktop
#                                        the mode's settings for xscreensaver, and
#                                        its entry for the MATE and Xfce savers
# The program names its data directory relative to its own directory, so
# the tree works under whatever prefix or staging directory it is installed
# into, and when moved as a whole.
include(GNUInstallDirs)
foreach(dir BINDIR LIBEXECDIR DATADIR MANDIR DOCDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    message(FATAL_ERROR "CMAKE_INSTALL_${dir} must be relative to the prefix: the program finds its shaders from its own place")
  endif()
endforeach()

file(RELATIVE_PATH data_from_bin /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${CMAKE_INSTALL_DATADIR}/gyrel)
gyrel_program(gyrel_installed DATA_DIR ${data_from_bin})
set_target_properties(gyrel_installed PROPERTIES OUTPUT_NAME gyrel
                      RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/installed)

# The manual page and the changelog are installed compressed, as Debian's
# policy asks; -n keeps the name and time out of the archive.  The
# changelog is changelog.gz, the name Debian gives a native package's.
configure_file(docs/gyrel.1.in ${PROJECT_BINARY_DIR}/gyrel.1 @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/gyrel.1.gz
                   COMMAND gzip -9nf -k ${PROJECT_BINARY_DIR}/gyrel.1
                   DEPENDS ${PROJECT_BINARY_DIR}/gyrel.1 VERBATIM)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/changelog.gz
                   COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/packaging/changelog > ${PROJECT_BINARY_DIR}/changelog.gz
                   DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog)
add_custom_target(man_page ALL DEPENDS ${PROJECT_BINARY_DIR}/gyrel.1.gz ${PROJECT_BINARY_DIR}/changelog.gz)

# Before the first rule: the record of what this install puts in place,
# which the uninstall target undoes (cmake/install-record.cmake).
set(gyrel_install_records ${PROJECT_BINARY_DIR}/install-records)
install(CODE "set(gyrel_install_records [==[${gyrel_install_records}]==])
set(gyrel_install_script [==[${PROJECT_BINARY_DIR}/cmake_install.cmake]==])
include([==[${PROJECT_SOURCE_DIR}/cmake/install-record.cmake]==])" ALL_COMPONENTS)

install(TARGETS gyrel_installed RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# cpack and cmake --install --strip strip the program; like Debian's
# dh_strip, this takes out the compiler's .comment and any .note section
# as well (the .note.* sections, the build id among them, stay).
install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                          \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:gyrel_installed>\"
                  COMMAND_ERROR_IS_FATAL ANY)
endif()")
install(FILES shaders/vertex.glsl shaders/fragment.glsl shaders/gyrel.glsl shaders/pen_vertex.glsl shaders/pen_fragment.glsl
        DESTINATION ${CMAKE_INSTALL_DATADIR}/gyrel/shaders)
install(FILES desktop/gyrel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# xscreensaver starts the modes it finds in libexec/xscreensaver (and on the
# PATH): a relative link there, so that the program, started through it,
# finds its data directory from its own place in bin/ in any prefix.
file(RELATIVE_PATH bin_from_hacks /prefix/${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver /prefix/${CMAKE_INSTALL_BINDIR}/gyrel)
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/xscreensaver-mode)
file(CREATE_LINK ${bin_from_hacks} ${PROJECT_BINARY_DIR}/xscreensaver-mode/gyrel SYMBOLIC)
install(FILES ${PROJECT_BINARY_DIR}/xscreensaver-mode/gyrel DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver)
install(FILES desktop/xscreensaver/gyrel.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/xscreensaver/config)
install(FILES desktop/screensavers/gyrel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications/screensavers)
install(FILES desktop/org.example.gyrel.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 22 24 32 48 64 128 256 512)
  install(FILES desktop/icons/${size}x${size}/apps/gyrel.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES desktop/icons/scalable/apps/gyrel.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_BINARY_DIR}/gyrel.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# Where bash-completion looks for a command's completion when first asked.
install(FILES shell/gyrel.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME gyrel)
install(FILES packaging/copyright ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

# cmake --build BUILD --target uninstall: undoes what cmake --install put in
# place from this build tree.
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -D gyrel_install_records=${gyrel_install_records}
          -P ${PROJECT_SOURCE_DIR}/cmake/uninstall.cmake
  COMMENT "Removing what cmake --install put in place" VERBATIM)
