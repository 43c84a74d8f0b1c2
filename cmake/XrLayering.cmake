# The layering check: a library may include headers of its own folder and of the libraries it links, directly or
# through them, and of no other folder below src. The allowed folders come from the link line of this build, so
# the check follows the CMake targets instead of a second list.
function(xr_collect_layer_deps target out)
    set(seen)
    set(queue ${target})
    while(queue)
        list(POP_FRONT queue current)
        if(NOT TARGET ${current} OR current IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${current})
        get_target_property(type ${current} TYPE)
        set(links)
        if(NOT type STREQUAL "INTERFACE_LIBRARY")
            get_target_property(direct ${current} LINK_LIBRARIES)
            if(direct)
                list(APPEND links ${direct})
            endif()
        endif()
        get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
        if(interface)
            list(APPEND links ${interface})
        endif()
        foreach(link IN LISTS links)
            if(link MATCHES "^xr_[a-z_]+$")
                list(APPEND queue ${link})
            endif()
        endforeach()
    endwhile()
    # A library's folder is where it is defined (xr_preview_pdf lives in src/preview).
    set(folders)
    foreach(name IN LISTS seen)
        get_target_property(directory ${name} SOURCE_DIR)
        cmake_path(GET directory PARENT_PATH parent)
        if(parent STREQUAL "${PROJECT_SOURCE_DIR}/src")
            cmake_path(GET directory FILENAME folder)
            list(APPEND folders ${folder})
        endif()
    endforeach()
    list(REMOVE_DUPLICATES folders)
    set(${out} ${folders} PARENT_SCOPE)
endfunction()

# Registers the CTest "layering" over every src/<folder> whose library xr_<folder> exists in this build.
function(xr_add_layering_test)
    file(GLOB folders LIST_DIRECTORIES true RELATIVE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/src/*)
    set(layers)
    set(lines)
    foreach(folder IN LISTS folders)
        if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/src/${folder})
            list(APPEND layers ${folder})
        endif()
    endforeach()
    foreach(folder IN LISTS layers)
        if(NOT TARGET xr_${folder})
            continue()
        endif()
        xr_collect_layer_deps(xr_${folder} allowed)
        # The headers of the folder and the sources this build compiles (a file of the other system is left to
        # that system's build, whose link line differs).
        file(GLOB files RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/src/${folder}/*.h)
        get_target_property(type xr_${folder} TYPE)
        if(NOT type STREQUAL "INTERFACE_LIBRARY")
            get_target_property(sources xr_${folder} SOURCES)
            foreach(source IN LISTS sources)
                if(source MATCHES "\\.cpp$")
                    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${PROJECT_SOURCE_DIR}/src/${folder})
                    cmake_path(RELATIVE_PATH source BASE_DIRECTORY ${PROJECT_SOURCE_DIR})
                    list(APPEND files ${source})
                endif()
            endforeach()
        endif()
        string(REPLACE ";" "," allowed "${allowed}")
        string(REPLACE ";" "," files "${files}")
        list(APPEND lines "${folder}|${allowed}|${files}")
    endforeach()
    string(REPLACE ";" "\n" text "${lines}")
    string(REPLACE ";" "," layerList "${layers}")
    file(WRITE ${CMAKE_BINARY_DIR}/layering.txt "${layerList}\n${text}\n")
    add_test(NAME layering COMMAND ${CMAKE_COMMAND} -DMAP=${CMAKE_BINARY_DIR}/layering.txt -DROOT=${PROJECT_SOURCE_DIR}
                                   -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayers.cmake)
    # The field rules stand below the writer and the mail library, which both use them.
    add_test(NAME layering.rules_below_writer_and_mail
             COMMAND ${CMAKE_COMMAND} -DMAP=${CMAKE_BINARY_DIR}/layering.txt -DLOWER=rules -DUPPER=writer,mail
                     -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayerOrder.cmake)
    # The check itself, on a small tree in which a lower library includes a header of an upper one.
    set(fixture ${PROJECT_SOURCE_DIR}/tests/layering)
    add_test(NAME layering.finds_an_upward_include
             COMMAND ${CMAKE_COMMAND} -DMAP=${fixture}/map.txt -DROOT=${fixture} -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayers.cmake)
    set_tests_properties(layering.finds_an_upward_include PROPERTIES
                         PASS_REGULAR_EXPRESSION "src/lower/lower.cpp: \"upper/upper.h\" \\(lower does not link upper\\)")
    # The order check itself, on the same small tree turned upside down.
    add_test(NAME layering.order_finds_a_lower_library_above
             COMMAND ${CMAKE_COMMAND} -DMAP=${fixture}/map.txt -DLOWER=upper -DUPPER=lower
                     -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayerOrder.cmake)
    set_tests_properties(layering.order_finds_a_lower_library_above PROPERTIES
                         PASS_REGULAR_EXPRESSION "upper links lower, which should stand above it")
endfunction()
