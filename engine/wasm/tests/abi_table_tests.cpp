// Runs the shared table of export cases against the native build of the export layer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "wasm/abi.h"
#include "wasm/dicom_exports.h"
#include "wasm/mesh_edit_exports.h"
#include "wasm/mesh_exports.h"
#include "wasm/surface_exports.h"
#include "wasm/register_exports.h"
#include "wasm/view_exports.h"
#include "wasm/arch_exports.h"
#include "wasm/nerve_exports.h"
#include "wasm/volume_exports.h"

namespace {

using Json = nlohmann::json;
using Caller = std::function<double(const std::vector<double>&)>;

// Turns a table number into parameter type T: pointers are read from the number as an address,
// other types go through static_cast, so 2.9 passed to an integer parameter becomes 2.
template <class T>
T from_number(double value) {
  if constexpr (std::is_pointer_v<T>)
    return reinterpret_cast<T>(static_cast<uintptr_t>(value));
  else
    return static_cast<T>(value);
}

// The reverse for return values: a returned pointer becomes its address as a double, so a later
// step can pass it back.
template <class R>
double to_number(R value) {
  if constexpr (std::is_pointer_v<R>)
    return static_cast<double>(reinterpret_cast<uintptr_t>(value));
  else
    return static_cast<double>(value);
}

// Unpacks args by index into f's parameters; args.at throws when a step gives fewer numbers than f
// takes, and extra numbers are ignored. A void export reports 0.
template <class R, class... A, std::size_t... I>
double invoke(R (*f)(A...), const std::vector<double>& args, std::index_sequence<I...>) {
  if constexpr (std::is_void_v<R>) {
    f(from_number<A>(args.at(I))...);
    return 0;
  } else {
    return to_number(f(from_number<A>(args.at(I))...));
  }
}

// Wraps an export of any signature as a Caller taking a vector of doubles, so the table can call
// every export the same way.
template <class R, class... A>
Caller adapt(R (*f)(A...)) {
  return [f](const std::vector<double>& args) {
    return invoke(f, args, std::index_sequence_for<A...>{});
  };
}

// Every export the table may call, by name.
const std::map<std::string, Caller>& exports() {
  // Built once on first use; a name missing here makes run fail its assertion.
  static const std::map<std::string, Caller> table = {
      {"vt_alloc", adapt(vt_alloc)},
      {"vt_free", adapt(vt_free)},
      {"vt_result_ptr", adapt(vt_result_ptr)},
      {"vt_result_len", adapt(vt_result_len)},
      {"vt_reset", adapt(vt_reset)},
      {"vt_threads", adapt(vt_threads)},
      {"vt_dicom_header", adapt(vt_dicom_header)},
      {"vt_dicom_bin", adapt(vt_dicom_bin)},
      {"vt_add_dicom", adapt(vt_add_dicom)},
      {"vt_build_volume", adapt(vt_build_volume)},
      {"vt_volume_u8", adapt(vt_volume_u8)},
      {"vt_histogram", adapt(vt_histogram)},
      {"vt_add_mesh", adapt(vt_add_mesh)},
      {"vt_add_mesh_textured", adapt(vt_add_mesh_textured)},
      {"vt_isosurface", adapt(vt_isosurface)},
      {"vt_edit_free", adapt(vt_edit_free)},
      {"vt_edit_analyse", adapt(vt_edit_analyse)},
      {"vt_edit_repair", adapt(vt_edit_repair)},
      {"vt_edit_remesh", adapt(vt_edit_remesh)},
      {"vt_edit_simplify", adapt(vt_edit_simplify)},
      {"vt_edit_flip", adapt(vt_edit_flip)},
      {"vt_edit_holes", adapt(vt_edit_holes)},
      {"vt_edit_fill", adapt(vt_edit_fill)},
      {"vt_edit_remove_isolated", adapt(vt_edit_remove_isolated)},
      {"vt_edit_split", adapt(vt_edit_split)},
      {"vt_slice", adapt(vt_slice)},
      {"vt_panoramic", adapt(vt_panoramic)},
      {"vt_sample_line", adapt(vt_sample_line)},
      {"vt_arch", adapt(vt_arch)},
      {"vt_register", adapt(vt_register)},
      {"vt_refine", adapt(vt_refine)},
      {"vt_fit_points", adapt(vt_fit_points)},
      {"vt_match_meshes", adapt(vt_match_meshes)},
      {"vt_match_regions", adapt(vt_match_regions)},
      {"vt_nerves", adapt(vt_nerves)},
  };
  return table;
}

// JSON has no literal for NaN or infinities, so the table writes them as the strings NaN, Infinity
// and -Infinity; any other string records a failure and yields 0.
double record_number(const Json& value) {
  if (value.is_number()) return value.get<double>();
  auto text = value.get<std::string>();
  if (text == "NaN") return std::nan("");
  if (text == "Infinity") return INFINITY;
  if (text == "-Infinity") return -INFINITY;
  ADD_FAILURE() << "not a number: " << text;
  return 0;
}

// Runs the steps of one case, remembering named returns; its destructor frees every block it
// allocated, once the case's last step is done.
class CaseRunner {
 public:
  ~CaseRunner() {
    for (auto [address, size] : blocks_) vt_free(address, size);
  }

