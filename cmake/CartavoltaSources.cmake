# Adds the sources of one folder (its .cpp, .h and .ui files, but not the program's main.cpp)
# to the library of its layer. The platform layer lists its sources per system instead.
function(cartavolta_add_folder target)
    file(GLOB _files CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.ui)
    list(FILTER _files EXCLUDE REGEX "/main\\.cpp$")
    target_sources(${target} PRIVATE ${_files})
endfunction()
