# quiro_add_plugin (<target>
#     NAME <product name> VERSION <x.y.z>
#     MANUFACTURER_CODE <4 chars> PLUGIN_CODE <4 chars>
#     SOURCES <files...> [SIDECHAIN] [USES_DSP])
#
# Makes one VST3 module of the series from its identity. The same arguments
# feed JUCE's Windows version resource (company, description, product name,
# versions), so an MSVC build carries them.
function(quiro_add_plugin target)
    cmake_parse_arguments(ARG "USES_DSP" "NAME;VERSION;MANUFACTURER_CODE;PLUGIN_CODE" "SOURCES" ${ARGN})

    foreach(required NAME VERSION MANUFACTURER_CODE PLUGIN_CODE SOURCES)
        if(NOT ARG_${required})
            message(FATAL_ERROR "quiro_add_plugin(${target}): ${required} is missing")
        endif()
    endforeach()

    juce_add_plugin(${target}
        PRODUCT_NAME "${ARG_NAME}"
        VERSION "${ARG_VERSION}"
        DESCRIPTION "${ARG_NAME}"
        COMPANY_NAME "VESKAR AUDIO"
        BUNDLE_ID "com.veskaraudio.${ARG_NAME}"
        COMPANY_WEBSITE ""
        COMPANY_EMAIL ""
        PLUGIN_MANUFACTURER_CODE "${ARG_MANUFACTURER_CODE}"
        PLUGIN_CODE "${ARG_PLUGIN_CODE}"
        FORMATS VST3
        VST3_CATEGORIES Fx
        IS_SYNTH FALSE
        NEEDS_MIDI_INPUT FALSE
        NEEDS_MIDI_OUTPUT FALSE
        IS_MIDI_EFFECT FALSE
        EDITOR_WANTS_KEYBOARD_FOCUS FALSE
        VST3_AUTO_MANIFEST TRUE
        COPY_PLUGIN_AFTER_BUILD FALSE)

    target_sources(${target} PRIVATE ${ARG_SOURCES})
    # Tests and benchmarks link the shared code directly and need both folders.
    target_include_directories(${target} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}" "${PROJECT_SOURCE_DIR}/shared")

    target_compile_definitions(${target} PUBLIC
        JUCE_VST3_CAN_REPLACE_VST2=0)

    set(modules
        juce::juce_audio_basics
        juce::juce_audio_processors
        juce::juce_core
        juce::juce_data_structures
        juce::juce_events
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_gui_extra)

    if(ARG_USES_DSP)
        list(APPEND modules juce::juce_dsp juce::juce_audio_formats)
    endif()

    target_link_libraries(${target}
        PRIVATE
            quiro_editor_kit
            ${modules}
            quiro_juce_system_libs
        PUBLIC
            quiro_juce_settings)

    set_property(GLOBAL APPEND PROPERTY QUIRO_PLUGIN_TARGETS ${target})
endfunction()

# Builds every module's VST3 bundle; call after all plugins are added.
function(quiro_add_plugins_target)
    get_property(targets GLOBAL PROPERTY QUIRO_PLUGIN_TARGETS)
    set(bundles)
    foreach(target IN LISTS targets)
        list(APPEND bundles ${target}_VST3)
    endforeach()
    add_custom_target(quiro_plugins ALL DEPENDS ${bundles})
endfunction()
