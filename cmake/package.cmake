# SPDX-License-Identifier: MIT
# The Debian package: cpack -G DEB in a build configured with
# -DGYREL_TESTS=OFF (cmake/package-check.cmake refuses any other).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME gyrel)
set(CPACK_PACKAGE_VENDOR "gyrel maintainers")
set(CPACK_PACKAGE_CONTACT "gyrel maintainers <maintainers@gyrel.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "moving roulette curve computed on the GPU")
string(JOIN "\n" CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "gyrel shows one moving roulette curve, the line a pen traces when it is"
  "fixed to a circle rolling along another circle: hypotrochoids,"
  "epitrochoids and cycloids. Every frame an OpenGL 4.3 compute shader"
  "places the curve's 46080 points, which are then drawn one by one. The"
  "shape follows the clock, or the bytes of any file named on the command"
  "line.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# graphics rather than games, whose programs Debian keeps in /usr/games.
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# Depends: libgl1, then what dpkg-shlibdeps finds in the staged program,
# with GLFW's Wayland build offered beside its X11 one; cpack's own
# dpkg-shlibdeps run is off, as cmake/package-depends.cmake makes that part
# itself.  GLFW opens libGL at run time, so the binary names no GL library
# of its own.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_PACKAGE_DEPENDS libgl1)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/package-depends.cmake)
# The OpenGL 4.3 core context comes from Mesa's drivers on most machines,
# and an offscreen one (--headless, and --snapshot or --record without a
# display) through Mesa's EGL; --record hands its frames to the ffmpeg
# program.  libegl1, the EGL library itself, and libwayland-client0 and
# libwayland-egl1, which the wallpaper draws through, dpkg-shlibdeps finds
# in Depends once the program links them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgl1-mesa-dri, libegl-mesa0, ffmpeg")
# The program is a display mode of xscreensaver too (--root), installed
# where it looks for its modes.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS xscreensaver)
set(CPACK_STRIP_FILES ON)
set(CPACK_GYREL_TESTS ${GYREL_TESTS})
set(CPACK_GYREL_SANITIZE ${GYREL_SANITIZE})
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/package-check.cmake)
include(CPack)
