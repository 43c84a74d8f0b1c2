# One QTest program per test class, run by CTest on the offscreen platform, so the GUI tests need no display.
# A person who wants to look at the windows sets XR_SCREENSHOT_DIR; the tests then save PNGs there.
function(xr_add_qt_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    qt_add_executable(${name} ${ARG_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} xr_test_support Qt6::Test xr_warnings)
    target_compile_definitions(${name} PRIVATE XR_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data"
                                              XR_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    add_test(NAME ${name} COMMAND ${name})
    # Qt wants a private runtime folder; one inside the build tree keeps the warning out of the test output.
    set(runtime ${CMAKE_BINARY_DIR}/xdg-runtime)
    file(MAKE_DIRECTORY ${runtime})
    set_tests_properties(${name} PROPERTIES TIMEOUT 120
                         ENVIRONMENT "QT_QPA_PLATFORM=offscreen;XDG_RUNTIME_DIR=${runtime}")
endfunction()