  void run(const Json& step) {
    const auto name = step.at("call").get<std::string>();
    auto found = exports().find(name);
    ASSERT_NE(found, exports().end()) << "no such export: " << name;
    std::vector<double> args;
    for (const auto& arg : step.value("args", Json::array())) args.push_back(argument(arg));
    double returned = found->second(args);
    // Saved before checking; a later string argument whose text after its first character is this
    // name reads it back.
    if (step.contains("as")) saved_[step["as"].get<std::string>()] = returned;
    check(step, returned);
  }

 private:
  // An argument is a plain number, a string naming a saved return, or an object of f64 values or
  // text. The object's bytes are copied into a new engine block, and the block's address is
  // passed.
  double argument(const Json& arg) {
    if (arg.is_number()) return arg.get<double>();
    if (arg.is_string()) return saved_.at(arg.get<std::string>().substr(1));
    std::vector<uint8_t> bytes;
    if (arg.contains("f64")) {
      for (const auto& n : arg["f64"]) {
        double value = record_number(n);
        auto raw = reinterpret_cast<const uint8_t*>(&value);
        bytes.insert(bytes.end(), raw, raw + 8);
      }
    } else {
      auto text = arg.at("text").get<std::string>();
      bytes.assign(text.begin(), text.end());
    }
    // An empty argument still gets a block, but the copy is skipped; each block is recorded with
    // its size so the destructor can free it with that size.
    auto size = static_cast<uint32_t>(bytes.size());
    void* address = vt_alloc(size);
    if (size) std::memcpy(address, bytes.data(), size);
    blocks_.emplace_back(address, size);
    return to_number(address);
  }

  // The returns field is either the word nonzero or an exact number. The result buffer is read
  // after every step, so message and resultLength check the answer of this step's own call.
  void check(const Json& step, double returned) {
    if (step.contains("returns")) {
      if (step["returns"] == "nonzero")
        EXPECT_NE(returned, 0);
      else
        EXPECT_EQ(returned, step["returns"].get<double>());
    }
    std::string result(reinterpret_cast<const char*>(vt_result_ptr()), vt_result_len());
    if (step.contains("message")) EXPECT_EQ(result, step["message"].get<std::string>());
    if (step.contains("resultLength")) EXPECT_EQ(result.size(), step["resultLength"].get<std::size_t>());
  }

  std::map<std::string, double> saved_;
  std::vector<std::pair<void*, uint32_t>> blocks_;
};

// A case without a builds list runs everywhere; otherwise it runs only if the list names native.
bool runs_natively(const Json& one_case) {
  if (!one_case.contains("builds")) return true;
  for (const auto& build : one_case["builds"])
    if (build == "native") return true;
  return false;
}

TEST(AbiTable, EveryCaseHoldsForTheNativeBuild) {
  std::ifstream file(VT_ABI_TABLE);
  ASSERT_TRUE(file) << VT_ABI_TABLE;
  Json table = Json::parse(file);
  ASSERT_FALSE(table["cases"].empty());
  for (const auto& one_case : table["cases"]) {
    if (!runs_natively(one_case)) continue;
    SCOPED_TRACE(one_case["name"].get<std::string>());
    // Each case starts from a fresh engine, and its runner is scoped to the loop body, so the
    // runner's blocks are freed before the next case resets the engine.
    vt_reset();
    CaseRunner runner;
    for (const auto& step : one_case["steps"]) runner.run(step);
  }
}

}  // namespace
