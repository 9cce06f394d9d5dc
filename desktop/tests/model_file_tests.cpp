// Finding the installed model file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "model_file.h"

namespace vt::desktop {
namespace {

namespace fs = std::filesystem;

class ModelFolder : public ::testing::Test {
 protected:
  // Each test gets its own folder, named from the process id and the test name, so parallel runs
  // and leftovers from earlier runs do not collide. The model subfolder starts empty.
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("vt-model-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(root_ / "model");
  }
  void TearDown() override { fs::remove_all(root_); }
  // Each written file holds its own name as content.
  void write(const std::string& name) { std::ofstream(root_ / "model" / name) << name; }
  // model_folder derives the folder to search from the root; the tests compare against it rather
  // than against a fixed path.
  std::string folder() const { return model_folder(root_.string()); }

  fs::path root_;
};

// Only names ending in lower-case ".onnx" count. Of "a.onnx" and "b.onnx" the first by name wins,
// and "0.ONNX" is passed over even though it sorts first.
TEST_F(ModelFolder, TakesTheFirstOnnxFileByName) {
  write("readme.txt");
  write("b.onnx");
  write("a.onnx");
  write("0.ONNX");
  ModelFile model = find_model(folder());
  EXPECT_EQ(model.error, "");
  EXPECT_EQ(model.path, (root_ / "model" / "a.onnx").string());
}

// A partial download, a bare "onnx" and a folder named like a model are not models. A missing
// folder gives the same message.
TEST_F(ModelFolder, NoModelNamesTheFolder) {
  write("model.onnx.part");
  write("onnx");
  fs::create_directories(root_ / "model" / "folder.onnx");
  EXPECT_EQ(find_model(folder()).error, "no model in " + folder());
  EXPECT_EQ(find_model(folder()).path, "");
  fs::remove_all(root_ / "model");
  EXPECT_EQ(find_model(folder()).error, "no model in " + folder());
}

// A plain file where the folder should be makes listing fail, and the error begins with the folder
// path and a colon.
TEST_F(ModelFolder, UnlistableFolderSaysWhy) {
  fs::remove_all(root_ / "model");
  std::ofstream(root_ / "model") << "a file where the folder should be";
  ModelFile model = find_model(folder());
  EXPECT_EQ(model.error.rfind(folder() + ": ", 0), 0u) << model.error;
}

}  // namespace
}  // namespace vt::desktop
