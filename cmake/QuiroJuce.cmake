# Locates JUCE 8.0.6 and adds it to the build.
#
# QUIRO_JUCE_DIR (cache variable, or the environment variable of the same name)
# names a JUCE 8.0.6 source tree; scripts/fetch-juce.sh obtains one.

set(QUIRO_JUCE_DIR "$ENV{QUIRO_JUCE_DIR}" CACHE PATH "JUCE 8.0.6 source directory")

if(NOT QUIRO_JUCE_DIR OR NOT EXISTS "${QUIRO_JUCE_DIR}/modules/juce_core/juce_core.h")
    message(FATAL_ERROR
        "JUCE 8.0.6 not found. Set QUIRO_JUCE_DIR to a JUCE source tree, "
        "or run scripts/fetch-juce.sh and pass the directory it prints.")
endif()

file(STRINGS "${QUIRO_JUCE_DIR}/modules/juce_core/juce_core.h" quiro_juce_version_line
     REGEX "^[ \t]*version:[ \t]+[0-9.]+")
string(REGEX MATCH "[0-9]+\\.[0-9]+\\.[0-9]+" quiro_juce_version "${quiro_juce_version_line}")

if(NOT quiro_juce_version STREQUAL "8.0.6")
    message(FATAL_ERROR "JUCE 8.0.6 required, found '${quiro_juce_version}' in ${QUIRO_JUCE_DIR}")
endif()

add_subdirectory("${QUIRO_JUCE_DIR}" "${CMAKE_BINARY_DIR}/JUCE" EXCLUDE_FROM_ALL)

# Debian's +ds tree drops JUCE's bundled codecs; juce_audio_formats then needs
# the system's libraries.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QUIRO_CODECS REQUIRED IMPORTED_TARGET flac vorbisenc vorbisfile vorbis ogg)

add_library(quiro_juce_system_libs INTERFACE)
target_link_libraries(quiro_juce_system_libs INTERFACE PkgConfig::QUIRO_CODECS)

# Settings every JUCE target of this project shares.
add_library(quiro_juce_settings INTERFACE)
target_compile_definitions(quiro_juce_settings INTERFACE
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0)
target_link_libraries(quiro_juce_settings INTERFACE
    juce::juce_recommended_config_flags
    juce::juce_recommended_warning_flags)
# JUCE's headers as system headers: warnings inside them are JUCE's, not ours
# (an -I for the same folder then no longer counts).
target_include_directories(quiro_juce_settings SYSTEM INTERFACE "${QUIRO_JUCE_DIR}/modules")
