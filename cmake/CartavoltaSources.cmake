# Adds the sources of one folder to the application library. Files ending in _win, _linux
# or _unix are kept for their own system only; everything else builds everywhere.
function(cartavolta_add_folder)
    file(GLOB _files CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.ui)
    foreach(_f IN LISTS _files)
        get_filename_component(_n ${_f} NAME_WE)
        if(_n STREQUAL "main")
            continue()
        endif()
        if(_n MATCHES "_win$" AND NOT WIN32)
            continue()
        endif()
        if(_n MATCHES "_(linux|unix)$" AND WIN32)
            continue()
        endif()
        target_sources(cartavolta_lib PRIVATE ${_f})
    endforeach()
endfunction()
