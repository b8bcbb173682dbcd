set(PLOTIX_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})

# plotix_add_gtest(<name> SOURCES <files...> LIBS <targets...>)
# One GoogleTest executable per module, registered with ctest as one test.
# Each runs with its own temporary home and XDG folders (testing/TestUserFolders.cpp)
# and may use the shared helpers of testing/include (plotix_test_support).
function(plotix_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT TARGET plotix_test_folders)
    add_library(plotix_test_folders OBJECT ${PLOTIX_CMAKE_DIR}/testing/TestUserFolders.cpp)
    # The shared helpers, also for the programs that tests start (which keep the folders they inherit).
    add_library(plotix_test_support INTERFACE)
    target_include_directories(plotix_test_support INTERFACE ${PLOTIX_CMAKE_DIR}/testing/include)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE plotix_test_folders plotix_test_support ${ARG_LIBS} GTest::gtest
                                        GTest::gtest_main GTest::gmock)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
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
