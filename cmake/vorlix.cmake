# Project-wide settings and helpers shared by every target.

set(VORLIX_WARNINGS -Wall -Wextra -Wpedantic)
# GCC 12 at -O2/-O3 reports -Wrestrict inside libstdc++'s own std::string code for ordinary
# concatenations (GCC bug 105329, fixed in 13); the warning says nothing about our code there.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND VORLIX_WARNINGS -Wno-restrict)
endif()
# Unity builds (the presets' default: a fraction of the compile time, since every file parses
# the JSON library) put several files into one translation unit; GCC then takes a type from
# an anonymous namespace inside a class for one shared between files.
if(CMAKE_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND VORLIX_WARNINGS -Wno-subobject-linkage)
endif()
if(VORLIX_WERROR)
  list(APPEND VORLIX_WARNINGS -Werror)
endif()

# nlohmann/json is header-only. The cross build cannot see /usr/include (it would mix glibc
# headers into the Windows build), so the one header folder is copied into the build tree.
find_path(VORLIX_NLOHMANN_DIR nlohmann/json.hpp PATHS /usr/include /usr/local/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(VORLIX_THIRD_PARTY_INCLUDE "${CMAKE_BINARY_DIR}/third_party/include")
file(COPY "${VORLIX_NLOHMANN_DIR}/nlohmann" DESTINATION "${VORLIX_THIRD_PARTY_INCLUDE}")
add_library(vorlix_json INTERFACE)
target_include_directories(vorlix_json SYSTEM INTERFACE "${VORLIX_THIRD_PARTY_INCLUDE}")
target_compile_definitions(vorlix_json INTERFACE JSON_USE_IMPLICIT_CONVERSIONS=0)

if(WIN32)
  # One executable, no DLL beside it: the C and C++ runtimes and winpthread linked in.
  add_link_options(-static -static-libgcc -static-libstdc++)
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)
endif()

# vorlix_add_part(NAME INTO TARGET DEPS <targets>): a folder's library whose .cpp files are
# compiled into TARGET (which takes them with vorlix_part_sources), while its own DEPS say what
# its files may include, as any library's do. Linking NAME links TARGET. Every unity unit
# parses the JSON library and instantiates its templates again, a route adapter the whole
# state too: as static libraries of their own, one unit each, the capabilities cost a third
# more processor time to build than their code did in a few large units.
function(vorlix_add_part name)
  cmake_parse_arguments(P "" "INTO" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  set_property(GLOBAL APPEND PROPERTY VORLIX_PARTS_OF_${P_INTO} ${sources})
  add_library(${name} INTERFACE)
  target_link_libraries(${name} INTERFACE ${P_DEPS} ${P_INTO})
endfunction()

# The sources of the parts that went INTO `target`, in `out`.
function(vorlix_part_sources target out)
  get_property(sources GLOBAL PROPERTY VORLIX_PARTS_OF_${target})
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# vorlix_add_unit(NAME [SRCS <files>] DEPS <targets>): one static library per folder. Without
# SRCS it is every .cpp file of the calling folder. DEPS is also the list of libraries whose
# headers its files may include: scripts/check_layers.py refuses any other, as part of the build.
function(vorlix_add_unit name)
  cmake_parse_arguments(U "" "" "SRCS;DEPS" ${ARGN})
  if(NOT U_SRCS)
    file(GLOB U_SRCS CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  endif()
  add_library(${name} STATIC ${U_SRCS})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_compile_options(${name} PRIVATE ${VORLIX_WARNINGS})
  target_link_libraries(${name} PUBLIC ${U_DEPS})
endfunction()
