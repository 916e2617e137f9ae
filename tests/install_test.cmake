# Installs the build into an empty prefix and checks that it holds the server
# alone, in bin/, ready to run: the tests, the stand-in and the benches stay
# out of an installation.
#   cmake -DBUILD_DIR=... -DPREFIX=... -P install_test.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()
file(GLOB_RECURSE installed RELATIVE "${PREFIX}" "${PREFIX}/*")
if(NOT installed STREQUAL "bin/orvik-mcp-server")
  message(FATAL_ERROR "installed: '${installed}', expected only 'bin/orvik-mcp-server'")
endif()
execute_process(COMMAND test -x "${PREFIX}/bin/orvik-mcp-server" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "bin/orvik-mcp-server is not executable")
endif()
file(REMOVE_RECURSE "${PREFIX}")
