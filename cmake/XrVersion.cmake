# The program's version in the four-part form of a Windows file version, from the project version.
foreach(part MAJOR MINOR PATCH TWEAK)
    set(XR_VERSION_${part} ${PROJECT_VERSION_${part}})
    if(NOT XR_VERSION_${part})
        set(XR_VERSION_${part} 0)
    endif()
endforeach()
# In the cache too, where scripts/package-windows.sh reads it for the installer's file properties.
set(XR_FILE_VERSION "${XR_VERSION_MAJOR}.${XR_VERSION_MINOR}.${XR_VERSION_PATCH}.${XR_VERSION_TWEAK}"
    CACHE INTERNAL "The program's version in four parts")

if(WIN32)
    enable_language(RC)
endif()

# Gives a Windows executable a version resource with the program's version (nothing elsewhere).
function(xr_add_version_resource target description)
    if(NOT WIN32)
        return()
    endif()
    get_target_property(output ${target} OUTPUT_NAME)
    if(NOT output)
        set(output ${target})
    endif()
    set(XR_RESOURCE_DESCRIPTION "${description}")
    set(XR_RESOURCE_FILE_NAME "${output}.exe")
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
    target_sources(${target} PRIVATE ${rc})
endfunction()
