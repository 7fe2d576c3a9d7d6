# velumo_add_host(<target>
#   [PRODUCT]                 the product: the folder must be the real three-file UI build
#   [ASSET_DIR <folder>]      files to embed; without it the window loads DEV_SERVER_URL
#   [DEV_SERVER_URL <url>]    development builds only
#   TOKEN_PATH <path>)        the token file this executable reads
#
# Makes a host executable from an asset folder and the build's settings. Besides <target> it
# defines <target>-embedded, a library with the generated asset table and settings (for tests).

function(velumo_cxx_string out value)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  set(${out} "\"${value}\"" PARENT_SCOPE)
endfunction()

function(velumo_add_host target)
  cmake_parse_arguments(ARG "PRODUCT" "ASSET_DIR;TOKEN_PATH;DEV_SERVER_URL" "" ${ARGN})
  if(NOT ARG_TOKEN_PATH)
    message(FATAL_ERROR "velumo_add_host(${target}): TOKEN_PATH is required")
  endif()
  set(gen "${CMAKE_CURRENT_BINARY_DIR}/${target}-generated")
  file(MAKE_DIRECTORY "${gen}")

  set(VELUMO_TARGET "${target}")
  velumo_cxx_string(VELUMO_CXX_VERSION "${PROJECT_VERSION}")
  velumo_cxx_string(VELUMO_CXX_TOKEN_PATH "${ARG_TOKEN_PATH}")
  velumo_cxx_string(VELUMO_CXX_BUNDLE_ID_DOMAIN "${VELUMO_BUNDLE_ID_DOMAIN}")
  velumo_cxx_string(VELUMO_CXX_PUBLISHER "${VELUMO_PUBLISHER}")
  velumo_cxx_string(VELUMO_CXX_PUBLISHER_ADDRESS "${VELUMO_PUBLISHER_ADDRESS}")
  velumo_cxx_string(VELUMO_CXX_MAKER_DOMAIN_PRIMARY "${VELUMO_MAKER_DOMAIN_PRIMARY}")
  velumo_cxx_string(VELUMO_CXX_MAKER_DOMAIN_SECONDARY "${VELUMO_MAKER_DOMAIN_SECONDARY}")
  velumo_cxx_string(VELUMO_CXX_BRIDGE_ORIGIN "${VELUMO_BRIDGE_ORIGIN}")
  velumo_cxx_string(VELUMO_CXX_UPDATE_HOST "${VELUMO_UPDATE_HOST}")
  velumo_cxx_string(VELUMO_CXX_UPDATE_PUBKEY "${VELUMO_UPDATE_PUBKEY}")
  velumo_cxx_string(VELUMO_CXX_DEV_SERVER_URL "${ARG_DEV_SERVER_URL}")
  configure_file("${VELUMO_HOST_DIR}/cmake/build_settings.cpp.in" "${gen}/build_settings.cpp" @ONLY)

  if(ARG_ASSET_DIR)
    if(NOT EXISTS "${ARG_ASSET_DIR}/index.html")
      message(FATAL_ERROR
        "${target}: the UI build ${ARG_ASSET_DIR} is missing or has no index.html. "
        "Build the UI first (npm run build, which `make` runs) and configure again.")
    endif()
    # CONFIGURE_DEPENDS: a new UI build with new hashed names re-runs the configuration.
    file(GLOB_RECURSE asset_files CONFIGURE_DEPENDS "${ARG_ASSET_DIR}/*")
    set(product_flag)
    if(ARG_PRODUCT)
      set(product_flag --product)
    endif()
    add_custom_command(
      OUTPUT "${gen}/embedded_assets.cpp"
      COMMAND velumo_embed_assets ${product_flag} "${ARG_ASSET_DIR}" "${gen}/embedded_assets.cpp"
      DEPENDS velumo_embed_assets ${asset_files}
      COMMENT "Embedding ${ARG_ASSET_DIR} into ${target}"
      VERBATIM)
    set(assets_source "${gen}/embedded_assets.cpp")
  else()
    set(assets_source "${VELUMO_HOST_DIR}/cmake/empty_assets.cpp")
  endif()

  add_library(${target}-embedded STATIC "${gen}/build_settings.cpp" "${assets_source}")
  target_link_libraries(${target}-embedded PUBLIC velumo_host_core)

  add_executable(${target} "${VELUMO_HOST_DIR}/src/main.cpp")
  target_link_libraries(${target} PRIVATE ${target}-embedded ${VELUMO_PLATFORM_BACKEND}
                                          velumo_warnings)
endfunction()
