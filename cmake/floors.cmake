# Every library of src/ exposes the headers of its own folder and nothing
# else: links to them, under their names from src/ ("basalt/text.h"), in a
# folder of the build tree of its own that is its public include directory.
# A library then sees only its own headers and those of the floors it links,
# so an include that runs up a floor does not compile.
function(expose_headers target)
    set(root ${CMAKE_BINARY_DIR}/include/${target})
    file(REMOVE_RECURSE ${root})
    foreach(header ${ARGN})
        set(source ${CMAKE_CURRENT_SOURCE_DIR}/${header})
        file(RELATIVE_PATH name ${PROJECT_SOURCE_DIR}/src ${source})
        get_filename_component(folder ${root}/${name} DIRECTORY)
        file(MAKE_DIRECTORY ${folder})
        file(CREATE_LINK ${source} ${root}/${name} SYMBOLIC)
    endforeach()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
        target_include_directories(${target} INTERFACE ${root})
    else()
        target_include_directories(${target} PUBLIC ${root})
    endif()
endfunction()

# The sources of a library: natively without its Windows halves (*_win32.cpp).
function(add_floor_library target type)
    set(sources ${ARGN})
    if(NOT WIN32)
        list(FILTER sources EXCLUDE REGEX "_win32\\.cpp$")
    endif()
    add_library(${target} ${type} ${sources})
    target_compile_options(${target} PRIVATE ${PROGRAM_FLAGS})
endfunction()
