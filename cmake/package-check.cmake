# SPDX-License-Identifier: MIT
# Read by cpack before it packages: the package holds the program alone,
# built without the developers' tools and sanitizers.
if(CPACK_GYREL_TESTS OR CPACK_GYREL_SANITIZE)
  message(FATAL_ERROR "this build has the tests or the sanitizers on, and the package must hold the program alone: package from a build configured with -DGYREL_TESTS=OFF (and without -DGYREL_SANITIZE=ON)")
endif()
