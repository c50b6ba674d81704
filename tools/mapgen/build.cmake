# Generates the default map of the runnable directory, maps/default.vxl, whenever the generator changes.
set(TW_DEFAULT_MAP ${TW_GAME_DIR}/maps/default.vxl)
add_custom_command(
  OUTPUT ${TW_DEFAULT_MAP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TW_GAME_DIR}/maps
  COMMAND tarnwick-mapgen --seed 1 ${TW_DEFAULT_MAP}
  DEPENDS tarnwick-mapgen
  COMMENT "Generating ${TW_DEFAULT_MAP}"
  VERBATIM)
add_custom_target(tw_default_map ALL DEPENDS ${TW_DEFAULT_MAP})
