# Build helpers shared by every module folder.

# Flags for every target: warnings, exact floating point (never -ffast-math), log keys that are
# source paths from the repository root, and the optional sanitizers.
macro(corvane_common_flags)
  # No contraction into fused multiply-adds either: float results must not depend on the target.
  add_compile_options(-Wall -Wextra -fno-fast-math -ffp-contract=off
                      "-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=")
  if(CORVANE_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
  endif()
endmacro()

# Adds each folder that already has a CMakeLists.txt; module folders arrive one at a time.
function(corvane_add_subdirectories)
  foreach(dir IN LISTS ARGN)
    if(EXISTS "${PROJECT_SOURCE_DIR}/${dir}/CMakeLists.txt")
      add_subdirectory("${PROJECT_SOURCE_DIR}/${dir}" "${PROJECT_BINARY_DIR}/${dir}")
    endif()
  endforeach()
endfunction()

# Shared libraries live inside the package next to the extension modules and find each other there.
function(corvane_install_shared_library target)
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
  install(TARGETS ${target} LIBRARY DESTINATION corvane)
endfunction()

# corvane_add_module(<name> SOURCES <units...> [LIBS <targets...>])
# The Python extension module corvane.<name>: a thin binding layer over kelm_core.
function(corvane_add_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  pybind11_add_module(${name} MODULE NO_EXTRAS ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE kelm_core kelm_foundation ${ARG_LIBS})
  # The binding layer's own code stays private to each module; the native classes are exported by
  # the shared libraries.
  set_target_properties(${name} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    INSTALL_RPATH "$ORIGIN")
  install(TARGETS ${name} LIBRARY DESTINATION corvane)
endfunction()
