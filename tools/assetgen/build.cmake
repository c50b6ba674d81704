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

# cmake --build build --target contact_sheet: every image and model of the runnable directory in one
# picture, build/contact-sheet.png.
add_custom_target(contact_sheet
  COMMAND tarnwick-assetgen --contact-sheet ${CMAKE_BINARY_DIR}/contact-sheet.png ${TW_GAME_DIR}
  DEPENDS tw_assets
  COMMENT "Rendering ${CMAKE_BINARY_DIR}/contact-sheet.png"
  VERBATIM)
