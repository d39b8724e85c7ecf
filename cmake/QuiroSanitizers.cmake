# QUIRO_SANITIZE lists the sanitizers to build with: "address;undefined", or
# "thread" (empty: none). They apply to every target of the build, JUCE's
# sources inside our targets included: a sanitizer must see the whole process,
# and the host bench loads bundles built with the same flags.
# scripts/sanitize.sh builds such a tree and runs the suite in it.

set(QUIRO_SANITIZE "" CACHE STRING "Sanitizers for every target: address;undefined, or thread (empty: none)")

if(QUIRO_SANITIZE)
    set(quiro_known_sanitizers address undefined thread)
    foreach(sanitizer IN LISTS QUIRO_SANITIZE)
        if(NOT sanitizer IN_LIST quiro_known_sanitizers)
            message(FATAL_ERROR "QUIRO_SANITIZE: unknown sanitizer '${sanitizer}' (use address, undefined or thread)")
        endif()
    endforeach()

    if("thread" IN_LIST QUIRO_SANITIZE AND "address" IN_LIST QUIRO_SANITIZE)
        message(FATAL_ERROR "QUIRO_SANITIZE: thread and address cannot be combined")
    endif()

    if(MSVC)
        # MSVC offers AddressSanitizer only.
        if(NOT QUIRO_SANITIZE STREQUAL "address")
            message(FATAL_ERROR "QUIRO_SANITIZE: MSVC supports only address")
        endif()
        add_compile_options(/fsanitize=address /Zi)
    else()
        list(JOIN QUIRO_SANITIZE "," quiro_sanitize_flag)
        # Line tables are enough for the reports' file:line and keep the
        # objects (and the ccache) small.
        add_compile_options(-fsanitize=${quiro_sanitize_flag} -fno-omit-frame-pointer -g1)
        add_link_options(-fsanitize=${quiro_sanitize_flag})
    endif()

    message(STATUS "Sanitizers: ${QUIRO_SANITIZE}")
endif()
