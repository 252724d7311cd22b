# Small helpers shared by the CMake files of the layers, tools, tests and benchmarks.

# tessaron_layer(NAME DIR [QT] LIBS ...): a static library from every .cpp in DIR (and DIR/linux).
function(tessaron_layer name)
  cmake_parse_arguments(ARG "QT" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/linux/*.cpp")
  add_library(${name} STATIC ${sources})
  # generated/: version.h
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src" "${PROJECT_BINARY_DIR}/generated")
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  if(ARG_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()
endfunction()

# tessaron_tests(LIBS ... [QT] [GUI]): one test executable per *_test.cpp in the current folder.
# Plain tests use GoogleTest's main; QT tests run inside a QCoreApplication (GUI: QApplication).
function(tessaron_tests)
  cmake_parse_arguments(ARG "QT;GUI" "TIMEOUT" "LIBS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  file(GLOB tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp")
  get_filename_component(layer "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
  foreach(src ${tests})
    get_filename_component(base "${src}" NAME_WE)
    set(target "${layer}_${base}")
    add_executable(${target} ${src})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gmock)
    target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
    if(ARG_GUI)
      target_link_libraries(${target} PRIVATE tessaron_test_main_gui)
    elseif(ARG_QT)
      target_link_libraries(${target} PRIVATE tessaron_test_main_qt)
    else()
      target_link_libraries(${target} PRIVATE GTest::gtest_main)
    endif()
    if(ARG_QT OR ARG_GUI)
      set_target_properties(${target} PROPERTIES AUTOMOC ON)
    endif()
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT ${ARG_TIMEOUT})
    # The environment is a list, which gtest_discover_tests splits into separate properties; it is set
    # instead on the discovered tests (listed in ${target}_TESTS) by a file ctest includes afterwards.
    set(env_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_environment.cmake")
    file(WRITE "${env_file}"
         "if(${target}_TESTS)\n"
         "  set_tests_properties(\${${target}_TESTS} PROPERTIES ENVIRONMENT "
         "\"QT_QPA_PLATFORM=offscreen;TESSARON_SOURCE_DIR=${PROJECT_SOURCE_DIR};TESSARON_BINARY_DIR=${PROJECT_BINARY_DIR}\")\n"
         "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${env_file}")
  endforeach()
endfunction()
