# Use ccache for every compile when it is installed.
find_program(QUIRO_CCACHE ccache)

if(QUIRO_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    set(CMAKE_C_COMPILER_LAUNCHER "${QUIRO_CCACHE}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${QUIRO_CCACHE}")
endif()
