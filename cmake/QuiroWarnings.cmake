# Our own sources build warning-free: -Wall -Wextra -Wshadow (MSVC: /W4) as
# errors, on top of JUCE's recommended warnings that every target already has.
# JUCE's module sources are compiled inside our targets too, so the errors go
# on our source files, not on the targets. JUCE's headers are system headers
# (quiro_juce_settings).

if(MSVC)
    set(QUIRO_STRICT_WARNINGS_FLAGS /W4 /WX)
else()
    set(QUIRO_STRICT_WARNINGS_FLAGS -Wall -Wextra -Wshadow -Werror)
endif()

# True when the file lives in this repository's sources: not in the build tree
# and not in a JUCE tree kept inside the checkout.
function(_quiro_is_own_source file result)
    set(own FALSE)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${file}" NORMALIZE in_sources)
    cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${file}" NORMALIZE in_build)
    cmake_path(IS_PREFIX QUIRO_JUCE_DIR "${file}" NORMALIZE in_juce)
    if(in_sources AND NOT in_build AND NOT in_juce)
        set(own TRUE)
    endif()
    set(${result} ${own} PARENT_SCOPE)
endfunction()

# The sources a target compiles from its own list and from the interface
# libraries of this repository that it links (the editor kit, for one).
function(_quiro_compiled_sources target result)
    get_target_property(target_dir ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    if(NOT sources)
        set(sources)
    endif()

    get_target_property(links ${target} LINK_LIBRARIES)
    foreach(link IN LISTS links)
        if(TARGET ${link} AND NOT link MATCHES "::")
            get_target_property(type ${link} TYPE)
            get_target_property(link_dir ${link} SOURCE_DIR)
            if(type STREQUAL "INTERFACE_LIBRARY")
                get_target_property(interface_sources ${link} INTERFACE_SOURCES)
                foreach(file IN LISTS interface_sources)
                    if(NOT file MATCHES "\\$<")
                        cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY "${link_dir}")
                        list(APPEND sources "${file}")
                    endif()
                endforeach()
            endif()
        endif()
    endforeach()

    set(absolute)
    foreach(file IN LISTS sources)
        if(NOT file MATCHES "\\$<")
            cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY "${target_dir}")
            list(APPEND absolute "${file}")
        endif()
    endforeach()
    set(${result} ${absolute} PARENT_SCOPE)
endfunction()

function(_quiro_targets_below dir result)
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    foreach(subdir IN LISTS subdirs)
        _quiro_is_own_source("${subdir}" own)
        if(own)
            _quiro_targets_below("${subdir}" below)
            list(APPEND targets ${below})
        endif()
    endforeach()
    set(${result} ${targets} PARENT_SCOPE)
endfunction()

# Puts the strict warnings on every C++ source of this repository compiled by
# any target defined in it; call once, after every target exists, so a module
# added later gets them with no code of its own.
function(quiro_apply_strict_warnings)
    _quiro_targets_below("${PROJECT_SOURCE_DIR}" targets)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
            continue()
        endif()

        _quiro_compiled_sources(${target} sources)
        set(own_sources)
        foreach(file IN LISTS sources)
            _quiro_is_own_source("${file}" own)
            if(own AND file MATCHES "\\.(cpp|cc|cxx)$")
                list(APPEND own_sources "${file}")
            endif()
        endforeach()

        if(own_sources)
            set_property(SOURCE ${own_sources} TARGET_DIRECTORY ${target}
                APPEND PROPERTY COMPILE_OPTIONS ${QUIRO_STRICT_WARNINGS_FLAGS})
        endif()
    endforeach()
endfunction()
