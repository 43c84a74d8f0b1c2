# The sources of a library or program of the current folder: every .cpp in the folder, or only the files named
# in SOURCES (the second target of a folder), less the files named in EXCLUDE (a folder's program, an alternative
# that this build does not choose). Files ending in _win32.cpp build on Windows only, files ending in _posix.cpp
# elsewhere.
function(xr_folder_sources out)
    cmake_parse_arguments(ARG "" "" "SOURCES;EXCLUDE" ${ARGN})
    if(ARG_SOURCES)
        list(TRANSFORM ARG_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE sources)
    else()
        file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    endif()
    foreach(file IN LISTS ARG_EXCLUDE)
        list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${file})
    endforeach()
    if(WIN32)
        list(FILTER sources EXCLUDE REGEX "_posix\\.cpp$")
    else()
        list(FILTER sources EXCLUDE REGEX "_win32\\.cpp$")
    endif()
    set(${out} ${sources} PARENT_SCOPE)
endfunction()

# One static library per folder (see xr_folder_sources for SOURCES and EXCLUDE), with the headers below src.
# DEPS are linked publicly, PRIVATE_DEPS privately. QT marks a library of the Qt folders: the core's headers use
# words that Qt's keywords would take (a form's member "slots"), so Qt's keywords are spelt Q_SIGNALS, Q_SLOTS and
# Q_EMIT there and in everything that links the library.
function(xr_add_library name)
    cmake_parse_arguments(ARG "QT" "" "DEPS;PRIVATE_DEPS;SOURCES;EXCLUDE" ${ARGN})
    xr_folder_sources(sources SOURCES ${ARG_SOURCES} EXCLUDE ${ARG_EXCLUDE})
    if(NOT sources)
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
        target_link_libraries(${name} INTERFACE ${ARG_DEPS})
        return()
    endif()
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS} xr_warnings)
    if(ARG_QT)
        target_compile_definitions(${name} PUBLIC QT_NO_KEYWORDS)
    endif()
endfunction()

# One program per folder (see xr_folder_sources for SOURCES and EXCLUDE), linked privately to DEPS. QT makes it
# a Qt program (qt_add_executable).
function(xr_add_program name)
    cmake_parse_arguments(ARG "QT" "" "DEPS;SOURCES;EXCLUDE" ${ARGN})
    xr_folder_sources(sources SOURCES ${ARG_SOURCES} EXCLUDE ${ARG_EXCLUDE})
    if(ARG_QT)
        qt_add_executable(${name} ${sources})
    else()
        add_executable(${name} ${sources})
    endif()
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} xr_warnings)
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
