// Texture coordinates per vertex and colours baked from a texture's nearest texels.
#include <algorithm>
#include <cmath>
#include <limits>

#include "mesh/readers.h"

namespace vt {

bool Texture::usable() const {
  // Dividing the byte count avoids forming width × height, which could overflow. For example, 20
  // bytes at width 3 give 20 / 4 / 3 = 1 row, fewer than the 2 required.
  return width > 0 && height > 0 && rgba.size() / 4 / width >= height;
}

namespace mesh_reading {

// Each corner's texcoord index t, negative for none, picks a (u, v) pair from uv. The first corner
// with a non-NaN pair sets its vertex, later corners of that vertex are ignored, and unreached
// vertices stay NaN. texcoords is replaced only if at least one vertex got a pair.
void assign_texcoords(MeshRead& read, std::span<const int64_t> corner_texcoord, std::span<const float> uv) {
  const std::size_t vertices = read.mesh.vertex_count();
  std::vector<float> texcoords(2 * vertices, std::numeric_limits<float>::quiet_NaN());
  bool any = false;
  for (std::size_t c = 0; c < corner_texcoord.size(); ++c) {
    const int64_t t = corner_texcoord[c];
    const std::size_t v = read.mesh.indices[c];
    if (t < 0 || !std::isnan(texcoords[2 * v]) || std::isnan(uv[2 * t]) || std::isnan(uv[2 * t + 1])) continue;
    texcoords[2 * v] = uv[2 * t];
    texcoords[2 * v + 1] = uv[2 * t + 1];
    any = true;
  }
  if (any) read.texcoords = std::move(texcoords);
}

void bake_texture(MeshRead& read, const Texture& texture) {
  if (!texture.usable() || read.texcoords.empty()) return;
  const std::size_t vertices = read.mesh.vertex_count();
  // Starting every byte at 255 leaves vertices with neither a coordinate nor file colours white.
  std::vector<uint8_t> colours(4 * vertices, 255);
  for (std::size_t v = 0; v < vertices; ++v) {
    const float u = read.texcoords[2 * v], w = read.texcoords[2 * v + 1];
    uint8_t* colour = &colours[4 * v];
    if (std::isnan(u) || std::isnan(w)) {
      if (read.colours_from_file) std::copy_n(&read.mesh.colors[4 * v], 4, colour);
      continue;
    }
    const double cu = std::clamp<double>(u, 0, 1), cv = std::clamp<double>(w, 0, 1);
    // Truncation picks the nearest texel. u = 1 gives width, which is capped at the last column.
    const uint32_t column = std::min<uint32_t>(uint32_t(cu * texture.width), texture.width - 1);
    // v is flipped, so v = 1 maps to row 0, the first row in rgba.
    const uint32_t row = std::min<uint32_t>(uint32_t((1 - cv) * texture.height), texture.height - 1);
    const uint8_t* texel = &texture.rgba[(std::size_t(row) * texture.width + column) * 4];
    // The result's alpha is always 255, whatever the texel's alpha.
    colour[0] = texel[0], colour[1] = texel[1], colour[2] = texel[2], colour[3] = 255;
  }
  read.mesh.colors = std::move(colours);
}

}  // namespace mesh_reading
}  // namespace vt
