# Helpers shared by every folder's CMakeLists.txt.

# Warnings are shown in every build. They stop the build only where our own
# checks ask for it (scripts/test, CI): a compiler version we have not tried
# may warn about code that is correct, and that must not break a user's build.
set(LINKGRAB_WARNINGS -Wall -Wextra)
if(LINKGRAB_WERROR)
  list(APPEND LINKGRAB_WARNINGS -Werror)
endif()

# linkgrab_library(NAME SOURCES... [DEPENDS libs...])
# One static library per folder; headers are included as "folder/Unit.h".
function(linkgrab_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${LINKGRAB_WARNINGS})
  if(ARG_DEPENDS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
  endif()
endfunction()

# linkgrab_test(FOLDER SOURCES... [DEPENDS libs...] [TIMEOUT seconds])
# One GoogleTest binary per folder, labelled with the folder's name.
function(linkgrab_test folder)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPENDS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  set(target test_${folder})
  add_executable(${target} ${ARG_SOURCES})
  target_compile_options(${target} PRIVATE ${LINKGRAB_WARNINGS})
  target_link_libraries(${target} PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  gtest_discover_tests(${target}
    DISCOVERY_TIMEOUT 60
    NO_PRETTY_VALUES
    PROPERTIES LABELS ${folder} TIMEOUT ${ARG_TIMEOUT})
endfunction()

# linkgrab_folder_library(NAME [DEPENDS libs...])
# The library of the current folder from every .cpp file in it, so that
# adding a unit needs no edit here.
function(linkgrab_folder_library name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  linkgrab_library(${name} SOURCES ${sources} DEPENDS ${ARG_DEPENDS})
endfunction()

# linkgrab_folder_test(FOLDER [DEPENDS libs...] [TIMEOUT seconds])
# The test binary of tests/FOLDER from every .cpp file in it.
function(linkgrab_folder_test folder)
  cmake_parse_arguments(ARG "" "TIMEOUT" "DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  linkgrab_test(${folder} SOURCES ${sources} DEPENDS ${folder} ${ARG_DEPENDS} TIMEOUT ${ARG_TIMEOUT})
endfunction()
