# Adds the sources of one folder (its .cpp, .h and .ui files, but not the program's main.cpp)
# to the library of its layer, leaving out the files named after EXCLUDE (which the folder builds
# into another library). The platform layer lists its sources per system instead.
function(cartavolta_add_folder target)
    cmake_parse_arguments(_arg "" "" "EXCLUDE" ${ARGN})
    file(GLOB _files CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.ui)
    list(FILTER _files EXCLUDE REGEX "/main\\.cpp$")
    foreach(_excluded IN LISTS _arg_EXCLUDE)
        list(REMOVE_ITEM _files ${CMAKE_CURRENT_SOURCE_DIR}/${_excluded})
    endforeach()
    target_sources(${target} PRIVATE ${_files})
endfunction()

# Makes the object of each form's page (name.cpp beside name.ui) depend on the form itself.
# The ui_name.h that the page includes is written by the target's automatic uic step, which
# Ninja does not know as that header's maker: after a change to name.ui the first build writes
# a new header but keeps the page's old object, and only a second build compiles it. The page
# would then show its old layout; a dependency on the .ui has the first build compile it.
function(cartavolta_rebuild_pages_on_form_change target)
    get_target_property(_sources ${target} SOURCES)
    foreach(_form IN LISTS _sources)
        if(NOT _form MATCHES "\\.ui$")
            continue()
        endif()
        string(REGEX REPLACE "\\.ui$" ".cpp" _page "${_form}")
        if(NOT _page IN_LIST _sources)
            message(FATAL_ERROR "${_form} has no ${_page} beside it in ${target}")
        endif()
        set_property(SOURCE "${_page}" TARGET_DIRECTORY ${target} APPEND PROPERTY OBJECT_DEPENDS "${_form}")
    endforeach()
endfunction()
