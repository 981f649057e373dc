# xv_add_subsystem(<target> DIRS <folders...> [OPTIONAL] LIBS <link libraries...>)
# A static library of every .cpp under the folders; the repository root is the include root,
# so code includes "scanrecords/status/ImportStatusManager.h". Folders without sources are an
# error, or, with OPTIONAL, make no target. Targets made are listed, in order, in the global
# property XV_SUBSYSTEMS.
function(xv_add_subsystem target)
  cmake_parse_arguments(ARG "OPTIONAL" "" "DIRS;LIBS" ${ARGN})
  set(sources)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${dir}/*.cpp" "${PROJECT_SOURCE_DIR}/${dir}/*.c")
    list(APPEND sources ${found})
  endforeach()
  if(NOT sources)
    if(ARG_OPTIONAL)
      return()
    endif()
    message(FATAL_ERROR "${target}: no sources under ${ARG_DIRS}")
  endif()
  add_library(${target} STATIC ${sources})
  set_property(GLOBAL APPEND PROPERTY XV_SUBSYSTEMS ${target})
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${target} PUBLIC ${ARG_LIBS})
endfunction()

# xv_add_test_suite(<prefix> DIR <tests sub-folder> LIBS <libraries>)
# One GoogleTest executable per folder that holds test sources (tests/scanrecords/status ->
# test_scanrecords_status), so a suite builds and runs on its own; registered with CTest.
function(xv_add_test_suite prefix)
  cmake_parse_arguments(ARG "" "DIR" "LIBS" ${ARGN})
  file(GLOB_RECURSE found CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DIR}/*.cpp")
  set(groups)
  foreach(src IN LISTS found)
    get_filename_component(dir "${src}" DIRECTORY)
    file(RELATIVE_PATH rel "${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DIR}" "${dir}")
    string(REPLACE "/" "_" key "${rel}")
    if(key STREQUAL "")
      set(name ${prefix})
    else()
      set(name ${prefix}_${key})
    endif()
    list(APPEND groups ${name})
    list(APPEND sources_${name} "${src}")
  endforeach()
  list(REMOVE_DUPLICATES groups)
  foreach(name IN LISTS groups)
    add_executable(${name} ${sources_${name}})
    # Eigen serves as an independent reference in numeric tests only.
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} xv_test_support GTest::gmock GTest::gtest GTest::gtest_main
      Eigen3::Eigen)
    target_compile_definitions(${name} PRIVATE
      XV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      XV_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures"
      XV_BINARY_DIR="${PROJECT_BINARY_DIR}")
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
  endforeach()
endfunction()
