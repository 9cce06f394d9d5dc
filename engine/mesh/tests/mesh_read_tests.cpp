// Reading small generated mesh files: format detection, welding, OBJ indices and colours,
// PLY encodings, texture baking, refusals, normals and the writers' round trips.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "mesh/mesh_file.h"
#include "mesh/tests/mesh_test_support.h"

namespace vt {
namespace {

using testing::bytes_of;

// A binary STL of the given triangles (9 floats each), header text padded to 80 bytes.
std::vector<uint8_t> binary_stl(const std::vector<std::array<float, 9>>& triangles, std::string header = "test") {
  // The header is cut or space-padded to exactly 80 bytes. That puts the triangle count at byte 80
  // and makes each triangle record 50 bytes (12 normal, 36 corners, 2 attribute), so a
  // two-triangle file is 84 + 100 = 184 bytes.
  header.resize(80, ' ');
  std::vector<uint8_t> out(header.begin(), header.end());
  auto put = [&](const void* data, std::size_t size) {
    auto bytes = static_cast<const uint8_t*>(data);
    out.insert(out.end(), bytes, bytes + size);
  };
  // The count, the floats and the attribute are copied in the host's byte order.
  const uint32_t count = uint32_t(triangles.size());
  put(&count, 4);
  for (const auto& triangle : triangles) {
    // Every stored normal is zero, so any normal the reader gives back was computed from the
    // corners.
    const float normal[3] = {0, 0, 0};
    const uint16_t attribute = 0;
    put(normal, 12);
    put(triangle.data(), 36);
    put(&attribute, 2);
  }
  return out;
}

// The two triangles share the edge from (1,0,0) to (0,1,0), so welding leaves four distinct
// vertices.
const std::vector<std::array<float, 9>> kTwoTriangles = {{0, 0, 0, 1, 0, 0, 0, 1, 0}, {1, 0, 0, 1, 1, 0, 0, 1, 0}};

std::string read_error(const std::vector<uint8_t>& bytes) {
  auto mesh = read_mesh(bytes);
  // A fixed text on success makes an EXPECT_EQ against an error message fail with a readable
  // value.
  return mesh.ok() ? "read without error" : mesh.error();
}

// Each case pairs raw bytes with the format detect_mesh_format must report. A header starting
// "solid" still gives BinaryStl when the bytes form a whole binary file. OBJ is found past
// comments, blank lines and indentation. A bare "solid" is enough for ASCII STL but "soli" is not,
// and OFF text gives Unknown.
TEST(MeshFormat, DetectionFollowsTheBytesNotTheName) {
  struct Case {
    std::vector<uint8_t> bytes;
    MeshFormat format;
  } cases[] = {
      {bytes_of("ply\nformat ascii 1.0\n"), MeshFormat::Ply},
      {binary_stl(kTwoTriangles, "solid but binary"), MeshFormat::BinaryStl},
      {bytes_of("# comment\n\n  o name\nv 0 0 0\n"), MeshFormat::Obj},
      {bytes_of("mtllib x.mtl\n"), MeshFormat::Obj},
      {bytes_of("solid x\nendsolid\n"), MeshFormat::AsciiStl},
      {bytes_of("solid"), MeshFormat::AsciiStl},
      {bytes_of("soli"), MeshFormat::Unknown},
      {bytes_of(""), MeshFormat::Unknown},
      {bytes_of("OFF\n3 1 0\n"), MeshFormat::Unknown},
  };
  for (const auto& c : cases) EXPECT_EQ(detect_mesh_format(c.bytes), c.format);
}

// One byte more than 84 + 50 × count stops the file passing as binary. The "solid" header then
// sends it to the ASCII STL reader, which refuses it because the float 1.0 holds a 0x80 byte that
// cannot start a UTF-8 sequence. Without that header nothing recognises it.
TEST(MeshFormat, BinaryStlOneByteLongIsNotBinary) {
  auto solid = binary_stl(kTwoTriangles, "solid header");
  solid.push_back(0);
  EXPECT_EQ(detect_mesh_format(solid), MeshFormat::AsciiStl);
  EXPECT_EQ(read_error(solid), "The file is malformed: STL text is not UTF-8.");
  auto plain = binary_stl(kTwoTriangles, "plain header");
  plain.push_back(0);
  EXPECT_EQ(read_error(plain), "The file is malformed: it is not an STL, PLY or OBJ mesh.");
}

TEST(StlReading, SharedEdgesShareVerticesAndCollapsedTrianglesAreDropped) {
  // The header starts with "solid", yet the bytes are read as binary and the shared edge still
  // welds to four vertices.
  auto shared = read_mesh(binary_stl(kTwoTriangles, "solid looks like text"));
  ASSERT_TRUE(shared.ok()) << shared.error();
  EXPECT_EQ(shared->vertex_count(), 4u);
  EXPECT_EQ(shared->triangle_count(), 2u);

  // 0.0004 mm apart: same thousandths, so the second triangle has two equal corners.
  auto collapsed = read_mesh(binary_stl({{0, 0, 0, 1, 0, 0, 0, 1, 0}, {2, 0, 0, 2.0004f, 0, 0, 2, 1, 0}}));
  ASSERT_TRUE(collapsed.ok());
  // 2.0004 × 1000 = 2000.4 rounds to 2000, the same key as 2, so only the first triangle remains.
  EXPECT_EQ(collapsed->triangle_count(), 1u);

  // Half a thousandth rounds away from zero: -0.0005 and -0.0015 get different keys.
  auto apart = read_mesh(binary_stl({{-0.0005f, 0, 0, -0.0015f, 0, 0, 0, 1, 0}}));
  ASSERT_TRUE(apart.ok());
  // -0.0005 × 1000 rounds to -1 and -0.0015 × 1000 rounds to -2, so all three corners stay
  // separate vertices.
  EXPECT_EQ(apart->vertex_count(), 3u);
}

TEST(StlReading, AsciiVerticesSkipWordsThatAreNotNumbers) {
  // On the line "vertex 1 x 0 0" the word x is skipped, and the three numbers 1, 0, 0 become the
  // corner.
  auto mesh = read_mesh(bytes_of(
      "solid t\n facet normal 0 0 1\n  outer loop\n   vertex 0 0 0\n   vertex 1 x 0 0\n"
      "   vertex 0 1 0\n  endloop\n endfacet\nendsolid t\n"));
  ASSERT_TRUE(mesh.ok()) << mesh.error();
  EXPECT_EQ(mesh->triangle_count(), 1u);
  // positions[3] is the x of the second vertex, so 1 there shows the x word was skipped rather
  // than read as a coordinate.
  EXPECT_EQ(mesh->positions[3], 1.0f);
  // Counter-clockwise seen from +z: the normal points up.
  EXPECT_FLOAT_EQ(mesh->normals[2], 1.0f);
}

TEST(ObjReading, RelativeIndicesNameTheSameCornersAsAbsoluteOnes) {
  // Negative OBJ indices count back from the latest vertex read. With three vertices, -3 is the
  // first (index 0) and -1 is the third (index 2).
  auto absolute = read_mesh(bytes_of("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"));
  auto relative = read_mesh(bytes_of("v 0 0 0\nv 1 0 0\nv 0 1 0\nf -3 -2 -1\n"));
  ASSERT_TRUE(absolute.ok() && relative.ok());
  EXPECT_EQ(absolute->indices, relative->indices);
  EXPECT_EQ(relative->indices, (std::vector<uint32_t>{0, 1, 2}));
}

TEST(ObjReading, PositiveIndicesMayPointToVerticesReadLater) {
  // The face names vertices 2 and 3 before they are read, so positive indices are resolved against
  // the final vertex count, not the count at the face line.
  auto mesh = read_mesh(bytes_of("v 0 0 0\nf 1 2 3\nv 1 0 0\nv 0 1 0\n"));
  ASSERT_TRUE(mesh.ok()) << mesh.error();
  EXPECT_EQ(mesh->indices, (std::vector<uint32_t>{0, 1, 2}));
}

TEST(ObjReading, QuadsAreFannedAndSlashedCornersRead) {
  // Only the part before the first slash is used as a position index: "1/1", "2//3", "3/1/2" and
  // "4" give vertices 0 to 3. The four corners fan into (0,1,2) and (0,2,3), and the trailing
  // "\r\n" is accepted.
  auto mesh = read_mesh(bytes_of("o quad\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nf 1/1 2//3 3/1/2 4\r\n"));
  ASSERT_TRUE(mesh.ok()) << mesh.error();
  EXPECT_EQ(mesh->indices, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
}

TEST(ObjReading, ColoursOnlyWhenEveryVertexHasOne) {
  // Three numbers after the position are a colour in the range 0 to 1. Here 1 gives 255, 0.5 gives
  // 128 (127.5 rounded) and 2 is clamped to 255. Each vertex gets four bytes with alpha 255, so
  // three vertices give 12.
  auto all = read_mesh(bytes_of("v 0 0 0 1 0 0\nv 1 0 0 0 0.5 2\nv 0 1 0 0 0 1\nf 1 2 3\n"));
  ASSERT_TRUE(all.ok());
  ASSERT_EQ(all->colors.size(), 12u);
  EXPECT_EQ(std::vector<uint8_t>(all->colors.begin(), all->colors.begin() + 8),
            (std::vector<uint8_t>{255, 0, 0, 255, 0, 128, 255, 255}));
  // The second vertex has no colour, so no vertex keeps one.
  auto some = read_mesh(bytes_of("v 0 0 0 1 0 0\nv 1 0 0\nv 0 1 0 0 0 1\nf 1 2 3\n"));
  ASSERT_TRUE(some.ok());
  EXPECT_TRUE(some->colors.empty());
}

TEST(PlyReading, AsciiAndBinaryBodiesGiveTheSameMesh) {
  // Both bodies share this header tail: the colours are uchar properties, and the face list has a
  // uchar count followed by int indices.
  const std::string header_tail =
      "element vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
      "property uchar red\nproperty uchar green\nproperty uchar blue\n"
      "element face 1\nproperty list uchar int vertex_indices\nend_header\n";
  auto ascii = read_mesh(bytes_of("ply\nformat ascii 1.0\n" + header_tail +
                                  "0 0 0 255 0 0\n1 0 0 0 255 0\n0 1 0 0 0 255\n3 0 1 2\n"));
  // The binary header uses CRLF line ends and includes a comment line; the reader accepts both.
  std::string binary = "ply\r\nformat binary_little_endian 1.0\r\ncomment x\r\n" + header_tail;
  const float corners[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const uint8_t colours[3][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  // Each binary vertex is 12 bytes of floats followed by 3 colour bytes, in the order the header
  // declares, with no padding.
  for (int v = 0; v < 3; ++v) {
    binary.append(reinterpret_cast<const char*>(corners[v]), 12);
    binary.append(reinterpret_cast<const char*>(colours[v]), 3);
  }
  const int32_t face[3] = {0, 1, 2};
  // This is the uchar list count 3, which comes before the three int32 indices.
  binary.push_back(3);
  binary.append(reinterpret_cast<const char*>(face), 12);
  auto from_binary = read_mesh(bytes_of(binary));
  ASSERT_TRUE(ascii.ok()) << ascii.error();
  ASSERT_TRUE(from_binary.ok()) << from_binary.error();
  EXPECT_EQ(ascii->positions, from_binary->positions);
  EXPECT_EQ(ascii->indices, from_binary->indices);
  EXPECT_EQ(ascii->colors, from_binary->colors);
  // The three colour bytes of each vertex come back as four, with alpha 255 appended.
  EXPECT_EQ(ascii->colors, (std::vector<uint8_t>{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255}));
}

// A one-triangle PLY whose vertices carry texture coordinates per face corner.
std::string textured_ply(const std::string& texcoords) {
  // The face carries a six-float texcoord list: one (u, v) pair per corner, in the order of
  // vertex_indices.
  return "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
         "element face 1\nproperty list uchar int vertex_indices\nproperty list uchar float texcoord\n"
         "end_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2 6 " + texcoords + "\n";
}

TEST(TextureBaking, NearestTexelWithVUpwards) {
  // 3 x 2 texture: top row red, green, blue; bottom row grey levels 10, 20, 30.
  const uint8_t texels[24] = {255, 0, 0, 1, 0, 255, 0, 1, 0, 0, 255, 1,
                              10, 10, 10, 1, 20, 20, 20, 1, 30, 30, 30, 1};
  // In the first case, (0,1) gives column 0, row 0, red; (1,1) gives column 3 capped at 2, row 0,
  // blue; (0.5,0) gives column 1 (1.5 truncated) and row 2 capped at 1, grey 20. Texel alphas of 1
  // come out as 255.
  struct Case {
    const char* texcoords;
    std::vector<uint8_t> colours;
  } cases[] = {
      {"0 1 1 1 0.5 0", {255, 0, 0, 255, 0, 0, 255, 255, 20, 20, 20, 255}},   // v = 1 is the top row
      {"-4 7 2 -1 0.34 0.51", {255, 0, 0, 255, 30, 30, 30, 255, 0, 255, 0, 255}},  // clamped
  };
  // In the second case, (-4,7) clamps to (0,1), red; (2,-1) clamps to (1,0), column 2 and row 1,
  // grey 30; (0.34,0.51) gives column 1.02 → 1 and row 0.98 → 0, green.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.texcoords);
    auto mesh = read_mesh(bytes_of(textured_ply(c.texcoords)), {texels, 3, 2});
    ASSERT_TRUE(mesh.ok()) << mesh.error();
    EXPECT_EQ(mesh->colors, c.colours);
  }
  // Twenty bytes hold five texels, one fewer than a 3 × 2 texture needs. The texture is unusable,
  // baking is skipped, and the file's lack of colours stands.
  auto too_small = read_mesh(bytes_of(textured_ply("0 1 1 1 0.5 0")), {{texels, 20}, 3, 2});
  ASSERT_TRUE(too_small.ok());
  EXPECT_TRUE(too_small->colors.empty());
}

TEST(TextureBaking, VerticesWithoutCoordinatesKeepTheirColourOrTurnWhite) {
  const uint8_t black[4] = {0, 0, 0, 0};
  // Only the first vertex gets a texture coordinate, from the corner "1/1"; the fourth vertex is
  // in no face at all.
  auto mesh = read_mesh(bytes_of("v 0 0 0 1 0 0\nv 1 0 0 0 1 0\nv 0 1 0 0 0 1\nv 5 5 5 1 1 0\n"
                                 "vt 0.5 0.5\nf 1/1 2 3\n"),
                        {black, 1, 1});
  ASSERT_TRUE(mesh.ok()) << mesh.error();
  // The first vertex takes the black texel with alpha forced to 255. The other three keep their
  // file colours, including the fourth, which is in no face.
  EXPECT_EQ(mesh->colors, (std::vector<uint8_t>{0, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 0, 255}));
  auto uncoloured = read_mesh(bytes_of("v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0.5 0.5\nf 1/1 2 3\n"), {black, 1, 1});
  ASSERT_TRUE(uncoloured.ok());
  // Without file colours, the vertices that lack a coordinate are left white.
  EXPECT_EQ(uncoloured->colors, (std::vector<uint8_t>{0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255}));
}

TEST(MeshRefusals, EachFaultHasItsMessage) {
  // These values go straight into binary STL corners, where the reader refuses them just as it
  // refuses "nan" and "1e39" in text.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float huge = std::numeric_limits<float>::infinity();
  struct Case {
    std::vector<uint8_t> bytes;
    const char* message;
  } cases[] = {
      {bytes_of("hello"), "The file is malformed: it is not an STL, PLY or OBJ mesh."},
      {bytes_of("solid x\nvertex 1 2\n"), "The file is malformed: an STL vertex without three numbers."},
      {bytes_of("solid x\nvertex 1 2 nan\n"), "The file is malformed: an STL vertex without three numbers."},
      {bytes_of("solid x\nvertex 1 2 1e39\n"), "The file is malformed: an STL vertex without three numbers."},
      {binary_stl({{0, 0, 0, 1, 0, 0, 0, nan, 0}}), "The file is malformed: an STL vertex without three numbers."},
      {binary_stl({{0, 0, 0, huge, 0, 0, 0, 1, 0}}), "The file is malformed: an STL vertex without three numbers."},
      {bytes_of("solid x\nvertex 0 0 0\nvertex 0 0 0\nvertex 1 1 1\n"),
       "Nothing to work with: a mesh file without triangles."},
      {bytes_of("solid \xff\n"), "The file is malformed: STL text is not UTF-8."},
      {bytes_of("v 0 0 0\nv 1 0 0\nv 0 1 \xc0\x80\n"), "The file is malformed: OBJ text is not UTF-8."},
      {bytes_of("v 0 0\n"), "The file is malformed: an OBJ vertex without three numbers."},
      {bytes_of("v 0 0 inf\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"), "The file is malformed: an OBJ vertex without three numbers."},
      {bytes_of("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 0\n"), "The file is malformed: an OBJ face index of 0."},
      {bytes_of("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 x\n"), "The file is malformed: an OBJ face index."},
      {bytes_of("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 nan\n"), "The file is malformed: an OBJ face index."},
      {bytes_of("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 4\n"), "The file is malformed: OBJ face points past the vertices."},
      {bytes_of("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 -4\n"), "The file is malformed: OBJ face points past the vertices."},
      {bytes_of("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 99999999999999999999\n"),
       "The file is malformed: OBJ face points past the vertices."},
      {bytes_of("v 0 0 0\nv 1 0 0\nf 1 2\n"), "Nothing to work with: an OBJ file without faces."},
      {bytes_of("ply\nformat ascii 1.0\nelement vertex 1\n"), "The file is malformed: PLY without end_header."},
      {bytes_of("ply\ncomment \xff\nend_header\n"), "The file is malformed: PLY header is not text."},
      {bytes_of("ply\nformat binary_big_endian 1.0\nend_header\n"), "Not supported yet: PLY format binary_big_endian."},
      {bytes_of("ply\nformat ascii 1.0\nproperty float x\nend_header\n"),
       "The file is malformed: PLY property before element."},
      {bytes_of("ply\nformat ascii 1.0\nelement vertex 1\nproperty quad x\nend_header\n"),
       "The file is malformed: PLY property type."},
      {bytes_of("ply\nformat ascii 1.0\nelement vertex -1\nend_header\n"), "The file is malformed: PLY element count."},
      {bytes_of("ply\nformat ascii 1.0\nelement vertex 99999999999\nend_header\n"),
       "The file is malformed: PLY element count."},
      {bytes_of("ply\nformat ascii 1.0\nelement face 1\nproperty list uchar bad vertex_indices\nend_header\n"),
       "The file is malformed: PLY list type."},
      {bytes_of("ply\nformat ascii 1.0\nelement face 1\nproperty list bad int vertex_indices\nend_header\n"),
       "The file is malformed: PLY list count type."},
      {bytes_of("ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nend_header\n\xff"),
       "The file is malformed: PLY body is not text."},
  };
  // Some cases are worth noting. "\xc0\x80" is an overlong encoding, so the UTF-8 check refuses
  // it. Two equal corners collapse the only triangle, leaving none. An index of twenty nines, or
  // -4 with three vertices, is reported as pointing past the vertices, not as a bad index.
  for (const auto& c : cases) {
    // The trace shows at most the first 60 characters of the case's bytes.
    SCOPED_TRACE(std::string(c.bytes.begin(), c.bytes.end()).substr(0, 60));
    EXPECT_EQ(read_error(c.bytes), c.message);
  }
}

// A PLY triangle with the given vertex lines and face line, in ASCII.
std::vector<uint8_t> ascii_ply(const std::string& vertices, const std::string& face) {
  // The header declares three float vertices and one face list; the caller supplies both body
  // parts.
  return bytes_of("ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
                  "element face 1\nproperty list uchar int vertex_indices\nend_header\n" + vertices + face);
}

TEST(MeshRefusals, PlyValuesThatGeometryCannotUse) {
  const std::string good = "0 0 0\n1 0 0\n0 1 0\n";
  struct Case {
    std::vector<uint8_t> bytes;
    const char* message;
  } cases[] = {
      {ascii_ply(good, "3 0 1 3\n"), "The file is malformed: PLY face points past the vertices."},
      {ascii_ply(good, "3 0 1 -1\n"), "The file is malformed: PLY number."},
      {ascii_ply(good, "3 0 1 1.5\n"), "The file is malformed: PLY number."},
      {ascii_ply(good, "3 0 1 nan\n"), "The file is malformed: PLY number."},
      {ascii_ply(good, "4 0 1 2\n"), "The file is malformed: PLY number."},
      {ascii_ply("0 0 0\n1 0 inf\n0 1 0\n", "3 0 1 2\n"), "The file is malformed: PLY number."},
      {ascii_ply("0 0 0\n1 0 1e39\n0 1 0\n", "3 0 1 2\n"), "The file is malformed: PLY number."},
      {ascii_ply("0 0 0\n1 0 0\n", ""), "The file is malformed: PLY number."},
      {bytes_of("ply\nformat ascii 1.0\nelement vertex 5000000000\nend_header\n"),
       "The file is malformed: PLY element count."},
  };
  // An index equal to the vertex count points past the end. Negative, fractional and NaN indices,
  // a list count of 4 with only three values left, an infinite or out-of-float-range coordinate,
  // and a missing third vertex line each fail as a bad PLY number. A count of 5000000000, above
  // 2^32 − 1, is refused as an element count.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.bytes.begin(), c.bytes.end()));
    EXPECT_EQ(read_error(c.bytes), c.message);
  }
  // The same helper with a valid face reads without error, so each refusal above comes from its
  // own fault.
  auto ok = read_mesh(ascii_ply(good, "3 0 1 2\n"));
  EXPECT_TRUE(ok.ok()) << ok.error();
}

TEST(MeshNormals, LargerTrianglesWeighMore) {
  // A fold along the x axis: a big triangle facing +z and a small one facing +y.
  Mesh mesh;
  // The vertices are (0,0,0), (1,0,0), (0,3,0) and (0,0,1); the second triangle's corner order
  // makes its normal point along +y.
  mesh.positions = {0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 1};
  mesh.indices = {0, 1, 2, 0, 3, 1};
  // The expected values show each vertex summing the unnormalised cross products of its triangles,
  // whose lengths are twice their areas: (1,0,0)×(0,3,0) = (0,0,3) and (0,0,1)×(1,0,0) = (0,1,0).
  compute_normals(mesh);
  // Shared vertex 0: sum (0,0,3) + (0,1,0), normalised.
  EXPECT_NEAR(mesh.normals[0], 0, 1e-6);
  // Normalising the sum (0,1,3) divides each component by its length, √10.
  EXPECT_NEAR(mesh.normals[1], 1 / std::sqrt(10.0), 1e-6);
  EXPECT_NEAR(mesh.normals[2], 3 / std::sqrt(10.0), 1e-6);
  // Vertex 2 belongs to the big triangle only.
  EXPECT_NEAR(mesh.normals[8], 1, 1e-6);
  // A degenerate triangle's vertices keep a zero normal.
  Mesh flat;
  flat.positions = {0, 0, 0, 1, 0, 0, 2, 0, 0};
  flat.indices = {0, 1, 2};
  compute_normals(flat);
  // Collinear corners give a zero cross product, and the zero sum stays zero.
  EXPECT_EQ(flat.normals, std::vector<float>(9, 0.0f));
}

TEST(MeshWriting, BinaryStlAndPlyReadBackTheSameGeometry) {
  // This tetrahedron has a colour on every vertex, so the writers have positions, normals and
  // colours to carry.
  auto original = read_mesh(bytes_of("v 0 0 0 1 0 0\nv 2 0 0 0 1 0\nv 0 2 0 0 0 1\nv 0 0 2 1 1 1\n"
                                     "f 1 3 2\nf 1 2 4\nf 2 3 4\nf 1 4 3\n"));
  ASSERT_TRUE(original.ok());
  auto stl = write_binary_stl(*original);
  // The written binary STL header does not begin with "solid".
  EXPECT_NE(std::string(stl.begin(), stl.begin() + 5), "solid");
  auto from_stl = read_mesh(stl);
  auto from_ply = read_mesh(write_binary_ply(*original));
  ASSERT_TRUE(from_stl.ok() && from_ply.ok());
  // The STL copy is welded again, so compare triangles corner by corner.
  for (const Mesh* copy : {&*from_stl, &*from_ply}) {
    ASSERT_EQ(copy->triangle_count(), original->triangle_count());
    for (std::size_t corner = 0; corner < original->indices.size(); ++corner)
      for (int axis = 0; axis < 3; ++axis)
        EXPECT_EQ(copy->positions[3 * copy->indices[corner] + axis],
                  original->positions[3 * original->indices[corner] + axis]);
  }
  // The PLY copy keeps vertex order and values exactly, so whole arrays compare equal.
  EXPECT_EQ(from_ply->positions, original->positions);
  EXPECT_EQ(from_ply->normals, original->normals);
  EXPECT_EQ(from_ply->colors, original->colors);
}

}  // namespace
}  // namespace vt
