# Generates the data folders of the runnable directory (png, kv6, wav, fonts) whenever the generator
# changes. Nothing generated is kept in the source tree.
set(TW_ASSETS_STAMP ${TW_GAME_DIR}/.assets-stamp)
add_custom_command(
  OUTPUT ${TW_ASSETS_STAMP}
  COMMAND tarnwick-assetgen ${TW_GAME_DIR}
  COMMAND ${CMAKE_COMMAND} -E touch ${TW_ASSETS_STAMP}
  DEPENDS tarnwick-assetgen
  COMMENT "Generating images, models, sounds and fonts into ${TW_GAME_DIR}"
  VERBATIM)
add_custom_target(tw_assets ALL DEPENDS ${TW_ASSETS_STAMP})
if(TARGET tarnwick_tests)
  add_dependencies(tarnwick_tests tw_assets)
endif()
