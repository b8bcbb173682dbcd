get_filename_component(PLOTIX_TESTING_DIR ${CMAKE_CURRENT_LIST_DIR}/../testing ABSOLUTE)

include(GoogleTest)

# plotix_add_gtest(<name> SOURCES <files...> LIBS <targets...>)
# One GoogleTest executable per module. ctest lists each of its cases as a
# test of its own ("<name>.Suite.Case"), found by asking the program for its
# cases when ctest starts, so the build never runs a test program.
# Each runs with its own temporary home and XDG folders (testing/TestUserFolders.cpp)
# and may use the shared helpers of testing/include (plotix_test_support).
function(plotix_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT TARGET plotix_test_folders)
    add_library(plotix_test_folders OBJECT ${PLOTIX_TESTING_DIR}/TestUserFolders.cpp)
    # The shared helpers, also for the programs that tests start (which keep the folders they inherit).
    add_library(plotix_test_support INTERFACE)
    target_include_directories(plotix_test_support INTERFACE ${PLOTIX_TESTING_DIR}/include)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE plotix_test_folders plotix_test_support ${ARG_LIBS} GTest::gtest
                                        GTest::gtest_main GTest::gmock)
  gtest_discover_tests(${name} TEST_PREFIX "${name}." DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                       PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# plotix_add_subdirectories(): adds every direct subfolder that has a CMakeLists.txt.
function(plotix_add_subdirectories)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
