# One static library per core folder; sources are every .cpp in the folder.
# Files ending in _win32.cpp build on Windows only, files ending in _posix.cpp elsewhere.
function(xr_add_library name)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    if(WIN32)
        list(FILTER sources EXCLUDE REGEX "_posix\\.cpp$")
    else()
        list(FILTER sources EXCLUDE REGEX "_win32\\.cpp$")
    endif()
    if(NOT sources)
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
        target_link_libraries(${name} INTERFACE ${ARG_DEPS})
        return()
    endif()
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_compile_features(${name} PUBLIC cxx_std_20)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE xr_warnings)
endfunction()

# One GoogleTest executable per test folder, discovered by CTest.
function(xr_add_tests name)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    # Tests of one system are named *_posix.cpp / *_posix_test.cpp or *_win32.cpp / *_win32_test.cpp.
    if(WIN32)
        list(FILTER sources EXCLUDE REGEX "_posix(_test)?\\.cpp$")
    else()
        list(FILTER sources EXCLUDE REGEX "_win32(_test)?\\.cpp$")
    endif()
    if(NOT sources)
        return()
    endif()
    add_executable(${name} ${sources})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} xr_test_support GTest::gtest GTest::gtest_main GTest::gmock
                                          xr_warnings)
    target_compile_definitions(${name} PRIVATE XR_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data"
                                              XR_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    set(lock)
    if(WIN32)
        # Windows pipe names are machine-wide, not private to a test's temporary folder: the tests of one
        # program run one after the other, as they would in one process.
        set(lock RESOURCE_LOCK ${name})
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 ${lock})
endfunction()
