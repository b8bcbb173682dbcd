get_filename_component(PLOTIX_TESTING_DIR ${CMAKE_CURRENT_LIST_DIR}/../testing ABSOLUTE)

include(GoogleTest)

# plotix_add_gtest(<name> SOURCES <files...> LIBS <targets...>)
# One GoogleTest executable per module. ctest lists each of its cases as a
# test of its own ("<name>.Suite.Case"), found by asking the program for its
# cases when ctest starts, so the build never runs a test program.
# Each runs with its own temporary home and XDG folders and with the tests' own
# fonts (testing/TestUserFolders.cpp, testing/fonts/fonts.conf) and may use the
# shared helpers of testing/include (plotix_test_support).
function(plotix_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT TARGET plotix_test_folders)
    add_library(plotix_test_folders OBJECT ${PLOTIX_TESTING_DIR}/TestUserFolders.cpp)
    target_compile_definitions(plotix_test_folders PRIVATE
                               PLOTIX_TEST_FONTS_CONF="${PLOTIX_TESTING_DIR}/fonts/fonts.conf")
    # The shared helpers, also for the programs that tests start (which keep the folders they inherit).
    add_library(plotix_test_support INTERFACE)
    target_include_directories(plotix_test_support INTERFACE ${PLOTIX_TESTING_DIR}/include)
    # A folder sync that fails on demand (plotix_test/FailingSync.h), for the programs that link it.
    add_library(plotix_test_failing_sync OBJECT ${PLOTIX_TESTING_DIR}/FailingSync.cpp)
    target_include_directories(plotix_test_failing_sync PRIVATE ${PLOTIX_TESTING_DIR}/include)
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

# plotix_uses_boost_geometry(<target>...)
# The targets whose sources include boost/geometry: Boost's R-tree reaches a
# header that Boost has deprecated (boost/detail/no_exceptions_support.hpp),
# whose note would stand in every build of them. Only these targets are
# told that the header is known, so that the other targets' compiler
# commands, and their cached objects, stay as they are.
function(plotix_uses_boost_geometry)
  foreach(target IN LISTS ARGN)
    target_compile_definitions(${target} PRIVATE BOOST_ALLOW_DEPRECATED_HEADERS)
  endforeach()
endfunction()

# plotix_clone_paths(<target> <NAME="value">...)
# Definitions whose values name folders or programs of this clone (test
# data, helper programs) go only on the sources of the target that use them,
# directly or through a header of their own folder or of one of the
# target's own include folders. Such a source compiles
# on its own; the target's other sources, in their unity batches, stay the
# same in every clone, so a fresh clone takes them from the compiler cache.
function(plotix_clone_paths target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(includeDirs ${target} INCLUDE_DIRECTORIES)
  foreach(source IN LISTS sources)
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(NOT path MATCHES "\\.(cpp|c)$" OR NOT EXISTS ${path})
      continue()
    endif()
    # The source and the headers it includes by quotes, found beside the
    # file that includes them or in the target's include folders.
    set(text "")
    set(queue ${path})
    set(seen ${path})
    while(queue)
      list(POP_FRONT queue file)
      file(READ ${file} fileText)
      string(APPEND text "${fileText}")
      get_filename_component(folder ${file} DIRECTORY)
      string(REGEX MATCHALL "#include \"[^\"]+\"" includes "${fileText}")
      foreach(include IN LISTS includes)
        string(REGEX REPLACE "#include \"([^\"]+)\"" "\\1" header "${include}")
        foreach(dir IN ITEMS ${folder} ${includeDirs})
          if(IS_ABSOLUTE ${dir} AND EXISTS ${dir}/${header})
            get_filename_component(found ${dir}/${header} ABSOLUTE)
            if(NOT found IN_LIST seen)
              list(APPEND seen ${found})
              list(APPEND queue ${found})
            endif()
            break()
          endif()
        endforeach()
      endforeach()
    endwhile()
    set(used)
    foreach(definition IN LISTS ARGN)
      string(REGEX REPLACE "=.*" "" name "${definition}")
      string(FIND "${text}" "${name}" at)
      if(at GREATER -1)
        list(APPEND used "${definition}")
      endif()
    endforeach()
    if(used)
      set_property(SOURCE ${source} APPEND PROPERTY COMPILE_DEFINITIONS ${used})
    endif()
  endforeach()
endfunction()
