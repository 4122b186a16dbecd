# Build rules shared by the two native libraries.
#
# Their arithmetic is defined operation by operation, so nothing may be contracted into fused
# multiply-adds or reordered: -ffp-contract=off and never fast-math, on both targets. They take
# our warning flags and the repository include path from larkspur_options, and link no code of ours.

function(mira_internal_target target)
  target_link_libraries(${target} PRIVATE larkspur_options)
  target_link_libraries(${target} PUBLIC mira_headers)
  target_compile_options(${target} PRIVATE -ffp-contract=off -fno-fast-math -fno-exceptions -fno-rtti)
  set_target_properties(${target} PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  if(LARKSPUR_SANITIZE)
    # Not part of -fsanitize=undefined, yet exactly the fault a float-to-integer step can have.
    target_compile_options(${target} PRIVATE -fsanitize=float-cast-overflow -fno-sanitize-recover=float-cast-overflow)
  endif()
endfunction()

# mira_shared_library(<name> DEF <file.def> SOURCES <files...> [LIBS <static targets...>])
# Windows: <name>.dll exporting exactly the names of the .def file, ordinals as listed there,
# with the compiler runtime linked in. Linux: lib<name>.so exporting only the mc_ symbols.
function(mira_shared_library name)
  cmake_parse_arguments(L "" "DEF" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${L_SOURCES})
  mira_internal_target(${name})
  target_compile_definitions(${name} PRIVATE MIRA_BUILDING_LIBRARY)
  target_link_libraries(${name} PRIVATE ${L_LIBS})
  if(WIN32)
    target_sources(${name} PRIVATE ${L_DEF})
    set_target_properties(${name} PROPERTIES PREFIX "")
    target_link_options(${name} PRIVATE -static -static-libgcc -static-libstdc++)
  else()
    set(map ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/exports.map)
    target_link_options(${name} PRIVATE -Wl,--version-script=${map} -Wl,-z,defs -Wl,--as-needed)
    set_target_properties(${name} PROPERTIES LINK_DEPENDS ${map})
  endif()
endfunction()
