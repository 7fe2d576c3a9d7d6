// The asset table of a development build: the window loads the page from the dev server.
#include "core/asset_table.h"

const velumo::AssetTable& velumo::embedded_assets() {
  static constexpr AssetTable table{};
  return table;
}
